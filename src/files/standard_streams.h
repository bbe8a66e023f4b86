#pragma once
// The standard streams as a process that writes files needs them, set up
// first thing in main, before anything opens a file.
//
// A descriptor 0, 1 or 2 the process was started without (`prog >&-`) is
// opened on /dev/null: otherwise the first file it opens takes the number,
// and the console's text or the error lines land inside that file.
//
// SIGPIPE is ignored: a write to a pipe whose reader has gone then fails with
// EPIPE (files::ReaderGone) where the writer can say so, finish its captures
// and remove its temporary files, instead of the process ending half way.
#include <string_view>

namespace melovra::files {

// Exits with status 70 when /dev/null cannot be opened.
void settle_standard_streams();

// A line for standard error, newline and all, that never throws: a terminal
// that has hung up answers EIO, and a line that cannot be shown is no reason
// to end otherwise than the status says (fmt::print would throw, perhaps out
// of a handler that is itself the way out).
void error_line(std::string_view line);

// Whether standard output is a pipe (or socket) whose reader has gone.
bool standard_output_reader_gone();

}  // namespace melovra::files
