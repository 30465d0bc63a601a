// The Embree scene of the bake: every shadow-casting mesh, cut-outs filtered by their alpha, and
// the two ray queries the lighting asks (occluded, first hit).
#include <algorithm>
#include <cmath>

#include "authoring/baker/lightmap_work.h"

namespace velmora::authoring::baker::detail {

namespace {

// Alpha of a cut-out mesh at barycentric (u, v) of a triangle; the texture repeats.
bool opaqueAt(const BakeMesh& m, unsigned triangle, float u, float v)
{
    const float* t = &m.textureUv[static_cast<std::size_t>(triangle) * 6];
    float b0 = 1 - u - v;
    // Corner 0 weighs 1 - u - v, corner 1 weighs u and corner 2 weighs v, which is Embree's own
    // order for a hit.
    float s = t[0] * b0 + t[2] * u + t[4] * v, r = t[1] * b0 + t[3] * u + t[5] * v;
    // Subtracting the floor also wraps negative coordinates: -0.25 becomes 0.75.
    s -= std::floor(s), r -= std::floor(r);
    // A tiny negative coordinate can round to exactly 1 after the wrap, which would index one past
    // the last column, hence the min.
    int x = std::min(m.alphaWidth - 1, static_cast<int>(s * static_cast<float>(m.alphaWidth)));
    int y = std::min(m.alphaHeight - 1, static_cast<int>(r * static_cast<float>(m.alphaHeight)));
    return m.alpha[static_cast<std::size_t>(y) * m.alphaWidth + x] >= 128;
}

// Embree hit filter of cut-out meshes: a hit where the texture is clear is no hit.
void cutOutFilter(const RTCFilterFunctionNArguments* args)
{
    const auto* mesh = static_cast<const BakeMesh*>(args->geometryUserPtr);
    for (unsigned i = 0; i < args->N; ++i) {
        // Embree marks a live ray with -1; writing 0 rejects the hit, and the ray travels on to
        // what lies behind.
        if (args->valid[i] != -1)
            continue;
        unsigned prim = RTCHitN_primID(args->hit, args->N, i);
        if (!opaqueAt(*mesh, prim, RTCHitN_u(args->hit, args->N, i), RTCHitN_v(args->hit, args->N, i)))
            args->valid[i] = 0;
    }
}

}  // namespace

bool buildRayScene(RayScene& rs, const std::vector<MeshWork>& works, std::string& error)
{
    rs.device = rtcNewDevice("threads=1");
    if (!rs.device) {
        error = "Embree device could not be created";
        return false;
    }
    rs.scene = rtcNewScene(rs.device);
    rtcSetSceneBuildQuality(rs.scene, RTC_BUILD_QUALITY_HIGH);
    for (const MeshWork& w : works) {
        // A mesh left out here blocks no light and is never found by gather, so it bounces none
        // either.
        if (!w.mesh->castsShadow || w.mesh->triangles.empty())
            continue;
        const auto& tris = w.mesh->triangles;
        RTCGeometry geom = rtcNewGeometry(rs.device, RTC_GEOMETRY_TYPE_TRIANGLE);
        // Corners are not shared between triangles, so Embree's primitive number is the triangle's
        // index in the mesh. Corner 1 of triangle 2 is vertex 7, at floats 21 to 23.
        auto* vb = static_cast<float*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                                               3 * sizeof(float), tris.size() * 3));
        auto* ib = static_cast<unsigned*>(rtcSetNewGeometryBuffer(geom, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                                                  3 * sizeof(unsigned), tris.size()));
        for (std::size_t t = 0; t < tris.size(); ++t)
            for (int k = 0; k < 3; ++k) {
                vb[(t * 3 + k) * 3] = tris[t].position[k].x;
                vb[(t * 3 + k) * 3 + 1] = tris[t].position[k].y;
                vb[(t * 3 + k) * 3 + 2] = tris[t].position[k].z;
                ib[t * 3 + k] = static_cast<unsigned>(t * 3 + k);
            }
        if (cutOut(*w.mesh)) {
            // The scene keeps this bare pointer, so the mesh must stay in place for as long as
            // rays are traced.
            rtcSetGeometryUserData(geom, const_cast<BakeMesh*>(w.mesh));
            // Both filters are needed: this one serves intersect, the next serves occluded.
            rtcSetGeometryIntersectFilterFunction(geom, cutOutFilter);
            rtcSetGeometryOccludedFilterFunction(geom, cutOutFilter);
        }
        rtcCommitGeometry(geom);
        unsigned id = rtcAttachGeometry(rs.scene, geom);
        // The scene holds its own reference, so the geometry now lives until the scene is
        // released.
        rtcReleaseGeometry(geom);
        if (rs.meshOfGeometry.size() <= id)
            rs.meshOfGeometry.resize(id + 1, -1);
        // gather uses this number to index works, so it must match the mesh's position there.
        rs.meshOfGeometry[id] = w.index;
    }
    rtcCommitScene(rs.scene);
    return true;
}

bool occluded(const RayScene& rs, V3 from, V3 dir, float distance)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRay ray{};
    ray.org_x = from.x, ray.org_y = from.y, ray.org_z = from.z;
    ray.dir_x = dir.x, ray.dir_y = dir.y, ray.dir_z = dir.z;
    // Callers already lift the origin off the surface by kSurfaceOffset, so the ray can start at
    // 0.
    ray.tnear = 0;
    ray.tfar = distance;
    ray.mask = 0xFFFFFFFF;
    rtcOccluded1(rs.scene, &context, &ray);
    // Embree sets tfar to minus infinity on a hit and leaves it alone on a miss, so distance must
    // not be negative.
    return ray.tfar < 0;
}

Hit intersect(const RayScene& rs, V3 from, V3 dir, float distance)
{
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    RTCRayHit rh{};
    rh.ray.org_x = from.x, rh.ray.org_y = from.y, rh.ray.org_z = from.z;
    rh.ray.dir_x = dir.x, rh.ray.dir_y = dir.y, rh.ray.dir_z = dir.z;
    rh.ray.tnear = 0;
    rh.ray.tfar = distance;
    rh.ray.mask = 0xFFFFFFFF;
    // Zeroed memory would name geometry 0, and a miss would then read as a hit on it.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(rs.scene, &context, &rh);
    Hit h;
    if (rh.hit.geomID == RTC_INVALID_GEOMETRY_ID)
        return h;
    h.hit = true;
    // Embree has shortened tfar to the nearest accepted hit.
    h.t = rh.ray.tfar;
    h.u = rh.hit.u, h.v = rh.hit.v;
    h.mesh = rs.meshOfGeometry[rh.hit.geomID];
    h.triangle = static_cast<int>(rh.hit.primID);
    return h;
}

}  // namespace velmora::authoring::baker::detail
