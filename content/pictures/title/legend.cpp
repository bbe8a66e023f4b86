/*
 * Turns the legend text into a checked list of entries and paints that list as a translucent panel
 * with keycaps and labels. An entry's place in the list, not its key, decides where it goes:
 * read_legend and draw_legend both ask slot() with the same index, so the width checked on reading
 * belongs to the column used in drawing. Painting runs from back to front, with the panel first,
 * then each keycap and its label.
 */
#include "legend.h"

#include <array>
#include <cmath>
#include <fstream>
#include <stdexcept>

#include "font.h"

namespace title {
namespace {

using art::Rgb;
using art::hex;

// The order is the one the legend file must follow, and slot() depends on it: indices 0 to 5 are
// tunes, 6 to 8 pictures and 9 is Esc. F9 is absent, so F10 has index 8.
const std::array<const char*, 10> kKeys = {"F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F10", "Esc"};

// Layout in pixels. The panel spans the lower part of the screen; entry i of
// a column has its text's top at kFirstRow + i * kRowStep.
constexpr int kPanelLeft = 8, kPanelTop = 103, kPanelRight = 312, kPanelBottom = 194;
// The step leaves two clear rows between keycaps 11 pixels high. The last row, 5, has its text at
// 111 + 5 * 13 = 176, well above the panel's bottom at 194.
constexpr int kFirstRow = 111, kRowStep = 13;
constexpr int kKeyWidth = 21, kKeyHeight = 11;
// text_limit is the first pixel column the text may not use, so a tune has 186 - 45 = 141 pixels
// and a picture 306 - 219 = 87.
struct Column { int key_x, text_x, text_limit; };
constexpr Column kTunes = {18, 45, 186};
constexpr Column kPictures = {192, 219, 306};

std::string trim(const std::string& s) {
    // Counting '\r' as blank lets files with CRLF line ends read the same as others.
    const auto first = s.find_first_not_of(" \t\r");
    if (first == std::string::npos) return "";
    return s.substr(first, s.find_last_not_of(" \t\r") - first + 1);
}

// Where entry i goes: the tunes fill the left column, the pictures the top
// of the right one, and Esc sits at its foot, level with the last tune.
std::pair<Column, int> slot(std::size_t i) {
    if (i < 6) return {kTunes, static_cast<int>(i)};
    if (i < 9) return {kPictures, static_cast<int>(i) - 6};
    return {kPictures, 5};
}

// Signed distance from pixel centre (x, y) to a rounded rectangle.
double box_distance(double x, double y, double left, double top, double right, double bottom, double radius) {
    // By symmetry the point is folded into one quadrant and measured against the box shrunk by the
    // radius; subtracting the radius at the end rounds the corners. The centre of a 21 by 11
    // keycap gives max(-8, -3) - 2.5 = -5.5, half its height.
    const double cx = (left + right) / 2, cy = (top + bottom) / 2;
    const double qx = std::fabs(x - cx) - ((right - left) / 2 - radius);
    const double qy = std::fabs(y - cy) - ((bottom - top) / 2 - radius);
    return std::hypot(std::max(qx, 0.0), std::max(qy, 0.0)) + std::min(std::max(qx, qy), 0.0) - radius;
}

void draw_panel(art::Image& image) {
    for (int y = kPanelTop - 2; y <= kPanelBottom + 2; ++y)
        for (int x = kPanelLeft - 2; x <= kPanelRight + 2; ++x) {
            const double d = box_distance(x + 0.5, y + 0.5, kPanelLeft, kPanelTop, kPanelRight, kPanelBottom, 6);
            // Coverage for a soft edge: full from half a pixel inside, half on the edge itself,
            // none from half a pixel outside.
            const double inside = art::clamp01(0.5 - d);
            image.blend(x, y, hex(0x0B0620), 0.78 * inside);
            // A neon rim running from magenta on the left to cyan on the right.
            const double rim = art::clamp01(1 - std::fabs(d + 0.5));
            // This leaves 0..1 only in the margin columns, where the rim's weight is zero.
            const double across = double(x - kPanelLeft) / (kPanelRight - kPanelLeft);
            image.blend(x, y, art::mix(hex(0xFF4FB0), hex(0x4FE8FF), across), 0.9 * rim);
        }
}

void draw_keycap(art::Image& image, const std::string& key, int x, int y) {
    const int top = y - 2;
    for (int py = top; py < top + kKeyHeight; ++py)
        for (int px = x; px < x + kKeyWidth; ++px) {
            const double d = box_distance(px + 0.5, py + 0.5, x, top, x + kKeyWidth, top + kKeyHeight, 2.5);
            const double t = double(py - top) / (kKeyHeight - 1);
            // Lit from above, with a darker lip along the bottom edge.
            const Rgb face = py == top + kKeyHeight - 1 ? hex(0x5A4A86) : art::mix(hex(0xF4EEFF), hex(0xB4A6DA), t);
            image.blend(px, py, face, art::clamp01(0.5 - d));
        }
    // The added 1 puts an odd spare pixel on the left: a key 10 pixels wide gets 6 before it and 5
    // after.
    const int text_x = x + (kKeyWidth - art::text_width(key) + 1) / 2;
    art::draw_text(key, text_x, y, [&](int px, int py) { image.blend(px, py, hex(0x1C1238), 1); });
}

void draw_label(art::Image& image, const std::string& text, int x, int y) {
    // The shadow goes first so that the text covers it where they overlap.
    art::draw_text(text, x + 1, y + 1, [&](int px, int py) { image.blend(px, py, hex(0x000000), 0.7); });
    art::draw_text(text, x, y, [&](int px, int py) { image.blend(px, py, hex(0xF6F0FF), 1); });
}

}  // namespace

std::vector<LegendEntry> read_legend(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error(path + ": cannot read the legend file");
    std::vector<LegendEntry> entries;
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
        line = trim(line);
        // Tested after trimming, so an indented '#' also starts a comment. Skipped lines still
        // count towards the line number in messages.
        if (line.empty() || line[0] == '#') continue;
        const auto where = [&](const std::string& what) { return path + ":" + std::to_string(number) + ": " + what; };
        // Must come before kKeys is indexed with entries.size() below.
        if (entries.size() == kKeys.size()) throw std::runtime_error(where("more entries than the program's ten keys"));
        const auto blank = line.find_first_of(" \t");
        LegendEntry entry{line.substr(0, blank), blank == std::string::npos ? "" : trim(line.substr(blank))};
        const char* expected = kKeys[entries.size()];
        // Comparing by position catches missing, repeated and misplaced keys alike.
        if (entry.key != expected) throw std::runtime_error(where("expected key " + std::string(expected) + ", found " + entry.key));
        if (entry.text.empty()) throw std::runtime_error(where("key " + entry.key + " has no text"));
        int width = 0;
        try {
            width = art::text_width(entry.text);
        } catch (const std::invalid_argument& e) {
            throw std::runtime_error(where(e.what()));
        }
        // The entry is not yet in the list, so entries.size() is the index it will have when
        // drawn.
        const Column column = slot(entries.size()).first;
        if (column.text_x + width > column.text_limit)
            throw std::runtime_error(where("\"" + entry.text + "\" is too wide for the title picture (" + std::to_string(width) +
                                           " pixels, room for " + std::to_string(column.text_limit - column.text_x) + ")"));
        entries.push_back(entry);
    }
    // Only too few entries can get here; an eleventh has already thrown inside the loop.
    if (entries.size() != kKeys.size())
        throw std::runtime_error(path + ": " + std::to_string(entries.size()) + " entries, the title needs all ten keys");
    return entries;
}

// Checks neither keys nor widths, so the entries should come from read_legend in its order.
void draw_legend(art::Image& image, const std::vector<LegendEntry>& entries) {
    draw_panel(image);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const auto [column, row] = slot(i);
        const int y = kFirstRow + row * kRowStep;
        draw_keycap(image, entries[i].key, column.key_x, y);
        draw_label(image, entries[i].text, column.text_x, y);
    }
}

}  // namespace title
