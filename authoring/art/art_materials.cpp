// Tiling surface textures: woods, parquet, boards, panelling, marbles, stones, brick, plaster,
// wallpapers, tiles, carpets, leather, velvet, metals and small helpers (soot, bark, wax ...).
#include <algorithm>
#include <cmath>

#include "authoring/art/art_internal.h"

namespace velmora::authoring::art {
namespace {

// Computes surface pictures pixel by pixel from seeded noise, distances to edges and a few flat
// colours, and registers them under their file names. A drawing function hands paint a function of
// the pixel, or loops over a Canvas itself, and some then pass the result through finish for a
// slow change of tone. Wood comes from woodAt and coursed walls from masonry, which takes the look
// of a single block as a callback. The functions share only constants and helpers, so they may run
// in any order. addMaterialTextures ties them to names and decides which are drawn at double size.
constexpr float kTau = 6.2831853f;

// Number of whole periods closest to `want` that fit `period` (at least 1).
float fitSpacing(float want, int period)
{
    // No period means the pattern need not repeat, so the wanted spacing is used unchanged.
    if (period <= 0)
        return want;
    float n = std::max(1.0f, std::round(period / want));
    // Returns the length of one period, not the count: want 14 in a period of 512 gives 36.57,
    // rounded to 37, so the spacing becomes 512 / 37 = 13.84.
    return period / n;
}

}  // namespace

// Turns the position across the grain into a ring number, bends it with two layers of noise, and
// darkens the late part of each ring; fibres, a broad tone and pores follow. pA and pC work
// separately, so a caller can ask for repetition along the grain only, as the stiles in woodPanel
// do.
Colour woodAt(float along, float across, const WoodTone& tone, std::uint32_t seed, int pA, int pC, float ringScale,
              float figure)
{
    // Works as a pair with cell below: cell stretches the noise cell until a whole number fits the
    // period, and per returns that number for fbm to wrap at. For a period of 512 and a wanted
    // cell of 96, cell gives 102.4 and per gives 5. Both treat a period of 0 as unwrapped.
    auto per = [](int p, float cell) { return p > 0 ? std::max(1, static_cast<int>(std::lround(p / cell))) : 0; };
    auto cell = [](int p, float want) { return p > 0 ? fitSpacing(want, p) : want; };
    // Long, gentle distortion of the growth rings, then a little wobble, then fine fibres.
    const float a1 = cell(pA, 256), c1 = cell(pC, 96);
    float d1 = fbm(along / a1, across / c1, per(pA, a1), per(pC, c1), 3, seed);
    const float a2 = cell(pA, 64), c2 = cell(pC, 24);
    float d2 = fbm(along / a2, across / c2, per(pA, a2), per(pC, c2), 2, seed + 11);
    // The ring count over pC must be whole, or fract(ring) would jump at the tile edge. With
    // ringScale 1 and pC 512 there are 37 rings.
    const float spacing = fitSpacing(14 * ringScale, pC);
    float ring = across / spacing + d1 * figure + d2 * 0.35f;
    float r = fract(ring);
    // The dark line rises between 0.55 and 0.85 of a ring and is gone again at 1.0. It is 0 on
    // both sides of the point where r jumps from 1 to 0, so no hard step shows.
    float late = smooth(0.55f, 0.85f, r) * (1 - smooth(0.9f, 1.0f, r));
    // Cells 128 long and about 1.5 wide stretch the noise into thin streaks along the grain.
    const float fa = cell(pA, 128), fc = cell(pC, 1.5f);
    float fibres = fbm(along / fa, across / fc, per(pA, fa), per(pC, fc), 2, seed + 23);
    const float ba = cell(pA, 128), bc = cell(pC, 128);
    float broad = fbm(along / ba, across / bc, per(pA, ba), per(pC, bc), 2, seed + 31);
    // 0.22 is the tone between rings and 0.72 the tone on a dark line before noise; the clamp
    // keeps the noise from pushing the mix past either colour.
    float t = clamp01(0.22f + late * 0.5f + fibres * 0.16f + broad * 0.18f);
    Colour c = mix(tone.light, tone.dark, t);
    // The casts make each pore a dash 4 units long and 1 wide, darkened to 88 percent where rand01
    // exceeds 0.99.
    float pore = rand01(static_cast<int>(along * 0.25f), static_cast<int>(across), seed + 5) > 0.99f ? 0.88f : 1.0f;
    return scale(c, pore);
}

namespace {

const WoodTone kOak{rgb(0xc39560), rgb(0x7e5127)};
const WoodTone kWalnut{rgb(0x6e4527), rgb(0x2c1709)};
const WoodTone kMahogany{rgb(0x8c3c20), rgb(0x43140a)};
const WoodTone kPine{rgb(0xb8844c), rgb(0x6e4119)};

Canvas woodTile(int size, const WoodTone& tone, std::uint32_t seed, float ringScale)
{
    // The grain runs along x. Passing size as both periods is what makes the tile meet itself on
    // all four sides.
    return paint(size, [&](int x, int y, float, float) {
        return woodAt(static_cast<float>(x), static_cast<float>(y), tone, seed, size, size, ringScale, 2.4f);
    });
}

// Varnish-like lift and a faint large-scale tone change, tileable.
void finish(Canvas& c, float amount, std::uint32_t seed)
{
    for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) {
            // The noise repeats over the tile, so scaling by it keeps matching edges matched. With
            // amount 0.06, a noise value of 0.5 brightens the pixel by 3 percent.
            float n = tileFbm(uOf(x, c.width), uOf(y, c.height), 3, 3, seed, 0.5f);
            c.at(x, y) = scale(c.at(x, y), 1 + amount * n);
        }
}

// Chevron parquet: columns of slanted oak blocks, direction alternating per column.
Canvas parquet()
{
    const int S = 512;
    // Must stay even: the slant alternates per column, and column 3 has to lean the other way from
    // column 0 of the next tile.
    const int columns = 4;
    const float colW = static_cast<float>(S) / columns;
    const float plank = S / 8.0f;  // measured along y
    Canvas c = paint(S, [&](int x, int y, float, float) {
        int col = static_cast<int>(x / colW);
        float lx = x + 0.5f - col * colW;
        float dir = (col % 2) ? -1.0f : 1.0f;
        // Mirrored in odd columns, which turns the slant around. At the border of columns 0 and 1
        // both sides have local near 128, so the slopes meet there in a point.
        float local = dir > 0 ? lx : colW - lx;
        float t = y + 0.5f + local + (col % 2) * plank * 0.5f;
        // S holds exactly 8 planks, so wrapping t lets a block leave at one edge and come back at
        // the other with the same idx. For example t = 671 wraps to 159, which lies in block 2.
        float tw = std::fmod(t, static_cast<float>(S));
        if (tw < 0)
            tw += S;
        int idx = static_cast<int>(tw / plank);
        float across = std::fmod(tw, plank);
        std::uint32_t id = hash2(col, idx, 901);
        // Blocks lie at 45 degrees, so a step of 1 in x is 1.414 along the block. The id term
        // moves each block to another stretch of wood, so neighbours do not show the same grain.
        float along = local * 1.414f + (id % 97) * 13.0f;
        Colour w = woodAt(along, across + (id % 13) * 7.0f, kOak, 300 + id % 64, 0, 0, 0.7f, 1.6f);
        float tint = 0.86f + 0.2f * rand01(col, idx, 77);
        w = scale(w, tint);
        // Honey or darker blocks here and there.
        if ((id >> 8) % 5 == 0)
            w = mix(w, scale(w, 0.8f), 0.6f);
        // Seams: between blocks along the slant and between columns.
        float seamA = std::min(across, plank - across);
        float seamC = std::min(lx, colW - lx);
        // seamA is measured along y; times 0.7071 it becomes the distance at right angles to the
        // slanted joint, so both kinds of seam come out equally wide.
        float seam = std::min(seamA * 0.7071f, seamC);
        float k = 1 - smooth(0.4f, 1.6f, seam);
        w = mix(w, rgb(0x2a170a), k * 0.85f);
        return w;
    });
    finish(c, 0.06f, 8);
    return c;
}

Canvas floorBoards()
{
    const int S = 512;
    Canvas c(S, S);
    const int rows = 6;
    const float rowH = static_cast<float>(S) / rows;
    for (int r = 0; r < rows; ++r) {
        // Board ends for this row: one or two joints at fixed random places.
        Rng rng(400 + r);
        float j1 = rng.range(0.1f, 0.9f) * S;
        // The second joint lies 0.35 to 0.6 of the tile further on, wrapped into the tile: 460.8 +
        // 307.2 = 768 becomes 256. The remaining gap is 0.4 to 0.65, so neither board gets shorter
        // than 0.35 of the tile.
        float j2 = std::fmod(j1 + rng.range(0.35f, 0.6f) * S, static_cast<float>(S));
        // rowH is 85.33, not whole. The end of one row and the start of the next come from the
        // same expression, so no pixel row is skipped or drawn twice.
        for (int y = static_cast<int>(r * rowH); y < static_cast<int>((r + 1) * rowH); ++y)
            for (int x = 0; x < S; ++x) {
                float fx = x + 0.5f;
                // Two joints make two boards: the stretch between them, and the rest, which runs
                // on over the tile edge. Both ends of that second stretch therefore get the same
                // id and the same tint.
                bool second = (fx > std::min(j1, j2) && fx < std::max(j1, j2));
                std::uint32_t id = hash2(r, second, 55);
                float across = y + 0.5f - r * rowH;
                Colour w = woodAt(fx + (id % 100) * 9.0f, across + (id % 17) * 5.0f, kPine, 700 + id % 32, 0, 0, 1.0f, 1.8f);
                w = scale(w, 0.82f + 0.22f * rand01(r, second, 3));
                float edge = std::min(across, rowH - across);
                float dj = std::min(std::fabs(fx - j1), std::fabs(fx - j2));
                dj = std::min(dj, std::min(std::fabs(fx - j1 + S), std::fabs(fx - j1 - S)));
                float seam = std::min(edge, dj);
                w = mix(w, rgb(0x1e1108), (1 - smooth(0.5f, 2.0f, seam)) * 0.9f);
                // Nail heads near the board ends and the wear in the middle.
                for (float jx : {j1, j2})
                    for (float ny : {rowH * 0.25f, rowH * 0.75f}) {
                        // Two nails per joint, 10 pixels to its right, at a quarter and three
                        // quarters of the board's height.
                        float d = std::hypot(fx - (jx + 10), across - ny);
                        if (d < 2.2f)
                            w = mix(w, rgb(0x201a16), 0.8f);
                    }
                c.at(x, y) = w;
            }
    }
    finish(c, 0.12f, 9);
    return c;
}

Canvas woodPanel()
{
    // Two raised panels across, framed by stiles and rails; grain vertical in stiles.
    const int S = 512;
    const float stile = 46, rail = 56;
    Canvas c = paint(S, [&](int x, int y, float, float) {
        // lx restarts every 256 pixels, giving the two panels. Each half has half a stile at
        // either side, so neighbours join to a full stile of 46, also over the tile edge.
        float lx = std::fmod(x + 0.5f, S / 2.0f);
        float fy = y + 0.5f;
        bool inPanel = lx > stile / 2 + 12 && lx < S / 2.0f - stile / 2 - 12 && fy > rail && fy < S - rail;
        Colour w;
        if (inPanel) {
            float px = lx - stile / 2 - 12, py = fy - rail;
            // The panel field is 186 by 400: 256 - 46 - 24 across and 512 - 112 in height. These
            // must agree with the limits in inPanel, or the bevel below would not end at the
            // field's edge.
            float pw = S / 2.0f - stile - 24, ph = S - 2 * rail;
            // py comes first, so the grain runs up the panel. x / (S / 2) is an integer division
            // giving 0 or 1, which moves the second panel 300 units across the wood.
            w = woodAt(py, px + x / (S / 2) * 300, kWalnut, 1200, 0, 0, 0.9f, 1.3f);
            // Bevel of the raised field: light from the upper left.
            float dl = px, dr = pw - px, dt = py, db = ph - py;
            float edge = std::min({dl, dr, dt, db});
            // The bevel is 22 pixels wide and fades to no change at its inner end: 11 pixels in,
            // the lit sides are scaled by 1.09 and the shaded ones by 0.86. Comparing edge with dl
            // and dt is exact, because min returned one of the four values unchanged.
            if (edge < 22) {
                float s = 1.0f;
                if (edge == dl || edge == dt)
                    s = 1.18f;
                else
                    s = 0.72f;
                w = scale(w, 1 + (s - 1) * (1 - edge / 22));
            }
        } else {
            // Rails stop at the stiles, which run the full height and so own the corners.
            bool isRail = (fy <= rail || fy >= S - rail) && !(lx < stile / 2 || lx > S / 2.0f - stile / 2);
            if (isRail)
                w = woodAt(x + 0.5f, fy, kWalnut, 1300, S, S, 0.7f, 1.0f);
            else
                w = woodAt(fy, lx + (x > S / 2 ? 260 : 0), kWalnut, 1400, S, 0, 0.7f, 1.0f);
            // Moulding groove around the panel.
            float gx = std::min(std::fabs(lx - (stile / 2 + 12)), std::fabs(lx - (S / 2.0f - stile / 2 - 12)));
            float gy = std::min(std::fabs(fy - rail), std::fabs(fy - (S - rail)));
            // gx and gy measure to endless lines; this box limits the groove to the surroundings
            // of the panel. Without it the dark lines would run on through rails and stiles to the
            // tile edge.
            bool nearPanel = lx > stile / 2 + 4 && lx < S / 2.0f - stile / 2 - 4 && fy > rail - 8 && fy < S - rail + 8;
            if (nearPanel)
                w = scale(w, 0.55f + 0.45f * smooth(0, 6, std::min(gx, gy)));
        }
        // Joints between stiles and rails.
        float js = std::min(std::fabs(lx - stile / 2), std::fabs(lx - (S / 2.0f - stile / 2)));
        // The joint lines are drawn only within the height of the rails, since beside the panel
        // the same position is plain stile.
        if (js < 1.2f && (fy <= rail || fy >= S - rail))
            w = scale(w, 0.5f);
        return w;
    });
    finish(c, 0.08f, 12);
    return c;
}

Canvas woodCoffer()
{
    // One coffer: a sunken square with stepped mouldings, painted frame in dark oak.
    const int S = 512;
    return paint(S, [&](int x, int y, float, float) {
        float fx = x + 0.5f, fy = y + 0.5f;
        // Distance to the nearest tile edge. Equal values form squares, so each test on e below
        // draws a square frame.
        float e = std::min({fx, fy, S - fx, S - fy});
        Colour w;
        // The top and bottom beams own the corners, and grain follows the length of each beam. A
        // beam is 44 pixels here and 88 once the next tile adds its half.
        bool beamX = fy < 44 || fy > S - 44;
        if (e < 44)
            w = beamX ? woodAt(fx, fy, kOak, 1500, S, S, 0.8f, 1.4f) : woodAt(fy, fx, kOak, 1501, S, S, 0.8f, 1.4f);
        else
            w = woodAt(fx, fy * 0.5f, kOak, 1502, S, S, 1.2f, 1.6f);
        w = scale(w, 0.72f);
        // Steps of the moulding: lit from the upper left.
        auto step = [&](float at, float width, float lit) {
            if (e >= at && e < at + width) {
                bool upperLeft = (fx < fy) ? fx <= S - fy : fy <= S - fx;
                (void)upperLeft;
                // e is a copy of one of the four distances, so the comparison is exact. A lit
                // value below 1 shades the top and left and brightens the other two sides by the
                // same amount: 0.75 there gives 1.25 opposite.
                bool topOrLeft = (e == fx || e == fy);
                w = scale(w, topOrLeft ? lit : 2 - lit);
            }
        };
        // The four bands touch without overlapping, 44 to 54, 70, 78 and 100, so a pixel is scaled
        // by one step at most. The panel starts where the last one ends; change these numbers
        // together.
        step(44, 10, 0.75f);
        step(54, 16, 1.25f);
        step(70, 8, 0.7f);
        step(78, 22, 0.85f);
        if (e >= 100) {
            // Recessed panel with a painted rosette.
            float dx = fx - S / 2.0f, dy = fy - S / 2.0f, r = std::hypot(dx, dy);
            float a = std::atan2(dy, dx);
            // The absolute cosine of 4a peaks eight times per turn, giving eight petals that reach
            // from 58 to 78 pixels. That stays inside the bead ring at radius 96.
            float petal = 58 + 20 * std::pow(std::fabs(std::cos(4 * a)), 0.6f);
            w = scale(w, 0.82f);
            // Carved gilt rosette lit from the upper left, inside a ring of beads.
            float bead = std::hypot((fract(a / kTau * 48) - 0.5f) * (kTau * 96 / 48), r - 96);
            if (bead < 4.5f) {
                // The ring is cut into 48 sectors of about 12.6 pixels, with one bead of radius
                // 4.5 in the middle of each. ac is the angle of that middle, so bx and by are
                // offsets from the bead's own centre.
                float ac = (std::floor(a / kTau * 48) + 0.5f) * kTau / 48;
                float bx = dx - 96 * std::cos(ac), by = dy - 96 * std::sin(ac);
                // Offsets up and to the left are negative and raise the mix towards the bright
                // gold: bx = by = -1.75 gives 0.5 + 0.5 = 1, the full highlight.
                Colour g = mix(rgb(0x7a5a24), rgb(0xf0d088), clamp01(0.5f - (bx + by) / 7));
                w = mix(w, g, 0.9f * smooth(4.5f, 3.0f, bead));
            }
            if (r < petal) {
                // The root makes a dome, highest at the centre and 0 at the petal's edge. The
                // cosine peaks at a = -2.4, the upper left with y running down, which agrees with
                // the light on the mouldings.
                float relief = std::sqrt(clamp01(1 - r / petal)) * (0.65f + 0.35f * std::cos(a + 2.4f));
                float vein = std::pow(std::fabs(std::sin(4 * a)), 8.0f);
                Colour g = mix(rgb(0x7a5a24), rgb(0xf0d088), clamp01(relief - vein * 0.3f));
                w = mix(w, g, 0.9f * smooth(petal, petal - 3, r));
            }
            if (r < 16)
                w = mix(w, rgb(0xe8c878), 0.9f * smooth(16, 13, r));
        }
        return w;
    });
}

// Marble: folded veins from turbulence; `a`, `b` set the vein direction (whole numbers tile).
Canvas marble(int size, Colour base, Colour vein, Colour tint, int a, int b, std::uint32_t seed, float sharp)
{
    return paint(size, [&](int, int, float u, float v) {
        float turb = tileFbm(u, v, 3, 4, seed, 0.5f);
        float turb2 = tileFbm(u, v, 6, 3, seed + 9, 0.5f);
        // Over one tile a * u + b * v grows by a whole number of turns and the turbulence repeats,
        // so the sine meets itself at the edges. A fractional a or b would leave a visible seam.
        float s = std::sin(kTau * (a * u + b * v) + turb * 4.5f);
        // 1 - |s| peaks where the sine crosses zero, so each turn has two veins. The power thins
        // them: at |s| = 0.1, sharp 10 leaves 0.35, while the square in the next line leaves 0.81
        // as a soft halo.
        float veinK = std::pow(1 - std::fabs(s), sharp);
        float wide = std::pow(1 - std::fabs(s), 2.0f);
        // A second set of veins in another direction, also with whole factors. Its power is 2.5
        // times higher: for sharp 10 the same |s| = 0.1 leaves only 0.07, so these lines are much
        // finer.
        float fine = std::pow(1 - std::fabs(std::sin(kTau * (2 * u - 3 * v) + turb2 * 6.0f)), sharp * 2.5f);
        float cloud = tileFbm(u, v, 4, 5, seed + 3, 0.55f);
        Colour col = mix(base, tint, clamp01(0.45f + cloud * 1.1f));
        col = mix(col, mix(tint, vein, 0.3f), wide * 0.25f);
        col = mix(col, vein, clamp01(veinK * 0.8f + fine * 0.4f));
        return col;
    });
}

Canvas marbleChecker()
{
    const int S = 512;
    // Both marbles are drawn at full size and then picked from per tile, so the veins of one
    // colour line up across diagonal neighbours.
    Canvas white = marble(S, rgb(0xe8e4dc), rgb(0x8c8a86), rgb(0xd8d2c6), 1, 2, 31, 9);
    Canvas black = marble(S, rgb(0x1c1c1e), rgb(0xb8b4ac), rgb(0x2a2826), 2, 1, 41, 14);
    return paint(S, [&](int x, int y, float, float) {
        int tx = x / (S / 2), ty = y / (S / 2);
        bool w = (tx + ty) % 2 == 0;
        Colour col = w ? white.at(x, y) : black.at(x, y);
        float lx = std::fmod(x + 0.5f, S / 2.0f), ly = std::fmod(y + 0.5f, S / 2.0f);
        // Feeds both the grout line and the bevel. The bevel factor 0.92 + 0.016 * e reaches 1
        // just at e = 5, where it stops, so it ends without a step.
        float e = std::min({lx, ly, S / 2.0f - lx, S / 2.0f - ly});
        col = mix(col, rgb(0x5a5650), (1 - smooth(0.5f, 2.0f, e)) * 0.9f);
        // Polished tiles: a faint bevel.
        if (e < 5)
            col = scale(col, 0.92f + 0.016f * e);
        return col;
    });
}

// Rows of blocks with staggered joints; used for ashlar and brick.
struct Masonry {
    // Must be even: every other row is shifted by half a block, and the last row has to differ
    // from row 0 of the next tile.
    int rows;
    int perRow;
    // Measured in pixels from the edge of one block, so the joint between two blocks is about
    // twice this wide.
    float mortar;
    Colour mortarColour;
};
// Finds the block a pixel lies in and calls block with the tile position u, v, the block's id and
// the position inside the block as fractions from 0 to 1. The id is the same for all pixels of a
// block, so colours and noise seeds taken from it stay constant over that block.
Canvas masonry(int S, const Masonry& m, const std::function<Colour(float, float, std::uint32_t, float, float)>& block,
               std::uint32_t seed)
{
    const float rowH = static_cast<float>(S) / m.rows, bw = static_cast<float>(S) / m.perRow;
    return paint(S, [&](int x, int y, float u, float v) {
        // Wobble the joints a little so the courses are hand laid.
        float jitter = tileFbm(u, v, 8, 2, seed + 1, 0.5f) * 1.6f;
        float fy = y + 0.5f + jitter;
        // floor, not a plain cast: the wobble can push fy below 0 at the top edge. At -0.5 floor
        // gives row -1, where a cast would give 0 and leave ly negative.
        int r = static_cast<int>(std::floor(fy / rowH));
        float ly = fy - r * rowH;
        float offset = (r % 2) ? bw * 0.5f : 0;
        float fx = x + 0.5f + offset + tileFbm(u, v, 2, 8, seed + 2, 0.5f) * 1.6f;
        int b = static_cast<int>(std::floor(fx / bw));
        float lx = fx - b * bw;
        // Wraps rows and blocks that stick out over the tile: with 4 rows, -1 becomes 3 and 4
        // becomes 0. A block cut by the tile edge thus gets one id on both sides, and so one
        // colour.
        int rw = ((r % m.rows) + m.rows) % m.rows, bwi = ((b % m.perRow) + m.perRow) % m.perRow;
        std::uint32_t id = hash2(rw, bwi, seed);
        float e = std::min({lx, bw - lx, ly, rowH - ly});
        Colour col = block(u, v, id, lx / bw, ly / rowH);
        // Edges roll off into the joint; the joint is recessed and darker at its top.
        float chip = tileFbm(u, v, 32, 2, seed + 7, 0.5f) * 1.2f;
        // With mortar 2.5 and no chip, the change from joint to stone runs from 2 to 4 pixels. The
        // chip noise shifts both limits together, which makes the edge ragged but not softer.
        float k = smooth(m.mortar - 0.5f + chip, m.mortar + 1.5f + chip, e);
        Colour mort = scale(m.mortarColour, 0.85f + 0.25f * tileFbm(u, v, 64, 2, seed + 8, 0.5f));
        col = mix(mort, col, k);
        // The k test keeps this off the mortar. The factor crosses 1 at e = 4, so the outermost
        // pixels are darkened and those just behind them slightly lifted, like a worn edge.
        if (e < m.mortar + 4 && k > 0.5f)
            col = scale(col, 0.88f + 0.03f * e);
        return col;
    });
}

Canvas stoneBlocks()
{
    Masonry m{4, 2, 2.5f, rgb(0x8f877a)};
    return masonry(512, m, [](float u, float v, std::uint32_t id, float bx, float by) {
        // Different bits of the id drive the two blends, so hue and warmth vary separately. The
        // second blend stays below 0.4, so the first colour still shows.
        Colour base = mix(rgb(0xc4b08c), rgb(0xa48c6c), (id % 100) / 100.0f);
        base = mix(base, rgb(0xb8a890), ((id >> 8) % 100) / 250.0f);
        float n = tileFbm(u, v, 16, 4, 600 + id % 7, 0.6f);
        float grit = tileFbm(u, v, 128, 2, 605, 0.5f);
        float speck = rand01(static_cast<int>(u * 512), static_cast<int>(v * 512), id) > 0.96f ? -0.08f : 0.0f;
        // Claw-tool marks: fine diagonal strokes across each block.
        float tool = std::pow(std::fabs(std::sin((bx * 3 + by) * 60 + n * 2)), 12.0f) * 0.05f;
        // Faces catch the light at the top edge and fall into shade towards the bottom.
        float face = 1.04f - 0.08f * by;
        return scale(base, face * (0.93f + n * 0.14f + grit * 0.08f + speck - tool));
    }, 610);
}

Canvas brick()
{
    Masonry m{10, 4, 2.0f, rgb(0x9a9286)};
    return masonry(512, m, [](float u, float v, std::uint32_t id, float bx, float by) {
        static const int palette[] = {0x8e3b26, 0x9c4a2e, 0x7a3020, 0xa45a3a, 0x6e2c1e, 0x8a4430};
        Colour base = rgb(palette[id % 6]);
        float n = tileFbm(u, v, 32, 3, 620 + id % 5, 0.6f);
        // Darkens the ends of those bricks whose id bits give 0 modulo 3. At bx = 0.1 the inner
        // value is 0.8, halfway up the ramp, which takes 0.125 off the brightness.
        float burnt = smooth(0.6f, 1.0f, std::fabs(bx - 0.5f) * 2) * ((id >> 4) % 3 == 0 ? 0.25f : 0.0f);
        Colour col = scale(base, 0.9f + n * 0.2f - burnt);
        float speck = rand01(static_cast<int>(u * 512), static_cast<int>(v * 512), 99 + id);
        if (speck > 0.97f)
            col = scale(col, 0.75f);
        (void)by;
        return col;
    }, 630);
}

Canvas flagstones()
{
    const int S = 512;
    return paint(S, [&](int, int, float u, float v) {
        // Bends the coordinates before the stones are looked up, so the joints are not straight.
        // The shift is tiling noise itself, so the stones still match at the tile edges.
        float wu = u + tileFbm(u, v, 4, 2, 640, 0.5f) * 0.02f, wv = v + tileFbm(u, v, 4, 2, 641, 0.5f) * 0.02f;
        Worley w = worley(wu, wv, 4, 642);
        // The distances to the nearest and second nearest point are equal on the border between
        // two stones, so their difference is 0 there and grows inwards. Times S / 4, the cell size
        // of 128, it is roughly in pixels.
        float edge = (w.f2 - w.f1) * S / 4;
        Colour base = mix(rgb(0x8a8780), rgb(0x6e6c66), (w.id % 100) / 100.0f);
        base = mix(base, rgb(0x867a66), ((w.id >> 8) % 100) / 300.0f);
        float n = tileFbm(u, v, 16, 4, 643 + w.id % 5, 0.6f);
        Colour col = scale(base, 0.9f + n * 0.2f);
        float wear = tileFbm(u, v, 2, 3, 644, 0.5f);
        col = scale(col, 1 + wear * 0.08f);
        col = mix(rgb(0x3e3a34), col, smooth(2.0f, 6.0f, edge));
        return col;
    });
}

Canvas plaster(Colour base, std::uint32_t seed, float mottling)
{
    const int S = 512;
    return paint(S, [&](int, int, float u, float v) {
        float big = tileFbm(u, v, 3, 4, seed, 0.55f);
        float mid = tileFbm(u, v, 12, 3, seed + 1, 0.5f);
        float fine = tileFbm(u, v, 96, 2, seed + 2, 0.5f);
        // mottling weights the two coarse layers only; the fine grain stays at 0.03, so a calmer
        // ceiling keeps the same surface texture as the wall.
        Colour col = scale(base, 1 + big * mottling + mid * mottling * 0.4f + fine * 0.03f);
        // Trowel marks: faint long strokes.
        float stroke = std::sin(kTau * (2 * u + 5 * v) + mid * 4) * 0.5f + 0.5f;
        col = scale(col, 1 - 0.015f * std::pow(stroke, 8.0f));
        return col;
    });
}

// Soft-edged ellipse coverage (1 inside) at p for a centre, radii and angle.
float ellipse(float px, float py, float cx, float cy, float rx, float ry, float angle, float soft)
{
    float ca = std::cos(angle), sa = std::sin(angle);
    float dx = px - cx, dy = py - cy;
    float x = dx * ca + dy * sa, y = -dx * sa + dy * ca;
    // Scales the relative radius by the smaller half-axis, which is exact for circles and too
    // short at the ends of long shapes. For radii 0.3 and 0.09, a point at x = 0.33 is 0.03
    // outside but yields 0.009. Soft edges are therefore wider at the tips. Both radii must be
    // above 0.
    float d = (std::sqrt((x / rx) * (x / rx) + (y / ry) * (y / ry)) - 1) * std::min(rx, ry);
    return 1 - smooth(-soft, soft, d);
}

// Damask motif in cell coordinates (x mirrored, both -1..1).
float damaskMotif(float x, float y)
{
    // Only the right half of the ornament is listed below; folding x supplies the left half.
    x = std::fabs(x);
    // Shapes are joined by maximum, so overlapping leaves keep a coverage of at most 1 and order
    // does not matter.
    float m = 0;
    // The outer ellipse times the inverse of the inner one leaves a band about 0.11 wide.
    float ring = ellipse(x, y, 0, 0.02f, 0.36f, 0.56f, 0, 0.02f) * (1 - ellipse(x, y, 0, 0.02f, 0.25f, 0.44f, 0, 0.02f));
    m = std::max(m, ring);
    m = std::max(m, ellipse(x, y, 0, 0.02f, 0.1f, 0.26f, 0, 0.02f));
    m = std::max(m, ellipse(x, y, 0.5f, 0.38f, 0.3f, 0.09f, 0.75f, 0.02f));
    m = std::max(m, ellipse(x, y, 0.52f, -0.36f, 0.28f, 0.085f, -0.8f, 0.02f));
    m = std::max(m, ellipse(x, y, 0.28f, 0.78f, 0.18f, 0.06f, 0.3f, 0.02f));
    m = std::max(m, ellipse(x, y, 0, 0.8f, 0.07f, 0.16f, 0, 0.02f));
    m = std::max(m, ellipse(x, y, 0.26f, -0.78f, 0.16f, 0.05f, -0.4f, 0.02f));
    m = std::max(m, ellipse(x, y, 0, -0.8f, 0.05f, 0.18f, 0, 0.02f));
    m = std::max(m, ellipse(x, y, 0.78f, 0.0f, 0.1f, 0.22f, 0, 0.02f));
    // Small dots between the leaves.
    m = std::max(m, ellipse(x, y, 0.72f, 0.62f, 0.04f, 0.04f, 0, 0.02f));
    m = std::max(m, ellipse(x, y, 0.72f, -0.62f, 0.04f, 0.04f, 0, 0.02f));
    return m;
}

Canvas wallpaperDamask()
{
    const int S = 512;
    const Colour ground = rgb(0x1c3526), satin = rgb(0x35593f), gold = rgb(0xa88a4c);
    Canvas c = paint(S, [&](int x, int y, float u, float v) {
        u *= 4;  // 4 x 3 motifs, half-drop in odd columns
        v *= 3;
        int col = static_cast<int>(std::floor(u));
        // Odd columns drop by half a motif. The four columns make this work over the tile edge:
        // column 3 is dropped and column 0 of the next tile is not.
        float cv = v + (col % 2 ? 0.5f : 0.0f);
        float cx = (fract(u) - 0.5f) * 2.1f, cy = (fract(cv) - 0.5f) * 2.1f;
        float m = damaskMotif(cx, cy);
        // A thin gold edge around the motif.
        float e = damaskMotif(cx * 1.035f, cy * 1.02f);
        // u and v have been multiplied in place by now, so the weave takes its own coordinates
        // from x and y.
        float fabric = tileFbm(uOf(x, S), uOf(y, S), 256, 2, 660, 0.5f) * 0.04f +
                       (std::sin(y * 2.4f) * 0.5f + 0.5f) * 0.025f;
        Colour out = mix(ground, satin, m * 0.85f);
        // e is the same motif sampled a few percent further out, so it differs from m only along
        // the outlines. One of the two clamped terms is always 0, so the sum is the size of the
        // difference, and flat areas get no gold.
        float rim = clamp01(e - m) + clamp01(m - e);
        out = mix(out, gold, clamp01(rim * 1.2f) * 0.45f);
        out = scale(out, 1 + fabric);
        return out;
    });
    finish(c, 0.05f, 661);
    return c;
}

Canvas wallpaperStripe()
{
    const int S = 512;
    Canvas c = paint(S, [&](int x, int y, float u, float) {
        u *= 4;  // four repeats
        // f is the place within one repeat, 128 pixels wide. The bands below end at 0.44, 0.5,
        // 0.94 and 1, and the gold pins at 0.47 and 0.97 sit in the middle of the two narrow dark
        // ones.
        float f = fract(u);
        Colour col;
        if (f < 0.44f)
            col = rgb(0x6a1c26);
        else if (f < 0.5f)
            col = rgb(0x4e131b);
        else if (f < 0.94f)
            col = rgb(0x7e2a32);
        else
            col = rgb(0x4e131b);
        // Gold pin stripes at the edges of the wide bands.
        for (float p : {0.47f, 0.97f})
            col = mix(col, rgb(0xc2a060), 1 - smooth(0.003f, 0.007f, std::fabs(f - p)));
        // Tiny printed dots in the lighter band.
        if (f > 0.5f && f < 0.94f) {
            // Both offsets are in units of 16 pixels, which keeps the dots round: 512 / 32 rows,
            // and 128 pixels per repeat divided by 8. dx is not wrapped, so each light band has a
            // single column of dots, centred at f = 0.72.
            float dy = fract(uOf(y, S) * 32) - 0.5f, dx = (f - 0.72f) * 32 / 4.0f;
            float d = std::hypot(dx, dy);
            col = mix(col, rgb(0x93434a), 1 - smooth(0.1f, 0.16f, d));
        }
        float n = tileFbmXY(uOf(x, S), uOf(y, S), 4, 256, 2, 670);
        col = scale(col, 1 + n * 0.05f);
        return col;
    });
    finish(c, 0.05f, 671);
    return c;
}

Canvas wallpaperFloral()
{
    const int S = 512;
    Canvas c(S, S, rgb(0xd4c6a2));
    const Colour blue = rgb(0x3e5880), leaf = rgb(0x5a6e50);
    // Trellis: diagonal lines, 4 lattice cells across.
    for (int y = 0; y < S; ++y)
        for (int x = 0; x < S; ++x) {
            float u = uOf(x, S) * 4, v = uOf(y, S) * 4;
            float d1 = std::fabs(fract(u + v) - 0.5f), d2 = std::fabs(fract(u - v) - 0.5f);
            // d1 and d2 are 0.5 where u + v or u - v is whole, so this is the distance to the
            // nearest diagonal of either direction and 0 on the line.
            float line = std::min(0.5f - d1, 0.5f - d2);
            Colour col = c.at(x, y);
            col = mix(col, mix(blue, c.at(x, y), 0.5f), 1 - smooth(0.006f, 0.012f, line));
            float paper = tileFbm(uOf(x, S), uOf(y, S), 8, 3, 680, 0.5f);
            float foxing = smooth(0.3f, 0.7f, tileFbm(uOf(x, S), uOf(y, S), 4, 4, 681, 0.5f));
            col = mix(scale(col, 1 + paper * 0.06f), rgb(0xb8a478), foxing * 0.25f);
            c.at(x, y) = col;
        }
    // Flowers where the lines cross, leaves midway.
    for (int j = 0; j <= 8; ++j)
        for (int i = 0; i <= 8; ++i) {
            float cx = i * S / 8.0f, cy = j * S / 8.0f;
            // Both diagonals pass through a point of this 64-pixel grid when i + j is even; those
            // points get a flower and the others a pair of leaves. Changing the lattice count
            // above means changing the divisor 8 and the loop limits as well.
            bool cross = (i + j) % 2 == 0;
            // Each motif is repeated one tile away in all directions, so the part hanging over one
            // edge is also drawn at the opposite edge. The 40-pixel margin covers the largest
            // reach, about 22 pixels for a leaf.
            for (int ox = -1; ox <= 1; ++ox)
                for (int oy = -1; oy <= 1; ++oy) {
                    float px = cx + ox * S, py = cy + oy * S;
                    if (px < -40 || py < -40 || px > S + 40 || py > S + 40)
                        continue;
                    if (cross) {
                        for (int p = 0; p < 5; ++p) {
                            float a = p * kTau / 5 + 0.3f;
                            fillCircle(c, px + std::cos(a) * 9, py + std::sin(a) * 9, 7.5f, blue);
                        }
                        fillCircle(c, px, py, 5, rgb(0xd8b862));
                    } else {
                        for (int p = 0; p < 2; ++p) {
                            float a = p * kTau / 2 + 0.8f;
                            std::vector<float> poly;
                            // Walks from the stem to the tip along one side of the leaf. The sine
                            // makes the side 0 at both ends and 5 pixels in the middle, so the
                            // leaf is 22 long and 10 wide.
                            for (int k = 0; k < 12; ++k) {
                                float t = k / 11.0f;
                                float w = std::sin(t * 3.14159f) * 5;
                                float lx = t * 22, ly = (k < 6 ? w : -w);
                                (void)ly;
                                poly.push_back(px + std::cos(a) * lx - std::sin(a) * w);
                                poly.push_back(py + std::sin(a) * lx + std::cos(a) * w);
                            }
                            // Comes back from tip to stem with the width negated, which closes the
                            // outline. Running k upwards here would make the polygon cross itself.
                            for (int k = 11; k >= 0; --k) {
                                float t = k / 11.0f;
                                float w = -std::sin(t * 3.14159f) * 5;
                                float lx = t * 22;
                                poly.push_back(px + std::cos(a) * lx - std::sin(a) * w);
                                poly.push_back(py + std::sin(a) * lx + std::cos(a) * w);
                            }
                            fillPolygon(c, poly, leaf);
                        }
                    }
                }
        }
    return c;
}

Canvas delftTiles()
{
    const int S = 256, T = 128;
    const Colour glaze = rgb(0xf0ece0), blue = rgb(0x2b4d8e);
    return paint(S, [&](int x, int y, float, float) {
        // Position relative to the centre of its tile, from -64 to 64, so the ornament is written
        // once and appears on all four tiles.
        float lx = std::fmod(x + 0.5f, static_cast<float>(T)) - T / 2.0f, ly = std::fmod(y + 0.5f, static_cast<float>(T)) - T / 2.0f;
        Colour col = scale(glaze, 0.97f + 0.05f * tileFbm(uOf(x, S), uOf(y, S), 6, 3, 690, 0.5f));
        float r = std::hypot(lx, ly), a = std::atan2(ly, lx);
        // Central rosette, ring and corner quarter-flowers ("ox-head" corners).
        float petal = 22 + 9 * std::cos(8 * a);
        float k = 1 - smooth(petal - 1, petal + 1, r);
        k = std::max(k, 1 - smooth(1, 2.5f, std::fabs(r - 38)));
        // Each corner gets a flower centred exactly on it, of which this tile shows a quarter. The
        // neighbours measure from the same point, so the four quarters join into one flower with
        // six petals.
        for (float sx : {-1.0f, 1.0f})
            for (float sy : {-1.0f, 1.0f}) {
                float cx = sx * T / 2.0f, cy = sy * T / 2.0f;
                float rc = std::hypot(lx - cx, ly - cy), ac = std::atan2(ly - cy, lx - cx);
                float pc = 16 + 6 * std::cos(6 * ac);
                k = std::max(k, 1 - smooth(pc - 1, pc + 1, rc));
            }
        float inner = 1 - smooth(6, 8, r);
        col = mix(col, blue, k * 0.92f);
        // Put on after the blue, so the heart of the rosette turns back to glaze.
        col = mix(col, glaze, inner * 0.9f);
        // Grout.
        float e = std::min({lx + T / 2.0f, ly + T / 2.0f, T / 2.0f - lx, T / 2.0f - ly});
        col = mix(rgb(0x9d978a), col, smooth(1.0f, 2.5f, e));
        return col;
    });
}

Canvas carpetRunner()
{
    const int S = 512;
    return paint(S, [&](int x, int y, float u, float v) {
        // Distance to the nearer long edge, so the border is written once and mirrored.
        float du = std::min(u, 1 - u);
        Colour col = rgb(0x7a1c1c);
        if (du < 0.04f)
            col = rgb(0x1e2440);
        else if (du < 0.05f)
            col = rgb(0xd8c08a);
        else if (du < 0.13f) {
            col = rgb(0x1e2a4a);
            // A running vine in the border.
            float wave = 0.09f + 0.025f * std::sin(v * kTau * 8);
            // The vine swings between du 0.065 and 0.115, inside the band from 0.05 to 0.13. Eight
            // whole waves per tile let it continue in the next one.
            if (std::fabs(du - wave) < 0.006f)
                col = rgb(0xc9a45a);
            // Both axes are stretched by 8, so the bud is round, with a radius of 0.0175 of the
            // tile or about 9 pixels.
            float bud = std::hypot((du - 0.09f) * 8, fract(v * 8) - 0.5f);
            if (bud < 0.14f)
                col = rgb(0xb8463a);
        } else if (du < 0.14f)
            col = rgb(0xd8c08a);
        else {
            // Field: diamonds along the runner.
            float fy = fract(v * 2) - 0.5f, fx = u - 0.5f;
            // d is 0 at the centre of a diamond and 1 on its outline; the limits 0.3, 0.55 and
            // 0.92 below cut it into nested diamonds.
            float d = std::fabs(fx) / 0.3f + std::fabs(fy) / 0.45f;
            if (d < 1) {
                col = d < 0.92f ? (d < 0.55f ? (d < 0.3f ? rgb(0xc9a45a) : rgb(0x7a1c1c)) : rgb(0x1e2a4a)) : rgb(0xd8c08a);
            }
            // Small marks on the centre line, at most 0.04 of the width to each side. The test d
            // >= 1 leaves them only in the gaps between the diamonds.
            float hook = std::fabs(fract(v * 16) - 0.5f) + std::fabs(fx) * 3;
            if (d >= 1 && hook < 0.12f)
                col = rgb(0x5a1414);
        }
        float pile = tileFbm(u, v, 128, 2, 700, 0.5f) * 0.08f + (rand01(x, y, 701) - 0.5f) * 0.06f;
        float wear = tileFbm(u, v, 2, 3, 702, 0.5f);
        col = scale(col, 1 + pile + wear * 0.08f);
        return col;
    });
}

Canvas leatherGreen()
{
    const int S = 512;
    return paint(S, [&](int, int, float u, float v) {
        float mott = tileFbm(u, v, 4, 4, 710, 0.55f);
        Worley w = worley(u, v, 48, 711);
        // The difference falls to 0 between two grains of the hide, so the borders turn into fine
        // dark creases.
        float crease = smooth(0.0f, 0.12f, w.f2 - w.f1);
        Colour col = mix(rgb(0x20361f), rgb(0x3a5a34), clamp01(0.5f + mott * 0.9f));
        col = scale(col, 0.86f + 0.14f * crease);
        return col;
    });
}

Canvas velvetRed()
{
    const int S = 512;
    return paint(S, [&](int, int, float u, float v) {
        float n = tileFbm(u, v, 3, 2, 720, 0.5f);
        // Six whole folds per tile, with noise added inside the sine so they sway instead of
        // running straight. The noise repeats over the tile, so the folds still meet at the edges.
        float fold = std::sin(kTau * (6 * u + n * 0.35f));
        float fold2 = std::sin(kTau * (13 * u + n * 0.6f + 0.3f));
        // The sum runs from 0.22 to 1.02, so even the deepest fold keeps some red and the clamp
        // cuts only the very top.
        float s = 0.62f + 0.3f * fold + 0.1f * fold2;
        Colour col = mix(rgb(0x3a0508), rgb(0xa0202a), clamp01(s));
        // Sheen on the crests.
        col = mix(col, rgb(0xd05a5a), std::pow(clamp01(fold), 12.0f) * 0.35f);
        col = scale(col, 1 + tileFbm(u, v, 256, 2, 721, 0.5f) * 0.04f);
        return col;
    });
}

Canvas fabricShade()
{
    const int S = 256;
    return paint(S, [&](int x, int y, float u, float v) {
        // The sine factor repeats after about 3.9 pixels, fine enough that halving the picture
        // would blur the threads; it is therefore listed in kFull.
        float weave = (std::sin(x * 1.6f) * std::sin(y * 1.6f)) * 0.04f;
        float n = tileFbm(u, v, 6, 3, 730, 0.5f);
        Colour col = mix(rgb(0xf2dfb0), rgb(0xe7c888), clamp01(0.5f + n));
        return scale(col, 1 + weave + (rand01(x, y, 731) - 0.5f) * 0.03f);
    });
}

Canvas brass()
{
    const int S = 256;
    return paint(S, [&](int, int, float u, float v) {
        // Two cells along u and 128 along v draw the noise out into long brush strokes.
        float brush = tileFbmXY(u, v, 2, 128, 2, 740, 0.6f);
        float broad = tileFbm(u, v, 2, 2, 741, 0.5f);
        Colour col = mix(rgb(0x8a6424), rgb(0xe8c878), clamp01(0.55f + broad * 0.7f + brush * 0.25f));
        // Tarnish in the low spots.
        float tarnish = smooth(0.2f, 0.6f, tileFbm(u, v, 6, 3, 742, 0.5f));
        col = mix(col, rgb(0x5a4a26), tarnish * 0.3f);
        return col;
    });
}

Canvas iron()
{
    const int S = 256;
    return paint(S, [&](int, int, float u, float v) {
        Worley w = worley(u, v, 10, 750);
        // The value is lowest at each cell point and rises away from it, leaving round dark dents
        // like hammer marks.
        float dimple = smooth(0.0f, 0.6f, w.f1);
        float n = tileFbm(u, v, 8, 3, 751, 0.5f);
        Colour col = scale(rgb(0x2c2b2b), 0.8f + 0.35f * dimple + n * 0.15f);
        float rust = smooth(0.35f, 0.7f, tileFbm(u, v, 5, 4, 752, 0.5f));
        col = mix(col, rgb(0x5a3422), rust * 0.35f);
        return col;
    });
}

Canvas gilt()
{
    // Bead-and-reel moulding along u, between two gilt fillets.
    const int S = 256;
    return paint(S, [&](int, int, float u, float v) {
        float shade = 0.5f;
        if (v < 0.2f || v > 0.8f) {
            shade = 0.55f + 0.35f * std::sin((v < 0.2f ? v / 0.2f : (v - 0.8f) / 0.2f) * 3.14159f);
        } else {
            float t = fract(u * 8);
            // In units of 15 pixels from the middle of the moulding, the same unit bx uses for the
            // beads, so r2 = 1 is a circle of radius 15.
            float vy = (v - 0.5f) * S / 15.0f;
            if (std::fabs(vy) > 1.6f) {
                shade = 0.45f + 0.25f * std::cos((v - 0.5f) * 9.0f);
            } else if (t < 0.6f) {
                // A repeat is 32 pixels, and 0.3 of it is 9.6, so bx stays within 0.64 either way.
                // The bead is thus cut at its sides: about 19 pixels wide but 30 high.
                float bx = (t - 0.3f) / 0.3f * (0.3f * S / 8) / 15.0f;
                float r2 = bx * bx + vy * vy;
                shade = r2 < 1 ? 0.35f + 0.65f * std::sqrt(1 - r2) * (0.7f - 0.3f * bx - 0.3f * vy) + 0.3f : 0.2f;
            } else {
                float bx = (t - 0.8f) / 0.2f;
                // Here bx spans -1 to 1 over the last 0.4 of the repeat. Halving vy squared makes
                // the reel taller, about 21 pixels to each side of the middle.
                float r2 = bx * bx * 1 + vy * vy * 0.5f;
                shade = r2 < 1 ? 0.45f + 0.4f * std::sqrt(1 - r2) : 0.2f;
            }
        }
        float n = tileFbm(u, v, 8, 3, 760, 0.5f);
        Colour col = mix(rgb(0x5e4314), rgb(0xf6dc8c), clamp01(shade + n * 0.1f));
        return col;
    });
}

Canvas simpleNoise(int S, Colour a, Colour b, std::uint32_t seed, int cellsX, int cellsY, float contrast)
{
    return paint(S, [&](int, int, float u, float v) {
        // The noise is centred on an even mix of a and b. A higher contrast drives more of it into
        // the clamp, which leaves larger flat areas of the pure colours.
        float n = tileFbmXY(u, v, cellsX, cellsY, 5, seed, 0.55f);
        return mix(a, b, clamp01(0.5f + n * contrast));
    });
}

Canvas soot()
{
    Canvas c = simpleNoise(256, rgb(0x0c0a09), rgb(0x3a302a), 770, 4, 4, 1.3f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // 24 cells across but 2 down give upright streaks. Taking the absolute value means the
            // streaks only brighten from the base factor of 0.85.
            float streak = tileFbmXY(uOf(x, 256), uOf(y, 256), 24, 2, 3, 771, 0.5f);
            c.at(x, y) = scale(c.at(x, y), 0.85f + 0.3f * std::fabs(streak));
        }
    return c;
}

Canvas bark()
{
    const int S = 256;
    return paint(S, [&](int, int, float u, float v) {
        // Folding the noise at 0 gives sharp, dark furrows where it changes sign; few cells along
        // v stretch them up the stem.
        float ridge = std::fabs(tileFbmXY(u, v, 12, 2, 4, 780, 0.5f));
        float n = tileFbm(u, v, 4, 4, 781, 0.5f);
        Colour col = mix(rgb(0x3a2c1c), rgb(0x6e5a3a), clamp01(ridge * 2.2f));
        col = mix(col, rgb(0x4a5a2a), smooth(0.1f, 0.5f, n) * 0.4f);
        return col;
    });
}

Canvas terracotta()
{
    Canvas c = simpleNoise(256, rgb(0x9a4a2a), rgb(0xc0704a), 790, 6, 6, 0.9f);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            // Eight whole waves per tile, so the turned rings continue from one repeat to the
            // next.
            float band = std::sin(uOf(y, 256) * kTau * 8) * 0.03f;
            float speck = rand01(x, y, 791) > 0.985f ? 0.8f : 1.0f;
            c.at(x, y) = scale(c.at(x, y), (1 + band) * speck);
        }
    return c;
}

