/*
 * Reduces a picture of 6-bit colours to a palette and one index per pixel. quantise counts the
 * pixels in a histogram and turns its filled cells into weighted entries, so the later steps cost
 * by distinct colour rather than by pixel. Entries that fit become the palette as they are;
 * otherwise median_cut picks a palette and refine improves it. The palette is sorted before the
 * final lookup, because the indices must refer to the finished order.
 */
#include "pictures/quantise.h"

#include <algorithm>
#include <array>
#include <limits>
#include <stdexcept>

namespace melovra {

namespace {

constexpr uint32_t key_count = 1u << 18;  // 64 × 64 × 64 DAC colours
constexpr int kmeans_iterations = 8;

// Packs the components into 18 bits with red highest: {1, 2, 3} gives 4096 + 128 + 3 = 4227.
// Components above 63 would run into their neighbours' bits, so quantise rejects them before it
// calls this.
uint32_t key_of(Rgb c) { return uint32_t{c.r} << 12 | uint32_t{c.g} << 6 | c.b; }

int component(Rgb c, int axis) { return axis == 0 ? c.r : axis == 1 ? c.g : c.b; }

uint32_t distance(Rgb a, Rgb b) {
    const int dr = a.r - b.r, dg = a.g - b.g, db = a.b - b.b;
    return static_cast<uint32_t>(dr * dr + dg * dg + db * db);
}

// The perceived brightness order the palette is kept in (Rec. 601 weights).
bool darker(Rgb a, Rgb b) {
    const auto luma = [](Rgb c) { return 299 * c.r + 587 * c.g + 114 * c.b; };
    // Brightness ties are broken by key, so only identical colours compare equal and the sorted
    // palette is the same on every run.
    return luma(a) != luma(b) ? luma(a) < luma(b) : key_of(a) < key_of(b);
}

struct Entry {
    Rgb colour;
    uint32_t count;
};

// Weighted sums of a set of entries: enough for its mean and its spread.
struct Moments {
    uint64_t n = 0;
    std::array<uint64_t, 3> sum{}, square{};

    void add(const Entry& e) {
        n += e.count;
        for (int a = 0; a < 3; ++a) {
            const uint64_t v = static_cast<uint64_t>(component(e.colour, a));
            sum[a] += v * e.count;
            square[a] += v * v * e.count;
        }
    }
    // n² × variance along one axis, kept in integers.
    uint64_t spread(int a) const { return n * square[a] - sum[a] * sum[a]; }
    // With components up to 63 the products stay within 63² × n², which 64 bits hold up to about
    // 68 million pixels.
    uint64_t total_spread() const { return spread(0) + spread(1) + spread(2); }
    Rgb mean() const {
        // Adding half of n before dividing rounds to nearest: the values 2 and 3 have sum 5 and n
        // 2, so (10 + 2) / 4 gives 3. n must not be zero.
        const auto m = [&](int a) { return static_cast<uint8_t>((2 * sum[a] + n) / (2 * n)); };
        return {m(0), m(1), m(2)};
    }
};

// Positions instead of iterators, with `end` excluded. Splitting reorders entries only within one
// box, so the ranges and cached moments of the others stay valid.
struct Box {
    size_t begin, end;  // a range of the entries
    Moments moments;
    // Squared error of the box around its mean, times n; what a split lowers.
    uint64_t weight() const { return moments.n ? moments.total_spread() / moments.n : 0; }
};

Moments moments_of(std::span<const Entry> entries) {
    Moments m;
    for (const Entry& e : entries) m.add(e);
    return m;
}

// Splits `box` at the weighted median of its widest axis; `entries` gets
// reordered inside the box.
std::pair<Box, Box> split(const Box& box, std::vector<Entry>& entries) {
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (box.moments.spread(a) > box.moments.spread(axis)) axis = a;
    const auto first = entries.begin() + static_cast<std::ptrdiff_t>(box.begin);
    const auto last = entries.begin() + static_cast<std::ptrdiff_t>(box.end);
    std::sort(first, last, [axis](const Entry& x, const Entry& y) {
        const int cx = component(x.colour, axis), cy = component(y.colour, axis);
        return cx != cy ? cx < cy : key_of(x.colour) < key_of(y.colour);
    });
    // Advances while the lower part holds at most half the pixels, and leaves at least one entry
    // above. Counts 1, 1, 6 split after the second entry; counts 6, 1, 1 stop at once, as 2 × 6 >
    // 8, and the next step moves the cut to 1. The box must hold two or more entries.
    size_t at = box.begin;
    uint64_t below = 0;
    while (at + 1 < box.end && 2 * (below + entries[at].count) <= box.moments.n) below += entries[at++].count;
    if (at == box.begin) ++at;  // both halves keep at least one colour
    const std::span<const Entry> all(entries);
    Box low{box.begin, at, moments_of(all.subspan(box.begin, at - box.begin))};
    Box high{at, box.end, moments_of(all.subspan(at, box.end - at))};
    return {low, high};
}

// Takes its own copy of the entries because split reorders them. They must not be empty: each box
// needs a pixel for its mean.
std::vector<Rgb> median_cut(std::vector<Entry> entries, size_t max_colours) {
    std::vector<Box> boxes{{0, entries.size(), moments_of(entries)}};
    while (boxes.size() < max_colours) {
        // Picks the box with the largest squared error among those that can still be split; the
        // earliest wins a tie. If only single-colour boxes remain, the palette ends up shorter
        // than max_colours.
        auto widest = boxes.end();
        for (auto it = boxes.begin(); it != boxes.end(); ++it)
            if (it->end - it->begin > 1 && (widest == boxes.end() || it->weight() > widest->weight())) widest = it;
        if (widest == boxes.end()) break;
        auto [low, high] = split(*widest, entries);
        *widest = low;
        // Comes after the write through `widest`, since growing the vector may invalidate that
        // iterator.
        boxes.push_back(high);
    }
    std::vector<Rgb> palette;
    for (const Box& b : boxes) palette.push_back(b.moments.mean());
    return palette;
}

// Nearest-colour search over a palette sorted by green: the search walks out
// from the query's green value and stops once green alone is farther than the
// best match. Ties go to the lower palette index.
class Nearest {
public:
    // Copies the colours, so a changed palette needs a new Nearest. The index fits a byte because
    // quantise allows at most 256 colours.
    explicit Nearest(const std::vector<Rgb>& palette) {
        for (size_t i = 0; i < palette.size(); ++i) sorted_.push_back({palette[i], static_cast<uint8_t>(i)});
        std::sort(sorted_.begin(), sorted_.end(), [](const Item& a, const Item& b) {
            return a.colour.g != b.colour.g ? a.colour.g < b.colour.g : a.index < b.index;
        });
    }

