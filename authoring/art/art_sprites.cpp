// Particle sprites, the overlay glyphs and the shell's pictures (loading card, corner logo,
// preview, dialog, about box, icon), all around one gold orrery emblem.
#include <algorithm>
#include <cmath>

#include "authoring/art/art_images.h"
#include "authoring/art/art_internal.h"

namespace velmora::authoring::art {
namespace {

constexpr float kPi = 3.14159265f;
constexpr float kTau = 6.2831853f;

// ---- sprites (128 x 128, colour and alpha; drawn added onto the scene) ----
constexpr int kSprite = 128;

template <typename F>
Canvas sprite(F shade)
{
    Canvas c(kSprite, kSprite, Colour{0, 0, 0, 0});
    for (int y = 0; y < kSprite; ++y)
        for (int x = 0; x < kSprite; ++x) {
            // p: -1..1 with y up (row 0 of the canvas is the top of the sprite).
            float px = (x + 0.5f) / kSprite * 2 - 1, py = 1 - (y + 0.5f) / kSprite * 2;
            Colour col = shade(px, py);
            col.a = clamp01(col.a);
            c.at(x, y) = col;
        }
    return c;
}

Canvas softDisc()
{
    return sprite([](float x, float y) {
        float r = std::hypot(x, y);
        float a = std::pow(clamp01(1 - r * r), 2.0f);
        return Colour{1, 1, 1, a};
    });
}

// A flame: licking tongues over a broad base (fire), or one narrow teardrop (candle); hot yellow
// inside, orange, then deep red at the ragged edge.
Canvas flame(bool candle)
{
    return sprite([candle](float x, float y) {
        float t = (y + 0.9f) / 1.8f;  // 0 at the base, 1 at the tip
        if (t < 0 || t > 1)
            return Colour{0, 0, 0, 0};
        float sway = candle ? 0.0f : 0.18f * t * t * fbm(1.7f, t * 2.5f, 0, 0, 3, 1200, 0.5f);
        float px = x - sway;
        float width = candle ? 0.3f * std::pow(std::sin(kPi * std::pow(t, 0.5f)), 0.9f) * (1 - 0.4f * t)
                             : 0.62f * std::pow(1 - t, 0.75f) * std::pow(smooth(0.0f, 0.2f, t), 0.5f);
        if (!candle) {
            // Tongues: the edge is torn into licks that grow towards the top.
            float lick = fbm(px * 2.5f + 3, t * 4.5f, 0, 0, 4, 1201, 0.55f);
            width *= 0.85f + 0.5f * lick * (0.3f + t);
        }
        width = std::max(width, 1e-3f);
        float d = std::fabs(px) / width;  // 0 at the axis, 1 at the edge
        if (d > 1.2f)
            return Colour{0, 0, 0, 0};
        float heat = clamp01((1 - d) * (1.1f - t * 0.75f));
        Colour col = mix(rgb(0x801808), rgb(0xe05010), smooth(0.0f, 0.2f, heat));
        col = mix(col, rgb(0xffa030), smooth(0.2f, 0.45f, heat));
        col = mix(col, rgb(0xfff0b0), smooth(0.5f, 0.85f, heat));
        if (candle && t < 0.18f)
            col = mix(col, rgb(0x5070ff), (0.18f - t) * 3 * (1 - heat));
        float alpha = smooth(1.2f, 0.55f, d) * smooth(0.0f, candle ? 0.1f : 0.16f, t) * smooth(1.0f, 0.75f, t);
        col.a = alpha;
        return col;
    });
}

Canvas smokePuff(bool steam)
{
    return sprite([steam](float x, float y) {
        float r = std::hypot(x, y);
        float n = fbm(x * 2.5f + 10, y * 2.5f, 0, 0, 5, steam ? 1210 : 1211, 0.55f);
        float shape = clamp01(1 - r * r * (steam ? 1.4f : 1.1f) + n * (steam ? 0.9f : 0.6f));
        float a = std::pow(shape, steam ? 2.0f : 1.5f) * (steam ? 0.45f : 0.6f);
        Colour col = steam ? Colour{0.95f, 0.96f, 1.0f, a} : mix(rgb(0x5a5450), rgb(0x9a948c), clamp01(0.5f + n));
        col.a = a;
        return col;
    });
}

Canvas flare()
{
    return sprite([](float x, float y) {
        float r = std::hypot(x, y), a = std::atan2(y, x);
        float core = std::exp(-r * r * 60);
        float halo = std::pow(clamp01(1 - r), 3.0f) * 0.45f;
        float rays = std::pow(std::fabs(std::cos(a * 3)), 40.0f) * std::pow(clamp01(1 - r), 2.0f) * 0.8f +
                     std::pow(std::fabs(std::cos(a * 3 + kPi / 6)), 60.0f) * std::pow(clamp01(1 - r * 1.4f), 2.0f) * 0.4f;
        float k = clamp01(core + halo + rays);
        Colour col = mix(rgb(0xffc070), rgb(0xffffff), clamp01(core * 1.5f + rays * 0.5f));
        col.a = k;
        return col;
    });
}

Canvas spark()
{
    return sprite([](float x, float y) {
        float r = std::hypot(x * 1.6f, y * 0.8f);
        float k = std::exp(-r * r * 10);
        Colour col = mix(rgb(0xff7a20), rgb(0xfff4c0), clamp01(k * 1.4f));
        col.a = clamp01(k * 1.2f);
        return col;
    });
}

Canvas dustMote()
{
    return sprite([](float x, float y) {
        float r = std::hypot(x, y);
        float k = std::exp(-r * r * 18) * 0.8f + std::pow(clamp01(1 - r), 4.0f) * 0.2f;
        Colour col = rgb(0xfff0d8);
        col.a = k;
        return col;
    });
}

Canvas wideGlow()
{
    return sprite([](float x, float y) {
        float r = std::hypot(x, y);
        float k = std::pow(clamp01(1 - r), 2.2f);
        Colour col = mix(rgb(0xffb860), rgb(0xfff0d0), clamp01(1 - r * 1.5f));
        col.a = k;
        return col;
    });
}

// ---- glyphs (64 x 64, white with a soft dark outline) ----
Canvas glyph(const std::string& text)
{
    const int S = 64;
    Canvas c(S, S, Colour{0, 0, 0, 0});
    if (text.empty())
        return c;
    TextMask m = renderText(text, Font::SansBold, 50);
    std::vector<float> g(static_cast<std::size_t>(S) * S, 0.0f);
    // Centre horizontally on the ink; all glyphs share one baseline. The overlay draws a point
    // 0.03125 left of its cell, so its dot sits right of centre to land between two letters.
    const int centre = text == "." ? 46 : S / 2;
    int minX = m.width, maxX = -1;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            if (m.alpha[static_cast<std::size_t>(y) * m.width + x] > 0.02f)
                minX = std::min(minX, x), maxX = std::max(maxX, x);
    const int baseline = 52;
    const int ox = centre - (minX + maxX + 1) / 2, oy = baseline - m.baseline;
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x) {
            int X = x + ox, Y = y + oy;
            if (X >= 0 && Y >= 0 && X < S && Y < S)
                g[static_cast<std::size_t>(Y) * S + X] = m.alpha[static_cast<std::size_t>(y) * m.width + x];
        }
    // Outline: the glyph widened by a disc of 3 pixels, then softened.
    std::vector<float> o(g.size(), 0.0f);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float best = 0;
            for (int dy = -4; dy <= 4; ++dy)
                for (int dx = -4; dx <= 4; ++dx) {
                    int X = x + dx, Y = y + dy;
                    if (X < 0 || Y < 0 || X >= S || Y >= S)
                        continue;
                    float d = std::sqrt(static_cast<float>(dx * dx + dy * dy));
                    float w = clamp01(4.2f - d) * g[static_cast<std::size_t>(Y) * S + X];
                    best = std::max(best, w);
                }
            o[static_cast<std::size_t>(y) * S + x] = best;
        }
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float ga = g[static_cast<std::size_t>(y) * S + x], oa = o[static_cast<std::size_t>(y) * S + x] * 0.85f;
            float a = ga + oa * (1 - ga);
            float white = a > 0 ? ga / a : 0;
            c.at(x, y) = Colour{white, white, white, a};
        }
    return c;
}

}  // namespace

