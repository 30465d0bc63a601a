// Canvas, noise, shapes, FreeType text and the image encoders of the procedural art.
#include "authoring/art/art_canvas.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>

#include <jpeglib.h>

#include "textures/tga_writer.h"

#ifndef VELMORA_FONT_DIR
#define VELMORA_FONT_DIR "/usr/share/fonts/truetype/dejavu"
#endif

namespace velmora::authoring::art {

// ---- random numbers and noise ----
std::uint32_t hashInt(std::uint32_t x)
{
    x ^= x >> 16;
    x *= 0x7feb352dU;
    x ^= x >> 15;
    x *= 0x846ca68bU;
    x ^= x >> 16;
    return x;
}

std::uint32_t hash2(int x, int y, std::uint32_t seed)
{
    return hashInt(static_cast<std::uint32_t>(x) * 0x8da6b343u ^ hashInt(static_cast<std::uint32_t>(y) * 0xd8163841u ^ seed));
}

float rand01(int x, int y, std::uint32_t seed) { return static_cast<float>(hash2(x, y, seed) >> 8) * (1.0f / 16777216.0f); }

namespace {
int wrapIndex(int i, int period) { return period > 0 ? ((i % period) + period) % period : i; }
float gradDot(int ix, int iy, float dx, float dy, int px, int py, std::uint32_t seed)
{
    std::uint32_t h = hash2(wrapIndex(ix, px), wrapIndex(iy, py), seed);
    float a = static_cast<float>(h & 0xFFFF) * (6.2831853f / 65536.0f);
    return std::cos(a) * dx + std::sin(a) * dy;
}
float fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }
}  // namespace

float noise(float x, float y, int periodX, int periodY, std::uint32_t seed)
{
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    float fx = x - ix, fy = y - iy;
    float n00 = gradDot(ix, iy, fx, fy, periodX, periodY, seed);
    float n10 = gradDot(ix + 1, iy, fx - 1, fy, periodX, periodY, seed);
    float n01 = gradDot(ix, iy + 1, fx, fy - 1, periodX, periodY, seed);
    float n11 = gradDot(ix + 1, iy + 1, fx - 1, fy - 1, periodX, periodY, seed);
    float u = fade(fx), v = fade(fy);
    float a = n00 + (n10 - n00) * u, b = n01 + (n11 - n01) * u;
    return (a + (b - a) * v) * 1.41f;
}

float fbm(float x, float y, int periodX, int periodY, int octaves, std::uint32_t seed, float gain)
{
    float sum = 0, amp = 1, norm = 0;
    for (int o = 0; o < octaves; ++o) {
        sum += amp * noise(x, y, periodX, periodY, seed + static_cast<std::uint32_t>(o) * 1013u);
        norm += amp;
        amp *= gain;
        x *= 2, y *= 2;
        periodX *= 2, periodY *= 2;
    }
    return sum / norm;
}

float tileFbmXY(float u, float v, int cellsX, int cellsY, int octaves, std::uint32_t seed, float gain)
{
    return fbm(u * cellsX, v * cellsY, cellsX, cellsY, octaves, seed, gain);
}

float tileFbm(float u, float v, int cells, int octaves, std::uint32_t seed, float gain)
{
    return tileFbmXY(u, v, cells, cells, octaves, seed, gain);
}

Worley worley(float u, float v, int cells, std::uint32_t seed)
{
    float x = u * cells, y = v * cells;
    int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
    Worley w{1e9f, 1e9f, 0};
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            int cx = ix + dx, cy = iy + dy;
            int wx = wrapIndex(cx, cells), wy = wrapIndex(cy, cells);
            float px = cx + 0.15f + 0.7f * rand01(wx, wy, seed), py = cy + 0.15f + 0.7f * rand01(wx, wy, seed + 77);
            float d = std::sqrt((px - x) * (px - x) + (py - y) * (py - y));
            if (d < w.f1) {
                w.f2 = w.f1;
                w.f1 = d;
                w.id = hash2(wx, wy, seed + 5);
            } else if (d < w.f2) {
                w.f2 = d;
            }
        }
    return w;
}

// ---- shapes ----
void fillRect(Canvas& c, float x0, float y0, float x1, float y1, Colour col)
{
    int ix0 = std::max(0, static_cast<int>(std::floor(x0))), ix1 = std::min(c.width - 1, static_cast<int>(std::ceil(x1)));
    int iy0 = std::max(0, static_cast<int>(std::floor(y0))), iy1 = std::min(c.height - 1, static_cast<int>(std::ceil(y1)));
    for (int y = iy0; y <= iy1; ++y)
        for (int x = ix0; x <= ix1; ++x) {
            float cx = clamp01(std::min(x + 1.0f, x1) - std::max(static_cast<float>(x), x0));
            float cy = clamp01(std::min(y + 1.0f, y1) - std::max(static_cast<float>(y), y0));
            if (cx * cy > 0)
                c.blend(x, y, col, cx * cy);
        }
}