    uint8_t operator()(Rgb c) const {
        const Item* const first = sorted_.data();
        const Item* const last = first + sorted_.size();
        const Item* const start =
            std::lower_bound(first, last, c.g, [](const Item& item, uint8_t g) { return item.colour.g < g; });
        uint32_t best_distance = std::numeric_limits<uint32_t>::max();
        uint8_t best = 0;
        const auto consider = [&](const Item& item) {
            const int dg = item.colour.g - c.g;
            // Strictly greater, so an entry that could still tie with a lower index is examined.
            // With a best distance of 9, a green difference of 3 is looked at and one of 4 ends
            // the walk.
            if (static_cast<uint32_t>(dg * dg) > best_distance) return false;
            const uint32_t d = distance(item.colour, c);
            if (d < best_distance || (d == best_distance && item.index < best)) best_distance = d, best = item.index;
            return true;
        };
        for (const Item* p = start; p != last && consider(*p); ++p) {
        }
        // The downward walk starts just below `start` and keeps the best match of the upward one,
        // so it often stops early.
        for (const Item* p = start; p != first && consider(*(p - 1)); --p) {
        }
        return best;
    }

private:
    struct Item {
        Rgb colour;
        uint8_t index;
    };
    std::vector<Item> sorted_;
};

void refine(std::vector<Rgb>& palette, const std::vector<Entry>& entries) {
    std::vector<uint8_t> cluster(entries.size(), 0);
    for (int iteration = 0; iteration < kmeans_iterations; ++iteration) {
        const Nearest nearest(palette);
        bool moved = false;
        std::vector<Moments> members(palette.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            const uint8_t c = nearest(entries[i].colour);
            // The first pass always counts as a move, since the zeros in `cluster` are not yet
            // real assignments.
            moved |= iteration == 0 || c != cluster[i];
            cluster[i] = c;
            members[c].add(entries[i]);
        }
        // Unchanged clusters would give the same means again, so the palette has settled.
        if (!moved) return;
        // A palette colour that attracted no entries keeps its value; its mean would divide by
        // zero.
        for (size_t c = 0; c < palette.size(); ++c)
            if (members[c].n) palette[c] = members[c].mean();
    }
}

}  // namespace

Quantised quantise(std::span<const Rgb> pixels, size_t max_colours) {
    if (max_colours < 1 || max_colours > 256) throw std::invalid_argument("a palette holds 1 to 256 colours");
    std::vector<uint32_t> histogram(key_count, 0);
    for (Rgb c : pixels) {
        if (c.r > 63 || c.g > 63 || c.b > 63) throw std::invalid_argument("quantise takes 6-bit colours");
        ++histogram[key_of(c)];
    }
    std::vector<Entry> entries;
    for (uint32_t k = 0; k < key_count; ++k)
        if (histogram[k])
            entries.push_back({{static_cast<uint8_t>(k >> 12), static_cast<uint8_t>(k >> 6 & 63),
                                static_cast<uint8_t>(k & 63)},
                               histogram[k]});

    Quantised out;
    if (entries.size() <= max_colours) {
        for (const Entry& e : entries) out.palette.push_back(e.colour);
    } else {
        out.palette = median_cut(entries, max_colours);
        refine(out.palette, entries);
    }
    std::sort(out.palette.begin(), out.palette.end(), darker);

    // Each distinct colour is looked up once.
    const Nearest nearest(out.palette);
    // Cells of colours absent from the picture stay 0 and are not read.
    std::vector<uint8_t> index_of(key_count, 0);
    for (const Entry& e : entries) index_of[key_of(e.colour)] = nearest(e.colour);
    out.indices.reserve(pixels.size());
    for (Rgb c : pixels) out.indices.push_back(index_of[key_of(c)]);
    return out;
}

}  // namespace melovra
