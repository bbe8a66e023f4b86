#include "quantize.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace art {
namespace {

constexpr int kColours = 255;  // every entry but the cover colour
constexpr double kLevels = 63;  // the DAC's 6-bit top value

// Colours are compared in a luma / colour-difference space: the eye sees a
// wrong brightness long before a wrong hue, so the palette spends its
// entries on brightness steps and the dither's noise goes into hue, where it
// hardly shows.
constexpr double kLumaWeight = 1.6, kBlueWeight = 0.7, kRedWeight = 0.9;

constexpr double kHueCarry = 0.5;  // share of the hue error the dither passes on
constexpr double kMaxCarry = 3.5;  // DAC steps of error a pixel may take in

using Coords = std::array<double, 3>;

// From DAC steps (0..63 per channel) to the comparison space.
Coords to_space(double r, double g, double b) {
    const double y = 0.299 * r + 0.587 * g + 0.114 * b;
    return {y * kLumaWeight, (b - y) * kBlueWeight, (r - y) * kRedWeight};
}

// And back, to DAC steps.
std::array<double, 3> from_space(const Coords& c) {
    const double y = c[0] / kLumaWeight;
    const double b = c[1] / kBlueWeight + y, r = c[2] / kRedWeight + y;
    return {r, (y - 0.299 * r - 0.114 * b) / 0.587, b};
}

struct Point {
    Coords c;
    double count;
};

double distance2(const Coords& a, const Coords& b) {
    const double dr = a[0] - b[0], dg = a[1] - b[1], db = a[2] - b[2];
    return dr * dr + dg * dg + db * db;
}

// How much a pixel's colour should pull the palette: fully in smooth
// gradients, where a missing colour shows as speckle, less in busy texture,
// which hides the dither's noise anyway. Busy is measured by the Laplacian,
// which is zero across an even gradient however steep.
double importance(const Image& image, int x, int y) {
    const auto at = [&](int px, int py) { return image.at(std::clamp(px, 0, kWidth - 1), std::clamp(py, 0, kHeight - 1)); };
    const Rgb curvature = at(x - 1, y) + at(x + 1, y) + at(x, y - 1) + at(x, y + 1) - at(x, y) * 4;
    const double busy = (std::fabs(curvature.r) + std::fabs(curvature.g) + std::fabs(curvature.b)) * kLevels;
    return 1 / (1 + 0.25 * busy);
}

// The distinct colours of the image rounded to the DAC's steps, each with
// the summed importance of its pixels.
std::vector<Point> histogram(const Image& image) {
    std::vector<double> counts(64 * 64 * 64, 0);
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const Rgb p = image.at(x, y);
            const auto level = [](double v) { return static_cast<uint32_t>(std::lround(clamp01(v) * kLevels)); };
            counts[(level(p.r) << 12) | (level(p.g) << 6) | level(p.b)] += importance(image, x, y);
        }
    }
    std::vector<Point> points;
    for (uint32_t key = 0; key < counts.size(); ++key) {
        if (counts[key] <= 0) continue;
        points.push_back({to_space(double(key >> 12), double((key >> 6) & 63), double(key & 63)), counts[key]});
    }
    return points;
}

// A run of points, the cluster of one palette entry during median cut.
struct Box {
    std::size_t begin, end;
    double error;  // sum of count x squared distance from the mean
};

double box_error(const std::vector<Point>& points, std::size_t begin, std::size_t end) {
    double sum[3] = {0, 0, 0}, sum2 = 0, n = 0;
    for (std::size_t i = begin; i < end; ++i) {
        const Point& p = points[i];
        for (int a = 0; a < 3; ++a) sum[a] += p.c[a] * p.count;
        sum2 += (p.c[0] * p.c[0] + p.c[1] * p.c[1] + p.c[2] * p.c[2]) * p.count;
        n += p.count;
    }
    return sum2 - (sum[0] * sum[0] + sum[1] * sum[1] + sum[2] * sum[2]) / n;
}