void fillCircle(Canvas& c, float cx, float cy, float r, Colour col)
{
    int x0 = static_cast<int>(std::floor(cx - r - 1)), x1 = static_cast<int>(std::ceil(cx + r + 1));
    int y0 = static_cast<int>(std::floor(cy - r - 1)), y1 = static_cast<int>(std::ceil(cy + r + 1));
    for (int y = std::max(0, y0); y <= std::min(c.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(c.width - 1, x1); ++x) {
            float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            float k = clamp01(r - d + 0.5f);
            if (k > 0)
                c.blend(x, y, col, k);
        }
}

void strokeCircle(Canvas& c, float cx, float cy, float r, float width, Colour col)
{
    float R = r + width;
    int x0 = static_cast<int>(std::floor(cx - R - 1)), x1 = static_cast<int>(std::ceil(cx + R + 1));
    int y0 = static_cast<int>(std::floor(cy - R - 1)), y1 = static_cast<int>(std::ceil(cy + R + 1));
    for (int y = std::max(0, y0); y <= std::min(c.height - 1, y1); ++y)
        for (int x = std::max(0, x0); x <= std::min(c.width - 1, x1); ++x) {
            float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy));
            float k = clamp01(width * 0.5f - std::fabs(d - r) + 0.5f);
            if (k > 0)
                c.blend(x, y, col, k);
        }
}

void drawLine(Canvas& c, float x0, float y0, float x1, float y1, float width, Colour col)
{
    float hw = width * 0.5f;
    int bx0 = static_cast<int>(std::floor(std::min(x0, x1) - hw - 1)), bx1 = static_cast<int>(std::ceil(std::max(x0, x1) + hw + 1));
    int by0 = static_cast<int>(std::floor(std::min(y0, y1) - hw - 1)), by1 = static_cast<int>(std::ceil(std::max(y0, y1) + hw + 1));
    float dx = x1 - x0, dy = y1 - y0, len2 = dx * dx + dy * dy;
    for (int y = std::max(0, by0); y <= std::min(c.height - 1, by1); ++y)
        for (int x = std::max(0, bx0); x <= std::min(c.width - 1, bx1); ++x) {
            float px = x + 0.5f - x0, py = y + 0.5f - y0;
            float t = len2 > 0 ? clamp01((px * dx + py * dy) / len2) : 0;
            float ex = px - t * dx, ey = py - t * dy;
            float d = std::sqrt(ex * ex + ey * ey);
            float k = clamp01(hw - d + 0.5f);
            if (k > 0)
                c.blend(x, y, col, k);
        }
}

void fillPolygon(Canvas& c, const std::vector<float>& xy, Colour col)
{
    const std::size_t n = xy.size() / 2;
    if (n < 3)
        return;
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (std::size_t i = 0; i < n; ++i) {
        minX = std::min(minX, xy[i * 2]), maxX = std::max(maxX, xy[i * 2]);
        minY = std::min(minY, xy[i * 2 + 1]), maxY = std::max(maxY, xy[i * 2 + 1]);
    }
    auto inside = [&](float px, float py) {
        bool in = false;
        for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
            float xi = xy[i * 2], yi = xy[i * 2 + 1], xj = xy[j * 2], yj = xy[j * 2 + 1];
            if ((yi > py) != (yj > py) && px < (xj - xi) * (py - yi) / (yj - yi) + xi)
                in = !in;
        }
        return in;
    };
    for (int y = std::max(0, static_cast<int>(minY)); y <= std::min(c.height - 1, static_cast<int>(maxY) + 1); ++y)
        for (int x = std::max(0, static_cast<int>(minX)); x <= std::min(c.width - 1, static_cast<int>(maxX) + 1); ++x) {
            int hits = 0;
            for (int sy = 0; sy < 4; ++sy)
                for (int sx = 0; sx < 4; ++sx)
                    hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4);
            if (hits)
                c.blend(x, y, col, hits / 16.0f);
        }
}