// ---- emblem and cards ----
void drawEmblem(Canvas& c, float cx, float cy, float r, float strength)
{
    const Colour gold = rgb(0xe2c277), deep = rgb(0xa8823a);
    const float w = std::max(1.0f, r * 0.022f) * strength;
    glow(c, cx, cy, r * 1.25f, rgb(0xf0c070, 0.22f), 2.5f);
    strokeCircle(c, cx, cy, r, w * 1.6f, gold);
    strokeCircle(c, cx, cy, r * 0.9f, w * 0.8f, deep);
    for (int k = 0; k < 48; ++k) {
        float a = k * kTau / 48;
        float l = k % 4 == 0 ? 0.86f : 0.88f;
        drawLine(c, cx + std::cos(a) * r * l, cy + std::sin(a) * r * l, cx + std::cos(a) * r * 0.9f,
                 cy + std::sin(a) * r * 0.9f, w * (k % 4 == 0 ? 1.2f : 0.7f), gold);
    }
    // Tilted orbits with their planets.
    const float tilt = -0.35f;
    const float radii[3] = {0.34f, 0.55f, 0.76f};
    const float phase[3] = {0.8f, 2.6f, 4.4f};
    for (int k = 0; k < 3; ++k) {
        float rx = r * radii[k], ry = r * radii[k] * 0.42f;
        const int n = 160;
        for (int i = 0; i < n; ++i) {
            float a0 = i * kTau / n, a1 = (i + 1) * kTau / n;
            auto pt = [&](float a, float& x, float& y) {
                float ex = std::cos(a) * rx, ey = std::sin(a) * ry;
                x = cx + ex * std::cos(tilt) - ey * std::sin(tilt);
                y = cy + ex * std::sin(tilt) + ey * std::cos(tilt);
            };
            float x0, y0, x1, y1;
            pt(a0, x0, y0);
            pt(a1, x1, y1);
            drawLine(c, x0, y0, x1, y1, w * 0.9f, gold);
        }
        float ex = std::cos(phase[k]) * rx, ey = std::sin(phase[k]) * ry;
        float px = cx + ex * std::cos(tilt) - ey * std::sin(tilt), py = cy + ex * std::sin(tilt) + ey * std::cos(tilt);
        fillCircle(c, px, py, r * (0.045f + 0.015f * k), rgb(0x0e0a08));
        fillCircle(c, px, py, r * (0.04f + 0.015f * k), k == 1 ? rgb(0x6a9ac8) : (k == 0 ? rgb(0xc86a3a) : rgb(0xd8c8a0)));
    }
    glow(c, cx, cy, r * 0.3f, rgb(0xfff0b0, 0.9f), 1.5f);
    fillCircle(c, cx, cy, r * 0.1f, rgb(0xfff4c8));
}

