// An interior as plain data, before it is written into media files: scene meshes with
// their materials, portals, camera tracks, placement dummies, lights, the window light panels,
// the static models and the particle effects.
#pragma once

#include <string>
#include <vector>

#include "authoring/interior/geom.h"
#include "scene/dummy_kind.h"

namespace velmora::authoring {

// One texture set of a scene mesh; names are file names under "Textures/".
struct MaterialDef {
    std::string base;
    bool twoSided = false;
    std::string env;   // empty: no reflection layer
    std::string glow;  // empty: no glow layer

    MaterialDef(std::string baseName = {}, bool twoSidedFlag = false, std::string envName = {},
                std::string glowName = {})
        : base(std::move(baseName)), twoSided(twoSidedFlag), env(std::move(envName)), glow(std::move(glowName))
    {
    }
};

// A room shell (parent "Scene Root") or a detail mesh (parent = its room), world coordinates.
struct SceneMeshDef {
    std::string name, parent;
    std::vector<MaterialDef> materials;
    std::vector<TriList> runs;  // runs[i] is drawn with materials[i]
    bool lightmapped = true;
    bool castsShadow = true;
    V3 albedo{0.5f, 0.45f, 0.4f};
    V3 emission{0, 0, 0};     // radiance: the mesh lights the bake as an area light
    bool glowInLightmap = true;  // its lightmap shows the glow (false: a glow layer draws it)
    float texelsPerUnit = 0;  // 0: the bake's default density
    std::vector<float> lightmapUv;  // an authored lightmap layout, 6 per triangle in run order; empty: ours

    int addMaterial(const MaterialDef& m)
    {
        materials.push_back(m);
        runs.emplace_back();
        return int(runs.size()) - 1;
    }
    std::size_t triangleCount() const
    {
        std::size_t n = 0;
        for (const TriList& r : runs)
            n += r.tris.size();
        return n;
    }
};

struct PortalDef {
    std::string fromRoom, toRoom;
    std::vector<V3> points;  // outline, a quad
    V3 normal;               // points into fromRoom
};

struct CameraKey {
    V3 position;
    Q4 rotation;  // as stored in the scene file (the conjugate of the view rotation)
    float fov = 1.0f;  // radians, as stored
};

struct CameraDef {
    std::vector<std::string> rooms;  // the rooms it passes through, in order; their boxes hold every key
    std::string subject;
    V3 ending;  // what the last view frames
    std::vector<CameraKey> keys;
};

struct DummyDef {
    std::string name, parent;
    int kind = scene::kEmitterDummy;  // a scene::DummyKind
    int keyDelay = 0;
    std::vector<V3> positions;
    std::vector<Q4> rotations;  // as stored
};

struct LightDef {
    V3 position;
    V3 colour{1, 0.8f, 0.55f};
    float margin = 40;
    float intensity = 0.6f;  // dynamic light on instances and animated models; 0 (lighting no model): the bake's only
    float range = 600;
    std::vector<std::string> affected;
    // Lightmap contribution of the same lamp: candela (as glTF gives them) from a sphere of
    // bakeRadius units (soft shadows).
    bool baked = true;
    float candela = 100;
    float bakeRadius = 12;
    // A spot, or a lamp in a shade that throws a pool: light within the cone about bakeDirection
    // (cosine of the half angle bakeOuterCos, the edge softened over bakeBlend of it), bakeSpill of
    // the full light everywhere. Zero direction: even all round.
    V3 bakeDirection{0, 0, 0};
    float bakeOuterCos = 0.5f;
    float bakeBlend = 0.15f;
    float bakeSpill = 0;
    std::string room;
};

struct WindowLightDef {
    V3 corner, edgeU, edgeV;  // shines along cross(edgeU, edgeV)
    V3 colour{0.55f, 0.65f, 1.0f};
    float intensity = 0.05f;  // radiance of the pane (the night sky, the moon through the glass)
    std::string room;          // the room it lights (and those one doorway away); empty: every room
};

// One node of a static model; one texture set per node.
struct ModelPartDef {
    std::string name, parent;
    V3 pivot;
    std::string base, env, glow;
    TriList tris;  // model space
    // What the bake takes of the part when it is merged into its room as static furniture: the
    // mean diffuse reflectance, and the radiance of a glowing part (one with a glow layer).
    V3 albedo{0.38f, 0.28f, 0.2f};
    V3 emission{0.9f, 0.8f, 0.6f};
};

struct ModelDummyDef {
    std::string name, parent;
    V3 position;
    Q4 rotation;
    int kind = scene::kEmitterDummy;
};

struct ModelDef {
    std::string name;
    std::vector<ModelPartDef> parts;
    std::vector<ModelDummyDef> dummies;
};

struct Interior {
    std::vector<SceneMeshDef> meshes;
    std::vector<PortalDef> portals;
    std::vector<CameraDef> cameras;
    std::vector<DummyDef> dummies;
    std::vector<LightDef> lights;
    std::vector<WindowLightDef> windows;
    std::vector<ModelDef> models;
};

// The model of that name, or null.
const ModelDef* findModel(const std::vector<ModelDef>& models, const std::string& name);

}  // namespace velmora::authoring
