// Whole pictures mapped once onto an object: book rows, star chart, clock dial, globe, maps,
// manuscript, paintings, stained glass, orrery bodies and the reflection map.
#include <algorithm>
#include <cmath>

#include "authoring/art/art_internal.h"

namespace velmora::authoring::art {
namespace {

// Paints pictures in code, pixel by pixel, and hands them back as Canvas values.
// addPictureTextures stores each painter as a callable in an ArtEntry, so nothing is drawn at
// registration. A typical painter first computes a ground colour per pixel from noise at
// normalised u, v, then lays lines, shapes and text over it, so the order of calls decides what
// covers what. Fixed seed numbers drive the noise and the Rng streams. Rng draws are taken in
// sequence, so an extra draw in the middle of a painter changes everything that painter draws
// after it.
constexpr float kPi = 3.14159265f;
constexpr float kTau = 6.2831853f;

// Aged parchment, optionally with darker edges.
Canvas parchment(int w, int h, std::uint32_t seed, float edgeBurn)
{
    Canvas c(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float u = uOf(x, w), v = uOf(y, h);
            float n = tileFbm(u, v, 4, 5, seed, 0.55f);
            // The stain noise takes seed + 1 so that its blotches do not follow the fine mottling
            // in n. A caller's seed therefore accounts for two noise fields.
            float stain = smooth(0.25f, 0.6f, tileFbm(u, v, 3, 3, seed + 1, 0.5f));
            // With n at 0 the weight is 0.45, close to an even blend. It reaches the full dark
            // tone near n = 0.61 and the full pale tone at n = -0.5, and the clamp holds it there
            // beyond those values.
            Colour col = mix(rgb(0xe8d5a8), rgb(0xcdb07a), clamp01(0.45f + n * 0.9f));
            col = mix(col, rgb(0xb08a58), stain * 0.3f);
            float e = std::min({u, v, 1 - u, 1 - v});
            // e is the distance to the nearest edge as a fraction of the sheet. At the very edge
            // the colour is multiplied by 1 - edgeBurn, and from 0.12 inward it is untouched. With
            // edgeBurn 0.35 the rim keeps 65 percent of its brightness; on a 512 sheet the fade is
            // about 61 pixels wide.
            col = scale(col, 1 - edgeBurn * (1 - smooth(0.0f, 0.12f, e)));
            c.at(x, y) = col;
        }
    return c;
}

// Approximates the ellipse by short chords: each end point is found on the unrotated ellipse,
// turned by angle and then moved to the centre. Fewer segments show as corners on large radii.
void strokeEllipse(Canvas& c, float cx, float cy, float rx, float ry, float angle, float width, Colour col, int segments = 180,
                   float dashOn = 0)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    for (int i = 0; i < segments; ++i) {
        // dashOn works as a switch and not as a length: any positive value leaves out segments 2
        // and 3 of each group of four, giving dashes two chords long with gaps of two chords. The
        // dash length on the canvas therefore depends on segments.
        if (dashOn > 0 && (i % 4) >= 2)
            continue;
        float a0 = i * kTau / segments, a1 = (i + 1) * kTau / segments;
        float x0 = std::cos(a0) * rx, y0 = std::sin(a0) * ry, x1 = std::cos(a1) * rx, y1 = std::sin(a1) * ry;
        drawLine(c, cx + x0 * ca - y0 * sa, cy + x0 * sa + y0 * ca, cx + x1 * ca - y1 * sa, cy + x1 * sa + y1 * ca, width, col);
    }
}

// ---- books ----
const char* const kTitles[] = {"PRINCIPIA", "OPTICKS",   "ALMAGEST",  "DE CAELO",   "HARMONICES", "SIDEREUS",
                               "ELEMENTA",  "GEOMETRIA", "ATLAS",     "FLORA",      "LEXICON",    "ORBIS",
                               "HISTORIA",  "CHRONICA",  "TABULAE",   "ASTRONOMIA", "PHYSICA",    "ANNALES",
                               "MAPPA",     "CODEX",     "HORTUS",    "METEORA",    "SPECULUM",   "EPHEMERIDES",
                               "CATALOGUS", "NAVIGATIO", "MUSICA",    "ARS MAGNA",  "DE MOTU",    "COSMOGRAPHIA",
                               "VELMORA",   "ALGEBRA",   "MECHANICA", "BOTANICA",   "ORRERY",     "HOROLOGIUM"};
// Eight entries, matched by the number % 8 in drawBookRow; change both together. A set has two to
// five volumes, so the row currently reaches at most V.
const char* const kNumerals[] = {"I", "II", "III", "IV", "V", "VI", "VII", "VIII"};

}  // namespace

