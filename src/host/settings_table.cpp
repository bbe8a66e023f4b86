/*
 * Holds the text of the settings help and lays it out for a terminal. settings_help walks the
 * table in order, writes a heading for each row and passes the row's description to wrapped, which
 * breaks it into indented lines. The table is constant and the layout keeps no state between
 * calls, so the same width gives the same text.
 */
#include "host/settings_table.h"

#include <fmt/core.h>

namespace melovra::host {

// Rows print in this order. The count is part of the type: a tenth row does not compile, while a
// missing one leaves an empty row that prints as a bare default. Adjacent literals join with
// nothing between them, so a space at a break must stand inside one of the quotes.
const std::array<SettingRow, 9> setting_rows{{
    {"BLASTER",
     "the card, as on DOS: letters with values, separated by spaces, each letter at most once, in any "
     "case. A port in hex, 210 … 280 in steps of 10h; the program searches 210 … 260 only, and a card at "
     "270 or 280 is not found; I interrupt line 2, 3, 5, 7 or 10; D 8-bit DMA "
     "channel 0, 1 or 3; T type: 1 or 3 Sound Blaster (mono, 22,222 Hz), 2 or 4 Sound Blaster Pro (stereo,"
     " 22,727 Hz). A letter left out takes its default; other letters (H, P, M, ...) are ignored. none: no"
     " card, the program runs silent",
     "A220 I7 D1 T4"},
    {"MELOVRA_HOST", "live (the window) or headless", "live"},
    {"MELOVRA_KEYS",
     "a key script, typed by either host (live: before and beside the real keyboard): tokens separated by "
     "spaces. KEY presses a key and releases it two frames later; +N lets N video frames (1/70.086 s each)"
     " pass before the next token; down:KEY and up:KEY only press or only release. Keys: F1 … F12, Esc, "
     "Enter, Space, 0 … 9, A … Z, in any case. Frames count from power-on. Headless, the run goes on after"
     " the last token until the program exits; a key wait with no key press left ends it (status 3)",
     "none"},
    {"MELOVRA_WAV",
     "a file: everything the card played, as an unsigned 8-bit WAV at the card's rate; put in place when the run ends, "
     "however "
     "it ends",
     "none"},
    {"MELOVRA_SHOTS",
     "DIR:N,N,...: a PNG of video frame N (counted as in the key script) as DIR/frame-NNNNNN.png; the "
     "folder is made if needed. A graphics frame is 336×216 with its border, a text frame 640×400",
     "none"},
    {"MELOVRA_SHOT_SCALE",
     "1 … 8: the MELOVRA_SHOTS screenshots as a 4:3 monitor shows the picture, 320·N × 240·N pixels "
     "(4: 1280×960), instead of the frame's exact paletted pixels",
     "none"},
    {"MELOVRA_EMM", "1: an expanded-memory manager is installed (the program refuses to run, status 1); 0: none", "0"},
    {"MELOVRA_MEMORY_KB", "conventional memory in KiB, 64 … 640", "640"},
    {"MELOVRA_MAX_SECONDS",
     "headless only: the longest run in whole seconds of virtual time, 1 … 86400; past it the run stops "
     "with status 3",
     "600"},
}};

namespace {

// `text` as lines of at most `width` columns (a longer word stands alone),
// each after `indent` spaces. Columns count UTF-8 characters, not bytes.
std::string wrapped(std::string_view text, size_t indent, size_t width) {
    // UTF-8 continuation bytes have the top bits 10 and are skipped: "…" is three bytes but one
    // column.
    const auto columns = [](std::string_view s) {
        size_t n = 0;
        for (const char c : s) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
        return n;
    };
    std::string out, line;
    // An empty line adds nothing, so empty text gives an empty result.
    const auto flush = [&] {
        if (!line.empty()) out += std::string(indent, ' ') + line + "\n";
        line.clear();
    };
    size_t at = 0;
    while (at < text.size()) {
        // After the last space find returns npos, which min turns into the end of the text.
        const size_t end = std::min(text.find(' ', at), text.size());
        const std::string_view word = text.substr(at, end - at);
        // The width includes the indent, and the 1 is the joining space. With indent 4 and width
        // 79, a line of 70 columns still takes a word of 4 (79) but not one of 5.
        if (!line.empty() && indent + columns(line) + 1 + columns(word) > width) flush();
        if (!line.empty()) line += ' ';
        line += word;
        at = end + 1;
    }
    // The loop flushes only when a word does not fit, so the last line is still pending here.
    flush();
    return out;
}

}  // namespace

std::string settings_help(size_t width) {
    std::string out;
    for (const SettingRow& row : setting_rows) {
        // The width does not apply to this heading, only to the description under it.
        out += fmt::format("{} (default: {})\n", row.variable, row.default_value);
        out += wrapped(row.value, 4, width);
    }
    return out;
}

}  // namespace melovra::host
