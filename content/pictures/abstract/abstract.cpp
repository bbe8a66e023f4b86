// The F8 picture: ribbons of silk in the dark. Each ribbon is a band of fine
// threads that sweeps across the screen and turns about its own length; where
// it is seen edge-on the threads crowd into a bright fold. Light adds where
// ribbons cross. Behind them, warped smoke and out-of-focus specks.
#include <cmath>
#include <vector>

#include "generator.h"
#include "noise.h"

namespace {

using art::Rgb;
using art::hex;
using art::mix;
using art::smoothstep;

constexpr double kPi = 3.14159265358979;

// ---- ribbons, gathered as light in a finer grid ------------------------------

constexpr int kFine = 3;  // grid cells per pixel each way
constexpr int kFineWidth = art::kWidth * kFine, kFineHeight = art::kHeight * kFine;

struct Light {
    std::vector<Rgb> cells = std::vector<Rgb>(kFineWidth * kFineHeight);

    // Adds `amount` of light at fine-grid point (fx, fy), shared bilinearly
    // between the four cells around it so a thread has no jagged steps.
    void splat(double fx, double fy, Rgb amount) {
        const double ix = std::floor(fx - 0.5), iy = std::floor(fy - 0.5);
        const double tx = fx - 0.5 - ix, ty = fy - 0.5 - iy;
        for (int j = 0; j < 2; ++j)
            for (int i = 0; i < 2; ++i) {
                const int cx = static_cast<int>(ix) + i, cy = static_cast<int>(iy) + j;
                if (cx < 0 || cy < 0 || cx >= kFineWidth || cy >= kFineHeight) continue;
                const double w = (i ? tx : 1 - tx) * (j ? ty : 1 - ty);
                cells[static_cast<std::size_t>(cy * kFineWidth + cx)] += amount * w;
            }
    }