// Fills one shelf from left to right. Each pass of the main loop either places a book and moves x
// past it, or rolls the common measures of a set and places nothing yet. palette is reduced modulo
// 3 to pick a row of the table, so it must not be negative.
Canvas drawBookRow(int W, int H, std::uint32_t seed, int palette)
{
    static const int palettes[3][6] = {
        {0x6e1f1a, 0x4a2616, 0x8a4a22, 0x2f3a22, 0x5a1212, 0x7a5a32},
        {0x1f3a2a, 0x1c2a4a, 0x3a4a22, 0x5a2a1a, 0x2a2a3a, 0x6a5a3a},
        {0x8a6a3a, 0x2a1a12, 0x6a1a22, 0x243a3a, 0xa07a4a, 0x3a2a4a},
    };
    Canvas c(W, H);
    // The back of the shelf, in shadow under the shelf above.
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float v = uOf(y, H);
            Colour back = scale(rgb(0x24160c), 0.35f + 0.45f * v);
            c.at(x, y) = scale(back, 1 + 0.15f * tileFbm(uOf(x, W), v, 8, 3, seed, 0.5f));
        }
    Rng rng(seed);
    int x = 2;
    // setLeft counts the volumes still to place. The other values are overwritten only when a new
    // set is rolled, so they still describe the set while its last volume is drawn, when setLeft
    // is already 0. The hash for bookSeed depends on that.
    int setLeft = 0, setWidth = 0, setHeight = 0, setNumber = 0, setColour = 0, setTitle = 0;
    while (x < W - 8) {
        // number stays -1 for a single book. That value later decides both how bookSeed is made
        // and whether a numeral is drawn.
        int width, height, colourIndex, title, number = -1;
        if (setLeft > 0) {
            width = setWidth, height = setHeight, colourIndex = setColour, title = setTitle, number = setNumber++;
            --setLeft;
        } else if (rng.uniform() < 0.3f) {
            // Two to five volumes. The continue below leaves x where it is, but setLeft is now
            // positive, so the next pass takes the first branch and the loop still moves on.
            setLeft = 2 + rng.below(4);
            setWidth = 26 + rng.below(18);
            // On a shelf 512 high this gives volumes of 358 to 471 pixels. Height and width are
            // rolled once for the set, which is what makes its volumes line up.
            setHeight = static_cast<int>(H * rng.range(0.7f, 0.92f));
            setColour = rng.below(6);
            setTitle = rng.below(static_cast<int>(std::size(kTitles)));
            setNumber = 0;
            continue;
        } else {
            width = 20 + rng.below(34);
            height = static_cast<int>(H * rng.range(0.62f, 0.95f));
            colourIndex = rng.below(6);
            title = rng.below(static_cast<int>(std::size(kTitles)));
        }
        // The last book is cut to leave two pixels at the right edge. With W = 1024 and x = 1000,
        // a width of 40 becomes 22. At x = 1012 only 10 would be left, which is under 12, so the
        // loop ends and the dark back of the shelf shows there.
        if (x + width > W - 2)
            width = W - 2 - x;
        if (width < 12)
            break;
        const Colour base = rgb(palettes[palette % 3][colourIndex]);
        // The draw is made for set volumes too, although its value is then replaced. Moving it
        // into a branch would shift the random stream and change the books that follow.
        std::uint32_t bookSeed = rng.next();
        if (number >= 0)
            bookSeed = hashInt(static_cast<std::uint32_t>(setTitle * 7919 + setColour) + seed);
        const int top = H - height;
        // Two remainders out of three give leather. The choice reaches further than the grain:
        // cloth books get no raised bands, which moves their title and leaves their volumes
        // without numerals.
        const bool leather = (bookSeed % 3) != 0;
        // Spine with cylindrical shading and leather grain.
        for (int yy = top; yy < H; ++yy)
            for (int xx = x; xx < x + width; ++xx) {
                // Half a pixel is added so that t stays strictly between 0 and 1. The sine below
                // is then positive, as pow needs with the exponent 0.7.
                float t = (xx + 0.5f - x) / width;
                // Two terms model a round spine: a broad sine falling to 0.5 at the sides, and a
                // narrow highlight a third of the way across. At t = 0.33 the sum is about 1.17,
                // at the centre about 1.01, so the light seems to come from the left.
                float s = 0.5f + 0.5f * std::pow(std::sin(kPi * t), 0.7f) + 0.22f * std::exp(-((t - 0.33f) / 0.1f) * ((t - 0.33f) / 0.1f));
                float grain = tileFbm(uOf(xx, W), uOf(yy, H), 64, 3, bookSeed % 1000, 0.6f);
                Colour col = scale(base, s * (0.92f + grain * (leather ? 0.16f : 0.06f)));
                // Wear: lighter rubbed edges at the top and the bottom.
                float wear = 1 - smooth(0, 8, std::min(static_cast<float>(yy - top), static_cast<float>(H - 1 - yy)));
                // wear is 1 on the outermost row and fades to 0 within eight pixels, so the head
                // and foot of the spine are moved a quarter of the way towards a colour 35 percent
                // brighter.
                col = mix(col, scale(base, 1.35f), wear * 0.25f);
                if (yy - top < 2)
                    col = scale(col, 0.6f);
                c.at(xx, yy) = col;
            }
        // Raised bands with gilt rules.
        const int bands = leather ? 4 + static_cast<int>(bookSeed % 2) : 0;
        // Centre rows of the bands, spread evenly from 12 to 90 percent of the book's height. Four
        // bands on a book 400 high lie about 48, 152, 256 and 360 pixels below its top. The list
        // is empty for cloth, and the label and numeral code below tests bands before indexing it.
        std::vector<int> bandY;
        for (int b = 0; b < bands; ++b)
            bandY.push_back(top + static_cast<int>(height * (0.12f + 0.78f * b / std::max(1, bands - 1))));
        for (int by : bandY) {
            for (int yy = by - 4; yy <= by + 4; ++yy)
                for (int xx = x; xx < x + width; ++xx) {
                    // The cosine makes the band bulge: the middle row is brightened to 1.25 and
                    // the rows four pixels away drop to about 0.84. It multiplies the pixels
                    // already there, so the spine has to be painted first.
                    float k = std::cos((yy - by) / 4.5f * kPi / 2);
                    c.at(xx, yy) = scale(c.at(xx, yy), 0.75f + 0.5f * k);
                }
            fillRect(c, x + 1, by - 7, x + width - 1, by - 6, rgb(0xd8b866, 0.85f));
            fillRect(c, x + 1, by + 6, x + width - 1, by + 7, rgb(0xd8b866, 0.85f));
        }
        // Title label between the first two bands (or near the top for cloth books).
        int labelTop = bands >= 2 ? bandY[0] + 12 : top + static_cast<int>(height * 0.12f);
        // The 12 pixel margins clear the band, which reaches 4 pixels from its centre, and the
        // gilt rule beyond it, which reaches 7.
        int labelBottom = bands >= 2 ? bandY[1] - 12 : top + static_cast<int>(height * 0.55f);
        // Short compartments stay blank. A book 317 high with five bands has 37 pixels left
        // between the margins and so gets no title.
        if (labelBottom - labelTop > 40) {
            static const int labels[] = {0x111111, 0x5a1010, 0x1a3020, 0x1a1a30};
            Colour label = rgb(labels[bookSeed % 4]);
            // Higher bits are used here so that having a label does not simply follow from the
            // label colour, which comes from the lowest two. The title is gilded in either case,
            // on the panel or straight on the spine.
            if ((bookSeed >> 4) % 3 != 0) {
                fillRect(c, x + 3, labelTop, x + width - 3, labelBottom, scale(label, 1.0f));
                fillRect(c, x + 4, labelTop + 2, x + width - 4, labelTop + 3, rgb(0xd8b866, 0.8f));
                fillRect(c, x + 4, labelBottom - 3, x + width - 4, labelBottom - 2, rgb(0xd8b866, 0.8f));
            }
            // The title is turned to run along the spine, so its letter height is limited by the
            // book's width, with a ceiling of 30.
            float size = std::min(width * 0.55f, 30.0f);
            TextMask m = renderText(kTitles[title], Font::SerifBold, size, size * 0.06f);
            // The mask is measured before it is rotated, so its width is what will run up and down
            // the label; 10 pixels are kept free. The text is rendered again at each smaller size,
            // and shrinking ends once size is 7 or less.
            while (m.width > labelBottom - labelTop - 10 && size > 7) {
                size -= 1;
                m = renderText(kTitles[title], Font::SerifBold, size, size * 0.06f);
            }
            TextMask r = rotateMask90(m);
            drawGiltMask(c, r, x + (width - r.width) / 2, labelTop + (labelBottom - labelTop - r.height) / 2, 1.0f);
        }
        // Volume number in the next compartment.
        if (number >= 0 && bands >= 3) {
            // The numeral sits upright between the second and third bands, hence the test for at
            // least three. It is not rotated, so the book's width limits its size.
            TextMask m = renderText(kNumerals[number % 8], Font::SerifBold, std::min(width * 0.5f, 18.0f));
            int mid = (bandY[1] + bandY[2]) / 2;
            drawGiltMask(c, m, x + (width - m.width) / 2, mid - m.height / 2, 1.0f);
        }
        // Dark gap between books.
        for (int yy = top; yy < H; ++yy) {
            c.shade(x, yy, 0.4f, 1);
            c.shade(x + width - 1, yy, 0.55f, 1);
        }
        // One pixel separates most books, and about one in seven is followed by a gap of two to
        // five through which the shelf's back shows. width is at least 12 here, so x always grows
        // and the loop ends.
        x += width + (rng.uniform() < 0.15f ? 2 + rng.below(4) : 1);
    }
    return c;
}

// ---- star chart ----
const std::vector<Constellation>& constellations()
{
    // Each entry holds a name, stars as right ascension in hours and declination in degrees, and
    // pairs of indices into that same star list. starChart uses the indices unchecked, so removing
    // or reordering a star means renumbering the pairs. The table is built on the first call and
    // lives until the program ends, so the returned reference stays valid.
    static const std::vector<Constellation> all = {
        {"ORION",
         {{5.92f, 7.4f}, {5.42f, 6.35f}, {5.53f, -0.3f}, {5.60f, -1.2f}, {5.68f, -1.94f}, {5.80f, -9.67f},
          {5.24f, -8.2f}, {5.59f, 9.93f}},
         {{0, 1}, {0, 4}, {4, 5}, {1, 2}, {2, 6}, {2, 3}, {3, 4}, {7, 0}, {7, 1}}},
        {"URSA MAJOR",
         {{11.06f, 61.75f}, {11.03f, 56.38f}, {11.90f, 53.69f}, {12.26f, 57.03f}, {12.90f, 55.96f},
          {13.40f, 54.93f}, {13.79f, 49.31f}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {3, 4}, {4, 5}, {5, 6}}},
        {"URSA MINOR",
         {{2.53f, 89.26f}, {17.54f, 86.59f}, {16.77f, 82.04f}, {15.73f, 77.79f}, {14.85f, 74.16f},
          {15.35f, 71.83f}, {16.29f, 75.76f}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 3}}},
        {"CASSIOPEIA", {{0.15f, 59.15f}, {0.68f, 56.54f}, {0.95f, 60.72f}, {1.43f, 60.24f}, {1.91f, 63.67f}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}}},
        {"CYGNUS", {{20.69f, 45.28f}, {20.37f, 40.26f}, {20.77f, 33.97f}, {19.75f, 45.13f}, {19.51f, 27.96f}},
         {{0, 1}, {1, 4}, {3, 1}, {1, 2}}},
        {"LYRA", {{18.62f, 38.78f}, {18.74f, 39.67f}, {18.75f, 37.6f}, {18.83f, 33.36f}, {18.98f, 32.69f}, {18.91f, 36.9f}},
         {{0, 1}, {0, 2}, {2, 5}, {5, 4}, {4, 3}, {3, 2}}},
        {"AQUILA", {{19.85f, 8.87f}, {19.77f, 10.61f}, {19.92f, 6.41f}, {19.42f, 3.11f}, {19.09f, 13.86f}, {19.10f, -4.88f}},
         {{1, 0}, {0, 2}, {0, 3}, {3, 5}, {1, 4}}},
        {"PEGASUS", {{23.08f, 15.2f}, {23.06f, 28.08f}, {0.22f, 15.18f}, {0.14f, 29.09f}, {21.74f, 9.88f}, {22.69f, 10.83f}},
         {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {0, 5}, {5, 4}}},
        {"LEO",
         {{10.14f, 11.97f}, {10.12f, 16.76f}, {10.33f, 19.84f}, {10.28f, 23.42f}, {9.88f, 26.0f}, {11.24f, 20.52f},
          {11.82f, 14.57f}, {11.24f, 15.43f}},
         {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {2, 5}, {5, 6}, {6, 7}, {7, 0}}},
        {"TAURUS", {{4.60f, 16.51f}, {5.44f, 28.61f}, {5.63f, 21.14f}, {4.48f, 19.18f}, {4.33f, 15.63f}, {3.79f, 24.1f}},
         {{2, 0}, {0, 4}, {4, 3}, {3, 1}}},
        {"GEMINI", {{7.58f, 31.89f}, {7.76f, 28.03f}, {6.63f, 16.4f}, {6.73f, 25.13f}, {7.34f, 21.98f}, {6.38f, 22.51f}},
         {{0, 3}, {3, 5}, {1, 4}, {4, 2}, {0, 1}}},
        {"BOOTES", {{14.26f, 19.18f}, {14.75f, 27.07f}, {13.91f, 18.4f}, {14.53f, 38.31f}, {15.03f, 40.39f}, {15.26f, 33.31f}},
         {{0, 1}, {1, 5}, {5, 4}, {4, 3}, {3, 0}, {2, 0}}},
        {"HERCULES", {{16.69f, 31.6f}, {16.71f, 38.92f}, {17.25f, 36.81f}, {17.0f, 30.93f}}, {{0, 1}, {1, 2}, {2, 3}, {3, 0}}},
        {"PERSEUS", {{3.41f, 49.86f}, {3.14f, 40.96f}, {3.72f, 47.79f}, {3.96f, 40.01f}, {3.08f, 53.51f}},
         {{4, 0}, {0, 2}, {2, 3}, {0, 1}}},
        {"DRACO",
         {{17.51f, 52.3f}, {17.94f, 51.49f}, {17.89f, 56.87f}, {19.21f, 67.66f}, {17.15f, 65.71f}, {15.42f, 58.97f},
          {14.07f, 64.38f}, {12.56f, 69.79f}},
         {{0, 1}, {1, 2}, {2, 0}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {6, 7}}},
    };
    return all;
}

