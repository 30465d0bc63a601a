// The night sky around the house as a cube map: six faces side by side, mapped by direction,
// so that every window shows the part of one sky it looks at. Moonlit haze over a horizon of
// hills and trees, the moon where the moonbeams come from, stars as points (the constellations
// of the star chart among them), the Milky Way, a few thin clouds and the lit windows of far
// farms.
#include <algorithm>
#include <cmath>
#include <thread>

#include "authoring/art/art_images.h"
#include "authoring/art/art_internal.h"
#include "math/vec3.h"

namespace velmora::authoring::art {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTau = 6.2831853f;
constexpr int kFace = 1024;  // texels along a face's side: ~11 a degree, sharp at 1080p

using Dir = math::Vec3;
using math::dot;
Dir unit(Dir d) { return math::normalize(d); }

// The world direction of face f at face coordinates (s, t) in 0..1, as OpenGL's cube-map
// lookup takes it (major axis, then sc and tc in -1..1).
Dir faceDirection(int f, float s, float t)
{
    const float sc = 2 * s - 1, tc = 2 * t - 1;
    switch (f) {
    case 0: return unit({1, -tc, -sc});
    case 1: return unit({-1, -tc, sc});
    case 2: return unit({sc, 1, tc});
    case 3: return unit({sc, -1, -tc});
    case 4: return unit({sc, -tc, 1});
    default: return unit({-sc, -tc, -1});
    }
}

// Where direction d falls on face f (s, t in 0..1), if it lies on that face's side.
bool onFace(int f, Dir d, float& s, float& t)
{
    float ma = 0, sc = 0, tc = 0;
    switch (f) {
    case 0: ma = d.x, sc = -d.z, tc = -d.y; break;
    case 1: ma = -d.x, sc = d.z, tc = -d.y; break;
    case 2: ma = d.y, sc = d.x, tc = d.z; break;
    case 3: ma = -d.y, sc = d.x, tc = -d.z; break;
    case 4: ma = d.z, sc = d.x, tc = -d.y; break;
    default: ma = -d.z, sc = -d.x, tc = -d.y; break;
    }
    if (ma <= 1e-4f)
        return false;
    s = (sc / ma + 1) / 2;
    t = (tc / ma + 1) / 2;
    return true;
}

// Texture coordinates to canvas pixels: the TGA stores the canvas bottom row first, so the
// face's t = 0 row is the canvas's last row.
void facePixel(int f, float s, float t, float& x, float& y)
{
    x = f * kFace + s * kFace - 0.5f;
    y = (1 - t) * kFace - 0.5f;
}

float azimuthOf(Dir d) { return std::atan2(d.y, d.x); }
float elevationOf(Dir d) { return std::asin(std::clamp(d.z, -1.0f, 1.0f)); }

constexpr float kDegree = kPi / 180;

// The horizon's height (radians above the level) at azimuth a: rolling hills, and the trees on
// them, each a periodic function of the azimuth so that the horizon closes all round.
float hillHeight(float a)
{
    const float u = (a + kPi) / kTau;
    return (0.8f + 3.6f * (0.5f + 0.5f * fbm(u * 5, 0.3f, 5, 0, 4, 1201, 0.5f))) * kDegree;
}

float treeHeight(float a)
{
    const float u = (a + kPi) / kTau;
    // Woods along parts of the ridge, single crowns and gaps elsewhere.
    const float wood = smooth(-0.1f, 0.25f, fbm(u * 9, 0.7f, 9, 0, 2, 1202, 0.5f));
    const float crowns = 0.5f + 0.5f * fbm(u * 420, 0.2f, 420, 0, 3, 1203, 0.55f);
    return wood * (0.6f + 1.8f * crowns) * kDegree;
}

struct Farm {
    float azimuth, spread;  // radians
};
// Far farms with lit windows, east (the library's windows) and south (the study's).
const Farm kFarms[] = {{-0.25f, 0.6f}, {-1.45f, 0.5f}, {2.6f, 0.4f}};

Colour skyColour(Dir d, Dir moon, float texel)
{
    const float e = elevationOf(d), a = azimuthOf(d);
    const float up = std::max(0.0f, e) / (kPi / 2);
    // Moonlit haze, brightest low down and towards the moon.
    const float nearMoon = std::max(0.0f, dot(d, moon));
    Colour sky = mix(rgb(0x1c2650), rgb(0x040818), smooth(0.0f, 0.7f, std::sqrt(up)));
    sky = mix(sky, rgb(0x3a4a7c), 0.55f * std::pow(nearMoon, 14.0f) + 0.18f * std::pow(nearMoon, 3.0f));
    // The Milky Way: a faint band along a great circle, mottled.
    const Dir pole = unit({0.45f, -0.35f, 0.82f});
    const float band = std::exp(-std::pow(dot(d, pole) / 0.16f, 2.0f));
    const float mottle = 0.5f + 0.5f * fbm((a + kPi) / kTau * 24, e * 6, 24, 0, 4, 1204, 0.6f);
    sky = mix(sky, rgb(0x4a5682), band * mottle * 0.22f * smooth(0.0f, 0.3f, up));
    // Thin clouds low in the sky, lit from the moon's side.
    const float cloud = smooth(0.1f, 0.6f, fbm((a + kPi) / kTau * 14, e * 9, 14, 0, 5, 1205, 0.55f)) *
                        smooth(0.02f, 0.1f, up) * (1 - smooth(0.3f, 0.55f, up));
    sky = mix(sky, mix(rgb(0x2c3458), rgb(0x6a76a4), std::pow(nearMoon, 6.0f)), cloud * 0.5f);
    // The moon: a bright disc with darker seas, its edge a little darker, and a halo.
    const float angle = std::acos(std::clamp(dot(d, moon), -1.0f, 1.0f));
    const float radius = 1.1f * kDegree;
    sky = mix(sky, rgb(0xc8d0f0), 0.35f * std::exp(-std::pow(angle / (4 * kDegree), 2.0f)));
    const float disc = clamp01((radius - angle) / texel + 0.5f);
    if (disc > 0) {
        // Seas by position on the disc: the disc's own coordinates from two axes across it.
        const Dir across = unit({-moon.y, moon.x, 0});
        const Dir upDisc = unit(math::cross(moon, across));
        const float px = dot(d, across) / radius, py = dot(d, upDisc) / radius;
        const float seas = smooth(0.0f, 0.5f, fbm(px * 1.6f + 3, py * 1.6f + 3, 0, 0, 4, 1206, 0.55f));
        const float limb = 1 - 0.25f * (px * px + py * py);
        Colour face = scale(mix(rgb(0xfff8e6), rgb(0xb8b4aa), seas * 0.6f), limb);
        sky = mix(sky, face, disc);
    }
    // Land: the hills, trees on them, moonlit fields below.
    const float hill = hillHeight(a), trees = hill + treeHeight(a);
    const float onHill = clamp01((hill - e) / texel + 0.5f);
    const float onTrees = clamp01((trees - e) / texel + 0.5f);
    const float depth = clamp01((hill - e) / (4 * kDegree));
    Colour land = mix(rgb(0x0e1222), rgb(0x05060c), depth);
    land = mix(land, rgb(0x161b2e), 0.4f * std::pow(nearMoon, 2.0f) * (1 - depth));
    for (const Farm& farm : kFarms) {
        const float da = std::remainder(a - farm.azimuth, kTau);
        if (std::fabs(da) > kDegree)
            continue;
        // Two lit windows on a dark house, just under the ridge.
        for (float offset : {-0.2f, 0.2f}) {
            const float wx = (da - offset * kDegree * farm.spread) / (0.16f * kDegree);
            const float wy = (e - (hillHeight(farm.azimuth) - 0.9f * kDegree)) / (0.12f * kDegree);
            const float lit = clamp01(1.5f - std::max(std::fabs(wx), std::fabs(wy)));
            land = mix(land, rgb(0xffc060), lit);
        }
    }
    Colour out = mix(sky, rgb(0x040508), onTrees);
    out = mix(out, land, onHill);
    out.a = 1 - std::max(onHill, onTrees);  // where the stars may show
    out.a *= 1 - disc;
    return out;
}

void addStar(Canvas& c, Dir d, float brightness, Colour tint, float sigma)
{
    const float reach = 3 * sigma;
    for (int f = 0; f < 6; ++f) {
        float s = 0, t = 0;
        if (!onFace(f, d, s, t) || s < -0.01f || s > 1.01f || t < -0.01f || t > 1.01f)
            continue;
        float x = 0, y = 0;
        facePixel(f, s, t, x, y);
        for (int py = int(std::floor(y - reach)); py <= int(std::ceil(y + reach)); ++py)
            for (int px = int(std::floor(x - reach)); px <= int(std::ceil(x + reach)); ++px) {
                if (px < f * kFace || px >= (f + 1) * kFace || py < 0 || py >= kFace)
                    continue;
                const float r2 = (px - x) * (px - x) + (py - y) * (py - y);
                const float k = brightness * std::exp(-r2 / (2 * sigma * sigma));
                Colour& p = c.at(px, py);
                const float show = p.a;
                p.r += tint.r * k * show, p.g += tint.g * k * show, p.b += tint.b * k * show;
            }
    }
}

Canvas nightSky()
{
    Canvas c(6 * kFace, kFace);
    const SkyDirection m = nightSkyMoonDirection();
    const Dir moon = unit({m.x, m.y, m.z});
    const float texel = kPi / 2 / kFace;
    auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y)
            for (int x = 0; x < 6 * kFace; ++x) {
                const int f = x / kFace;
                const float s = (x - f * kFace + 0.5f) / kFace, t = 1 - (y + 0.5f) / kFace;
                c.at(x, y) = skyColour(faceDirection(f, s, t), moon, texel);
            }
    };
    const int threads = int(std::clamp(std::thread::hardware_concurrency(), 1u, 8u));
    std::vector<std::thread> pool;
    for (int i = 1; i < threads; ++i)
        pool.emplace_back(rows, kFace * i / threads, kFace * (i + 1) / threads);
    rows(0, kFace / threads);
    for (std::thread& t : pool)
        t.join();
    // Stars, evenly over the sphere, most faint; fewer near the moon, whose light drowns them.
    Rng rng(1207);
    for (int i = 0; i < 9000; ++i) {
        const float z = rng.range(-0.2f, 1.0f), around = rng.range(0, kTau);
        const float ring = std::sqrt(std::max(0.0f, 1 - z * z));
        const Dir d{ring * std::cos(around), ring * std::sin(around), z};
        const float magnitude = std::pow(rng.uniform(), 6.0f);
        const float drowned = smooth(0.985f, 0.9f, dot(d, moon));
        const float brightness = (0.12f + 1.6f * magnitude) * (0.25f + 0.75f * drowned);
        const float warmth = rng.uniform();
        const Colour tint = warmth < 0.2f ? rgb(0xffd8a8) : warmth < 0.5f ? rgb(0xfff4e8) : rgb(0xd8e4ff);
        addStar(c, d, brightness, tint, 0.55f + 0.5f * magnitude);
    }
    // The bright stars of the chart's constellations where they stand on a spring night at 52
    // degrees north (local sidereal time 10 h): the Little Bear and the Pole Star, Cassiopeia low
    // in the north, the Plough high in the north-east, Leo in the south.
    constexpr float kLatitude = 52 * kDegree, kSiderealHours = 10;
    for (const Constellation& k : constellations())
        for (const SkyStar& star : k.stars) {
            const float dec = star.dec * kDegree, hourAngle = (kSiderealHours - star.ra) * (kTau / 24);
            const Dir d{-std::cos(dec) * std::sin(hourAngle),
                        std::sin(dec) * std::cos(kLatitude) - std::cos(dec) * std::cos(hourAngle) * std::sin(kLatitude),
                        std::sin(dec) * std::sin(kLatitude) + std::cos(dec) * std::cos(hourAngle) * std::cos(kLatitude)};
            addStar(c, unit(d), 1.3f, rgb(0xfff4e8), 0.9f);
        }
    for (Colour& p : c.px) {
        p.r = clamp01(p.r), p.g = clamp01(p.g), p.b = clamp01(p.b);
        p.a = 1;
    }
    return c;
}

}  // namespace

SkyDirection nightSkyMoonDirection()
{
    // High in the north-north-west, 41 degrees up: the moonbeams through the north windows.
    const Dir d = unit({-0.12f, 0.75f, 0.66f});
    return {d.x, d.y, d.z};
}

void addSkyTextures(std::vector<ArtEntry>& out)
{
    out.push_back({"sky_night.tga", nightSky});
}

}  // namespace velmora::authoring::art