namespace {

void cardBackground(Canvas& c, std::uint32_t seed)
{
    const float cx = c.width / 2.0f, cy = c.height * 0.45f, R = std::hypot(c.width, c.height) * 0.6f;
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float d = std::hypot(x + 0.5f - cx, y + 0.5f - cy) / R;
            float n = fbm((x + 0.5f) / c.width * 4, (y + 0.5f) / c.height * 4, 0, 0, 4, seed, 0.5f);
            Colour col = mix(rgb(0x3a2416), rgb(0x0a0604), smooth(0.0f, 1.0f, d));
            c.at(x, y) = scale(col, 1 + n * 0.12f);
        }
    // A faint sky behind the emblem: scattered stars and two graduated rings.
    const float m = static_cast<float>(std::min(c.width, c.height));
    if (m < 100)
        return;
    Rng rng(seed + 1);
    for (int i = 0; i < static_cast<int>(m * 0.4f); ++i) {
        float x = rng.uniform() * c.width, y = rng.uniform() * c.height;
        float bright = std::pow(rng.uniform(), 3.0f);
        fillCircle(c, x, y, 0.5f + bright * m * 0.004f, rgb(0xfff0d0, 0.15f + 0.5f * bright));
    }
    const float ex = c.width / 2.0f, ey = c.height * 0.37f;
    strokeCircle(c, ex, ey, m * 0.4f, std::max(1.0f, m * 0.002f), rgb(0xa8823a, 0.25f));
    strokeCircle(c, ex, ey, m * 0.44f, std::max(1.0f, m * 0.002f), rgb(0xa8823a, 0.2f));
    for (int k = 0; k < 72; ++k) {
        float a = k * kTau / 72;
        drawLine(c, ex + std::cos(a) * m * 0.4f, ey + std::sin(a) * m * 0.4f, ex + std::cos(a) * m * (k % 6 ? 0.41f : 0.44f),
                 ey + std::sin(a) * m * (k % 6 ? 0.41f : 0.44f), std::max(1.0f, m * 0.002f), rgb(0xa8823a, 0.25f));
    }
}