namespace {

// The chart is the northern sky seen from below, the pole at the centre: declination +90 at the
// centre to -30 at the rim, right ascension counter-clockwise from the right.
constexpr float kRimDeclination = -30.0f;

void chartPoint(float ra, float dec, float cx, float cy, float R, float& x, float& y)
{
    // Radius grows evenly with the distance from the pole. The equator lies at 90 / 120 = 0.75 of
    // R, which is 330 pixels for R = 440. A declination below -30 would land outside the rim, so
    // the table has to stay above it.
    const float r = (90.0f - dec) / (90.0f - kRimDeclination) * R;
    const float a = ra * kTau / 24.0f;
    x = cx + std::cos(a) * r;
    // The minus sign is needed because y grows downward on the canvas; with it, right ascension
    // increases counter-clockwise.
    y = cy - std::sin(a) * r;
}

// Galactic latitude (degrees) of a direction, for the Milky Way's band.
float galacticLatitude(float raDegrees, float decDegrees)
{
    // The direction of the north galactic pole, in degrees. The sine of the latitude is the cosine
    // of the angle to that pole, which the next expression computes.
    constexpr float kPoleRa = 192.86f, kPoleDec = 27.13f, kRad = kPi / 180.0f;
    const float s = std::sin(decDegrees * kRad) * std::sin(kPoleDec * kRad) +
                    std::cos(decDegrees * kRad) * std::cos(kPoleDec * kRad) * std::cos((raDegrees - kPoleRa) * kRad);
    // Rounding can carry s slightly past 1 near the poles, where asin would return NaN; the clamp
    // prevents that.
    return std::asin(std::clamp(s, -1.0f, 1.0f)) / kRad;
}

// Builds the chart in layers: parchment, sky disc, grid, ecliptic, field stars, constellations,
// then the rim and lettering. chartPoint places the ecliptic and the constellations, and the sky
// loop inverts the same projection, so the Milky Way lines up with them. R = 440 leaves 72 pixels
// beside the disc, of which the outer ring uses 62.
Canvas starChart()
{
    const int S = 1024;
    Canvas c = parchment(S, S, 900, 0.35f);
    const float cx = S / 2.0f, cy = S / 2.0f, R = 440;
    // The sky disc, with the Milky Way where the galactic plane runs.
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float dx = x + 0.5f - cx, dy = y + 0.5f - cy, r = std::hypot(dx, dy);
            if (r > R + 1)
                continue;
            float u = uOf(x, S), v = uOf(y, S);
            Colour sky = mix(rgb(0x16244a), rgb(0x0a1430), r / R);
            const float dec = 90.0f - r / R * (90.0f - kRimDeclination);
            // This and the line above undo chartPoint, which must change along with them. ra is in
            // degrees here, not hours, and may be negative, which does no harm because
            // galacticLatitude uses it only inside a cosine.
            const float ra = std::atan2(-dy, dx) * 360.0f / kTau;
            const float band = std::fabs(galacticLatitude(ra, dec)) / 90.0f;
            // band is 0 on the galactic plane and 1 at its poles, so the glow dies out at 0.16 *
            // 90 = 14.4 degrees. Noise added to band makes that border ragged, and the second
            // factor breaks up the brightness inside it.
            float milk = (1 - smooth(0.0f, 0.16f, band + tileFbm(u, v, 6, 5, 901, 0.55f) * 0.08f)) *
                         (0.6f + 0.4f * tileFbm(u, v, 16, 4, 902, 0.6f));
            sky = mix(sky, rgb(0x6a7aa0), clamp01(milk) * 0.45f);
            // Softens the disc's edge by coverage: the sky is full up to r = R - 0.5, half mixed
            // with parchment at R, and gone at R + 0.5.
            c.at(x, y) = mix(c.at(x, y), sky, clamp01(R + 0.5f - r));
        }
    const Colour gold = rgb(0xd9b86a), faint = rgb(0xb0a070, 0.45f);
    // Declination circles every 20 degrees and hour lines.
    for (int k = 1; k < 6; ++k)
        strokeCircle(c, cx, cy, R * k / 6.0f, 1.0f, faint);
    // The lines start at R / 6, the circle of declination 70, so that 24 of them do not clot at
    // the pole. They are evenly spaced, so the direction in which the angle runs makes no
    // difference.
    for (int h = 0; h < 24; ++h) {
        float a = h * kTau / 24;
        drawLine(c, cx + std::cos(a) * R / 6, cy + std::sin(a) * R / 6, cx + std::cos(a) * R, cy + std::sin(a) * R, 1.0f, faint);
    }
    // The ecliptic, dashed: the sun's path at 23.44 degrees to the equator.
    {
        constexpr float kObliquity = 23.44f * kPi / 180.0f;
        float lastX = 0, lastY = 0;
        for (int i = 0; i <= 240; ++i) {
            const float l = i * kTau / 240;
            // Turns ecliptic longitude l into declination and right ascension. At l = 90 degrees
            // this gives declination 23.44 and 6 hours. At l = 270 degrees atan2 yields -6 hours,
            // which chartPoint places exactly where 18 hours would be.
            const float dec = std::asin(std::sin(kObliquity) * std::sin(l)) * 180.0f / kPi;
            float ra = std::atan2(std::cos(kObliquity) * std::sin(l), std::cos(l)) * 24.0f / kTau;
            float x, y;
            chartPoint(ra, dec, cx, cy, R, x, y);
            // Drawing on odd steps makes 120 dashes, each 1.5 degrees of longitude long. The last
            // point is still updated on every step; otherwise a dash would also span the gap
            // before it.
            if (i > 0 && i % 2 == 1)
                drawLine(c, lastX, lastY, x, y, 2.0f, rgb(0xe0c070, 0.8f));
            lastX = x, lastY = y;
        }
    }
    // Faint field stars.
    Rng rng(903);
    for (int i = 0; i < 1400; ++i) {
        // The square root spreads the stars evenly over the area; a plain uniform radius would
        // crowd them at the pole. The margin of 6 keeps even the largest star, 3.8 pixels in
        // radius, inside the disc.
        float a = rng.uniform() * kTau, r = std::sqrt(rng.uniform()) * (R - 6);
        // Larger means brighter here, the reverse of astronomical magnitude. The fifth power makes
        // bright stars rare: a draw of 0.5 gives 0.03, and a draw must exceed about 0.87 to pass
        // the glow test.
        float mag = std::pow(rng.uniform(), 5.0f);
        float x = cx + std::cos(a) * r, y = cy + std::sin(a) * r;
        fillCircle(c, x, y, 0.6f + mag * 3.2f, rgb(0xfff8e8, 0.6f + 0.4f * mag));
        if (mag > 0.5f)
            glow(c, x, y, 10 + mag * 10, rgb(0xfff0d0, 0.25f));
    }
    // Constellations where the sky has them: gold lines between their bright stars and a name
    // under their middle.
    for (const Constellation& k : constellations()) {
        // Screen positions in the order of the star table, because the line pairs index this
        // vector. The first loop has to finish before the others, since it also completes the mean
        // position mx, my.
        std::vector<std::pair<float, float>> at;
        float mx = 0, my = 0, low = 0;
        for (const SkyStar& star : k.stars) {
            float x, y;
            chartPoint(star.ra, star.dec, cx, cy, R, x, y);
            at.push_back({x, y});
            mx += x / k.stars.size(), my += y / k.stars.size();
        }
        for (const auto& [a, b] : k.lines)
            drawLine(c, at[a].first, at[a].second, at[b].first, at[b].second, 1.4f, rgb(0xd9b86a, 0.75f));
        for (const auto& [sx, sy] : at) {
            glow(c, sx, sy, 12, rgb(0xfff4d8, 0.35f));
            fillCircle(c, sx, sy, 3.2f, rgb(0xfffbf0));
            // Finds how far the lowest star lies below the middle. The name goes 20 pixels under
            // that star, but at least 26 below the middle: low = 50 puts it at 70, low = 3 at 26.
            low = std::max(low, sy - my);
        }
        drawTextCentred(c, k.name, Font::SerifItalic, 17, mx, my + std::max(26.0f, low + 20), rgb(0xe8d08a, 0.95f), 0, 1.5f);
    }
    // Rim: graduated ring with degrees and the zodiac.
    strokeCircle(c, cx, cy, R + 2, 3, gold);
    strokeCircle(c, cx, cy, R + 30, 2, rgb(0x5a4020));
    strokeCircle(c, cx, cy, R + 62, 3, rgb(0x5a4020));
    for (int d = 0; d < 360; d += 5) {
        float a = d * kTau / 360;
        // Long ticks mark every 30 degrees, middling ones every 10 and short ones the remaining
        // steps of 5. The long ones end at R + 32, just across the ring at R + 30, and so divide
        // the band that holds the zodiac names.
        float len = d % 30 == 0 ? 28 : (d % 10 == 0 ? 16 : 9);
        drawLine(c, cx + std::cos(a) * (R + 4), cy + std::sin(a) * (R + 4), cx + std::cos(a) * (R + 4 + len),
                 cy + std::sin(a) * (R + 4 + len), 1.3f, rgb(0x4a3018));
    }
    static const char* zodiac[] = {"ARIES", "TAURUS", "GEMINI", "CANCER", "LEO", "VIRGO",
                                   "LIBRA", "SCORPIO", "SAGITTARIUS", "CAPRICORNUS", "AQUARIUS", "PISCES"};
    for (int z = 0; z < 12; ++z) {
        // The half step centres each name between two long ticks, with ARIES at 15 degrees. Adding
        // a quarter turn to the angle makes the text follow the ring, and R + 46 is midway between
        // the rings at R + 30 and R + 62.
        float a = (z + 0.5f) * kTau / 12;
        drawTextCentred(c, zodiac[z], Font::Serif, 17, cx + std::cos(a) * (R + 46), cy + std::sin(a) * (R + 46),
                        rgb(0x4a2a12), a + kPi / 2, 2);
    }
    // Title in the corners.
    // Title in the top corners, clear of the rim and its zodiac.
    drawTextCentred(c, "PLANISPHAERIUM", Font::SerifBold, 22, 128, 30, rgb(0x4a2a12), 0, 2);
    drawTextCentred(c, "COELESTE", Font::SerifBold, 22, S - 100, 30, rgb(0x4a2a12), 0, 2);
    drawTextCentred(c, "Velmora fecit", Font::SerifItalic, 22, S - 130, S - 36, rgb(0x4a2a12));
    drawTextCentred(c, "MDCCLXXXI", Font::Serif, 22, 120, S - 36, rgb(0x4a2a12), 0, 2);
    return c;
}

