// The living plant: its bone tree, skinned stems and leaf cards, and the swaying clip that loops.
#include "authoring/demo_house/plant.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "authoring/interior/geom.h"

namespace velmora::authoring {
namespace {

// Picks well-covered parts of a leaf picture and builds a skinned plant mesh with a looping clip
// that uses them. analyseLeafTexture turns the TGA bytes into a LeafAtlas, from which
// buildLivingPlant takes the texture coordinates of stems and leaves. There the bones come first,
// since stems and leaves are placed through the bones' world poses; the clip comes last and sways
// the same bones' local poses. Bone numbers tie these steps together: the root is 0 and bone j of
// stem s is 1 + 4s + j, so the order of creation must not change.
constexpr int kStems = 6;
constexpr int kBonesPerStem = 4;

// Rigid transform: rotation then translation.
struct Pose {
    Q4 rotation;
    V3 translation;
};
Pose compose(const Pose& parent, const Pose& local)
{
    return {parent.rotation * local.rotation, parent.translation + rotate(parent.rotation, local.translation)};
}
V3 apply(const Pose& p, V3 v) { return p.translation + rotate(p.rotation, v); }

// Writes the rotated x, y and z axes, then the translation. Bone records and clip keys both come
// from here, so the bind pose and the animation share one layout, each relative to the parent
// bone.
scene::BsaKey keyOf(const Pose& p)
{
    V3 x = rotate(p.rotation, {1, 0, 0}), y = rotate(p.rotation, {0, 1, 0}), z = rotate(p.rotation, {0, 0, 1});
    return {x.x, x.y, x.z, y.x, y.y, y.z, z.x, z.y, z.z, p.translation.x, p.translation.y, p.translation.z};
}

// Appends to the mesh it refers to, which must outlive it. Positions, weights, bone indices and
// normals grow in step, so one index finds all four.
struct Builder {
    scene::BsaMeshFile& mesh;
    // Adds one triangle; each corner gets its own vertex with up to three bone weights.
    void tri(const V3 p[3], const V3 n[3], const float uv[3][2], const V3 w[3], const V3 b[3])
    {
        // Both starts are read before anything is pushed, so they name this triangle's first
        // corner.
        float base = float(mesh.positions.size());
        float tbase = float(mesh.texVertices.size());
        for (int k = 0; k < 3; ++k) {
            mesh.positions.push_back(p[k]);
            mesh.weights.push_back(w[k]);
            mesh.boneIndices.push_back(b[k]);
            mesh.texVertices.push_back({uv[k][0], uv[k][1], 0});
            mesh.normals.push_back(n[k]);
        }
        mesh.faces.push_back({base, base + 1, base + 2});
        mesh.texFaces.push_back({tbase, tbase + 1, tbase + 2});
    }
};

}  // namespace

LeafAtlas analyseLeafTexture(std::span<const std::uint8_t> tga)
{
    LeafAtlas atlas;
    // Byte 2 is the TGA picture type, 2 being uncompressed true colour, and byte 16 the bits per
    // pixel. On this path the stem point keeps its default in the middle of the picture.
    if (tga.size() < 18 || tga[2] != 2 || tga[16] != 32) {
        atlas.window = 1;
        atlas.windows.push_back({0, 0});
        return atlas;
    }
    int w = tga[12] | (tga[13] << 8), h = tga[14] | (tga[15] << 8);
    std::size_t offset = 18 + tga[0];
    // The pixels follow the 18-byte header and an id field whose length is byte 0. The product is
    // formed in size_t because two 16-bit sides times 4 can overflow an int; a picture cut short
    // takes the fallback instead of being read past its end.
    if (w <= 0 || h <= 0 || tga.size() < offset + std::size_t(w) * std::size_t(h) * 4) {
        atlas.window = 1;
        atlas.windows.push_back({0, 0});
        return atlas;
    }
    bool topDown = (tga[17] & 0x20) != 0;
    // Alpha with row 0 = v 0 (bottom row).
    auto alpha = [&](int x, int y) {
        // When the top row is stored first the rows are flipped: with h = 256, y = 0 reads row
        // 255.
        int row = topDown ? h - 1 - y : y;
        return tga[offset + (std::size_t(row) * std::size_t(w) + std::size_t(x)) * 4 + 3];
    };
    // Windows of a quarter of the side, on an eighth grid, mostly covered by leaves.
    const int cells = 8, span = 2;
    // Seven steps each way give 49 overlapping windows. span / cells = 2 / 8 must match the
    // default 0.25 of LeafAtlas::window, which is not set on this path.
    std::vector<std::pair<float, std::pair<float, float>>> scored;
    for (int cy = 0; cy + span <= cells; ++cy)
        for (int cx = 0; cx + span <= cells; ++cx) {
            int x0 = cx * w / cells, y0 = cy * h / cells, x1 = (cx + span) * w / cells, y1 = (cy + span) * h / cells;
            long covered = 0, total = 0;
            for (int y = y0; y < y1; y += 2)
                for (int x = x0; x < x1; x += 2) {
                    covered += alpha(x, y) > 160;
                    ++total;
                }
            // A tiny picture can give a window without samples: with w = 1, x1 = 2 * 1 / 8 = 0.
            float c = total ? float(covered) / float(total) : 0;
            scored.push_back({c, {float(cx) / cells, float(cy) / cells}});
        }
    // The stable sort keeps windows of equal cover in scan order, so the choice does not depend on
    // the library's sort.
    std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
    for (std::size_t i = 0; i < scored.size() && i < 8; ++i)
        atlas.windows.push_back(scored[i].second);
    // A point deep inside a leaf for the stems: the texel with the largest fully opaque square.
    int best = -1;
    // r grows up to 12 while the probes one step further out, on both axes and one diagonal, are
    // fully opaque. best starts at -1, so the first texel is taken even at r = 0, and a tie keeps
    // the earlier one. A side of 8 or less leaves no texel to test and the default point stands.
    for (int y = 4; y < h - 4; y += 3)
        for (int x = 4; x < w - 4; x += 3) {
            int r = 0;
            while (r < 12 && x - r - 1 >= 0 && y - r - 1 >= 0 && x + r + 1 < w && y + r + 1 < h &&
                   alpha(x - r - 1, y) == 255 && alpha(x + r + 1, y) == 255 && alpha(x, y - r - 1) == 255 &&
                   alpha(x, y + r + 1) == 255 && alpha(x - r - 1, y - r - 1) == 255 && alpha(x + r + 1, y + r + 1) == 255)
                ++r;
            if (r > best) {
                best = r;
                atlas.stemU = (float(x) + 0.5f) / float(w);
                atlas.stemV = (float(y) + 0.5f) / float(h);
            }
        }
    return atlas;
}

// The atlas must hold at least one window, since leaf cards take their number modulo the count; a
// default LeafAtlas has none.
PlantFiles buildLivingPlant(const LeafAtlas& atlas)
{
    PlantFiles out;
    scene::BsaMeshFile& mesh = out.mesh;
    mesh.texturePath = "tex_leaves.tga";
    Builder b{mesh};

    // Skeleton: root, then each stem's chain. Bone local poses and the bind-pose world poses.
    std::vector<Pose> local, world;
    std::vector<int> parent;
    // A parent must be added before its children, because its name and world pose are looked up
    // here. mesh.bones, local, parent and world share the returned index.
    auto addBone = [&](const std::string& name, int parentIndex, const Pose& pose) {
        scene::BsaBoneRecord rec;
        rec.key = keyOf(pose);
        rec.name = name;
        rec.parentName = parentIndex < 0 ? "Scene Root" : mesh.bones[size_t(parentIndex)].name;
        mesh.bones.push_back(rec);
        local.push_back(pose);
        parent.push_back(parentIndex);
        world.push_back(parentIndex < 0 ? pose : compose(world[size_t(parentIndex)], pose));
        return int(mesh.bones.size()) - 1;
    };
    addBone("root", -1, {});
    float segLen[kStems], yaw[kStems];
    int stemBone[kStems][kBonesPerStem];
    for (int s = 0; s < kStems; ++s) {
        yaw[s] = 2 * kPi * float(s) / kStems + 0.3f * std::sin(float(s) * 2.1f);
        float tilt = 0.28f + 0.12f * float(s % 3);
        // (s * 7) % 3 runs 0, 1, 2 just as s % 3 does, so length and tilt go together: stems 0 and
        // 3 get 24 and 0.28 radians, stems 2 and 5 get 34 and 0.52.
        segLen[s] = 24 + 5 * float((s * 7) % 3);
        int prev = 0;
        for (int j = 0; j < kBonesPerStem; ++j) {
            Pose p;
            if (j == 0) {
                p.rotation = axisAngle({0, 0, 1}, yaw[s]) * axisAngle({1, 0, 0}, tilt);
                p.translation = {0, 0, 2};
            } else {
                p.rotation = axisAngle({1, 0, 0}, 0.16f + 0.05f * float(j));
                p.translation = {0, 0, segLen[s]};
            }
            prev = addBone("stem" + std::to_string(s + 1) + "_" + std::to_string(j + 1), prev, p);
            stemBone[s][j] = prev;
        }
    }

    const float su = atlas.stemU, sv = atlas.stemV;
    // Stems: tapering tubes, rings skinned across neighbouring bones.
    const int sides = 6;
    for (int s = 0; s < kStems; ++s) {
        struct Ring {
            V3 p[sides], n[sides];
            V3 w, bones;
        };
        std::vector<Ring> rings;
        // Four bones make five rings: ring j sits at the base of bone j, and the last reuses the
        // final bone, one segment further up. The radius falls from 2.4 to 0.9.
        for (int j = 0; j <= kBonesPerStem; ++j) {
            int bone = stemBone[s][std::min(j, kBonesPerStem - 1)];
            float along = j == kBonesPerStem ? segLen[s] : 0;
            float r = 2.4f - 1.5f * float(j) / kBonesPerStem;
            Ring ring;
            for (int k = 0; k < sides; ++k) {
                float a = 2 * kPi * float(k) / sides;
                V3 off{r * std::cos(a), r * std::sin(a), along};
                ring.p[k] = apply(world[size_t(bone)], off);
                ring.n[k] = rotate(world[size_t(bone)].rotation, {std::cos(a), std::sin(a), 0});
            }
            int self = bone;
            int par = parent[size_t(bone)];
            // Each ring's weights sum to 1, so blending does not scale the tube; unused slots
            // repeat a valid bone at weight 0.
            if (j == kBonesPerStem) {
                ring.w = {1, 0, 0};
                ring.bones = {float(self), float(self), float(self)};
            } else if (j == 0) {
                ring.w = {0.5f, 0.5f, 0};
                ring.bones = {float(self), float(par), float(self)};
            } else {
                // The last bone has no child, so at j = 3 the slot names the bone itself, which
                // then holds 0.5 + 0.2 = 0.7.
                int child = stemBone[s][j + 1 < kBonesPerStem ? j + 1 : j];
                ring.w = {0.5f, 0.3f, 0.2f};
                ring.bones = {float(self), float(par), float(child)};
            }
            rings.push_back(ring);
        }
        for (int j = 0; j < kBonesPerStem; ++j)
            for (int k = 0; k < sides; ++k) {
                // k1 wraps, so the last side joins the first and the tube closes.
                int k1 = (k + 1) % sides;
                const Ring &r0 = rings[size_t(j)], &r1 = rings[size_t(j + 1)];
                V3 p[2][3] = {{r0.p[k], r0.p[k1], r1.p[k1]}, {r0.p[k], r1.p[k1], r1.p[k]}};
                V3 n[2][3] = {{r0.n[k], r0.n[k1], r1.n[k1]}, {r0.n[k], r1.n[k1], r1.n[k]}};
                V3 w[2][3] = {{r0.w, r0.w, r1.w}, {r0.w, r1.w, r1.w}};
                V3 bn[2][3] = {{r0.bones, r0.bones, r1.bones}, {r0.bones, r1.bones, r1.bones}};
                const float uv[3][2] = {{su, sv}, {su, sv}, {su, sv}};
                for (int t = 0; t < 2; ++t)
                    b.tri(p[t], n[t], uv, w[t], bn[t]);
            }
    }

    // Leaf cards: two per bone on the upper three bones and a crown at the tip, both faces.
    int leafIndex = 0;
    // base, dir and side are in the bone's own frame; its world pose carries the corners into
    // model space. width is half the card's width. Each card follows a single bone fully, so it
    // stays flat while the plant sways.
    auto leaf = [&](int bone, V3 base, V3 dir, V3 side, float len, float width) {
        const auto& win = atlas.windows[size_t(leafIndex++) % atlas.windows.size()];
        float u0 = win.first, v0 = win.second, ws = atlas.window;
        V3 c[4] = {base - side * width, base + side * width, base + side * width + dir * len,
                   base - side * width + dir * len};
        const Pose& wp = world[size_t(bone)];
        V3 p[4];
        for (int k = 0; k < 4; ++k)
            p[k] = apply(wp, c[k]);
        V3 n = unit(cross(p[1] - p[0], p[3] - p[0]));
        float uv[4][2] = {{u0, v0}, {u0 + ws, v0}, {u0 + ws, v0 + ws}, {u0, v0 + ws}};
        V3 w{1, 0, 0}, bn{float(bone), float(bone), float(bone)};
        V3 ww[3] = {w, w, w}, bb[3] = {bn, bn, bn};
        const int tris[2][3] = {{0, 1, 2}, {0, 2, 3}};
        for (const auto& t : tris) {
            V3 pf[3] = {p[t[0]], p[t[1]], p[t[2]]}, nf[3] = {n, n, n};
            float uf[3][2] = {{uv[t[0]][0], uv[t[0]][1]}, {uv[t[1]][0], uv[t[1]][1]}, {uv[t[2]][0], uv[t[2]][1]}};
            b.tri(pf, nf, uf, ww, bb);
            // The back swaps the last two corners, and their texture coordinates with them, and
            // reverses the normal, so the card shows the same picture from behind even where back
            // faces are culled.
            V3 pb[3] = {p[t[0]], p[t[2]], p[t[1]]}, nb[3] = {n * -1.0f, n * -1.0f, n * -1.0f};
            float ub[3][2] = {{uv[t[0]][0], uv[t[0]][1]}, {uv[t[2]][0], uv[t[2]][1]}, {uv[t[1]][0], uv[t[1]][1]}};
            b.tri(pb, nb, ub, ww, bb);
        }
    };
    for (int s = 0; s < kStems; ++s) {
        for (int j = 1; j < kBonesPerStem; ++j) {
            float z = segLen[s] * 0.55f;
            for (int k = 0; k < 2; ++k) {
                float a = (k == 0 ? 1.0f : -1.0f) * 1.3f + 0.4f * float(j);
                V3 dir = unit({std::cos(a), std::sin(a), 0.5f});
                V3 side = unit(cross({0, 0, 1}, dir));
                float len = 30 - 3 * float(j);
                leaf(stemBone[s][j], {0, 0, z}, dir, side, len, len * 0.45f);
            }
        }
        int tip = stemBone[s][kBonesPerStem - 1];
        for (int k = 0; k < 3; ++k) {
            float a = 2 * kPi * float(k) / 3 + float(s);
            V3 dir = unit({0.7f * std::cos(a), 0.7f * std::sin(a), 1});
            V3 side = unit(cross({0, 0, 1}, V3{std::cos(a), std::sin(a), 0}));
            leaf(tip, {0, 0, segLen[s]}, dir, side, 26, 12);
        }
    }

    // The clip: every bone sways about its bind pose; whole periods over the clip so that the
    // last key runs smoothly into the first.
    out.clip.frameCount = kPlantClipFrames;
    for (std::size_t bone = 0; bone < mesh.bones.size(); ++bone) {
        scene::BsaClipTrack track;
        track.bone = int(bone);
        // Undoes the numbering of the skeleton loop: bone 10 gives 9 / 4 = stem 2 and 9 % 4 =
        // depth 1.
        int stem = bone == 0 ? -1 : int(bone - 1) / kBonesPerStem;
        int depth = bone == 0 ? 0 : int(bone - 1) % kBonesPerStem;
        for (int f = 0; f < kPlantClipFrames; ++f) {
            float phase = 2 * kPi * float(f) / kPlantClipFrames;
            Pose p = local[bone];
            if (bone == 0) {
                p.rotation = axisAngle({0, 0, 1}, 0.06f * std::sin(phase)) * p.rotation;
            } else {
                float ps = float(stem) * 1.7f + float(depth) * 0.6f;
                // The factors on phase must stay whole numbers: a frame 300 would then equal frame
                // 0, so frame 299 leads into it by an ordinary step. ps only shifts the waves,
                // which puts stems and depths out of step, and this swing grows from 0.05 radians
                // at depth 0 to 0.125 at depth 3.
                float swayX = (0.05f + 0.025f * float(depth)) * std::sin(3 * phase + ps);
                float swayY = 0.04f * std::sin(2 * phase + ps * 1.3f);
                // Only the rotation changes, about the bone's own axes, so the segments keep their
                // length.
                p.rotation = p.rotation * axisAngle({1, 0, 0}, swayX) * axisAngle({0, 1, 0}, swayY);
            }
            track.keys.push_back(keyOf(p));
        }
        out.clip.tracks.push_back(std::move(track));
    }
    return out;
}

}  // namespace velmora::authoring