Canvas defaultTexture()
{
    const int S = 256;
    return paint(S, [&](int x, int y, float, float) {
        // Eight squares of 32 pixels each way; an even count keeps the chequer unbroken across the
        // tile edge.
        bool dark = ((x / 32) + (y / 32)) % 2;
        Colour col = dark ? rgb(0x6c6c6c) : rgb(0x808080);
        if (x % 32 == 0 || y % 32 == 0)
            col = rgb(0x5a5a5a);
        return col;
    });
}

Canvas additive(bool cone)
{
    const int S = 256;
    return paint(S, [&](int, int, float u, float v) {
        // v: 0 at the top row of the picture.
        float across = std::pow(std::sin(u * 3.14159f), 1.5f);
        // A beam fades in from its lower end (v 0) and keeps most of its light up to the pane.
        float along = cone ? std::pow(1 - v, 1.4f) : std::pow(std::sin(std::min(v * 1.6f, 1.0f) * 1.5708f), 2.0f) * (0.75f + 0.25f * v);
        float motes = 0.85f + 0.15f * tileFbm(u, v, 4, 8, 800, 0.5f);
        // The product is dark wherever one factor is, and black adds nothing in an additive pass,
        // so the sides vanish without a border. Along v the shaft is black at 0 and at full sine
        // from 0.625 on, with a factor of 0.91 there rising to 1; the cone runs from 1 at v 0 down
        // to 0.
        float k = across * along * motes;
        Colour warm = cone ? rgb(0xffd9a0) : rgb(0xfff0d0);
        return scale(warm, k * (cone ? 0.8f : 0.6f));
    });
}