// ---- clock dial ----
Canvas clockDial()
{
    const int S = 512;
    const float cx = S / 2.0f, cy = S / 2.0f, R = 250;
    // The lambda works out both brass and enamel for a pixel and lets the distance from the centre
    // choose between them at the end. Marks and lettering follow as strokes on the finished
    // ground.
    Canvas c = paint(S, [&](int x, int y, float u, float v) {
        float dx = x + 0.5f - cx, dy = y + 0.5f - cy, r = std::hypot(dx, dy);
        // Engraved brass spandrels outside the dial (brushed metal, scrolls curling out of each
        // corner), enamel inside.
        float brushed = tileFbmXY(u, v, 2, 64, 2, 910, 0.5f);
        Colour brassCol = mix(rgb(0x9a7430), rgb(0xe2c47a), clamp01(0.55f + brushed * 0.3f - (u + v - 1) * 0.15f));
        // Picks the corner nearest to the pixel, so one set of formulas decorates all four corners
        // by measuring distance and angle from there.
        float ccx = dx < 0 ? 0.0f : static_cast<float>(S), ccy = dy < 0 ? 0.0f : static_cast<float>(S);
        float dc = std::hypot(x + 0.5f - ccx, y + 0.5f - ccy), ac = std::atan2(y + 0.5f - ccy, x + 0.5f - ccx);
        // Gives the distance from the middle of a curl in a pattern repeating every 14 pixels, so
        // the test below draws lines about two pixels wide. Adding 1000 keeps the argument of fmod
        // positive, since fmod keeps the sign of a negative one. The limit of 34 stays clear of
        // the rosette, whose petals reach 26.
        float scroll = std::fabs(std::fmod(dc + 3 * std::sin(ac * 16) + 1000.0f, 14.0f) - 7);
        if (dc > 34 && scroll < 1.1f)
            brassCol = scale(brassCol, 0.6f);
        float rosette = 18 + 8 * std::cos(ac * 10);
        // smooth is given its edges in descending order, so the tint rises from 0 at the petal's
        // outline to full strength two pixels inside it.
        if (dc < rosette)
            brassCol = mix(brassCol, rgb(0x6a4a1a), smooth(rosette, rosette - 2, dc) * 0.7f);
        if (dc < 8)
            brassCol = rgb(0xf0d890);
        Colour enamel = mix(rgb(0xf4ecd8), rgb(0xe2d4b4), clamp01(r / R * 0.8f + tileFbm(u, v, 4, 3, 911, 0.5f) * 0.4f));
        // Fine guilloche rings in the centre.
        if (r < R * 0.55f)
            enamel = scale(enamel, 0.97f + 0.03f * std::sin(r * 1.2f + 6 * std::sin(std::atan2(dy, dx) * 12)));
        return mix(brassCol, enamel, clamp01(R + 0.5f - r));
    });
    const Colour ink = rgb(0x1a1410);
    strokeCircle(c, cx, cy, R - 3, 3, rgb(0x6a4a1a));
    strokeCircle(c, cx, cy, R * 0.93f, 1.5f, ink);
    strokeCircle(c, cx, cy, R * 0.87f, 1.5f, ink);
    strokeCircle(c, cx, cy, R * 0.62f, 1.5f, ink);
    for (int m = 0; m < 60; ++m) {
        // Angles on the dial start at twelve o'clock and run clockwise, hence sine for x and minus
        // cosine for y: m = 15 gives the point on the right, at three.
        float a = m * kTau / 60;
        float r0 = m % 5 == 0 ? R * 0.84f : R * 0.87f;
        drawLine(c, cx + std::sin(a) * r0, cy - std::cos(a) * r0, cx + std::sin(a) * R * 0.93f, cy - std::cos(a) * R * 0.93f,
                 m % 5 == 0 ? 3.0f : 1.5f, ink);
        if (m % 5 == 0)
            fillCircle(c, cx + std::sin(a) * R * 0.96f, cy - std::cos(a) * R * 0.96f, 3, ink);
    }
    // Index 0 is twelve, to match that angle. Four is written IIII, as is customary on clock
    // dials.
    static const char* roman[] = {"XII", "I", "II", "III", "IIII", "V", "VI", "VII", "VIII", "IX", "X", "XI"};
    for (int h = 0; h < 12; ++h) {
        float a = h * kTau / 12;
        float r = R * 0.735f;
        // Passing a as the rotation turns each numeral with the dial, so its foot points to the
        // centre and VI stands upside down.
        drawTextCentred(c, roman[h], Font::Serif, 46, cx + std::sin(a) * r, cy - std::cos(a) * r, ink, a, -1);
    }
    drawTextCentred(c, "VELMORA", Font::SerifBold, 22, cx, cy - R * 0.3f, ink, 0, 3);
    drawTextCentred(c, "Londini", Font::SerifItalic, 20, cx, cy + R * 0.32f, ink);
    // Hand boss and a small ornament.
    fillCircle(c, cx, cy, 10, rgb(0x2a2018));
    strokeEllipse(c, cx, cy, R * 0.2f, R * 0.2f, 0, 1.0f, rgb(0x6a5a40, 0.7f), 120);
    return c;
}

// ---- globe ----
Canvas globe()
{
    // Twice as wide as high, because the map is equirectangular: u covers 360 degrees of longitude
    // and v 180 of latitude. Lines and labels below rely on this ratio.
    const int W = 1024, H = 512;
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = uOf(x, W), v = uOf(y, H);
            float lat = (0.5f - v) * kPi;
            // The cosine term steers where land forms. Together with the constant it adds 0.10 at
            // the equator, takes away 0.20 at 60 degrees and 0.05 at the poles, so land gathers in
            // the warm zones.
            float n = tileFbmXY(u, v, 6, 3, 6, 920, 0.55f) + 0.15f * std::cos(lat * 3) - 0.05f;
            float land = smooth(0.06f, 0.09f, n);
            Colour sea = mix(rgb(0x6a9088), rgb(0x4e7470), clamp01(tileFbmXY(u, v, 8, 4, 3, 921, 0.5f) + 0.5f));
            // Ripple lines along the coast.
            float ripple = std::fabs(std::sin(n * 90)) < 0.12f && n > -0.08f && n < 0.06f ? 0.82f : 1.0f;
            // The ripples are contours of n just below the shore, so they run parallel to the
            // coast. The sine crosses zero about every 0.035, which leaves four lines between
            // -0.08 and 0.06.
            sea = scale(sea, ripple);
            float relief = tileFbmXY(u, v, 24, 12, 3, 922, 0.5f);
            Colour ground = mix(rgb(0xd6bc84), rgb(0x9a8a54), clamp01(0.4f + relief + (n - 0.1f) * 2));
            Colour col = mix(sea, ground, land);
            // The coast line is centred on 0.075, the middle of the 0.06 to 0.09 step that turns
            // sea into land. Moving one without the other would detach the line from the shore.
            float coast = 1 - smooth(0.0f, 0.012f, std::fabs(n - 0.075f));
            col = mix(col, rgb(0x4a3a22), coast * 0.8f);
            // The caps begin at 1.2 radians, about 69 degrees, and are solid from about 80.
            float ice = smooth(1.2f, 1.4f, std::fabs(lat));
            col = mix(col, rgb(0xeae4d4), ice);
            // Aged varnish.
            col = mix(col, rgb(0xc8a060), 0.18f + 0.1f * tileFbmXY(u, v, 4, 2, 3, 923, 0.5f));
            c.at(x, y) = col;
        }
    // Graticule every 15 degrees; equator and tropics stronger.
    for (int k = 0; k <= 24; ++k)
        fillRect(c, k * W / 24.0f - 0.6f, 0, k * W / 24.0f + 0.6f, H, rgb(0x5a4028, 0.45f));
    for (int k = 1; k < 12; ++k)
        fillRect(c, 0, k * H / 12.0f - 0.6f, W, k * H / 12.0f + 0.6f, rgb(0x5a4028, 0.45f));
    fillRect(c, 0, H / 2.0f - 1.2f, W, H / 2.0f + 1.2f, rgb(0x8a2a1a, 0.8f));
    for (float t : {23.4f, -23.4f}) {
        // Converts degrees of latitude to a row: 23.4 gives 512 * 0.37, about 189, and -23.4 gives
        // about 323. Dashes of 6 pixels with equal gaps set the tropics apart from the solid
        // equator.
        float y = H * (0.5f - t / 180.0f);
        for (int x = 0; x < W; x += 12)
            fillRect(c, static_cast<float>(x), y - 0.8f, x + 6.0f, y + 0.8f, rgb(0x8a2a1a, 0.7f));
    }
    drawTextCentred(c, "OCEANUS OCCIDENTALIS", Font::SerifItalic, 20, 300, 300, rgb(0x2a3a3a, 0.8f), 0, 3);
    drawTextCentred(c, "MARE AUSTRALE", Font::SerifItalic, 20, 760, 380, rgb(0x2a3a3a, 0.8f), 0, 3);
    drawTextCentred(c, "TERRA VELMORIANA", Font::SerifBold, 18, 620, 170, rgb(0x4a2a12, 0.8f), 0, 3);
    return c;
}