void glow(Canvas& c, float cx, float cy, float r, Colour col, float power)
{
    for (int y = std::max(0, static_cast<int>(cy - r)); y <= std::min(c.height - 1, static_cast<int>(cy + r)); ++y)
        for (int x = std::max(0, static_cast<int>(cx - r)); x <= std::min(c.width - 1, static_cast<int>(cx + r)); ++x) {
            float d = std::sqrt((x + 0.5f - cx) * (x + 0.5f - cx) + (y + 0.5f - cy) * (y + 0.5f - cy)) / r;
            if (d < 1)
                c.blend(x, y, col, std::pow(1 - d, power));
        }
}

// ---- text ----
namespace {
struct FontLibrary {
    FT_Library library = nullptr;
    std::map<Font, FT_Face> faces;
    FontLibrary() { FT_Init_FreeType(&library); }
    ~FontLibrary()
    {
        std::vector<FT_Face> done;
        for (auto& [f, face] : faces)
            if (face && std::find(done.begin(), done.end(), face) == done.end()) {
                FT_Done_Face(face);
                done.push_back(face);
            }
        if (library)
            FT_Done_FreeType(library);
    }
    FT_Face face(Font f)
    {
        auto it = faces.find(f);
        if (it != faces.end())
            return it->second;
        static const std::map<Font, const char*> files = {
            {Font::Serif, "DejaVuSerif.ttf"},
            {Font::SerifBold, "DejaVuSerif-Bold.ttf"},
            {Font::SerifItalic, "DejaVuSerif-Italic.ttf"},
            {Font::SerifBoldItalic, "DejaVuSerif-BoldItalic.ttf"},
            {Font::Sans, "DejaVuSans.ttf"},
            {Font::SansBold, "DejaVuSans-Bold.ttf"},
            {Font::SerifCondensed, "DejaVuSerifCondensed.ttf"},
            {Font::SerifCondensedBold, "DejaVuSerifCondensed-Bold.ttf"},
        };
        FT_Face face = nullptr;
        std::string path = std::string(VELMORA_FONT_DIR) + "/" + files.at(f);
        if (!library || FT_New_Face(library, path.c_str(), 0, &face) != 0) {
            // Italic and condensed faces come with fonts-dejavu-extra; without it the upright
            // face of the same weight stands in (fonts-dejavu-core).
            static const std::map<Font, Font> fallback = {
                {Font::SerifItalic, Font::Serif},        {Font::SerifBoldItalic, Font::SerifBold},
                {Font::SerifCondensed, Font::Serif},     {Font::SerifCondensedBold, Font::SerifBold},
            };
            auto alt = fallback.find(f);
            std::fprintf(stderr, "art: font %s not found%s\n", path.c_str(),
                         alt != fallback.end() ? ", using the upright face" : ", text is left out");
            face = alt != fallback.end() ? this->face(alt->second) : nullptr;
        }
        faces[f] = face;
        return face;
    }
};
FontLibrary& fonts()
{
    static FontLibrary library;
    return library;
}

std::vector<std::uint32_t> decodeUtf8(const std::string& s)
{
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        std::uint32_t cp = c;
        int extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2 : c >= 0xC0 ? 1 : 0;
        if (extra)
            cp = c & (0x3F >> extra);
        ++i;
        for (int k = 0; k < extra && i < s.size(); ++k, ++i)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i]) & 0x3F);
        out.push_back(cp);
    }
    return out;
}
}  // namespace

TextMask renderText(const std::string& text, Font font, float pixelSize, float letterSpacing)
{
    // One FreeType library and its faces serve every thread, one text at a time.
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    TextMask m;
    FT_Face face = fonts().face(font);
    if (!face || text.empty())
        return m;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(pixelSize * 64), 72, 72);
    const int ascent = static_cast<int>(std::ceil(face->size->metrics.ascender / 64.0));
    const int descent = static_cast<int>(std::ceil(-face->size->metrics.descender / 64.0));
    std::vector<std::uint32_t> cps = decodeUtf8(text);
    // First pass: width.
    float pen = 0;
    FT_UInt previous = 0;
    struct Placed {
        std::vector<std::uint8_t> bits;
        int w, h, left, top;
        float x;
    };
    std::vector<Placed> glyphs;
    for (std::uint32_t cp : cps) {
        FT_UInt index = FT_Get_Char_Index(face, cp);
        if (previous && index && FT_HAS_KERNING(face)) {
            FT_Vector k;
            FT_Get_Kerning(face, previous, index, FT_KERNING_DEFAULT, &k);
            pen += k.x / 64.0f;
        }
        if (FT_Load_Glyph(face, index, FT_LOAD_RENDER | FT_LOAD_NO_HINTING) != 0)
            continue;
        FT_GlyphSlot g = face->glyph;
        Placed p{{}, static_cast<int>(g->bitmap.width), static_cast<int>(g->bitmap.rows), g->bitmap_left, g->bitmap_top, pen};
        p.bits.resize(static_cast<std::size_t>(p.w) * p.h);
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x)
                p.bits[static_cast<std::size_t>(y) * p.w + x] = g->bitmap.buffer[y * g->bitmap.pitch + x];
        glyphs.push_back(std::move(p));
        pen += g->advance.x / 64.0f + letterSpacing;
        previous = index;
    }
    m.width = static_cast<int>(std::ceil(pen)) + 4;
    m.height = ascent + descent + 2;
    m.baseline = ascent + 1;
    m.alpha.assign(static_cast<std::size_t>(m.width) * m.height, 0.0f);
    for (const Placed& p : glyphs) {
        int ox = static_cast<int>(std::lround(p.x)) + p.left + 2, oy = m.baseline - p.top;
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                int X = ox + x, Y = oy + y;
                if (X < 0 || Y < 0 || X >= m.width || Y >= m.height)
                    continue;
                float& a = m.alpha[static_cast<std::size_t>(Y) * m.width + X];
                a = std::min(1.0f, a + p.bits[static_cast<std::size_t>(y) * p.w + x] / 255.0f);
            }
    }
    return m;
}

