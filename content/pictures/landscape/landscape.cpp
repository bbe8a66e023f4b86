// The F7 picture: the sun going down behind layered mountain ridges, a lake
// that mirrors them, pines on the near shore.
//
// Shapes are laid out in display units, x as pixels and y as pixels times the
// pixel aspect, so that the sun is round on a 4:3 screen.
#include <array>
#include <cmath>
#include <vector>

#include "generator.h"
#include "noise.h"
#include "stars.h"

namespace {

using art::Rgb;
using art::hex;
using art::mix;
using art::smoothstep;

constexpr double kHorizon = 148;  // the far shore of the lake
constexpr double kSunX = 206, kSunY = 126, kSunRadius = 15;

// ---- sky -------------------------------------------------------------------

Rgb sky_gradient(double x, double y) {
    static const Rgb stops[] = {hex(0xFFD58A), hex(0xFFA159), hex(0xF0705A), hex(0xC04F6A),
                                hex(0x7E3A72), hex(0x45285F), hex(0x1E1A44), hex(0x0E1030)};
    const double elevation = (kHorizon - y) / kHorizon;  // 0 at the horizon, 1 at the top
    // The warm band is higher towards the sun.
    const double towards_sun = std::exp(-std::pow((x - kSunX) / 150, 2));
    return art::ramp(stops, std::pow(art::clamp01(elevation), 0.8 + 0.25 * (1 - towards_sun)));
}

double sun_distance(double x, double y) { return std::hypot(x - kSunX, y - kSunY); }

Rgb sun_glow(double x, double y) {
    const double d = sun_distance(x, y);
    return hex(0xFFC070) * (0.9 * std::exp(-d / 22) + 0.35 * std::exp(-d / 75)) +
           hex(0xFFF6D8) * (1 - smoothstep(kSunRadius - 0.8, kSunRadius + 0.8, d));
}

// Long thin clouds across the middle sky: 0 clear, 1 thick.
double cloud_density(double x, double y) {
    const double elevation = (kHorizon - y) / kHorizon;
    const double band = smoothstep(0.12, 0.3, elevation) * (1 - smoothstep(0.65, 0.85, elevation));
    const double n = art::fbm(x / 95 + 3.1, y / 7.5, 11, 5, 0.55) + 0.25 * art::noise(x / 40, y / 30, 12);
    return band * smoothstep(0.05, 0.45, n);
}

Rgb clouds(Rgb sky, double x, double y) {
    const double density = cloud_density(x, y);
    if (density <= 0) return sky;
    // Lit from below by the low sun: where the cloud thins downwards its
    // underside catches the light.
    const double underside = art::clamp01((density - cloud_density(x, y + 3)) * 2.2 + 0.35);
    const double near_sun = std::exp(-sun_distance(x, y) / 110);
    const Rgb lit = mix(hex(0xE8707A), hex(0xFFD090), near_sun);
    const Rgb shade = mix(hex(0x3A2046), hex(0x7A3A5A), near_sun);
    return mix(sky, mix(shade, lit, underside), density * 0.92);
}

Rgb stars(Rgb sky, double x, double y) {
    const double elevation = (kHorizon - y) / kHorizon;
    const double visible = smoothstep(0.5, 0.9, elevation) * smoothstep(60, 140, sun_distance(x, y));
    return mix(sky, hex(0xFFF0E0), art::star_field(x, y, 0.0045 * visible, 21));
}

// A few birds gliding home: each two thin curved wings.
double birds(double x, double y) {
    struct Bird { double x, y, span; };
    static const Bird flock[] = {{116, 70, 7}, {131, 63, 6}, {141, 75, 5}, {105, 81, 4.5}, {152, 67, 4}};
    double ink = 0;
    for (const Bird& b : flock) {
        const double u = (x - b.x) / b.span;
        if (std::fabs(u) > 1) continue;
        // Each wing rises from the body in an arc and droops at the tip.
        const double wing = b.y - b.span * 0.32 * std::sin(3.14159265358979 * std::fabs(u) * 0.85);
        const double thickness = 0.9 * (1 - 0.6 * std::fabs(u));
        ink = std::max(ink, 1 - smoothstep(thickness * 0.5, thickness * 1.3, std::fabs(y - wing)));
    }
    return ink;
}

// ---- ridges ----------------------------------------------------------------

struct Ridge {
    double base, height;      // crest above the horizon, display units
    double scale;             // horizontal feature size
    uint32_t seed;
    double jag;               // fine treeline roughness
    Rgb top, bottom;          // colour at the crest and at the misty foot
};

// Far to near: the far chain pale in the haze, nearer hills darker and bluer.
const Ridge kRidges[] = {
    {14, 58, 120, 31, 0.0, hex(0xB0607A), hex(0xF0A080)},
    {8, 40, 90, 32, 0.4, hex(0x7A3E6C), hex(0xD07F7E)},
    {4, 26, 70, 33, 0.8, hex(0x4A2A5C), hex(0x9A5A78)},
    {1, 14, 55, 34, 1.6, hex(0x261A40), hex(0x5A3A62)},
};
constexpr int kRidgeCount = 4;

// Crest heights precomputed at quarter-pixel steps: the profile is needed
// for every sample and every reflected sample.
struct Crests {
    static constexpr int kSteps = 4;
    std::array<std::vector<double>, kRidgeCount> top;

