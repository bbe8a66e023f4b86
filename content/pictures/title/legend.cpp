/*
 * Parses the legend line by line, using the number of entries accepted so far as the index of the
 * key expected next and of the room its text has, and throws at the first fault, so no partial
 * list is returned.
 */
#include "legend.h"

#include <fstream>
#include <stdexcept>

namespace title {
namespace {

std::string trim(const std::string& s) {
    // Stripping \r as well lets files with CRLF line ends read cleanly.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

}  // namespace

std::vector<melovra::LegendEntry> read_legend(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot read the legend file");
    std::vector<melovra::LegendEntry> entries;
    std::string line;
    // Skipped lines count too, so errors give the line's real place in the file.
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        if (line.empty() || line[0] == '#') continue;
        const auto where = [&](const std::string& what) { return path + ":" + std::to_string(number) + ": " + what; };
        // Must come before legend_keys is indexed below, which it keeps in range.
        if (entries.size() == melovra::legend_keys.size())
            throw std::runtime_error(where("more entries than the program's ten keys"));
        const auto blank = line.find_first_of(" \t");
        // "F1  Play" gives key "F1" and text "Play"; a lone "F1" gets empty text, rejected below.
        melovra::LegendEntry entry{line.substr(0, blank), blank == std::string::npos ? "" : trim(line.substr(blank))};
        const std::string expected(melovra::legend_keys[entries.size()]);
        // Swapped or repeated keys fail here as well.
        if (entry.key != expected) throw std::runtime_error(where("expected key " + expected + ", found " + entry.key));
        if (entry.text.empty()) throw std::runtime_error(where("key " + entry.key + " has no text"));
        int width = 0;
        try {
            width = melovra::legend_text_width(entry.text);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(where(e.what()));
        }
        const int room = melovra::legend_text_room(entries.size());
        if (width > room)
            throw std::runtime_error(where("\"" + entry.text + "\" is too wide for the title picture (" +
                                           std::to_string(width) + " pixels, room for " + std::to_string(room) + ")"));
        entries.push_back(entry);
    }
    // Only too few entries can get this far.
    if (entries.size() != melovra::legend_keys.size())
        throw std::runtime_error(path + ": " + std::to_string(entries.size()) + " entries, the title needs all ten keys");
    return entries;
}

}  // namespace title