// ---- old map ----
Canvas oldMap()
{
    const int S = 512;
    Canvas c = parchment(S, S, 930, 0.5f);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float u = uOf(x, S), v = uOf(y, S);
            // The distance term adds to n within 0.45 of a point in the upper left and lowers it
            // beyond, by about 0.58 in the far corner. That puts the continent there and open sea
            // at the lower right, where the compass rose stands.
            float n = tileFbm(u, v, 3, 6, 931, 0.55f) + (0.45f - std::hypot(u - 0.2f, v - 0.25f)) * 0.9f;
            if (n > 0.02f)
                c.at(x, y) = mix(c.at(x, y), rgb(0xb8965a), 0.35f * smooth(0.02f, 0.1f, n));
            // The shore is where n equals 0.02. The same number is used for the land tint, this
            // line and the sea contours, so change it in all of them.
            float coast = 1 - smooth(0.0f, 0.008f, std::fabs(n - 0.02f));
            c.at(x, y) = mix(c.at(x, y), rgb(0x3a2614), coast * 0.85f);
            if (n < 0.02f && std::fabs(std::sin(n * 140)) < 0.08f && n > -0.12f)
                c.at(x, y) = mix(c.at(x, y), rgb(0x6a5030), 0.4f);
        }
    const float rx = 350, ry = 330;
    for (int k = 0; k < 16; ++k) {
        float a = k * kTau / 16;
        // The rays are 400 long from a point at 350, 330, so many end outside the 512 canvas;
        // drawLine has to cope with such end points.
        drawLine(c, rx, ry, rx + std::cos(a) * 400, ry + std::sin(a) * 400, 0.8f, rgb(0x6a4a2a, 0.5f));
    }
    for (int k = 0; k < 8; ++k) {
        // The quarter turn back puts the first point at the top, because y grows downward. Even k
        // are the four main points, which are longer and red.
        float a = k * kTau / 8 - kPi / 2;
        float len = k % 2 == 0 ? 70 : 40;
        // A flat list of x, y pairs forming a kite: centre, one shoulder, the tip, the other
        // shoulder.
        std::vector<float> p = {rx, ry, rx + std::cos(a + 0.25f) * 14, ry + std::sin(a + 0.25f) * 14,
                                rx + std::cos(a) * len, ry + std::sin(a) * len, rx + std::cos(a - 0.25f) * 14,
                                ry + std::sin(a - 0.25f) * 14};
        fillPolygon(c, p, k % 2 == 0 ? rgb(0x6a1a12) : rgb(0x3a2a1a));
    }
    strokeCircle(c, rx, ry, 50, 1.5f, rgb(0x3a2614));
    drawTextCentred(c, "N", Font::SerifBold, 22, rx, ry - 88, rgb(0x3a2614));
    fillRect(c, 250, 440, 490, 490, rgb(0xefe0b8, 0.8f));
    drawTextCentred(c, "TERRA INCOGNITA", Font::SerifBold, 20, 370, 465, rgb(0x3a2614), 0, 2);
    drawTextCentred(c, "Mare Tenebrosum", Font::SerifItalic, 18, 330, 180, rgb(0x3a2614, 0.8f));
    return c;
}

// ---- manuscript ----
Canvas manuscript()
{
    const int S = 512;
    Canvas c = parchment(S, S, 940, 0.4f);
    static const char* words[] = {"stellae", "motus", "orbis", "lumen", "et", "in", "caelo", "quae", "sunt",
                                  "planetae", "circa", "solem", "cursus", "horae", "tempus", "luna", "de",
                                  "numerus", "ratio", "mundi", "per", "annum", "observatio", "nocte"};
    Rng rng(941);
    const Colour ink = rgb(0x3a2414, 0.9f);
    TextMask cap = renderText("Q", Font::SerifBold, 64);
    drawMask(c, cap, 40, 36, rgb(0x8a1a12));
    for (int line = 0; line < 16; ++line) {
        int y = 50 + line * 26;
        // The first two lines start further right to clear the large red initial.
        int x = line < 2 ? 100 : 48;
        // Lines 9 to 13 leave room for the diagram on the right.
        int right = (line >= 9 && line <= 13) ? 300 : S - 44;
        while (x < right - 40) {
            const char* w = words[rng.below(static_cast<int>(std::size(words)))];
            TextMask m = renderText(w, Font::SerifItalic, 17);
            if (x + m.width > right)
                break;
            // Subtracting the mask's own baseline puts every word on the same writing line, y +
            // 14, whatever the height of its letters.
            drawMask(c, m, x, y - m.baseline + 14, ink);
            x += m.width + 5;
        }
    }
    // An orbit diagram.
    const float dx = 400, dy = 330;
    for (int k = 1; k <= 3; ++k)
        strokeEllipse(c, dx, dy, 26.0f * k, 20.0f * k, 0.2f, 1.2f, ink, 120);
    glow(c, dx, dy, 14, rgb(0xb07a20, 0.8f));
    fillCircle(c, dx, dy, 6, rgb(0xa06a18));
    fillCircle(c, dx + 26, dy + 5, 3, ink);
    fillCircle(c, dx - 45, dy + 24, 3.5f, ink);
    fillCircle(c, dx + 40, dy - 50, 4, ink);
    return c;
}

// Painterly finishing: brush noise, yellowed varnish and fine cracks.
void varnish(Canvas& c, std::uint32_t seed)
{
    // Works in place on whatever has been painted so far, so the paintings call it last. Otherwise
    // shapes added later would lie on top of the varnish without cracks or tint.
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            float u = uOf(x, c.width), v = uOf(y, c.height);
            float brush = tileFbmXY(u, v, 64, 16, 2, seed, 0.5f) * 0.05f;
            Worley w = worley(u, v, 24, seed + 1);
            // f2 - f1 goes to 0 where the two nearest cell points are equally far away, which is
            // along the cell borders. Those thin borders serve as the cracks.
            float crack = 1 - smooth(0.0f, 0.03f, w.f2 - w.f1);
            Colour col = scale(c.at(x, y), 1 + brush - crack * 0.05f);
            col = mix(col, rgb(0x8a6a2a), 0.12f);
            float e = std::min({u, v, 1 - u, 1 - v});
            // Darkens the outer 15 percent towards the frame, down to three quarters of the
            // brightness at the edge.
            col = scale(col, 0.75f + 0.25f * smooth(0.0f, 0.15f, e));
            c.at(x, y) = col;
        }
}

// Ridge line of distant hills across the picture.
float ridge(float u, float base, float amp, std::uint32_t seed)
{
    // Returns a height as a v coordinate, so a smaller value lies higher in the picture. The
    // second noise coordinate is fixed, which gives one continuous outline along u.
    return base + amp * fbm(u * 4, 0.5f, 0, 0, 4, seed, 0.5f);
}