Canvas leaves()
{
    const int S = 512;
    // The empty ground is green with alpha 0, not black: filtering mixes neighbouring colours, and
    // a black ground would leave dark rims around the leaves.
    Canvas c(S, S, Colour{0.2f, 0.35f, 0.15f, 0});
    // All leaves draw from this one sequence, so adding, removing or reordering a draw in the loop
    // changes every later leaf.
    Rng rng(810);
    for (int i = 0; i < 26; ++i) {
        float cx = rng.range(60, S - 60), cy = rng.range(60, S - 60);
        float len = rng.range(70, 120), wid = len * rng.range(0.28f, 0.38f);
        float a = rng.range(0, kTau);
        Colour base = mix(rgb(0x2e5a22), rgb(0x5a8a34), rng.uniform());
        float ca = std::cos(a), sa = std::sin(a);
        // cx, cy is the stem and not the middle of the leaf, so the box must reach a full length
        // in all directions; the 4 extra pixels leave room for the soft edge.
        int r = static_cast<int>(len) + 4;
        for (int y = static_cast<int>(cy) - r; y <= static_cast<int>(cy) + r; ++y)
            for (int x = static_cast<int>(cx) - r; x <= static_cast<int>(cx) + r; ++x) {
                if (x < 0 || y < 0 || x >= S || y >= S)
                    continue;
                float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
                float lx = dx * ca + dy * sa, ly = -dx * sa + dy * ca;  // lx along the leaf, 0 at the stem
                float t = lx / len;
                if (t < 0 || t > 1)
                    continue;
                // Widest near the middle and narrowed towards the tip by the last factor. 3.14159
                // is just below pi, so the sine does not turn negative at t = 1, where pow would
                // return NaN.
                float halfW = wid * std::pow(std::sin(t * 3.14159f), 0.8f) * (1 - 0.3f * t);
                float edge = halfW - std::fabs(ly);
                if (edge <= -1)
                    continue;
                // Fades over one pixel: half covered on the outline, full half a pixel inside and
                // nothing half a pixel outside.
                float cover = clamp01(edge + 0.5f);
                float vein = 1 - smooth(0.5f, 1.6f, std::fabs(ly));
                // Side veins every 16 pixels; subtracting 1.2 times the distance from the midrib
                // slants them towards the tip on both halves.
                float side = std::fabs(std::fmod(lx - std::fabs(ly) * 1.2f, 16.0f) - 8) < 0.8f ? 1.0f : 0.0f;
                // One half of the blade is lighter than the other, from 0.8 to about 1.15 across.
                // The maximum avoids a division by 0 where the leaf has no width.
                Colour col = scale(base, 0.8f + 0.35f * (ly / std::max(1.0f, halfW) * 0.5f + 0.5f));
                col = mix(col, rgb(0xa8c878), vein * 0.6f + side * 0.2f);
                Colour& d = c.at(x, y);
                float a0 = d.a;
                d = mix(d, col, cover);
                // The larger of the old and new alpha is kept, so the soft edge of a later leaf
                // cannot make a hole in an opaque one beneath it.
                d.a = std::max(a0, cover);
            }
    }
    return c;
}