// Splits `box` across its widest-spread axis where the two halves' summed
// error is least; returns the split point.
std::size_t split(std::vector<Point>& points, const Box& box) {
    int axis = 0;
    double best_spread = -1;
    for (int a = 0; a < 3; ++a) {
        double lo = 1e9, hi = -1e9;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            lo = std::min(lo, points[i].c[a]);
            hi = std::max(hi, points[i].c[a]);
        }
        if (hi - lo > best_spread) best_spread = hi - lo, axis = a;
    }
    std::sort(points.begin() + static_cast<std::ptrdiff_t>(box.begin),
              points.begin() + static_cast<std::ptrdiff_t>(box.end),
              [axis](const Point& a, const Point& b) { return a.c[axis] < b.c[axis]; });
    // Along one axis the best cut is where the weighted variance of that axis
    // is least on both sides: prefix sums find it in one pass.
    double total = 0, total_sum = 0;
    for (std::size_t i = box.begin; i < box.end; ++i) total += points[i].count, total_sum += points[i].c[axis] * points[i].count;
    double n = 0, sum = 0, best = -1;
    std::size_t cut = box.begin + 1;
    for (std::size_t i = box.begin; i + 1 < box.end; ++i) {
        n += points[i].count;
        sum += points[i].c[axis] * points[i].count;
        const double rest = total - n, rest_sum = total_sum - sum;
        const double gain = sum * sum / n + rest_sum * rest_sum / rest;  // larger = less error
        if (gain > best) best = gain, cut = i + 1;
    }
    return cut;
}

std::vector<Coords> median_cut(std::vector<Point>& points) {
    std::vector<Box> boxes{{0, points.size(), box_error(points, 0, points.size())}};
    while (boxes.size() < kColours) {
        const auto worst = std::max_element(boxes.begin(), boxes.end(),
                                            [](const Box& a, const Box& b) { return a.error < b.error; });
        if (worst->end - worst->begin < 2 || worst->error <= 0) break;
        const Box box = *worst;
        const std::size_t cut = split(points, box);
        *worst = {box.begin, cut, box_error(points, box.begin, cut)};
        boxes.push_back({cut, box.end, box_error(points, cut, box.end)});
    }
    std::vector<Coords> centres;
    for (const Box& box : boxes) {
        Coords mean{};
        double n = 0;
        for (std::size_t i = box.begin; i < box.end; ++i) {
            for (int a = 0; a < 3; ++a) mean[a] += points[i].c[a] * points[i].count;
            n += points[i].count;
        }
        for (double& m : mean) m /= n;
        centres.push_back(mean);
    }
    return centres;
}

std::size_t nearest(const std::vector<Coords>& centres, const Coords& c) {
    std::size_t best = 0;
    double best_d = 1e30;
    for (std::size_t k = 0; k < centres.size(); ++k) {
        const double d = distance2(centres[k], c);
        if (d < best_d) best_d = d, best = k;
    }
    return best;
}

// Lloyd's k-means from the median-cut start: moves each centre to the mean
// of the colours nearest to it, which evens out the boxes' crude borders.
void refine(std::vector<Coords>& centres, const std::vector<Point>& points) {
    constexpr int kRounds = 16;
    for (int round = 0; round < kRounds; ++round) {
        std::vector<std::array<double, 4>> sums(centres.size(), {0, 0, 0, 0});
        for (const Point& p : points) {
            auto& s = sums[nearest(centres, p.c)];
            for (int a = 0; a < 3; ++a) s[a] += p.c[a] * p.count;
            s[3] += p.count;
        }
        for (std::size_t k = 0; k < centres.size(); ++k)
            if (sums[k][3] > 0)
                for (int a = 0; a < 3; ++a) centres[k][a] = sums[k][a] / sums[k][3];
    }
}