Canvas landscape()
{
    // The scene is built from far to near: each later test overwrites col, so a pixel below the
    // nearest ridge passes through the hills before it and ends as meadow. The trees are separate
    // shapes on top, and varnish closes the painting.
    const int S = 512;
    Canvas c = paint(S, [&](int, int, float u, float v) {
        Colour sky = mix(rgb(0x5a7aa0), rgb(0xf0c890), smooth(0.1f, 0.55f, v));
        float cloud = smooth(0.05f, 0.5f, tileFbmXY(u, v * 2, 4, 4, 5, 950, 0.55f)) * (1 - smooth(0.3f, 0.5f, v));
        sky = mix(sky, rgb(0xf8e8d0), cloud * 0.7f);
        Colour col = sky;
        float h1 = ridge(u, 0.5f, 0.08f, 951), h2 = ridge(u, 0.58f, 0.06f, 952), h3 = ridge(u, 0.7f, 0.05f, 953);
        if (v > h1)
            col = mix(rgb(0x8a9ab0), sky, 0.3f);
        if (v > h2)
            col = mix(rgb(0x5a6a4a), rgb(0x7a8a5a), tileFbm(u, v, 16, 3, 954, 0.5f) + 0.5f);
        // A lake in the valley, reflecting the sky.
        if (v > 0.66f && v < 0.74f && std::fabs(u - 0.45f) < 0.28f - (v - 0.66f) * 1.5f)
            col = mix(rgb(0xc8c0a0), rgb(0x6a8aa0), 0.5f + 0.5f * std::sin(v * 300) * 0.3f);
        // Comes after the lake on purpose: the near slope, whose edge lies around v = 0.7, hides
        // the part of the water behind it.
        if (v > h3)
            col = mix(rgb(0x3a3a22), rgb(0x5a5028), tileFbm(u, v, 32, 3, 955, 0.5f) + 0.5f);
        // Foreground meadow falls off into shade at the bottom, with a pale path.
        if (v > h3) {
            // The path slants and widens towards the viewer. At v = 0.75 its centre is u = 0.55
            // with a half width of 0.024; at the bottom edge it is u = 0.75 with 0.054.
            float path = std::fabs(u - 0.55f - (v - 0.75f) * 0.8f) < 0.02f + (v - 0.72f) * 0.12f ? 1.0f : 0.0f;
            col = scale(col, 1.1f - (v - h3) * 1.2f);
            col = mix(col, rgb(0xa89060), path * 0.6f);
        }
        return col;
    });
    // Trees: a great oak on the left, a smaller one on the right, bushes along the lake.
    auto tree = [&](float tx, float ty, float size, std::uint32_t seed) {
        fillRect(c, tx - size * 0.06f, ty - size * 0.5f, tx + size * 0.06f, ty, rgb(0x2a1e12));
        // Each tree has its own generator, so its crown depends on its seed alone and a tree can
        // be added or moved without reshaping the rest.
        Rng r(seed);
        for (int i = 0; i < 40; ++i) {
            float a = r.uniform() * kTau, d = std::sqrt(r.uniform()) * size * 0.55f;
            float cx = tx + std::cos(a) * d * 1.1f, cy = ty - size * 0.75f + std::sin(a) * d * 0.8f;
            float rr = size * r.range(0.14f, 0.24f);
            // Leaf clumps further left and higher come out lighter, as if lit from the upper left.
            float lit = clamp01(0.5f - (cx - tx) / size * 0.8f - (cy - (ty - size)) / size * 0.3f);
            fillCircle(c, cx, cy, rr, mix(rgb(0x1a2612), rgb(0x4a5a26), lit * r.range(0.6f, 1.0f)));
        }
    };
    // The first two numbers are the foot of the trunk in pixels and the third the overall size;
    // the crown is centred three quarters of the size above the foot.
    tree(58, 470, 170, 959);
    tree(452, 420, 90, 960);
    for (int i = 0; i < 6; ++i)
        tree(120 + i * 22.0f + (i > 2 ? 180 : 0), 372, 18 + (i % 3) * 5, 961 + i);
    varnish(c, 958);
    return c;
}

Canvas seascape()
{
    const int S = 512;
    // The moon's centre in pixels. The halo in the sky, the reflection on the water and the disc
    // drawn afterwards all use it, so the three stay in line when it is moved.
    const float mx = 330, my = 150;
    Canvas c = paint(S, [&](int x, int y, float u, float v) {
        Colour col;
        float horizon = 0.6f;
        if (v < horizon) {
            col = mix(rgb(0x0e1a30), rgb(0x3a4a62), smooth(0.0f, horizon, v));
            float cloud = smooth(0.0f, 0.5f, tileFbmXY(u, v * 2, 4, 4, 5, 960, 0.55f));
            col = mix(col, rgb(0x5a6478), cloud * 0.5f);
            float d = std::hypot(x - mx, y - my);
            col = mix(col, rgb(0xf0e8c8), clamp01(1 - d / 120) * 0.5f);
        } else {
            col = mix(rgb(0x1a2a3a), rgb(0x08101a), smooth(horizon, 1.0f, v));
            float wave = tileFbmXY(u, v * 4, 32, 8, 3, 961, 0.5f);
            // A bell curve across the picture, centred under the moon. Its width parameter grows
            // from 20 pixels at the horizon to 124 at the bottom, so the reflection spreads
            // towards the viewer.
            float path = std::exp(-std::pow((x - mx) / (20 + (v - horizon) * 260), 2.0f));
            col = mix(col, rgb(0xe0d8b0), clamp01(path * (0.4f + wave * 1.5f)));
            col = scale(col, 1 + wave * 0.2f);
        }
        // Headland with a lighthouse on the left.
        float land = 0.42f + std::pow(std::max(0.0f, u) / 0.42f, 2.0f) * 0.2f + 0.04f * fbm(u * 9, 0.3f, 0, 0, 4, 962, 0.5f);
        // land is the row where the headland begins. It starts near 0.42 at the left edge and
        // sinks with the square of u, leaving the picture around u = 0.72. The test follows both
        // branches, so the headland covers sky and sea alike.
        if (v > land)
            col = mix(rgb(0x0a0c10), rgb(0x1a1c20), tileFbm(u, v, 16, 3, 963, 0.5f) + 0.5f);
        return col;
    });
    fillRect(c, 96, 160, 112, 232, rgb(0x2a2a2e));
    fillRect(c, 92, 150, 116, 162, rgb(0x1a1a1e));
    glow(c, 104, 154, 60, rgb(0xffe0a0, 0.8f));
    fillCircle(c, mx, my, 26, rgb(0xf8f2dc));
    glow(c, mx, my, 90, rgb(0xf0e8c8, 0.5f));
    varnish(c, 964);
    return c;
}

// A dark still life in portrait format: flowers in a vase on a stone ledge.
Canvas stillLife()
{
    const int S = 512;
    Canvas c = paint(S, [&](int, int, float u, float v) {
        float d = std::hypot(u - 0.55f, v - 0.35f);
        Colour col = mix(rgb(0x3a2c1c), rgb(0x0c0906), smooth(0.0f, 0.7f, d));
        col = scale(col, 1 + tileFbm(u, v, 6, 4, 1400, 0.5f) * 0.15f);
        if (v > 0.78f)  // the ledge
            col = mix(rgb(0x4a3a28), rgb(0x2a2016), smooth(0.78f, 1.0f, v) + tileFbm(u, v, 16, 3, 1401, 0.5f) * 0.3f);
        if (std::fabs(v - 0.78f) < 0.004f)
            col = rgb(0x7a6448);
        return col;
    });
    // Vase: a lit bulb with a neck.
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float t = (fy - 250) / 160;  // 0 at the neck, 1 at the foot
            if (t < 0 || t > 1)
                continue;
            // Half the vase's width in pixels: 22 at the neck, about 92 near the middle and about
            // 54 at the foot. The min freezes the sine over the last sixth so that the foot keeps
            // a constant width.
            float half = 22 + 70 * std::sin(std::min(1.0f, t * 1.2f) * kPi * 0.85f);
            float dx = (fx - 256) / half;
            if (std::fabs(dx) > 1)
                continue;
            // The root gives the roundness and is valid because columns with dx beyond 1 were
            // skipped above. The last factor is larger for negative dx, which lights the left
            // side.
            float shade = 0.35f + 0.65f * std::sqrt(1 - dx * dx) * (0.75f - 0.35f * dx);
            Colour col = scale(rgb(0x5a7a8a), shade);
            col = mix(col, rgb(0xf0f4f0), std::pow(clamp01(1 - std::hypot(dx + 0.4f, t - 0.45f) * 4), 3.0f));
            // (1 - |dx|) * half is the distance to the side of the vase in pixels, so just the
            // outermost pixel is blended with the background.
            c.at(x, y) = mix(c.at(x, y), col, clamp01((1 - std::fabs(dx)) * half));
        }
    Rng rng(1402);
    // Leaves and stems first, then the blooms.
    for (int i = 0; i < 30; ++i) {
        // Negative angles point upward on the canvas, so the stems fan out above the vase. They
        // start at y = 255, a little below its mouth at 250.
        float a = rng.range(-2.6f, -0.5f), len = rng.range(60, 170);
        float x0 = 256 + rng.range(-12, 12), y0 = 255;
        float x1 = x0 + std::cos(a) * len, y1 = y0 + std::sin(a) * len;
        drawLine(c, x0, y0, x1, y1, 2.0f, rgb(0x2a3a1a));
        fillCircle(c, x1, y1, rng.range(8, 16), mix(rgb(0x1e2e14), rgb(0x4a5a2a), rng.uniform()));
    }
    static const int blooms[] = {0xe8e0d0, 0xc02a2a, 0xf0b040, 0xe07a8a, 0xf4f0e8, 0x8a2a5a, 0xf0d070};
    for (int i = 0; i < 18; ++i) {
        float a = rng.range(-2.5f, -0.6f), dist = rng.range(50, 180);
        float bx = 256 + std::cos(a) * dist, by = 250 + std::sin(a) * dist * 0.9f;
        float r = rng.range(16, 30);
        Colour base = rgb(blooms[rng.below(7)]);
        // Seven overlapping discs on a ring form the petals; the lighter disc and the dark centre
        // come afterwards so that they lie on top. Blooms placed later cover earlier ones.
        for (int p = 0; p < 7; ++p) {
            float pa = p * kTau / 7 + rng.range(0, 0.5f);
            fillCircle(c, bx + std::cos(pa) * r * 0.55f, by + std::sin(pa) * r * 0.55f, r * 0.55f,
                       scale(base, 0.6f + 0.4f * rng.uniform()));
        }
        fillCircle(c, bx - r * 0.15f, by - r * 0.15f, r * 0.45f, scale(base, 1.1f));
        fillCircle(c, bx, by, r * 0.18f, rgb(0x3a2a10));
    }
    // A fallen petal and a lemon on the ledge.
    fillCircle(c, 380, 420, 22, rgb(0xd8b030));
    fillCircle(c, 374, 414, 10, rgb(0xf0d870));
    fillCircle(c, 150, 418, 7, rgb(0xc02a2a));
    varnish(c, 1403);
    return c;
}