Canvas candleWax() { return simpleNoise(256, rgb(0xe8dcc0), rgb(0xf8f0dc), 820, 3, 6, 0.7f); }

}  // namespace

void addMaterialTextures(std::vector<ArtEntry>& out)
{
    out.push_back({"tex_default.tga", defaultTexture});
    out.push_back({"tex_parquet_oak.tga", parquet});
    out.push_back({"tex_floor_boards.tga", floorBoards});
    out.push_back({"tex_wood_oak.tga", [] {
                       Canvas c = woodTile(512, kOak, 100, 1.0f);
                       finish(c, 0.06f, 101);
                       return c;
                   }});
    out.push_back({"tex_wood_walnut.tga", [] {
                       Canvas c = woodTile(512, kWalnut, 110, 1.3f);
                       finish(c, 0.08f, 111);
                       return c;
                   }});
    out.push_back({"tex_wood_mahogany.tga", [] {
                       Canvas c = woodTile(512, kMahogany, 120, 1.6f);
                       finish(c, 0.06f, 121);
                       return c;
                   }});
    out.push_back({"tex_wood_panel.tga", woodPanel});
    out.push_back({"tex_wood_coffer.tga", woodCoffer});
    out.push_back({"tex_marble_white.tga", [] { return marble(512, rgb(0xece8e0), rgb(0x8a8884), rgb(0xd6d0c4), 1, 2, 130, 10); }});
    out.push_back({"tex_marble_checker.tga", marbleChecker});
    out.push_back({"tex_marble_green.tga", [] { return marble(512, rgb(0x1a3a2a), rgb(0xb8d0b8), rgb(0x0e2418), 2, 1, 140, 12); }});
    out.push_back({"tex_stone_blocks.tga", stoneBlocks});
    out.push_back({"tex_stone_flags.tga", flagstones});
    out.push_back({"tex_brick.tga", brick});
    out.push_back({"tex_soot.tga", soot});
    out.push_back({"tex_plaster_cream.tga", [] { return plaster(rgb(0xd8c7a2), 150, 0.07f); }});
    out.push_back({"tex_plaster_ceiling.tga", [] { return plaster(rgb(0xe6e0d2), 160, 0.04f); }});
    out.push_back({"tex_wallpaper_damask.tga", wallpaperDamask});
    out.push_back({"tex_wallpaper_stripe.tga", wallpaperStripe});
    out.push_back({"tex_wallpaper_floral.tga", wallpaperFloral});
    out.push_back({"tex_tiles_delft.tga", delftTiles});
    out.push_back({"tex_carpet_runner.tga", carpetRunner});
    out.push_back({"tex_leather_green.tga", leatherGreen});
    out.push_back({"tex_velvet_red.tga", velvetRed});
    out.push_back({"tex_fabric_shade.tga", fabricShade});
    out.push_back({"tex_brass.tga", brass});
    out.push_back({"tex_iron.tga", iron});
    out.push_back({"tex_gilt.tga", gilt});
    out.push_back({"tex_bark.tga", bark});
    out.push_back({"tex_terracotta.tga", terracotta});
    out.push_back({"tex_candle_wax.tga", candleWax});
    out.push_back({"tex_ad_shaft.tga", [] { return additive(false); }});
    out.push_back({"tex_ad_cone.tga", [] { return additive(true); }});
    // The third field asks for the 32-bit form, so the coverage written by leaves reaches the TGA
    // as alpha.
    out.push_back({"tex_leaves.tga", leaves, true});
    // Tiling surfaces ship at 256 pixels (drawn at 512); at 512 the floors that fill the view and
    // the walls the tour walks close along (wallpapers, panelling, the hall's stone).
    static const char* const kFull[] = {"tex_parquet_oak.tga", "tex_marble_checker.tga", "tex_default.tga",
                                        "tex_wallpaper_damask.tga", "tex_wallpaper_stripe.tga",
                                        "tex_wallpaper_floral.tga", "tex_wood_panel.tga", "tex_stone_blocks.tga",
                                        "tex_soot.tga", "tex_tiles_delft.tga", "tex_fabric_shade.tga",
                                        "tex_brass.tga", "tex_iron.tga", "tex_gilt.tga", "tex_bark.tga",
                                        "tex_terracotta.tga", "tex_candle_wax.tga", "tex_ad_shaft.tga",
                                        "tex_ad_cone.tga"};
    // Visits the whole vector, not just the entries added above, so call this while out holds
    // nothing that must keep its size. A new surface is halved unless its exact name is in kFull,
    // which also lists those already drawn at 256; without that entry they would shrink to 128.
    for (ArtEntry& e : out)
        if (std::none_of(std::begin(kFull), std::end(kFull), [&](const char* n) { return e.name == n; }))
            e.shrink = 2;
}

}  // namespace velmora::authoring::art
