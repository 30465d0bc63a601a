// Faces that z-fight: two triangles of different meshes or model parts that lie in one plane,
// face the same way and overlap. The depth buffer cannot order them, so they flicker.
#include "authoring/interior/coplanar.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace velmora::authoring {
namespace {

// Turns an interior into a flat list of world-space triangles and measures where those of
// different owners cover each other. coplanarOverlaps first gathers the floor heights, then adds
// the meshes and the placed model parts, and files the resulting faces in a map keyed by rounded
// plane. Candidate pairs from that map go to overlapArea, which clips one triangle against the
// other in two dimensions. The areas are summed per pair of owners and come back as text. A face's
// owner is an index into the list of owner names, so two pieces that share a name still count as
// different owners.
struct Face {
    V3 p[3];
    V3 normal;
    float offset;  // dot(normal, point on the plane)
    int owner;
};

// Area of the overlap of two coplanar triangles, by clipping one against the other in the plane.
float overlapArea(const Face& a, const Face& b)
{
    // The axes t and s lie in a's plane, so projecting b onto them drops any small gap between the
    // planes along the normal.
    V3 t = normalize(a.p[1] - a.p[0]), s = cross(a.normal, t);
    using P2 = std::pair<float, float>;
    auto flat = [&](V3 p) { return P2{dot(p, t), dot(p, s)}; };
    std::vector<P2> poly = {flat(b.p[0]), flat(b.p[1]), flat(b.p[2])};
    P2 clip[3] = {flat(a.p[0]), flat(a.p[1]), flat(a.p[2])};
    auto side = [](P2 e0, P2 e1, P2 p) {
        return (e1.first - e0.first) * (p.second - e0.second) - (e1.second - e0.second) * (p.first - e0.first);
    };
    // The sign makes the inside of a count as positive whichever way its corners run, so the
    // clipping below can keep everything at or above zero.
    float orient = side(clip[0], clip[1], clip[2]) > 0 ? 1.0f : -1.0f;
    auto area = [](const std::vector<P2>& q) {
        float sum = 0;
        for (std::size_t i = 0; i < q.size(); ++i) {
            const P2 &u = q[i], &v = q[(i + 1) % q.size()];
            sum += u.first * v.second - v.first * u.second;
        }
        // Shoelace formula: corners (0,0), (4,0), (0,3) sum to 12 and give 6. The absolute value
        // makes b's winding irrelevant.
        return std::fabs(sum) * 0.5f;
    };
    if (area(poly) < 1e-6f)
        return 0;
    // Each edge of a cuts the polygon left by the edge before, and what survives all three is the
    // overlap.
    for (int e = 0; e < 3 && !poly.empty(); ++e) {
        P2 e0 = clip[e], e1 = clip[(e + 1) % 3];
        std::vector<P2> out;
        for (std::size_t i = 0; i < poly.size(); ++i) {
            P2 cur = poly[i], nxt = poly[(i + 1) % poly.size()];
            float dc = side(e0, e1, cur) * orient, dn = side(e0, e1, nxt) * orient;
            if (dc >= 0)
                out.push_back(cur);
            if ((dc >= 0) != (dn >= 0)) {
                // The two distances lie on different sides of zero, so the divisor cannot be zero.
                // With dc = 3 and dn = -1, k is 0.75, three quarters of the way to the next
                // corner.
                float k = dc / (dc - dn);
                out.push_back({cur.first + (nxt.first - cur.first) * k, cur.second + (nxt.second - cur.second) * k});
            }
        }
        poly.swap(out);
    }
    return poly.size() < 3 ? 0 : area(poly);
}

}  // namespace

