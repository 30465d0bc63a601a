// Lightmap baker for the demo interior: Embree ray casting, soft shadows from point and window
// lights, ambient occlusion and diffuse bounces; one lightmap per mesh with its own chart layout.
//
// How the content generator uses it:
//   1. Give every scene mesh (room shell or detail mesh) as a BakeMesh in world coordinates with
//      lightmapped = true. Give placed models and other static geometry that should cast shadows
//      but carry no lightmap as BakeMesh with lightmapped = false (occluders only).
//   2. Give the lamps and candles as BakeLight, the windows (and other large glowing panels) as
//      BakeWindow quads. Glass panes that let window light through set castsShadow = false.
//   3. bakeLightmaps() returns one BakedLightmap per input mesh, in input order. For a lightmapped
//      mesh it holds the chart layout (uv: per triangle corner, triangle order of the input) and
//      the image; write lightmap.tga() into the archive and the uv into the scene file as the
//      mesh's lightmap vertices and faces.
//
// The lightmap is multiplied onto the base texture by the renderer (white = texture as it is),
// so the image holds the received light x scaled by options.exposure through a soft shoulder,
// (1 - e^(-1.5 x))^0.8: 0.1 -> 0.21, 0.5 -> 0.6, 1 -> 0.82, 2 -> 0.96, never quite white.
// A light inside geometry that casts shadows (a lamp in its shade) is fully shaded: give such
// shades castsShadow = false. Problems with the input come back in BakeResult::error.
// Image rows: row 0 is v = 0, which is the first row of the TGA file (bottom-up, as textures load).
// Output is a pure function of the inputs: the same meshes, lights and options give the same bytes
// whatever the number of threads. With options.cacheDir set, a result is kept there under a hash
// of all inputs, and an unchanged input is read back instead of baked again.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "math/vec3.h"

namespace velmora::authoring::baker {

using BakeVec3 = math::Vec3;

struct BakeTriangle {
    BakeVec3 position[3];
    BakeVec3 normal[3];  // corner normals (smooth or flat); need not be normalised
};

struct BakeMesh {
    std::string name;  // used in messages and the cache key, e.g. "room_library"
    std::vector<BakeTriangle> triangles;
    bool lightmapped = true;  // false: occluder only, no lightmap is made
    bool castsShadow = true;  // false: rays pass through it (window glass, additive light shafts)
    BakeVec3 albedo{0.55f, 0.5f, 0.45f};  // mean diffuse reflectance, colours the bounced light
    BakeVec3 emission{0, 0, 0};           // self-lit surfaces (lamp shades, stained glass) add this
                                          // to their own lightmap and to the light they bounce
    float texelsPerUnit = 0;  // lightmap density; 0 = options.texelsPerUnit
    // The mesh's own lightmap layout (an authored second UV set): 6 floats per triangle, (u, v) of
    // corners 0, 1, 2 in [0, 1]. Empty: our charts. The image is sized for the wanted density.
    std::vector<float> uv;
    // Cut-out surfaces (leaves on quads): texture coordinates per triangle corner (6 floats per
    // triangle, input order) and the alpha of the texture, row 0 = v 0, repeating. Rays pass where
    // alpha < 128, and such a mesh is lit from both sides. Empty alpha: the mesh is solid.
    std::vector<float> textureUv;
    int alphaWidth = 0, alphaHeight = 0;
    std::vector<std::uint8_t> alpha;
};

// A point light with a spherical emitter of `radius` (soft shadows); its contribution fades to 0
// at `range`: colour * intensity * (1 - (d/range)^2)^2 * cos(incidence) / (1 + (d/falloff)^2).
struct BakeLight {
    BakeVec3 position;
    BakeVec3 colour{1, 0.85f, 0.6f};
    float intensity = 1;
    float range = 1200;
    float radius = 10;
    float falloff = 300;  // distance at which the light has fallen to half
    // A lamp in a shade: full strength within the cone of `direction` whose half angle has cosine
    // coneCos, `spill` times that elsewhere (light through the fabric). Zero direction: even light.
    BakeVec3 direction{0, 0, 0};
    float coneCos = 0.5f;
    float spill = 1;
    // Light only points inside this box (a fill light of one room); an empty box: no limit.
    BakeVec3 reachMin{0, 0, 0}, reachMax{0, 0, 0};
};

// A one-sided rectangular area light: corner + s*edgeU + t*edgeV for s, t in [0, 1]. It shines
// into the half space of cross(edgeU, edgeV) (point that into the room) with Lambertian falloff;
// `intensity` is the light received 100 units in front of its centre facing it.
struct BakeWindow {
    BakeVec3 corner, edgeU, edgeV;
    BakeVec3 colour{0.6f, 0.7f, 1.0f};
    float intensity = 1;
    float range = 3000;
};

struct BakeOptions {
    float texelsPerUnit = 0.125f;  // texels per world unit (one texel per 8 units)
    int minSize = 16;              // smallest lightmap side
    int maxSize = 256;             // largest lightmap side; denser meshes are scaled down to fit
    int padding = 4;               // free texels between charts and at the image border
    int shadowSamples = 48;        // shadow rays per light per texel (soft shadows)
    int gatherSamples = 48;        // hemisphere rays per texel (ambient occlusion and bounce)
    int bounces = 1;               // indirect bounces
    float aoDistance = 160;        // occluders nearer than this darken the ambient term
    BakeVec3 ambient{0.07f, 0.065f, 0.06f};  // sky and fill light reaching every open surface
    float exposure = 1;            // scale of the received light before it is clamped to 1
    int threads = 0;               // worker threads; 0 = all cores (never changes the output)
    std::string cacheDir;          // empty: no cache
    // Called on the calling thread as the bake advances, with the share done in percent
    // (0 to 100); leaves the output and the cache key alone.
    std::function<void(int percent)> progress;
};

struct BakedLightmap {
    std::string name;  // the mesh name
    int width = 0, height = 0;  // 0 for occluder meshes
    std::vector<std::uint8_t> rgb;  // width * height * 3, row 0 = v 0
    std::vector<float> uv;          // 6 floats per input triangle: (u, v) of corners 0, 1, 2

    // 24-bit uncompressed TGA of the image (empty for occluder meshes).
    std::vector<std::uint8_t> tga() const;
};

struct BakeResult {
    std::vector<BakedLightmap> lightmaps;  // one per input mesh, input order
    bool fromCache = false;
    double seconds = 0;  // wall time of the bake
    std::uint64_t inputHash = 0;
    std::string error;   // non-empty when baking failed (Embree not available, bad input)
};

BakeResult bakeLightmaps(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                         const std::vector<BakeWindow>& windows, const BakeOptions& options);

// Reads a cache file's bytes back into lightmaps for these meshes; false (and `out` in no particular state)
// when the bytes are not a complete result of the input with this hash.
bool decodeLightmapCache(const std::vector<std::uint8_t>& bytes, std::uint64_t inputHash,
                         const std::vector<BakeMesh>& meshes, std::vector<BakedLightmap>& out);

// Hash of everything that decides the bake's output (the cache key).
std::uint64_t bakeInputHash(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                            const std::vector<BakeWindow>& windows, const BakeOptions& options);

}  // namespace velmora::authoring::baker