// A card with the emblem and the title, laid out for any size.
Canvas drawCard(int w, int h, bool subtitle)
{
    Canvas c(w, h);
    cardBackground(c, 1300);
    const float m = static_cast<float>(std::min(w, h));
    if (m < 100) {  // too small for a readable title: the emblem alone
        drawEmblem(c, w / 2.0f, h / 2.0f, m * 0.4f, 1.4f);
        return c;
    }
    const float ey = subtitle ? h * 0.37f : h * 0.4f;
    drawEmblem(c, w / 2.0f, ey, m * (subtitle ? 0.25f : 0.26f), m < 200 ? 1.3f : 1.0f);
    float size = m * 0.12f;
    TextMask title = renderText("VELMORA", Font::SerifBold, size, size * 0.18f);
    float ty = h * (subtitle ? 0.7f : 0.8f);
    drawGiltMask(c, title, static_cast<int>(w / 2.0f - title.width / 2.0f), static_cast<int>(ty - title.height / 2.0f), 1.1f);
    if (subtitle) {
        drawTextCentred(c, "3D SCREENSAVER", Font::Serif, m * 0.04f, w / 2.0f, h * 0.805f, rgb(0xd8c08a), 0, m * 0.008f);
        drawLine(c, w * 0.3f, h * 0.845f, w * 0.7f, h * 0.845f, std::max(1.0f, m * 0.003f), rgb(0xa8823a, 0.8f));
        drawTextCentred(c, "an evening in the house of study", Font::SerifItalic, m * 0.034f, w / 2.0f, h * 0.89f,
                        rgb(0xc8b088, 0.9f));
    }
    return c;
}

Canvas cornerLogo()
{
    Canvas c(256, 128, Colour{0, 0, 0, 0});
    // Logo sits in the bottom-right corner of the screen: emblem and name, right aligned.
    drawEmblem(c, 204, 72, 34, 1.2f);
    TextMask name = renderText("Velmora", Font::SerifBoldItalic, 30, 1);
    drawMask(c, name, 160 - name.width + 2, 56 + 2, Colour{0, 0, 0, 0.7f});
    drawGiltMask(c, name, 160 - name.width, 56, 1.1f);
    drawLine(c, 40, 100, 236, 100, 1.2f, rgb(0xc9a45a, 0.8f));
    return c;
}

Canvas invisibleWhite()
{
    return Canvas(1, 1, Colour{1, 1, 1, 0});
}

Canvas appIcon()
{
    const int S = 64;
    Canvas c(S, S, Colour{0, 0, 0, 0});
    fillCircle(c, S / 2.0f, S / 2.0f, 30, rgb(0x1e140c));
    strokeCircle(c, S / 2.0f, S / 2.0f, 30, 1.5f, rgb(0x6a4a1a));
    drawEmblem(c, S / 2.0f, S / 2.0f, 24, 1.6f);
    return c;
}

}  // namespace

// The loading picture: the card laid on the black screen as a plate of light, not a square. Its
// ground darkens to black over the outer tenth, so no edge shows where the screen's black
// begins; a fine gilt double rule with rounded corners frames the plate inside that margin.
Canvas drawTitleCard(int size)
{
    Canvas c = drawCard(size, size, true);
    const float s = static_cast<float>(size), fade = s * 0.1f;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float edge = std::min({x + 0.5f, y + 0.5f, s - x - 0.5f, s - y - 0.5f});
            const float t = std::clamp(edge / fade, 0.0f, 1.0f);
            Colour& p = c.at(x, y);
            p = scale(p, t * t * (3 - 2 * t));
        }
    // The rule: straight runs joined by quarter circles, an outer line and a fainter inner one.
    const auto rule = [&](float inset, float radius, float width, Colour colour) {
        const float a = inset + radius, b = s - inset - radius;
        drawLine(c, a, inset, b, inset, width, colour);
        drawLine(c, a, s - inset, b, s - inset, width, colour);
        drawLine(c, inset, a, inset, b, width, colour);
        drawLine(c, s - inset, a, s - inset, b, width, colour);
        const float cx[4] = {a, b, b, a}, cy[4] = {a, a, b, b};
        for (int k = 0; k < 4; ++k)
            for (int i = 0; i < 24; ++i) {
                const float t0 = (k * 0.25f + i / 96.0f) * kTau + kTau / 2, t1 = t0 + kTau / 96.0f;
                drawLine(c, cx[k] + std::cos(t0) * radius, cy[k] + std::sin(t0) * radius, cx[k] + std::cos(t1) * radius,
                         cy[k] + std::sin(t1) * radius, width, colour);
            }
    };
    rule(s * 0.03f, s * 0.05f, std::max(1.0f, s * 0.003f), rgb(0xc9a45a, 0.75f));
    rule(s * 0.042f, s * 0.038f, std::max(1.0f, s * 0.002f), rgb(0xa8823a, 0.45f));
    // Small diamonds at the middle of each side of the rule.
    const float mid = s / 2, at = s * 0.036f, d = s * 0.01f;
    for (const auto& [x, y] : {std::pair{mid, at}, std::pair{mid, s - at}, std::pair{at, mid}, std::pair{s - at, mid}}) {
        drawLine(c, x - d, y, x, y - d, std::max(1.0f, s * 0.003f), rgb(0xd8b870, 0.8f));
        drawLine(c, x, y - d, x + d, y, std::max(1.0f, s * 0.003f), rgb(0xd8b870, 0.8f));
        drawLine(c, x + d, y, x, y + d, std::max(1.0f, s * 0.003f), rgb(0xd8b870, 0.8f));
        drawLine(c, x, y + d, x - d, y, std::max(1.0f, s * 0.003f), rgb(0xd8b870, 0.8f));
    }
    return c;
}