std::vector<std::string> coplanarOverlaps(const Interior& interior)
{
    std::vector<std::string> owners;
    std::vector<Face> faces;
    // The floor heights: upward faces of the rooms (an upper room's floor stands above z = 0).
    std::vector<float> floors{0.0f};
    for (const SceneMeshDef& m : interior.meshes)
        if (m.parent == "Scene Root")
            for (const TriList& run : m.runs)
                for (const Tri& tri : run.tris) {
                    const V3 n = cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
                    const float z = tri.p[0].z;
                    if (length(n) > 1e-4f && n.z > 0.999f * length(n) &&
                        std::none_of(floors.begin(), floors.end(), [&](float f) { return std::fabs(f - z) < 0.01f; }))
                        floors.push_back(z);
                }
    auto onFloor = [&](float z) {
        return std::any_of(floors.begin(), floors.end(), [&](float f) { return std::fabs(f - z) < 0.01f; });
    };
    // Places one triangle list in the world and files it under the last entry of owners, so the
    // owner's name must be pushed before the call.
    auto add = [&](const TriList& list, V3 at, Q4 turn) {
        for (const Tri& tri : list.tris) {
            Face f;
            for (int k = 0; k < 3; ++k)
                f.p[k] = at + rotate(turn, tri.p[k]);
            V3 n = cross(f.p[1] - f.p[0], f.p[2] - f.p[0]);
            // The length is twice the triangle's area. Slivers go before normalize, as their
            // direction means nothing.
            if (length(n) < 1e-4f)
                continue;
            f.normal = normalize(n);
            // Faces resting on the floor, facing down, are never seen.
            if (f.normal.z < -0.999f && onFloor(f.p[0].z))
                continue;
            f.offset = dot(f.normal, f.p[0]);
            f.owner = int(owners.size()) - 1;
            faces.push_back(f);
        }
    };
    for (const SceneMeshDef& m : interior.meshes) {
        owners.push_back(m.name);
        for (const TriList& run : m.runs)
            add(run, {}, {});
    }
    for (const DummyDef& d : interior.dummies) {
        if (d.kind != 3)
            continue;
        // Takes the word after the first space and drops a last word if more follow: "instance
        // chair 2" gives "chair", and so does "instance chair".
        std::string modelName = d.name.substr(d.name.find(' ') + 1);
        if (modelName.rfind(' ') != std::string::npos)
            modelName = modelName.substr(0, modelName.rfind(' '));
        const ModelDef* model = findModel(interior.models, modelName);
        if (!model)
            continue;
        for (const ModelPartDef& part : model->parts) {
            if (part.parent == "Scene Root" && part.name != "Hull")
                continue;
            owners.push_back(d.name + " " + part.name);
            // Only the first position and rotation count, so a kind 3 dummy whose model is found
            // must have at least one of each. The stored rotation is inverted before it turns the
            // points.
            add(part.tris, d.positions.front(), conjugate(d.rotations.front()));
        }
    }
    // Faces grouped by plane: quantised normal and offset (neighbouring cells are looked at too).
    using Key = std::tuple<int, int, int, int>;
    auto keyOf = [](const Face& f, int shift) {
        // Normals are rounded in steps of 0.02 and offsets fall in cells of 0.5: an offset of 1.3
        // lands in cell 2.
        return Key{int(std::lround(f.normal.x * 50)), int(std::lround(f.normal.y * 50)),
                   int(std::lround(f.normal.z * 50)), int(std::floor(f.offset / 0.5f)) + shift};
    };
    std::map<Key, std::vector<int>> planes;
    for (std::size_t i = 0; i < faces.size(); ++i)
        planes[keyOf(faces[i], 0)].push_back(int(i));
    std::map<std::pair<int, int>, float> found;
    for (std::size_t i = 0; i < faces.size(); ++i) {
        const Face& a = faces[i];
        for (int shift : {0, 1}) {
            auto it = planes.find(keyOf(a, shift));
            if (it == planes.end())
                continue;
            for (int j : it->second) {
                const Face& b = faces[size_t(j)];
                // Taking only later faces keeps a pair from being measured twice or a face from
                // meeting itself.
                if (size_t(j) <= i || b.owner == a.owner || dot(a.normal, b.normal) < 0.9995f ||
                    std::fabs(a.offset - b.offset) > 0.05f)
                    continue;
                float area = overlapArea(a, b);
                // The threshold applies to each pair of triangles, not to the sum, so many tiny
                // overlaps never add up to a report.
                if (area > 0.5f) {

                    // The smaller index goes first, so that (7, 3) and (3, 7) add to the same
                    // total.
                    auto pair = std::minmax(a.owner, b.owner);
                    found[{pair.first, pair.second}] += area;
                }
            }
        }
    }
    std::vector<std::string> out;
    // The map is sorted by owner index, so lines follow the order in which owners were added.
    // Areas are cut to whole numbers: 0.7 prints as 0.
    for (const auto& [pair, area] : found)
        out.push_back(owners[size_t(pair.first)] + " / " + owners[size_t(pair.second)] + ": " +
                      std::to_string(int(area)) + " square units");
    return out;
}

}  // namespace velmora::authoring
