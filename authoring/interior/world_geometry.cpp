// An interior's triangles placed in world space, and the distance and ray tests the checks use.
#include "authoring/interior/world_geometry.h"

#include <cmath>

namespace velmora::authoring {

// Flattens the interior into one plain list, which the distance and ray tests below take a
// triangle at a time. Scene meshes are already in world coordinates and are copied as they stand;
// instance dummies are matched to a model by name, and its parts are turned, then moved into
// place. The owner's name on each triangle tells which mesh or dummy it came from.
std::vector<WorldTri> worldTriangles(const Interior& interior)
{
    std::vector<WorldTri> out;
    for (const SceneMeshDef& m : interior.meshes)
        for (std::size_t i = 0; i < m.runs.size(); ++i) {
            // Needs a material for every run, the pairing addMaterial keeps.
            const bool additive = m.materials[i].base.compare(0, 2, "ad") == 0;
            for (const Tri& t : m.runs[i].tris)
                out.push_back({{t.p[0], t.p[1], t.p[2]}, m.name, m.parent == "Scene Root", additive});
        }
    for (const DummyDef& d : interior.dummies) {
        if (d.kind != scene::kInstanceDummy || d.positions.empty() || d.rotations.empty())
            continue;
        // "instance NAME NN" or "instance NAME": the model is the second word.
        std::string rest = d.name.substr(d.name.find(' ') + 1);
        // "instance chair 02" leaves "chair 02", then "chair"; with no number the second find
        // gives npos and substr keeps the whole rest.
        const ModelDef* model = findModel(interior.models, rest.substr(0, rest.find(' ')));
        if (!model)
            continue;
        // The instance draw turns the model by the conjugate of the stored rotation.
        const Q4 turn = conjugate(d.rotations[0]);
        for (const ModelPartDef& part : model->parts) {
            if (part.name == "CollMesh")
                continue;
            for (const Tri& t : part.tris.tris) {
                // shell and additive keep their default false for instances.
                WorldTri w{{}, d.name};
                for (int k = 0; k < 3; ++k)
                    w.p[k] = d.positions[0] + rotate(turn, t.p[k]);
                out.push_back(std::move(w));
            }
        }
    }
    return out;
}

float distanceToTriangle(V3 p, const WorldTri& t)
{
    // The closest point by the triangle's Voronoi regions (vertices, edges, face).
    const V3 a = t.p[0], b = t.p[1], c = t.p[2];
    const V3 ab = b - a, ac = c - a, ap = p - a;
    const float d1 = dot(ab, ap), d2 = dot(ac, ap);
    if (d1 <= 0 && d2 <= 0)
        return length(ap);
    const V3 bp = p - b;
    const float d3 = dot(ab, bp), d4 = dot(ac, bp);
    if (d3 >= 0 && d4 <= d3)
        return length(bp);
    const float vc = d1 * d4 - d3 * d2;
    // Beside edge ab: with a (0,0,0), b (10,0,0), c (0,10,0) and p (4,-3,0), d1 = 40 and d3 = -60,
    // so the nearest point lies 40/100 along ab, 3 away.
    if (vc <= 0 && d1 >= 0 && d3 <= 0)
        return length(p - (a + ab * (d1 / (d1 - d3))));
    const V3 cp = p - c;
    const float d5 = dot(ab, cp), d6 = dot(ac, cp);
    if (d6 >= 0 && d5 <= d6)
        return length(cp);
    const float vb = d5 * d2 - d1 * d6;
    if (vb <= 0 && d2 >= 0 && d6 <= 0)
        return length(p - (a + ac * (d2 / (d2 - d6))));
    const float va = d3 * d6 - d5 * d4;
    if (va <= 0 && d4 - d3 >= 0 && d5 - d6 >= 0)
        return length(p - (b + (c - b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)))));
    // Only the face is left, so va, vb and vc, scaled to sum to 1, weight the corners.
    const float denom = 1.0f / (va + vb + vc);
    return length(p - (a + ab * (vb * denom) + ac * (vc * denom)));
}

float rayHit(V3 origin, V3 dir, const WorldTri& t)
{
    const V3 e1 = t.p[1] - t.p[0], e2 = t.p[2] - t.p[0];
    const V3 h = cross(dir, e2);
    const float det = dot(e1, h);
    // The ray runs parallel to the plane, or the triangle has no area; fabs lets both facings
    // count as hits.
    if (std::fabs(det) < 1e-9f)
        return -1;
    const float inv = 1.0f / det;
    const V3 s = origin - t.p[0];
    const float u = dot(s, h) * inv;
    if (u < 0 || u > 1)
        return -1;
    const V3 q = cross(s, e1);
    const float v = dot(dir, q) * inv;
    if (v < 0 || u + v > 1)
        return -1;
    // Negative when the triangle lies behind the origin, so callers read it as a miss like -1.
    return dot(e2, q) * inv;
}

}  // namespace velmora::authoring