// The palette entries in DAC steps, distinct, sorted darkest first: the title
// palette's entry 0 is what unrevealed rows show at start-up.
std::vector<std::array<uint8_t, 3>> to_dac(const std::vector<Coords>& centres) {
    std::vector<std::array<uint8_t, 3>> colours;
    for (const auto& c : centres) {
        const auto rgb = from_space(c);
        std::array<uint8_t, 3> e{};
        for (std::size_t a = 0; a < 3; ++a)
            e[a] = static_cast<uint8_t>(std::clamp(std::lround(rgb[a]), 0L, 63L));
        colours.push_back(e);
    }
    const auto brightness = [](const std::array<uint8_t, 3>& e) { return luma({e[0] / kLevels, e[1] / kLevels, e[2] / kLevels}); };
    std::sort(colours.begin(), colours.end(), [&](const auto& a, const auto& b) {
        return brightness(a) != brightness(b) ? brightness(a) < brightness(b) : a < b;
    });
    colours.erase(std::unique(colours.begin(), colours.end()), colours.end());
    return colours;
}

// Floyd-Steinberg error diffusion, alternating direction every row so the
// error does not drift into diagonal streaks.
void dither(const Image& image, const std::vector<Coords>& entries,
            const std::vector<uint8_t>& index_of, IndexedPicture& out) {
    std::vector<std::array<double, 3>> error(static_cast<std::size_t>(2 * (kWidth + 2)), {0, 0, 0});
    const auto cell = [&](int row, int x) -> std::array<double, 3>& {
        return error[static_cast<std::size_t>((row & 1) * (kWidth + 2) + x + 1)];
    };
    for (int y = 0; y < kHeight; ++y) {
        for (int x = -1; x <= kWidth; ++x) cell(y + 1, x) = {0, 0, 0};
        const bool ltr = (y & 1) == 0;
        const int dir = ltr ? 1 : -1;
        for (int i = 0; i < kWidth; ++i) {
            const int x = ltr ? i : kWidth - 1 - i;
            const Rgb p = image.at(x, y);
            const double source[3] = {clamp01(p.r) * kLevels, clamp01(p.g) * kLevels, clamp01(p.b) * kLevels};
            // The error carried in is bounded: where no palette colour is
            // near, an unbounded error grows until a far one is picked, a
            // lone bright speck. Within the bound the dither still blends
            // neighbouring entries, which lie a few steps apart.
            double want[3];
            for (int a = 0; a < 3; ++a) want[a] = source[a] + std::clamp(cell(y, x)[a], -kMaxCarry, kMaxCarry);
            const Coords wanted = to_space(want[0], want[1], want[2]);
            const std::size_t k = nearest(entries, wanted);
            out.pixels[static_cast<std::size_t>(y * kWidth + x)] = index_of[k];
            // The brightness error is passed on in full, the hue error in
            // part: a hue the palette lacks would otherwise pile up until a
            // far-off colour is picked, a speck in a smooth sky.
            Coords miss{};
            for (std::size_t a = 0; a < 3; ++a) miss[a] = (wanted[a] - entries[k][a]) * (a == 0 ? 1 : kHueCarry);
            const auto carried = from_space(miss);
            for (std::size_t a = 0; a < 3; ++a) {
                const double e = carried[a];
                cell(y, x + dir)[a] += e * 7 / 16;
                cell(y + 1, x - dir)[a] += e * 3 / 16;
                cell(y + 1, x)[a] += e * 5 / 16;
                cell(y + 1, x + dir)[a] += e * 1 / 16;
            }
        }
    }
}

}  // namespace

IndexedPicture quantize(const Image& image) {
    std::vector<Point> points = histogram(image);
    std::vector<Coords> centres;
    if (points.size() <= kColours) {
        for (const Point& p : points) centres.push_back({p.c[0], p.c[1], p.c[2]});
    } else {
        centres = median_cut(points);
        refine(centres, points);
    }
    const auto colours = to_dac(centres);

    IndexedPicture out;
    std::vector<Coords> entries;
    std::vector<uint8_t> index_of;
    int index = 0;
    for (const auto& c : colours) {
        if (index == kCoverIndex) ++index;
        out.palette[static_cast<std::size_t>(index)] = c;
        entries.push_back(to_space(c[0], c[1], c[2]));
        index_of.push_back(static_cast<uint8_t>(index));
        ++index;
    }
    out.palette[kCoverIndex] = {0, 0, 0};
    dither(image, entries, index_of, out);
    return out;
}

}  // namespace art
