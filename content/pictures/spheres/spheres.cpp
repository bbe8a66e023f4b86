// The F10 picture: spheres of chrome, glass, gold and lacquer on a polished
// chequered floor under an afternoon sky, ray traced. Light is worked out in
// linear intensity and encoded for the screen at the end.
#include <array>
#include <cmath>
#include <optional>

#include "generator.h"
#include "noise.h"

namespace {

using art::Rgb;
using art::hex;
using art::mix;
using art::smoothstep;

struct Vec {
    double x = 0, y = 0, z = 0;

    friend Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
};

double dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec normalize(Vec a) { return a * (1 / std::sqrt(dot(a, a))); }

Vec reflect(Vec d, Vec n) { return d - n * (2 * dot(d, n)); }

// Schlick's approximation of how much a surface reflects at this angle.
double fresnel(double cosine, double base) { return base + (1 - base) * std::pow(1 - cosine, 5); }

// ---- the scene -----------------------------------------------------------------

enum class Finish { mirror, glass, lacquer, matte };

struct Sphere {
    Vec centre;
    double radius;
    Rgb colour;  // linear; the tint of a mirror or glass
    Finish finish;
};

const std::array<Sphere, 7> kSpheres = {{
    {{0.0, 1.1, 1.3}, 1.1, {0.92, 0.93, 0.96}, Finish::mirror},
    {{-1.7, 0.7, -1.1}, 0.7, {0.96, 0.99, 0.97}, Finish::glass},
    {{1.75, 0.6, -1.4}, 0.6, {0.62, 0.03, 0.05}, Finish::lacquer},
    {{3.1, 0.9, 2.7}, 0.9, {1.0, 0.71, 0.29}, Finish::mirror},
    {{-0.1, 0.35, -2.7}, 0.35, {0.05, 0.12, 0.55}, Finish::lacquer},
    {{-3.4, 1.0, 3.2}, 1.0, {0.06, 0.42, 0.22}, Finish::lacquer},
    {{1.05, 0.25, -3.3}, 0.25, {0.8, 0.78, 0.72}, Finish::matte},
}};

const Vec kSun = normalize({-0.85, 0.38, -0.08});  // towards the sun
constexpr double kSunSpread = 0.045;                // the sun's disc, radians-ish
const Rgb kSunLight = {3.3, 2.7, 1.95};

struct Hit {
    double distance;
    Vec point, normal;
    int sphere;  // -1: the floor
};

std::optional<double> hit_sphere(const Sphere& s, Vec origin, Vec dir) {
    const Vec oc = origin - s.centre;
    const double b = dot(oc, dir), c = dot(oc, oc) - s.radius * s.radius;
    const double disc = b * b - c;
    if (disc < 0) return std::nullopt;
    const double root = std::sqrt(disc);
    for (const double t : {-b - root, -b + root})
        if (t > 1e-4) return t;
    return std::nullopt;
}

std::optional<Hit> trace(Vec origin, Vec dir) {
    std::optional<Hit> best;
    for (std::size_t i = 0; i < kSpheres.size(); ++i) {
        const auto t = hit_sphere(kSpheres[i], origin, dir);
        if (t && (!best || *t < best->distance)) {
            const Vec p = origin + dir * *t;
            best = Hit{*t, p, (p - kSpheres[i].centre) * (1 / kSpheres[i].radius), static_cast<int>(i)};
        }
    }
    if (dir.y < 0) {
        const double t = -origin.y / dir.y;
        if (t > 1e-4 && (!best || t < best->distance)) best = Hit{t, origin + dir * t, {0, 1, 0}, -1};
    }
    return best;
}

// ---- light -------------------------------------------------------------------

Rgb sky(Vec dir) {
    const double up = std::max(dir.y, 0.0);
    Rgb c = mix(art::to_linear(hex(0xDDE3EA)), art::to_linear(hex(0x0E3080)), std::pow(up, 0.3));
    // Fair-weather clouds, drawn on a dome so they shrink towards the horizon.
    if (dir.y > 0.02) {
        const double u = dir.x / (dir.y + 0.15), v = dir.z / (dir.y + 0.15);
        const double cover = smoothstep(0.05, 0.5, art::fbm(u * 0.7, v * 0.7 + 3, 71, 5));
        // Clouds are lit warm on the sun's side.
        const Rgb cloud = mix(Rgb{0.8, 0.82, 0.88}, Rgb{1.25, 1.05, 0.85}, std::max(dot(dir, kSun), 0.0));
        c = mix(c, cloud, cover * 0.9 * smoothstep(0.01, 0.12, dir.y));
    }
    const double toward_sun = std::max(dot(dir, kSun), 0.0);
    c += kSunLight * (0.25 * std::pow(toward_sun, 24) + 8 * std::pow(toward_sun, 3000));
    return c;
}

// Soft shadow: the share of the sun's disc seen from p, from 16 rays spread
// over the disc on a fixed pattern.
double sunlight(Vec p, Vec n) {
    const Vec side = normalize(cross(kSun, {0, 1, 0}));
    const Vec up = cross(side, kSun);
    int lit = 0;
    constexpr int kRays = 16;
    for (int i = 0; i < kRays; ++i) {
        // A sunflower spiral covers a disc evenly with any number of points.
        const double r = std::sqrt((i + 0.5) / kRays) * kSunSpread, a = i * 2.39996323;
        const Vec dir = normalize(kSun + side * (r * std::cos(a)) + up * (r * std::sin(a)));
        if (dot(dir, n) <= 0) continue;
        bool blocked = false;
        for (const Sphere& s : kSpheres)
            if (hit_sphere(s, p, dir)) { blocked = true; break; }
        lit += blocked ? 0 : 1;
    }
    return double(lit) / kRays;
}

// How much of the sky a point still sees past the spheres around it.
double sky_visibility(Vec p, Vec n) {
    double open = 1;
    for (const Sphere& s : kSpheres) {
        const Vec to = s.centre - p;
        const double d2 = dot(to, to);
        const double facing = std::max(dot(n, to) / std::sqrt(d2), 0.0);
        open *= 1 - facing * s.radius * s.radius / d2;
    }
    return open;
}

Rgb floor_colour(Vec p, double distance) {
    const bool dark = (static_cast<int>(std::floor(p.x)) + static_cast<int>(std::floor(p.z))) & 1;
    const Rgb light_tile = art::to_linear(hex(0xE4DAC6)), dark_tile = art::to_linear(hex(0x141A26));
    // Far tiles blur into their mean instead of shimmering.
    const double blur = smoothstep(20, 80, distance);
    const Rgb tile = mix(dark ? dark_tile : light_tile, mix(light_tile, dark_tile, 0.5), blur);
    const double vein = art::fbm(p.x * 1.7, p.z * 1.7, 73, 4);
    return tile * (0.92 + 0.1 * vein);
}

Rgb radiance(Vec origin, Vec dir, int depth);

Rgb shade_surface(const Hit& h, Vec dir, int depth) {
    const Sphere* s = h.sphere >= 0 ? &kSpheres[static_cast<std::size_t>(h.sphere)] : nullptr;
    const Vec n = h.normal;
    const double cosine = std::max(-dot(dir, n), 0.0);
    const Vec mirrored = reflect(dir, n);
    const auto bounce = [&](double amount) { return depth > 0 ? radiance(h.point, mirrored, depth - 1) * amount : Rgb{}; };

    if (s && s->finish == Finish::mirror) return s->colour * bounce(1) * fresnel(cosine, 0.75);
    if (s && s->finish == Finish::glass) {
        // Refraction in, through, out; the rest reflected by the Fresnel share.
        const double eta = 1 / 1.5;
        const double k = 1 - eta * eta * (1 - cosine * cosine);
        const double share = fresnel(cosine, 0.04);
        Rgb through;
        if (k > 0 && depth > 0) {
            const Vec in = normalize(dir * eta + n * (eta * cosine - std::sqrt(k)));
            const double chord = -2 * dot(h.point - s->centre, in);  // path through the ball
            const Vec exit = h.point + in * chord;
            const Vec out_normal = (s->centre - exit) * (1 / s->radius);
            const double c2 = -dot(in, out_normal);
            const double k2 = 1 - 1.5 * 1.5 * (1 - c2 * c2);
            const Vec out = k2 > 0 ? normalize(in * 1.5 + out_normal * (1.5 * c2 - std::sqrt(k2))) : reflect(in, out_normal);
            through = s->colour * radiance(exit, out, depth - 1);
        }
        return through * (1 - share) + bounce(share) + kSunLight * (2 * std::pow(std::max(dot(mirrored, kSun), 0.0), 400));
    }

    const Rgb base = s ? s->colour : floor_colour(h.point, h.distance);
    const double direct = std::max(dot(n, kSun), 0.0) * sunlight(h.point, n);
    const Rgb ambient = art::to_linear(hex(0x8AA6D0)) * (0.32 * sky_visibility(h.point, n));
    Rgb c = base * (kSunLight * direct + ambient);
    if (s && s->finish == Finish::matte) return c;
    // Lacquer and polished floor: a sharp highlight and a clear-coat reflection.
    const double gloss = s ? 0.05 : 0.03;
    c += kSunLight * (direct * 1.4 * std::pow(std::max(dot(mirrored, kSun), 0.0), s ? 160 : 90));
    return c + bounce(fresnel(cosine, gloss) * (s ? 1.0 : 0.6));
}

Rgb radiance(Vec origin, Vec dir, int depth) {
    const auto h = trace(origin, dir);
    if (!h) return sky(dir);
    // Haze towards the horizon.
    const double haze = 1 - std::exp(-h->distance / 240);
    return mix(shade_surface(*h, dir, depth), sky(normalize({dir.x, 0.02, dir.z})), haze);
}

// ---- the camera ------------------------------------------------------------

const Vec kEye = {0.6, 2.3, -10.0};
const Vec kTarget = {0.0, 0.65, 0.4};
constexpr double kHalfHeight = 0.3;  // tan of half the vertical view angle

Rgb shade(double x, double y) {
    const Vec forward = normalize(kTarget - kEye);
    const Vec right = normalize(cross({0, 1, 0}, forward));
    const Vec up = cross(forward, right);
    // The screen is 4:3, whatever the pixel grid.
    const double u = (x / art::kWidth * 2 - 1) * kHalfHeight * 4 / 3;
    const double v = (1 - y / art::kDisplayHeight * 2) * kHalfHeight;
    const Vec dir = normalize(forward + right * u + up * v);
    // Corners a little darker, as through a lens.
    const double corner = std::hypot(x / art::kWidth - 0.5, y / art::kDisplayHeight - 0.5);
    const Rgb c = radiance(kEye, dir, 5) * (1 - 0.35 * std::pow(corner, 2.5));
    // A soft shoulder instead of clipping, then the screen's gamma.
    const auto tone = [](double light) { return light / (1 + 0.35 * light); };
    return art::from_linear(Rgb{tone(c.r), tone(c.g), tone(c.b)} * 1.2);
}

}  // namespace

int main(int argc, char** argv) {
    return art::run_generator(argc, argv, 0, [](const auto&) { return art::render(3, shade); });
}
