// Drawing toolkit for the procedural art: a float RGBA canvas, tileable noise, anti-aliased shapes
// and FreeType text. Canvas rows run top to bottom as a picture is drawn; the encoders turn them
// into bottom-up TGA rows (so v = 1 is the top of the picture) or top-down JPEG and PNG rows.
#pragma once

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace velmora::authoring::art {

struct Colour {
    float r = 0, g = 0, b = 0, a = 1;
};
inline Colour rgb(int hex, float a = 1)
{
    return {((hex >> 16) & 255) / 255.0f, ((hex >> 8) & 255) / 255.0f, (hex & 255) / 255.0f, a};
}
inline Colour mix(Colour x, Colour y, float t)
{
    return {x.r + (y.r - x.r) * t, x.g + (y.g - x.g) * t, x.b + (y.b - x.b) * t, x.a + (y.a - x.a) * t};
}
inline Colour scale(Colour c, float s) { return {c.r * s, c.g * s, c.b * s, c.a}; }
inline float clamp01(float v) { return v < 0 ? 0 : (v > 1 ? 1 : v); }
inline float smooth(float e0, float e1, float x)
{
    float t = clamp01((x - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
inline float fract(float v) { return v - std::floor(v); }

struct Canvas {
    int width = 0, height = 0;
    std::vector<Colour> px;

    Canvas() = default;
    Canvas(int w, int h, Colour fill = {0, 0, 0, 1}) : width(w), height(h), px(static_cast<std::size_t>(w) * h, fill) {}
    Colour& at(int x, int y) { return px[static_cast<std::size_t>(y) * width + x]; }
    const Colour& at(int x, int y) const { return px[static_cast<std::size_t>(y) * width + x]; }
    // Wrapped read (for tileable filters).
    const Colour& wrap(int x, int y) const
    {
        x %= width, y %= height;
        return at(x < 0 ? x + width : x, y < 0 ? y + height : y);
    }
    // Blends c over the pixel with coverage k (alpha of c times k).
    void blend(int x, int y, Colour c, float k)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float a = clamp01(c.a * k);
        Colour& d = at(x, y);
        d.r += (c.r - d.r) * a;
        d.g += (c.g - d.g) * a;
        d.b += (c.b - d.b) * a;
        d.a = d.a + a * (1 - d.a);
    }
    // Multiplies the colour by (1 - k * (1 - s)), i.e. darkens towards factor s with coverage k.
    void shade(int x, int y, float s, float k)
    {
        if (x < 0 || y < 0 || x >= width || y >= height)
            return;
        float f = 1 - clamp01(k) * (1 - s);
        Colour& d = at(x, y);
        d.r *= f, d.g *= f, d.b *= f;
    }
};

// Place of pixel x's centre across a picture w pixels wide, in (0, 1).
inline float uOf(int x, int w) { return (x + 0.5f) / w; }

// A size x size picture whose every pixel is colourAt(x, y, u, v), u and v the pixel's uOf.
template <typename ColourAt>
Canvas paint(int size, ColourAt colourAt)
{
    Canvas c(size, size);
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x)
            c.at(x, y) = colourAt(x, y, uOf(x, size), uOf(y, size));
    return c;
}

// ---- random numbers and noise (all functions of their integer inputs only) ----
std::uint32_t hashInt(std::uint32_t x);
std::uint32_t hash2(int x, int y, std::uint32_t seed);
float rand01(int x, int y, std::uint32_t seed);  // [0, 1)

struct Rng {
    std::uint32_t state;
    explicit Rng(std::uint32_t seed) : state(hashInt(seed * 2654435761u + 1u)) {}
    std::uint32_t next()
    {
        state = state * 1664525u + 1013904223u;
        return hashInt(state);
    }
    float uniform() { return static_cast<float>(next() >> 8) * (1.0f / 16777216.0f); }
    float range(float a, float b) { return a + (b - a) * uniform(); }
    int below(int n) { return static_cast<int>(next() % static_cast<std::uint32_t>(n)); }
};

// Gradient noise in [-1, 1] that repeats every (periodX, periodY) lattice cells.
float noise(float x, float y, int periodX, int periodY, std::uint32_t seed);
// Sum of octaves; period is that of the first octave (doubled with every octave).
float fbm(float x, float y, int periodX, int periodY, int octaves, std::uint32_t seed, float gain = 0.5f);
// Tileable fbm over a texture: u, v in [0, 1) of the tile, `cells` lattice cells across.
float tileFbm(float u, float v, int cells, int octaves, std::uint32_t seed, float gain = 0.5f);
// Anisotropic: cellsX across u, cellsY across v.
float tileFbmXY(float u, float v, int cellsX, int cellsY, int octaves, std::uint32_t seed, float gain = 0.5f);
// Periodic Worley noise: distance to the nearest and second nearest feature point and the cell id.
struct Worley {
    float f1, f2;
    std::uint32_t id;
};
Worley worley(float u, float v, int cells, std::uint32_t seed);

// ---- shapes (anti-aliased by distance) ----
void fillRect(Canvas& c, float x0, float y0, float x1, float y1, Colour col);
void fillCircle(Canvas& c, float cx, float cy, float r, Colour col);
void strokeCircle(Canvas& c, float cx, float cy, float r, float width, Colour col);
void drawLine(Canvas& c, float x0, float y0, float x1, float y1, float width, Colour col);
// Filled polygon (even-odd), 4 x 4 supersampled.
void fillPolygon(Canvas& c, const std::vector<float>& xy, Colour col);
// Soft radial glow: alpha falls from `col.a` at the centre to 0 at r.
void glow(Canvas& c, float cx, float cy, float r, Colour col, float power = 2);

// ---- text ----
enum class Font { Serif, SerifBold, SerifItalic, SerifBoldItalic, Sans, SansBold, SerifCondensed, SerifCondensedBold };
// Coverage mask of a line of text (UTF-8), tightly cropped, with its size.
struct TextMask {
    int width = 0, height = 0;
    int baseline = 0;  // rows from the top to the baseline
    std::vector<float> alpha;
};
TextMask renderText(const std::string& text, Font font, float pixelSize, float letterSpacing = 0);
TextMask rotateMask90(const TextMask& m);  // turned 90 degrees anticlockwise (reads bottom to top)
// Draws a mask with its top left at (x, y) in colour col.
void drawMask(Canvas& c, const TextMask& m, int x, int y, Colour col);
// Text centred at (cx, cy), optionally turned by `angle` radians about its centre.
void drawTextCentred(Canvas& c, const std::string& text, Font font, float size, float cx, float cy, Colour col,
                     float angle = 0, float letterSpacing = 0);
// Gilt lettering: gold gradient with a dark embossed edge.
void drawGiltMask(Canvas& c, const TextMask& m, int x, int y, float brightness = 1);

// ---- filters and output ----
void blur(Canvas& c, int radius, bool wrap);
// Canvas (top-down) to TGA bytes (bottom-up rows), 24 or 32 bits.
std::vector<std::uint8_t> toTga(const Canvas& c, bool alpha);
std::vector<std::uint8_t> toPng(const Canvas& c, bool alpha);
std::vector<std::uint8_t> toJpeg(const Canvas& c, int quality);
// JPEG of width x height RGB bytes, rows top-down and packed.
std::vector<std::uint8_t> encodeJpeg(int width, int height, const std::uint8_t* rgb, int quality);
Canvas resample(const Canvas& c, int w, int h);  // box/bilinear resize

}  // namespace velmora::authoring::art
