// Lightmap baker: Embree ray casting of direct light from point and spot lamps and emissive
// surfaces (soft shadows), and diffuse bounces until the light stops changing; one lightmap per
// mesh with its own chart layout. Light is physical: what a path tracer (Cycles, Standard view)
// shows of a white diffuse surface, so that base texture x lightmap is the path tracer's picture.
//
// How an interior's media writer uses it (authoring/baker/interior_media.cpp):
//   1. Give every scene mesh (room shell or detail mesh) as a BakeMesh in world coordinates with
//      lightmapped = true. Give placed models and other static geometry that should cast shadows
//      but carry no lightmap as BakeMesh with lightmapped = false (occluders only).
//   2. Give the lamps and candles as BakeLight (candela, as glTF and Blender's exporter give them),
//      glowing surfaces as meshes with emission (radiance) and windows as BakeWindow quads. Glass
//      panes that let window light through set castsShadow = false.
//   3. bakeLightmaps() returns one BakedLightmap per input mesh, in input order. For a lightmapped
//      mesh it holds the chart layout (uv: per triangle corner, triangle order of the input) and
//      the image; write lightmap.tga() into the archive and the uv into the scene file as the
//      mesh's lightmap vertices and faces.
//
// The lightmap is multiplied onto the base texture by the renderer (white = texture as it is).
// It holds the light L a white diffuse surface would send to the eye (irradiance / pi), gamma
// encoded: byte = 255 * min(1, L)^(1 / 2.2). Textures are gamma encoded too, so base x lightmap is
// the gamma-encoded albedo x L, as the path tracer shows it; light above 1 clips.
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
    // Radiance the front faces emit (lamp shades, flames, stained glass): they light the rest as
    // area lights, and with emissionInLightmap their own lightmap adds emission / albedo, so that
    // base x lightmap shows the glow (leave it off where a glow layer draws it).
    BakeVec3 emission{0, 0, 0};
    bool emissionInLightmap = true;
    std::vector<int> reaches;  // the meshes its emission may light, as BakeLight::reaches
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

// A point or spot lamp with a spherical emitter of `radius` (soft shadows). `intensity` is in
// candela (683 cd = 1 W/sr): at d metres a surface facing it receives colour * intensity / 683 / d^2
// of irradiance, and shows a pi-th of that. Light has no range: a lamp whose light cannot reach
// 1/6000 is left out, its last traces faded.
struct BakeLight {
    BakeVec3 position;
    BakeVec3 colour{1, 1, 1};
    float intensity = 100;
    float radius = 10;
    // A spot (Blender's and Cycles'): light within the cone about `direction` whose half angle has
    // the cosine outerCos, the intensity times the cosine to the axis, and the edge softened over
    // `blend` of the cone (smoothstep). `spill` of the full intensity shines everywhere (a lamp in a
    // fabric shade). Zero direction: even all round.
    BakeVec3 direction{0, 0, 0};
    float outerCos = 0.5f;
    float blend = 0.15f;
    float spill = 0;
    // The meshes (indices into the bake's input) the lamp may light; empty: every mesh. Leaving out
    // the rooms two doorways away, where its light is too weak to matter, saves their shadow rays.
    std::vector<int> reaches;
};

// A one-sided rectangular area light: corner + s*edgeU + t*edgeV for s, t in [0, 1]. It shines
// into the half space of cross(edgeU, edgeV) (point that into the room) with radiance
// colour * intensity (moonlight through a window: the sky's radiance).
struct BakeWindow {
    BakeVec3 corner, edgeU, edgeV;
    BakeVec3 colour{0.6f, 0.7f, 1.0f};
    float intensity = 0.05f;
    std::vector<int> reaches;  // the meshes it may light, as BakeLight::reaches
};

struct BakeOptions {
    float texelsPerUnit = 0.125f;  // texels per world unit (one texel per 8 units)
    int minSize = 16;              // smallest lightmap side
    int maxSize = 256;             // largest lightmap side; denser meshes are scaled down to fit
    int padding = 4;               // free texels between charts and at the image border
    int shadowSamples = 48;        // shadow rays per light per texel (soft shadows)
    int gatherSamples = 48;        // hemisphere rays per texel of the first bounce (later ones: half)
    int bounces = 8;               // most diffuse bounces; fewer when the light has stopped changing,
                                   // the rest of the series estimated from the last
    float unitsPerMetre = 100;     // world units per metre (for the lamps' candela)
    // Store the light at half (byte = 255 * min(1, L^(1/2.2) / 2)) for a renderer that draws it
    // doubled: light up to 2^2.2 = 4.6 before it clips, a surface beside a lamp brighter than its
    // albedo, at one bit less in the dark.
    bool doubled = false;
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
    bool doubled = false;           // stored at half (BakeOptions::doubled)

    // Share of the image's texels in which some channel is at 255 (the light clipped); counts
    // every texel, the padding's dilated copies included, which changes the share little.
    float clippedShare() const;

    // 24-bit uncompressed TGA of the image (empty for occluder meshes).
    std::vector<std::uint8_t> tga() const;
};

struct BakeResult {
    std::vector<BakedLightmap> lightmaps;  // one per input mesh, input order
    bool fromCache = false;
    double seconds = 0;  // wall time of the bake
    int bounces = 0;     // diffuse bounces baked (0 when read from the cache)
    std::uint64_t inputHash = 0;
    std::string error;   // non-empty when baking failed (Embree not available, bad input)
};

BakeResult bakeLightmaps(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                         const std::vector<BakeWindow>& windows, const BakeOptions& options);

// The light of each corner of a lightmapped mesh (3 per triangle, input order), for drawing it with
// per-vertex light instead of its lightmap: each vertex (corners at one place with one normal) takes
// the mean of the lightmap's texels over the triangles around it, each texel weighted by its
// barycentric weight towards that vertex, so that the corners' light interpolated over a face keeps
// the face's mean light. Gamma encoded bytes like the lightmap, RGB.
std::vector<std::uint8_t> bakedCornerLight(const BakedLightmap& lightmap, const BakeMesh& mesh);

// Reads a cache file's bytes back into lightmaps for these meshes; false (and `out` in no particular state)
// when the bytes are not a complete result of the input with this hash.
bool decodeLightmapCache(const std::vector<std::uint8_t>& bytes, std::uint64_t inputHash,
                         const std::vector<BakeMesh>& meshes, std::vector<BakedLightmap>& out);

// Hash of everything that decides the bake's output (the cache key).
std::uint64_t bakeInputHash(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                            const std::vector<BakeWindow>& windows, const BakeOptions& options);

}  // namespace velmora::authoring::baker
