#pragma once
// The terminal of an interactive tool while it runs: keys one at a time
// without echo on standard input, one status line on standard output, under
// the shell's job control.
//
// The terminal is touched (modes set, the line drawn) only while the process
// is in the terminal's foreground process group: in the background the tool
// goes on without keys and without its line, and SIGTTOU or SIGTTIN never
// stop it; once it is brought to the foreground it takes the terminal. Ctrl+Z
// (SIGTSTP) gives the modes back before the process stops; on SIGCONT they
// are set again and the line is drawn again. The modes found when the
// terminal was first taken are put back when the session ends, and by
// SIGQUIT and SIGABRT before they end the process. The line is cut to the
// terminal's width (again on SIGWINCH), so it never wraps.
//
// Signal dispositions belong to the process: at most one session at a time.
// SIGINT, SIGTERM and SIGHUP stay files/stop_signals' own; a tool that acts
// on them unwinds, and the session's end puts the modes back; the repeat that
// ends the process at once puts them back from its handler.
#include <chrono>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>

#include "terminal/keys.h"

namespace melovra::terminal {

class Session {
public:
    Session();
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Waits at most `timeout` for keys (less when a signal comes), and takes
    // or leaves the terminal as the process came to the foreground or left it.
    void wait(std::chrono::milliseconds timeout);
    // The next key typed and not yet taken: a burst of them is taken one by
    // one, over as many turns of the caller's loop as it likes.
    std::optional<Key> next_key();
    // End of input or an I/O error on the terminal: it has hung up, though
    // no SIGHUP may have said so. The tool should end.
    bool hung_up() const { return hung_up_; }

    // Standard output is a terminal: the tool shows a status line, not lines.
    bool has_status_line() const { return status_tty_; }
    // Characters a status line may take: the terminal's width less the last
    // column (which wraps on some terminals); 0 when it is too narrow to
    // show anything useful.
    size_t status_columns() const;
    // The status line, cut to status_columns(); drawn only in the foreground.
    void show_status(const std::string& line);
    // The line gives way to other output (the next file's messages).
    void clear_status();

private:
    void follow_job_control();
    void take_modes();
    void draw_status();
    void read_keys(std::chrono::milliseconds timeout);

    bool keys_tty_ = false, status_tty_ = false;
    bool handling_ = false;  // the signal handlers are the session's
    bool keys_in_foreground_ = false;
    bool hung_up_ = false;
    bool line_drawn_ = false;  // the cursor stands on a status line of ours
    std::string status_;
    KeyParser parser_;
    std::deque<Key> keys_;
};

}  // namespace melovra::terminal