    Crests() {
        for (int k = 0; k < kRidgeCount; ++k) {
            const Ridge& r = kRidges[k];
            for (int i = 0; i <= (art::kWidth + 40) * kSteps; ++i) {
                const double x = i / double(kSteps) - 20;
                double h = r.base + r.height * std::pow(art::ridged(x / r.scale, k * 3.7, r.seed, 7), 1.3);
                h += r.height * 0.12 * art::fbm(x / (r.scale / 5), k * 5.3, r.seed + 3, 4);
                // Some stretches of each chain stand higher than others.
                h *= 0.75 + 0.45 * art::noise(x / (r.scale * 2.3), k * 2.9, r.seed + 4);
                // The far chain opens a wide saddle where the sun goes down.
                if (k == 0) h *= 1 - 0.55 * std::exp(-std::pow((x - kSunX) / 45, 2));
                h += r.jag * art::fbm(x / 1.7, k * 9.1, r.seed + 5, 3);
                top[static_cast<std::size_t>(k)].push_back(kHorizon - h);
            }
        }
    }

    double at(int k, double x) const {
        const auto& t = top[static_cast<std::size_t>(k)];
        const double f = std::clamp((x + 20) * kSteps, 0.0, double(t.size() - 2));
        const auto i = static_cast<std::size_t>(f);
        return art::lerp(t[i], t[i + 1], f - static_cast<double>(i));
    }
};
const Crests kCrests;

Rgb ridge_colour(int k, double x, double y) {
    const Ridge& r = kRidges[k];
    const double crest = kCrests.at(k, x);
    const double depth = (y - crest) / std::max(kHorizon - crest, 1.0);  // 0 crest .. 1 foot
    // Mist lies in the valley between this ridge and the next: the foot of
    // each ridge fades into the light, so the layers stand apart.
    Rgb c = mix(r.top, r.bottom, smoothstep(0.15, 1.0, depth));
    // Gullies run down the slopes.
    const double texture = art::fbm(x / 3.5, y / 14, r.seed + 9, 3);
    c *= 1 + 0.1 * texture * (1 - depth);
    // Rim light where the sun grazes the crest.
    const double rim = std::exp(-(y - crest) / 1.2) * std::exp(-std::fabs(x - kSunX) / 60);
    return c + hex(0xFFB070) * (rim * 0.9);
}

// ---- the world above the water ---------------------------------------------

Rgb above_water(double x, double y) {
    for (int k = kRidgeCount - 1; k >= 0; --k)
        if (y >= kCrests.at(k, x)) return ridge_colour(k, x, y);
    Rgb c = sky_gradient(x, y) + sun_glow(x, y);
    c = clouds(c, x, y);
    c = stars(c, x, y);
    return mix(c, hex(0x2A1530), birds(x, y));
}

// The lake: the world above mirrored about the far shore, broken by waves
// that grow towards the viewer, with the sun's glitter on it.
Rgb water(double x, double y) {
    const double d = y - kHorizon;                 // display units below the shore
    const double distance = 60 / (d + 1.5);        // of the water seen here
    const double wx = (x - 160) * distance / 60;   // across the lake
    const double wave = art::fbm(wx * 0.9, distance * 14, 41, 4);
    const double ripple = art::fbm(wx * 0.6, distance * 6, 42, 3);
    const double rx = x + ripple * (0.6 + d * 0.05);
    // Tilted wave faces mirror the sky from a little higher or lower, which
    // breaks the sun's image into a column of bright slivers.
    const double ry = kHorizon - d - 0.6 - wave * (0.5 + d * 0.12);
    Rgb c = above_water(rx, std::max(ry, 0.0)) * 0.82;
    // Near water shows its own dark colour more than the sky's.
    c = mix(c, hex(0x120C26), 0.12 + 0.5 * smoothstep(0, 95, d));
    // Glitter: crests of the waves facing the sun, in a path that widens.
    const double path = std::exp(-std::pow((x - kSunX) / (5 + d * 0.75), 2));
    const double sparkle = smoothstep(0.15, 0.45, wave) * path;
    c += hex(0xFFD8A0) * (sparkle * (1.1 - 0.5 * smoothstep(0, 90, d)));
    // A bright seam where the light lies flat on the far water.
    c += hex(0xFFC080) * (0.35 * std::exp(-d / 1.5) * std::exp(-std::fabs(x - kSunX) / 80));
    return c;
}

// ---- the near shore --------------------------------------------------------

// Ground line of the near shore on the left, display y.
double shore(double x) {
    return art::kDisplayHeight - 36 * smoothstep(150, 0, x) - 3 * art::fbm(x / 8, 2.5, 51, 3) + 2;
}

struct Pine { double x, height, width; uint32_t seed; };
const Pine kPines[] = {{10, 150, 30, 1}, {33, 118, 24, 2}, {54, 84, 19, 3}, {73, 96, 17, 4},
                       {94, 46, 11, 5},  {-6, 124, 24, 6}, {113, 30, 8, 7},  {63, 38, 10, 8}};

// 1 inside a pine's silhouette: a thin trunk under stacked, ragged tiers.
double pine(const Pine& p, double x, double y) {
    const double foot = shore(p.x);
    const double h = (foot - y) / p.height;  // 0 at the foot, 1 at the tip
    if (h < 0 || h > 1) return 0;
    // Each tier of branches is widest at its drooping lower edge; tiers are
    // uneven and the branches ragged, as a real tree's are.
    const double tiers = 5 + p.height / 14;
    const double wobble = 0.35 * art::noise(h * tiers * 0.5, 0.5, 53 + p.seed);
    const double tier = std::fmod(h * tiers + wobble + 4, 1.0);
    const double side = x < p.x ? 0.5 : 1.5;
    const double ragged = 0.25 * art::fbm(x / 1.2, y / 1.4, 52, 2) +
                          0.15 * art::noise(h * tiers, side, 54 + p.seed);
    const double half = p.width * 0.5 * std::pow(1 - h, 0.85) * (1 - 0.5 * tier + ragged);
    const double trunk = h < 0.12 ? 1.2 : 0;
    const double edge = std::max(half * (h > 0.06 ? 1 : 0), trunk);
    return 1 - smoothstep(edge - 0.4, edge + 0.4, std::fabs(x - p.x));
}

// Reeds along the water's edge: thin blades bending away from the wind.
double reeds(double x, double y) {
    if (y < art::kDisplayHeight - 40) return 0;
    double ink = 0;
    for (int i = 0; i < 46; ++i) {
        const double root = 96 + 82 * art::hash01(i, 0, 61);
        const double foot = shore(root) + 1;
        const double height = 8 + 16 * art::hash01(i, 1, 61);
        const double h = (foot - y) / height;
        if (h < 0 || h > 1) continue;
        const double bend = (art::hash01(i, 2, 61) - 0.3) * 6;
        const double centre = root + bend * h * h;
        const double half = 0.55 * (1 - 0.7 * h);
        ink = std::max(ink, 1 - smoothstep(half - 0.3, half + 0.3, std::fabs(x - centre)));
    }
    return ink;
}

Rgb near_shore(Rgb behind, double x, double y) {
    double ink = 1 - smoothstep(-0.5, 0.5, shore(x) - y);
    for (const Pine& p : kPines) ink = std::max(ink, pine(p, x, y));
    ink = std::max(ink, reeds(x, y));
    return mix(behind, hex(0x0C0818), ink);
}

Rgb scene(double x, double y) {
    const Rgb far = y < kHorizon ? above_water(x, y) : water(x, y);
    return art::clamp01(near_shore(far, x, y));
}

}  // namespace

int main(int argc, char** argv) {
    return art::run_generator(argc, argv, 0, [](const auto&) { return art::render(3, scene); });
}