TextMask rotateMask90(const TextMask& m)
{
    TextMask r;
    r.width = m.height;
    r.height = m.width;
    r.baseline = 0;
    r.alpha.assign(m.alpha.size(), 0.0f);
    for (int y = 0; y < m.height; ++y)
        for (int x = 0; x < m.width; ++x)
            r.alpha[static_cast<std::size_t>(m.width - 1 - x) * r.width + y] = m.alpha[static_cast<std::size_t>(y) * m.width + x];
    return r;
}

void drawMask(Canvas& c, const TextMask& m, int x, int y, Colour col)
{
    for (int j = 0; j < m.height; ++j)
        for (int i = 0; i < m.width; ++i) {
            float a = m.alpha[static_cast<std::size_t>(j) * m.width + i];
            if (a > 0)
                c.blend(x + i, y + j, col, a);
        }
}

void drawGiltMask(Canvas& c, const TextMask& m, int x, int y, float brightness)
{
    // Dark impression offset down-right, then the gold with a highlight from the upper left.
    drawMask(c, m, x + 1, y + 1, Colour{0.05f, 0.03f, 0.01f, 0.7f});
    for (int j = 0; j < m.height; ++j)
        for (int i = 0; i < m.width; ++i) {
            float a = m.alpha[static_cast<std::size_t>(j) * m.width + i];
            if (a <= 0)
                continue;
            float up = (i > 0 && j > 0) ? m.alpha[static_cast<std::size_t>(j - 1) * m.width + i - 1] : 0;
            float light = clamp01(0.55f + 0.6f * (a - up));
            float band = 0.5f + 0.5f * std::sin((i + j) * 0.35f);
            Colour gold = mix(rgb(0x8a6424), rgb(0xf3d98b), clamp01(light * 0.8f + band * 0.25f));
            c.blend(x + i, y + j, scale(gold, brightness), a);
        }
}

void drawTextCentred(Canvas& c, const std::string& text, Font font, float size, float cx, float cy, Colour col,
                     float angle, float letterSpacing)
{
    TextMask m = renderText(text, font, size, letterSpacing);
    if (m.width == 0)
        return;
    if (angle == 0) {
        drawMask(c, m, static_cast<int>(std::lround(cx - m.width / 2.0f)),
                 static_cast<int>(std::lround(cy - m.height / 2.0f)), col);
        return;
    }
    // Rotated: sample the mask bilinearly for every pixel of the turned box.
    float ca = std::cos(angle), sa = std::sin(angle);
    float r = std::sqrt(static_cast<float>(m.width * m.width + m.height * m.height)) / 2 + 2;
    for (int y = static_cast<int>(cy - r); y <= static_cast<int>(cy + r); ++y)
        for (int x = static_cast<int>(cx - r); x <= static_cast<int>(cx + r); ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
            float mx = dx * ca + dy * sa + m.width / 2.0f - 0.5f, my = -dx * sa + dy * ca + m.height / 2.0f - 0.5f;
            int ix = static_cast<int>(std::floor(mx)), iy = static_cast<int>(std::floor(my));
            float fx = mx - ix, fy = my - iy;
            auto get = [&](int i, int j) {
                return (i < 0 || j < 0 || i >= m.width || j >= m.height) ? 0.0f : m.alpha[static_cast<std::size_t>(j) * m.width + i];
            };
            float a = (get(ix, iy) * (1 - fx) + get(ix + 1, iy) * fx) * (1 - fy) +
                      (get(ix, iy + 1) * (1 - fx) + get(ix + 1, iy + 1) * fx) * fy;
            if (a > 0)
                c.blend(x, y, col, a);
        }
}