// ---- stained glass ----
Canvas stainedGlass()
{
    const int W = 512, H = 1024;
    Canvas c(W, H);
    static const int jewels[] = {0x8a1c24, 0x243c7a, 0x2a5a3a, 0xb88a30, 0x2c3a6e, 0x3a5a8a, 0x7a2030, 0x5a2a5a};
    const float cx = W / 2.0f, archY = 330, half = 220;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float fx = x + 0.5f, fy = y + 0.5f;
            float u = uOf(x, W), v = uOf(y, H);
            // Lancet: straight sides below archY, pointed arch of two circles above.
            bool inside;
            if (fy >= archY)
                inside = std::fabs(fx - cx) < half && fy < H - 30;
            else {
                // Each circle is centred inside the window so that it passes through the top of
                // the straight side opposite it: 432 - 396 = 36, which is also cx - half. The arch
                // therefore meets the sides without a step, and a point must lie in both circles.
                float r = 2 * half * 0.9f;
                float dl = std::hypot(fx - (cx - half + r), fy - archY), dr = std::hypot(fx - (cx + half - r), fy - archY);
                inside = dl < r && dr < r && fy > 30 && std::fabs(fx - cx) < half;
            }
            if (!inside) {
                c.at(x, y) = scale(rgb(0x3a342c), 0.6f + 0.3f * tileFbm(u, v, 8, 4, 970, 0.5f));
                continue;
            }
            // v is doubled because the canvas is twice as high as it is wide; otherwise the panes
            // would be stretched.
            Worley w = worley(u, v * 2, 12, 971);
            // All pixels of a cell share its id, which gives a pane one colour. The modulus has to
            // match the eight entries of jewels.
            Colour glass = rgb(jewels[w.id % 8]);
            // Medallion and border.
            float dm = std::hypot(fx - cx, fy - 560);
            if (dm < 130) {
                float a = std::atan2(fy - 560, fx - cx);
                // The outline of the star runs between 50 and 110 pixels from the centre, with
                // eight points. The lead outline below repeats the formula, so both have to change
                // together.
                float star = 80 + 30 * std::cos(8 * a);
                glass = dm < star ? rgb(0xd8a838) : rgb(0x8a1c24);
                if (dm < 40)
                    glass = rgb(0xf8f0d0);
            }
            if (std::fabs(fx - cx) > half - 26 && fy > archY)
                glass = (static_cast<int>(fy / 40) % 2) ? rgb(0x243c7a) : rgb(0xc09a40);
            float tex = tileFbm(u, v, 32, 3, 972, 0.5f);
            glass = scale(glass, 0.72f + 0.3f * tex + 0.2f * clamp01(1 - w.f1));
            glass = mix(glass, rgb(0xd8d0b8), 0.08f);  // a little milky, like old glass
            // Lead lines.
            float lead = 1 - smooth(0.02f, 0.05f, w.f2 - w.f1);
            if (dm < 134 && dm > 126)
                lead = 1;
            // lead is at most 1 at this point, so the subtraction clamps it to 0 and the joints of
            // the panes underneath are dropped. Within the medallion the star's outline remains,
            // drawn where the distance is within 3 pixels of it.
            if (dm < 130)
                lead = std::max(0.0f, lead - 1) + (std::fabs(dm - 80 - 30 * std::cos(8 * std::atan2(fy - 560, fx - cx))) < 3 ? 1.0f : 0.0f);
            if (std::fabs(std::fabs(fx - cx) - (half - 26)) < 3 && fy > archY)
                lead = 1;
            // These bars fall on multiples of 40, the same rows where the border blocks change
            // colour.
            if (fy > archY && std::fmod(fy, 40.0f) < 3 && std::fabs(fx - cx) > half - 26)
                lead = 1;
            c.at(x, y) = mix(glass, rgb(0x141210), clamp01(lead));
        }
    return c;
}

// ---- orrery bodies ----
Canvas body(int kind)
{
    // A 2:1 map like the globe, chosen by kind. Values outside 0 to 4 give the moon, which
    // addPictureTextures requests with 5.
    const int W = 256, H = 128;
    Canvas c(W, H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            float u = uOf(x, W), v = uOf(y, H);
            float lat = (v - 0.5f) * kPi;
            Colour col;
            switch (kind) {
            case 0: {  // sun
                float n = tileFbmXY(u, v, 8, 4, 5, 990, 0.6f);
                col = mix(rgb(0xffa020), rgb(0xfff0a0), clamp01(0.5f + n * 1.4f));
                break;
            }
            case 1: {  // red rocky
                float n = tileFbmXY(u, v, 8, 4, 5, 991, 0.55f);
                col = mix(rgb(0x8a3a1a), rgb(0xd08050), clamp01(0.5f + n));
                Worley w = worley(u, v, 12, 992);
                // f1 is the distance to the nearest cell point, so the surface is darkened to 85
                // percent around each point and untouched from 0.3 outward, leaving round dimples.
                col = scale(col, 0.85f + 0.15f * smooth(0.0f, 0.3f, w.f1));
                break;
            }
            case 2: {  // blue and green with clouds
                float n = tileFbmXY(u, v, 6, 3, 6, 993, 0.55f);
                col = n > 0.05f ? mix(rgb(0x4a7a3a), rgb(0xa08a5a), clamp01(n * 3)) : rgb(0x1a4a8a);
                float cl = tileFbmXY(u, v, 8, 4, 4, 994, 0.5f);
                col = mix(col, rgb(0xf4f4f4), smooth(0.1f, 0.35f, cl) * 0.8f);
                // Applied after the clouds, so the polar caps cover them.
                col = mix(col, rgb(0xf0f4f8), smooth(1.2f, 1.4f, std::fabs(lat)));
                break;
            }
            case 3: {  // banded giant with a storm
                float n = tileFbmXY(u, v, 4, 8, 4, 995, 0.5f);
                // The noise shifts the phase of the bands, which makes their borders wavy instead
                // of straight.
                float band = std::sin(v * 40 + n * 4);
                col = mix(rgb(0xc89a6a), rgb(0xeadcc0), band * 0.5f + 0.5f);
                // Scaled so that the storm is an oval: its outer limit of 0.6 reaches about 38
                // pixels sideways but only 13 up and down.
                float spot = std::hypot((u - 0.3f) * 4, (v - 0.65f) * 6);
                col = mix(col, rgb(0xb0502a), 1 - smooth(0.4f, 0.6f, spot));
                break;
            }
            case 4: {  // icy
                float n = tileFbmXY(u, v, 4, 8, 4, 996, 0.5f);
                col = mix(rgb(0x7ab0d0), rgb(0xd8eef8), 0.5f + 0.5f * std::sin(v * 24 + n * 3));
                break;
            }
            default: {  // moon
                float n = tileFbmXY(u, v, 8, 4, 5, 997, 0.55f);
                col = mix(rgb(0x6a6a6a), rgb(0xc8c8c0), clamp01(0.5f + n));
                Worley w = worley(u, v, 10, 998);
                col = scale(col, 0.8f + 0.2f * smooth(0.0f, 0.3f, w.f1));
                break;
            }
            }
            c.at(x, y) = col;
        }
    return c;
}

// Sphere map of a warm room: lamps and windows blurred into a soft panorama.
Canvas environment()
{
    const int S = 256;
    Canvas c = paint(S, [&](int x, int y, float, float) {
        float dx = (x + 0.5f) / S * 2 - 1, dy = (y + 0.5f) / S * 2 - 1;
        // The corners of the square lie up to 1.41 from the centre; they are held at 1 and
        // continue the rim.
        float r = std::min(1.0f, std::hypot(dx, dy));
        float a = std::atan2(dy, dx);
        // Vertical position in the room from the map's y.
        float up = -dy;
        Colour col = up > 0 ? mix(rgb(0x5a4028), rgb(0x2a1a10), up) : mix(rgb(0x5a3a22), rgb(0x3a2010), -up);
        // Windows: cool bright patches around the horizon; lamps: warm spots.
        float win = std::exp(-std::pow((std::fmod(a + 7 * kTau, kTau / 3) - kTau / 6) * 3, 2.0f)) *
                    std::exp(-std::pow(up * 3, 2.0f)) * smooth(0.3f, 0.7f, r);
        col = mix(col, rgb(0xc8d8f0), win * 0.8f);
        // Adding 7 whole turns keeps the argument of fmod positive without moving the pattern,
        // while 0.9 turns the lamps against the windows. The first factor peaks in four directions
        // and the second keeps the light near a height of 0.35.
        float lamp = std::exp(-std::pow((std::fmod(a + 7 * kTau + 0.9f, kTau / 4) - kTau / 8) * 6, 2.0f)) *
                     std::exp(-std::pow((up - 0.35f) * 6, 2.0f));
        col = mix(col, rgb(0xffd890), lamp);
        return col;
    });
    blur(c, 3, false);
    return c;
}