    Rgb pixel(int x, int y) const {
        Rgb sum;
        for (int j = 0; j < kFine; ++j)
            for (int i = 0; i < kFine; ++i)
                sum += cells[static_cast<std::size_t>((y * kFine + j) * kFineWidth + x * kFine + i)];
        return sum * (1.0 / (kFine * kFine));
    }
};

struct Ribbon {
    double y0, slope;           // centre line: display y at x = 160, and its tilt
    double sway, sway_length;   // how far and how broadly the centre line wanders
    double width;               // half width, display units
    double twist_length;        // display units per half turn
    double twist_phase;
    Rgb edge_a, edge_b;         // thread colours from one edge to the other
    uint32_t seed;
};

const Ribbon kRibbons[] = {
    {112, -0.42, 70, 170, 42, 230, 0.3, hex(0xFF3C8E), hex(0x7A2CFF), 1},
    {84, -0.10, 60, 130, 30, 190, 1.9, hex(0xFFC857), hex(0xFF5A36), 2},
    {156, -0.60, 50, 190, 26, 280, 3.1, hex(0x3CE0D0), hex(0x2A7BFF), 3},
    {40, 0.12, 40, 150, 9, 170, 4.4, hex(0xFFE8C0), hex(0xC080FF), 4},
};

struct RibbonPoint {
    double x, y;  // display units
    double turn;  // angle of the ribbon about its length, radians
};

RibbonPoint ribbon_point(const Ribbon& r, double x, double s) {
    const double centre = r.y0 + r.slope * (x - 160) + r.sway * art::fbm(x / r.sway_length, 0.5, r.seed, 3);
    const double width = r.width * (0.75 + 0.35 * art::noise(x / 90, 1.5, r.seed + 10));
    const double turn = r.twist_phase + x / r.twist_length * kPi + 0.9 * art::noise(x / 140, 2.5, r.seed + 20);
    return {x, centre + width * s * std::cos(turn), turn};
}

void draw_ribbon(Light& light, const Ribbon& r) {
    constexpr int kThreads = 64;
    constexpr double kStep = 0.25;  // display units along x
    for (int t = 0; t < kThreads; ++t) {
        const double s = -1 + 2.0 * t / (kThreads - 1);
        // Threads differ a little in brightness: the weave of the silk.
        const double sheen = 0.65 + 0.7 * art::hash01(t, 0, r.seed);
        const Rgb thread = art::to_linear(mix(r.edge_a, r.edge_b, (s + 1) / 2)) * sheen;
        RibbonPoint previous = ribbon_point(r, -24, s);
        for (double x = -24 + kStep; x < art::kWidth + 24; x += kStep) {
            const RibbonPoint p = ribbon_point(r, x, s);
            const double length = std::hypot(p.x - previous.x, p.y - previous.y);
            // Sheen: the face turned towards the light glows; threads near
            // the edges fade so the ribbon has soft borders.
            const double facing = std::fabs(std::sin(p.turn + 0.5));
            const double brightness = (0.12 + 1.2 * std::pow(facing, 3) + 2.5 * std::pow(facing, 24)) *
                                      (1 - 0.8 * std::pow(std::fabs(s), 6));
            light.splat(p.x * kFine, p.y / art::kPixelAspect * kFine, thread * (0.16 * brightness * length));
            previous = p;
        }
    }
}

// Dust caught in the light around the ribbons: small glowing motes, a few of
// them bright enough to sparkle.
void draw_dust(Light& light) {
    constexpr int kMotes = 200;
    for (int i = 0; i < kMotes; ++i) {
        const Ribbon& r = kRibbons[art::hash(i, 0, 81) % std::size(kRibbons)];
        const double x = -10 + (art::kWidth + 20) * art::hash01(i, 1, 81);
        const double s = (art::hash01(i, 2, 81) * 2 - 1) * 1.8;
        const RibbonPoint p = ribbon_point(r, x, s);
        const double drift = (art::hash01(i, 3, 81) - 0.5) * 14;
        const double brightness = 0.12 + 2.6 * std::pow(art::hash01(i, 4, 81), 8);
        const Rgb tint = art::to_linear(mix(r.edge_a, hex(0xFFFFFF), 0.6)) * brightness;
        const double fx = p.x * kFine, fy = (p.y + drift) / art::kPixelAspect * kFine;
        light.splat(fx, fy, tint * 1.6);
        for (const auto& [dx, dy] : {std::pair{1.0, 0.0}, {-1.0, 0.0}, {0.0, 1.0}, {0.0, -1.0}})
            light.splat(fx + dx, fy + dy, tint * 0.5);
    }
}

// ---- the backdrop --------------------------------------------------------------

// Smoke: noise looked up through noise, faint.
double smoke(double x, double y) {
    const double qx = art::fbm(x, y, 31, 4), qy = art::fbm(x + 5.2, y + 1.3, 32, 4);
    return 0.5 + 0.5 * art::fbm(x + 2.2 * qx, y + 2.2 * qy, 33, 5);
}

// Soft discs of light, as specks far out of focus.
Rgb specks(double x, double y) {
    Rgb sum;
    for (int i = 0; i < 38; ++i) {
        const double sx = art::hash01(i, 0, 41) * art::kWidth;
        const double sy = art::hash01(i, 1, 41) * art::kDisplayHeight;
        const double radius = 3 + 11 * std::pow(art::hash01(i, 2, 41), 2);
        const double d = std::hypot(x - sx, y - sy);
        if (d > radius + 1) continue;
        static const Rgb tints[] = {hex(0xFF4F9A), hex(0xFFB050), hex(0x40D8E0), hex(0x9A6BFF)};
        const Rgb tint = tints[art::hash(i, 3, 41) % 4];
        const double disc = 1 - smoothstep(radius - 1, radius + 1, d);
        const double rim = 0.6 + 0.4 * smoothstep(radius * 0.5, radius, d);
        sum += tint * (disc * rim * (0.06 + 0.1 * art::hash01(i, 4, 41)));
    }
    return sum;
}

Rgb backdrop(double x, double y) {
    const double glow = std::exp(-std::pow(std::hypot(x - 170, y - 110) / 190, 2));
    Rgb c = mix(hex(0x030208), hex(0x140C2C), glow);
    const double veil = smoke(x / 110, y / 110);
    c += hex(0x24164A) * (0.45 * smoothstep(0.5, 0.85, veil) * glow);
    return art::to_linear(c) + art::to_linear(specks(x, y));
}

art::Image draw() {
    Light light;
    for (const Ribbon& r : kRibbons) draw_ribbon(light, r);
    draw_dust(light);
    art::Image image = art::render(2, backdrop);
    for (int y = 0; y < art::kHeight; ++y)
        for (int x = 0; x < art::kWidth; ++x) {
            // Light piles up where threads crowd; a soft shoulder keeps the
            // brightest folds from clipping to flat white.
            const Rgb sum = image.at(x, y) + light.pixel(x, y);
            const auto shoulder = [](double v) { return 1 - std::exp(-v * 1.6); };
            image.at(x, y) = art::from_linear({shoulder(sum.r), shoulder(sum.g), shoulder(sum.b)});
        }
    return image;
}

}  // namespace

int main(int argc, char** argv) {
    return art::run_generator(argc, argv, 0, [](const auto&) { return draw(); });
}
