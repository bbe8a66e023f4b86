// The title picture: the program's name in chrome over a striped sun going
// down behind a glowing grid, and below it the key legend read from
// legend.txt (the generator's one input), drawn by the program's own code.
#include <cmath>

#include "generator.h"
#include "legend.h"
#include "logo.h"
#include "noise.h"
#include "stars.h"

namespace {

using art::Rgb;
using art::hex;
using art::mix;
using art::smoothstep;

constexpr double kHorizon = 98 * art::kPixelAspect;  // display units
constexpr double kSunX = 160, kSunY = kHorizon - 12, kSunRadius = 64;
const title::LogoPlace kLogo = {(art::kWidth - title::logo_width(47)) / 2, 20, 47};

// ---- sky and sun -----------------------------------------------------------

Rgb sky(double x, double y) {
    static const Rgb stops[] = {hex(0xFF9A4A), hex(0xF2487A), hex(0xA82478), hex(0x561A66),
                                hex(0x22104A), hex(0x0A0722)};
    Rgb c = art::ramp(stops, std::pow((kHorizon - y) / kHorizon, 0.75));
    const double d = std::hypot(x - kSunX, y - kSunY);
    c += hex(0xFF5A8A) * (0.45 * std::exp(-std::max(d - kSunRadius, 0.0) / 26));
    return mix(c, hex(0xFFF4F0), art::star_field(x, y, 0.006 * smoothstep(0.45, 0.8, (kHorizon - y) / kHorizon), 7));
}

// The sun, yellow at the top to rose at the bottom, its lower half cut by
// bands that widen towards the horizon.
std::optional<Rgb> sun(double x, double y) {
    const double d = std::hypot(x - kSunX, y - kSunY);
    if (d > kSunRadius) return std::nullopt;
    const double below = y - (kSunY - 26);
    if (below > 0) {
        const double period = 8.5;
        const double k = std::floor(below / period);
        if (below - k * period < 1.2 + k * 0.9) return std::nullopt;
    }
    static const Rgb stops[] = {hex(0xFFF6A0), hex(0xFFD060), hex(0xFF8A4A), hex(0xFF4A7A), hex(0xE0307E)};
    return art::ramp(stops, (y - (kSunY - kSunRadius)) / (2 * kSunRadius) * 1.15);
}

// Low hills either side of the sun, dark, with a glowing crest.
double hill_top(double x) {
    const double away = std::fabs(x - kSunX) / 160;
    return kHorizon - (4 + 30 * smoothstep(0.15, 1.0, away) * (0.45 + 0.55 * art::ridged(x / 38, 0.5, 3, 5)));
}

Rgb above_horizon(double x, double y) {
    Rgb c = sky(x, y);
    if (const auto s = sun(x, y)) c = *s;
    const double top = hill_top(x);
    if (y >= top) {
        c = mix(hex(0x24103E), hex(0x120828), smoothstep(top, kHorizon, y));
        c += hex(0xFF6AC0) * (0.9 * std::exp(-(y - top) / 0.9));
    }
    return c;
}

// ---- the grid --------------------------------------------------------------

// A glowing line of the grid `distance` display units away, `spacing` units
// from its neighbours; lines closer than a few pixels fade into the haze
// instead of flickering.
double grid_line(double distance, double spacing) {
    const double core = 1 - smoothstep(0.35, 1.0, distance);
    const double glow = 0.35 * std::exp(-distance / 2.2);
    return (core + glow) * smoothstep(2.5, 7, spacing);
}

Rgb ground(double x, double y) {
    constexpr double kEyeHeight = 1, kFocal = 150;
    const double below = y - kHorizon;
    Rgb c = mix(hex(0x4A1454), hex(0x0C0420), smoothstep(0, 60, below));
    const double z = kEyeHeight * kFocal / below;  // depth of the floor seen here
    const double wx = (x - kSunX) * z / kFocal;
    // Lines across the view recede in depth; lines along it run to the vanishing point.
    const double across_pos = z * 0.9 + 0.35;
    const double across = std::fabs(across_pos - std::round(across_pos)) / 0.9 * (kEyeHeight * kFocal) / (z * z);
    const double along = std::fabs(wx - std::round(wx)) * kFocal / z;
    const double lines = std::max(grid_line(across, kFocal / (z * z * 0.9)), grid_line(along, kFocal / z));
    c += hex(0xFF3CC8) * (lines * (0.35 + 0.65 * std::exp(-z / 6)));
    // Haze where the floor meets the sky.
    return mix(c, hex(0xFF6A9A), 0.55 * std::exp(-below / 4));
}

// ---- the name ----------------------------------------------------------------

// A four-pointed glint where light catches a letter's corner.
double glint(double x, double y, double gx, double gy, double size) {
    const double dx = std::fabs(x - gx), dy = std::fabs(y - gy);
    return std::exp(-(dx * dx + dy * dy) / (0.8 * size)) +
           0.8 * (std::exp(-dx / 0.45 - dy / (2.8 * size)) + std::exp(-dy / 0.45 - dx / (2.8 * size)));
}

Rgb with_logo(Rgb c, double x, double y) {
    // A drop shadow below and right, a glow all round, a dark keyline.
    const double shadow = logo_distance(kLogo, x - 2.5, y - 3.5);
    c *= 1 - 0.65 * (1 - smoothstep(-0.5, 3.5, shadow));
    const double d = logo_distance(kLogo, x, y);
    c += hex(0xFF3CA8) * (0.55 * std::exp(-std::max(d, 0.0) / 5));
    c = mix(c, hex(0x0A0620), 1 - smoothstep(0.6, 1.4, d));
    if (const auto letter = title::logo_at(kLogo, x, y)) c = *letter;
    const double w = title::logo_width(kLogo.height);
    c += Rgb{1, 0.96, 1} * (glint(x, y, kLogo.left + 0.125 * w, kLogo.top + 3, 3) +
                            glint(x, y, kLogo.left + 0.585 * w, kLogo.top + 40, 2.2) +
                            glint(x, y, kLogo.left + 0.915 * w, kLogo.top + 3.5, 2.6));
    return c;
}

Rgb backdrop(double x, double y) {
    const Rgb c = y < kHorizon ? above_horizon(x, y) : ground(x, y);
    return art::clamp01(with_logo(c, x, y));
}

}  // namespace

int main(int argc, char** argv) {
    return art::run_generator(argc, argv, 1, [](const std::vector<std::string>& inputs) {
        const auto legend = title::read_legend(inputs[0]);
        art::Image image = art::render(4, backdrop);
        melovra::draw_legend(
            [&](int x, int y, melovra::LegendColour c, double alpha) {
                image.blend(x, y, Rgb{c.r, c.g, c.b}, alpha);
            },
            legend);
        return image;
    });
}