// ---- persian rug ----
Canvas persianCarpet()
{
    const int S = 1024;
    Canvas c(S, S);
    const Colour navy = rgb(0x1a2448), red = rgb(0x7e1c1a), ivory = rgb(0xe4d6b0), gold = rgb(0xc99a48),
                 madder = rgb(0xa8342a), dark = rgb(0x141a2a), green = rgb(0x3a5a44);
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            // Knots: every two pixels share a colour sample, so the pattern reads as woven.
            int kx = x / 2 * 2, ky = y / 2 * 2;
            // The centre of the 2 by 2 knot: x = 4 and x = 5 both sample at 5 / 1024.
            float u = (kx + 1.0f) / S, v = (ky + 1.0f) / S;
            float du = std::min(u, 1 - u), dv = std::min(v, 1 - v);
            // Folding both axes about the middle lets one set of rules paint all four borders.
            // They meet along the diagonals at the corners, where along switches from one axis to
            // the other.
            float e = std::min(du, dv);
            float along = du < dv ? v : u;  // position along the nearest edge
            Colour col;
            // The branches run from the outer edge inward, and each one relies on the limits
            // before it. The borders end at 0.135, about 138 pixels in, and the field takes the
            // rest.
            if (e < 0.012f)
                col = dark;
            else if (e < 0.03f) {
                col = ivory;
                // Both coordinates are scaled by 50 so that the dots are round; 0.021 is the
                // middle of this ivory stripe.
                float dot = std::hypot(fract(along * 50) - 0.5f, (e - 0.021f) * 50);
                if (dot < 0.22f)
                    col = madder;
            } else if (e < 0.11f) {
                col = navy;
                // Divides the wide border into ten repeats along each edge, with t from -0.5 to
                // 0.5 within a repeat and w from -1 to 1 across the border.
                float t = fract(along * 10) - 0.5f, w = (e - 0.07f) / 0.04f;
                float rr = std::hypot(t * 2.2f, w), a = std::atan2(w, t);
                float petal = 0.55f + 0.18f * std::cos(6 * a);
                if (rr < petal)
                    col = rr < 0.3f ? gold : madder;
                if (std::fabs(rr - petal) < 0.05f)
                    col = ivory;
                // The vine swings once per repeat, so it joins up from one flower to the next. The
                // test on rr keeps it from crossing the petals.
                float vine = std::fabs(w - 0.75f * std::sin(along * kTau * 10 + kPi / 2));
                if (rr > petal + 0.06f && vine < 0.08f)
                    col = gold;
                float leaf = std::hypot((t - 0.38f) * 6, (w + 0.5f) * 3);
                if (leaf < 0.5f)
                    col = green;
            } else if (e < 0.125f) {
                col = fract(along * 60) < 0.5f ? madder : gold;
            } else if (e < 0.135f)
                col = ivory;
            else {
                col = red;
                // All-over lattice of small flowers.
                float lu = (u - 0.5f) * 24, lv = (v - 0.5f) * 24;
                // Sums and differences of the axes turn the lattice by 45 degrees. Both values are
                // 0 where the lines cross, and that is where the flowers sit. Coordinates left of
                // the middle are negative, so fract must return 0 to 1 for those as well.
                float a1 = fract(lu + lv) - 0.5f, a2 = fract(lu - lv) - 0.5f;
                float flower = std::hypot(a1, a2);
                if (flower < 0.14f)
                    col = flower < 0.06f ? gold : ivory;
                else if (std::fabs(a1) < 0.03f || std::fabs(a2) < 0.03f)
                    col = mix(red, navy, 0.5f);
                // Corner spandrels.
                for (float cu : {0.135f, 0.865f})
                    for (float cv : {0.135f, 0.865f}) {
                        // The four centres are the corners of the red field, so this branch paints
                        // just the quarter of each scalloped disc that lies inside the field.
                        float qx = u - cu, qy = v - cv, q = std::hypot(qx, qy), qa = std::atan2(qy, qx);
                        float edge = 0.12f + 0.012f * std::cos(12 * qa);
                        if (q < edge)
                            col = q < edge - 0.012f ? (q < 0.06f ? madder : navy) : ivory;
                    }
                // Central medallion with pendants.
                float mx = (u - 0.5f) / 0.22f, my = (v - 0.5f) / 0.31f;
                float d = std::hypot(mx, my), th = std::atan2(my, mx);
                // d is 1 on an ellipse with half axes 0.22 and 0.31 of the rug; b varies that
                // limit by 7 percent in 16 lobes.
                float b = 1 + 0.07f * std::cos(16 * th);
                for (float py : {0.41f, -0.41f}) {
                    float pd = std::hypot((u - 0.5f) / 0.05f, (v - 0.5f - py * 0.5f * 0.31f * 2.2f) / 0.07f);
                    if (pd < 1)
                        col = pd < 0.7f ? gold : navy;
                }
                if (d < b) {
                    // Each test repaints a smaller part of the medallion: a navy rim, an ivory
                    // band, the madder ground, then the star and its navy centre. The ring at 0.6
                    // stays clear of the star, whose points reach 0.46.
                    col = navy;
                    if (d < 0.86f * b)
                        col = d > 0.8f * b ? ivory : madder;
                    float star = 0.36f + 0.1f * std::cos(8 * th);
                    if (d < star)
                        col = d < star - 0.05f ? gold : ivory;
                    if (d < 0.12f)
                        col = navy;
                    float ring = std::fabs(d - 0.6f);
                    if (ring < 0.03f)
                        col = gold;
                }
            }
            // Wool: per-knot jitter, colour bands of the dye lots and a worn middle.
            float jitter = (rand01(kx, ky, 1100) - 0.5f) * 0.1f;
            // u is held at 0.3, so the value changes with v alone and gives bands across the whole
            // width.
            float abrash = tileFbmXY(0.3f, v, 1, 6, 2, 1101, 0.5f) * 0.08f;
            // The edges are in descending order, so the wear is strongest in the middle and gone
            // 0.35 away from it. It lightens the wool.
            float wear = smooth(0.35f, 0.0f, std::hypot(u - 0.5f, v - 0.5f)) * 0.1f *
                         (0.5f + tileFbm(u, v, 6, 3, 1102, 0.5f));
            col = scale(col, 1 + jitter + abrash + wear);
            // Fine pile texture within the knot.
            col = scale(col, 0.95f + 0.05f * ((x + y) % 2));
            c.at(x, y) = col;
        }
    return c;
}

}  // namespace

// Appends one entry per picture and then marks some for shrinking. The second step goes over the
// whole list, including entries that were in out before the call, and matches by name.
void addPictureTextures(std::vector<ArtEntry>& out)
{
    out.push_back({"tex_carpet_persian.tga", persianCarpet});
    out.push_back({"tex_books_a.tga", [] { return drawBookRow(1024, 512, 1001, 0); }});
    out.push_back({"tex_books_b.tga", [] { return drawBookRow(1024, 512, 1002, 1); }});
    out.push_back({"tex_books_c.tga", [] { return drawBookRow(1024, 512, 1003, 2); }});
    out.push_back({"tex_star_chart.tga", starChart});
    out.push_back({"tex_clock_dial.tga", clockDial});
    out.push_back({"tex_globe.tga", globe});
    out.push_back({"tex_map_old.tga", oldMap});
    out.push_back({"tex_manuscript.tga", manuscript});
    out.push_back({"tex_painting_landscape.tga", landscape});
    out.push_back({"tex_painting_seascape.tga", seascape});
    // The name says portrait, but the picture under it is the flower piece from stillLife.
    out.push_back({"tex_painting_portrait.tga", stillLife});
    out.push_back({"tex_stained_glass.tga", stainedGlass});
    out.push_back({"tex_planet_sun.tga", [] { return body(0); }});
    out.push_back({"tex_planet_1.tga", [] { return body(1); }});
    out.push_back({"tex_planet_2.tga", [] { return body(2); }});
    out.push_back({"tex_planet_3.tga", [] { return body(3); }});
    out.push_back({"tex_planet_4.tga", [] { return body(4); }});
    out.push_back({"tex_moon.tga", [] { return body(5); }});
    out.push_back({"tex_env.tga", environment});
    // Pictures seen small or soft ship at half the size they are drawn at; the paintings, which
    // the galleries pass close by, and the map and manuscript, which the desk track and the
    // galleries come close to, at the full 512.
    static const char* const kHalf[] = {"tex_carpet_persian.tga", "tex_globe.tga", "tex_stained_glass.tga"};
    for (ArtEntry& e : out)
        if (std::any_of(std::begin(kHalf), std::end(kHalf), [&](const char* n) { return e.name == n; }))
            e.shrink = 2;
}

}  // namespace velmora::authoring::art