// Firelight on what lies behind it: drawn with the blend (destination colour, source alpha), the
// scene under it is multiplied by rgb + alpha, so white with no alpha leaves it as it is and the
// alpha brightens it. The light is strongest low in the square (the hearth and the floor before
// it) and fades to nothing at every edge; the blue gain a little lower, so the light is warm.
Canvas hearthLight()
{
    return sprite([](float x, float y) {
        float dy = y + 0.45f;
        float r = std::hypot(x * 0.85f, dy > 0 ? dy * 0.7f : dy * 1.8f);
        float k = std::pow(clamp01(1 - r), 1.6f) * clamp01((1 - std::fabs(x)) * 4) * clamp01((1 - std::fabs(y)) * 4);
        return Colour{1, 1 - 0.08f * k, 1 - 0.3f * k, k};
    });
}

void addSprites(std::vector<ArtEntry>& out)
{
    out.push_back({"spr_disc.tga", softDisc, true});
    out.push_back({"spr_flame.tga", [] { return flame(false); }, true});
    out.push_back({"spr_flame2.tga", [] { return flame(true); }, true});
    out.push_back({"spr_smoke.tga", [] { return smokePuff(false); }, true});
    out.push_back({"spr_steam.tga", [] { return smokePuff(true); }, true});
    out.push_back({"spr_flare.tga", flare, true});
    out.push_back({"spr_spark.tga", spark, true});
    out.push_back({"spr_dust.tga", dustMote, true});
    out.push_back({"spr_glow.tga", wideGlow, true});
    out.push_back({"spr_hearth.tga", hearthLight, true});
}

void addGlyphs(std::vector<ArtEntry>& out)
{
    static const std::pair<const char*, const char*> glyphs[] = {
        {"0", "0"}, {"1", "1"}, {"2", "2"}, {"3", "3"}, {"4", "4"}, {"5", "5"}, {"6", "6"}, {"7", "7"},
        {"8", "8"}, {"9", "9"}, {"a", "a"}, {"m", "m"}, {"p", "p"}, {"colon", ":"}, {"point", "."}, {"space", ""}};
    for (const auto& [name, text] : glyphs) {
        std::string t = text;
        out.push_back({std::string("tex_sym_") + name + ".tga", [t] { return glyph(t); }, true});
    }
    out.push_back({"thumb.tga", [] { return drawCard(128, 128, false); }, false});
}

std::vector<ResourcePicture> makeResourcePictures()
{
    std::vector<ResourcePicture> out;
    out.push_back({"CustomData", 156, "loading.jpg", toJpeg(drawTitleCard(512), 92)});
    out.push_back({"CustomData", 158, "corner_rd.tga", toTga(cornerLogo(), true)});
    out.push_back({"CustomData", 159, "corner_ld.tga", toTga(invisibleWhite(), true)});
    out.push_back({"CustomData", 160, "corner_ru.tga", toTga(invisibleWhite(), true)});
    out.push_back({"CustomData", 161, "corner_lu.tga", toTga(invisibleWhite(), true)});
    out.push_back({"Picture", 154, "preview.png", toPng(drawCard(154, 120, false), false)});
    out.push_back({"Picture", 2081, "dialog.png", toPng(drawCard(208, 150, false), false)});
    out.push_back({"Picture", 701, "about.png", toPng(drawCard(70, 70, false), false)});
    out.push_back({"Picture", 1, "icon.png", toPng(appIcon(), true)});
    return out;
}

}  // namespace velmora::authoring::art