// ---- filters and output ----
void blur(Canvas& c, int radius, bool wrap)
{
    if (radius <= 0)
        return;
    Canvas tmp = c;
    const float n = 2.0f * radius + 1;
    for (int pass = 0; pass < 2; ++pass) {
        const Canvas& src = pass == 0 ? c : tmp;
        Canvas& dst = pass == 0 ? tmp : c;
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                Colour s{0, 0, 0, 0};
                for (int k = -radius; k <= radius; ++k) {
                    int xx = pass == 0 ? x + k : x, yy = pass == 0 ? y : y + k;
                    const Colour& p = wrap ? src.wrap(xx, yy)
                                           : src.at(std::clamp(xx, 0, c.width - 1), std::clamp(yy, 0, c.height - 1));
                    s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
                }
                dst.at(x, y) = {s.r / n, s.g / n, s.b / n, s.a / n};
            }
    }
}

namespace {
std::uint8_t byteOf(float v) { return static_cast<std::uint8_t>(std::lround(clamp01(v) * 255.0f)); }
std::vector<std::uint8_t> packRows(const Canvas& c, int components, bool bottomUp)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.width) * c.height * components);
    for (int y = 0; y < c.height; ++y) {
        int srcY = bottomUp ? c.height - 1 - y : y;
        for (int x = 0; x < c.width; ++x) {
            const Colour& p = c.at(x, srcY);
            std::uint8_t* d = &out[(static_cast<std::size_t>(y) * c.width + x) * components];
            d[0] = byteOf(p.r), d[1] = byteOf(p.g), d[2] = byteOf(p.b);
            if (components == 4)
                d[3] = byteOf(p.a);
        }
    }
    return out;
}
}  // namespace

std::vector<std::uint8_t> toTga(const Canvas& c, bool alpha)
{
    int comp = alpha ? 4 : 3;
    return textures::encodeTga(c.width, c.height, comp, packRows(c, comp, true));
}

std::vector<std::uint8_t> toPng(const Canvas& c, bool alpha)
{
    std::vector<std::uint8_t> out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return {};
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t n) {
            auto* v = static_cast<std::vector<std::uint8_t>*>(png_get_io_ptr(p));
            v->insert(v->end(), data, data + n);
        },
        nullptr);
    const int comp = alpha ? 4 : 3;
    png_set_IHDR(png, info, static_cast<png_uint_32>(c.width), static_cast<png_uint_32>(c.height), 8,
                 alpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<std::uint8_t> rows = packRows(c, comp, false);
    for (int y = 0; y < c.height; ++y)
        png_write_row(png, rows.data() + static_cast<std::size_t>(y) * c.width * comp);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<std::uint8_t> encodeJpeg(int width, int height, const std::uint8_t* rgb, int quality)
{
    jpeg_compress_struct cinfo;
    jpeg_error_mgr jerr;
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<std::uint8_t*>(rgb) + static_cast<std::size_t>(cinfo.next_scanline) * width * 3;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    std::vector<std::uint8_t> out(buffer, buffer + size);
    jpeg_destroy_compress(&cinfo);
    std::free(buffer);
    return out;
}

std::vector<std::uint8_t> toJpeg(const Canvas& c, int quality)
{
    return encodeJpeg(c.width, c.height, packRows(c, 3, false).data(), quality);
}

Canvas resample(const Canvas& c, int w, int h)
{
    Canvas out(w, h);
    const float sx = static_cast<float>(c.width) / w, sy = static_cast<float>(c.height) / h;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Average the source pixels under the target pixel (box filter), at least one sample.
            float x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            Colour s{0, 0, 0, 0};
            int n = 0;
            for (int yy = static_cast<int>(y0); yy < std::max(static_cast<int>(y0) + 1, static_cast<int>(std::ceil(y1))); ++yy)
                for (int xx = static_cast<int>(x0); xx < std::max(static_cast<int>(x0) + 1, static_cast<int>(std::ceil(x1))); ++xx) {
                    const Colour& p = c.at(std::min(xx, c.width - 1), std::min(yy, c.height - 1));
                    s.r += p.r, s.g += p.g, s.b += p.b, s.a += p.a;
                    ++n;
                }
            out.at(x, y) = {s.r / n, s.g / n, s.b / n, s.a / n};
        }
    return out;
}

}  // namespace velmora::authoring::art
