// loadScene: the .BSS file into the Scene: meshes into the vertex store, portals, camera
// tracks, placement dummies (instances, animated models, emitters) and lights; then linking by
// name and light assignment. Data only: the renderer prepares what it draws from afterwards.
#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string_view>
#include <unordered_map>

#include "core/log.h"
#include "media/media_store.h"
#include "platform/input.h"
#include "platform/message_box.h"
#include "scene/animated_model.h"
#include "scene/bss_format.h"
#include "scene/byte_reader.h"
#include "scene/float_index.h"
#include "scene/scene.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

namespace velmora::scene {

Scene gScene;

namespace {

constexpr float kBoxStart = 999999.0f;

// Room members and portal links that repeated names may create; a real scene has about one
// per node, portal and dummy.
constexpr std::size_t kMaxSceneLinks = std::size_t(1) << 22;

std::uint32_t textureOf(const std::string& name)
{
    return textures::gTextureManager.getTexture("Textures/" + name);
}

// The table entries a mesh keeps: at most kMaxTextureTableEntries.
std::size_t tableSize(const BssMeshRecord& m)
{
    return std::min<std::size_t>(m.materials.size(), kMaxTextureTableEntries);
}

// Runs inside the mesh's corners and naming kept table entries; face indices inside their arrays.
bool checkMesh(const BssMeshRecord& m, std::string& error)
{
    std::string at = "mesh \"" + stripStoredString(m.name) + "\"";
    std::size_t corners = m.faces.size() * 3;
    std::size_t entries = tableSize(m);
    for (std::size_t i = 0; i < entries; ++i) {
        const BssMaterialRecord& r = m.materials[i];
        if (r.count <= 0)
            continue;
        if (r.first < 0 || static_cast<std::size_t>(r.first) > corners ||
            static_cast<std::size_t>(r.count) > corners - static_cast<std::size_t>(r.first)) {
            error = "material " + std::to_string(i) + " of " + at + " covers corners the mesh does not have";
            return false;
        }
        if (r.materialIndex < 0 || static_cast<std::size_t>(r.materialIndex) >= entries) {
            error = "material " + std::to_string(i) + " of " + at + " names texture entry " +
                    std::to_string(r.materialIndex) + " of " + std::to_string(entries);
            return false;
        }
    }
    if (m.texFaces.size() < m.faces.size()) {
        error = at + " has fewer texture faces than faces";
        return false;
    }
    std::uint32_t index;
    for (std::size_t k = 0; k < m.faces.size(); ++k) {
        const float f[3] = {m.faces[k].x, m.faces[k].y, m.faces[k].z};
        const float t[3] = {m.texFaces[k].x, m.texFaces[k].y, m.texFaces[k].z};
        const float l[3] = {m.lightmapFaces[k].x, m.lightmapFaces[k].y, m.lightmapFaces[k].z};
        for (int j = 0; j < 3; ++j) {
            if (!floatIndex(f[j], m.vertices.size(), index) || !floatIndex(t[j], m.texVertices.size(), index) ||
                (m.hasLightmap && !floatIndex(l[j], m.lightmapVertices.size(), index))) {
                error = "face " + std::to_string(k) + " of " + at + " names a vertex that does not exist";
                return false;
            }
        }
    }
    return true;
}

bool checkPortal(const BssPortalRecord& p, std::size_t i, std::string& error)
{
    std::uint32_t index;
    for (const math::Vec3& t : p.triangles)
        if (!floatIndex(t.x, p.points.size(), index) || !floatIndex(t.y, p.points.size(), index) ||
            !floatIndex(t.z, p.points.size(), index)) {
            error = "portal " + std::to_string(i) + " names a point that does not exist";
            return false;
        }
    return true;
}

// Leaves out the mesh and portal records whose contents do not fit together (a run past the
// corners, an index naming nothing): the reader has already passed them by their own sizes, so
// the records after them are sound. Reports the first problem in file order and the count.
std::size_t dropInconsistentRecords(BssFile& file, std::string& error)
{
    std::size_t dropped = 0;
    std::string problem;
    std::erase_if(file.meshes, [&](const BssMeshRecord& m) {
        if (checkMesh(m, problem))
            return false;
        if (dropped++ == 0)
            error = problem;
        return true;
    });
    std::size_t index = 0;
    std::erase_if(file.portals, [&](const BssPortalRecord& p) {
        if (checkPortal(p, index++, problem))
            return false;
        if (dropped++ == 0)
            error = problem;
        return true;
    });
    return dropped;
}

void showLimitMessage(const SceneLoadOptions& options)
{
    if (options.showMessages)
        platform::showMessageBox("adas", "Error");
}

// An animated model placed with the dummy's rotation, loaded and playing.
std::shared_ptr<AnimatedModel> loadAnimatedModel(const std::string& modelName, const math::Quat& rotation)
{
    auto model = std::make_shared<AnimatedModel>();
    model->setOrientation(rotation);
    model->load(modelName);
    model->startPlayback();
    return model;
}

SceneNode* newNode(Scene& scene)
{
    scene.ownedNodes.push_back(std::make_unique<SceneNode>());
    return scene.ownedNodes.back().get();
}


inline void growBox(math::Vec3& lo, math::Vec3& hi, const math::Vec3& p)
{
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
}

// Cuts the batch [first, end) of the store into runs of whole triangles in their order; a
// vertex count that is no multiple of three leaves its last corners in the last run. The
// batch's box is the union of its runs' boxes.
void splitIntoRuns(Material& material, const std::vector<SceneVertex>& store, std::size_t first, std::size_t end)
{
    material.runs.clear();
    material.boxMin = material.boxMax = store[first].position;
    MaterialRun run;
    auto close = [&]() {
        if (run.vertexCount > 0) {
            material.runs.push_back(run);
            growBox(material.boxMin, material.boxMax, run.boxMin);
            growBox(material.boxMin, material.boxMax, run.boxMax);
        }
        run = {};
    };
    for (std::size_t t = first; t < end; t += 3) {
        const std::size_t corners = std::min<std::size_t>(3, end - t);
        math::Vec3 lo = run.vertexCount > 0 ? run.boxMin : store[t].position;
        math::Vec3 hi = run.vertexCount > 0 ? run.boxMax : store[t].position;
        for (std::size_t k = 0; k < corners; ++k)
            growBox(lo, hi, store[t + k].position);
        const bool tooWide = hi.x - lo.x > kMaxRunExtent || hi.y - lo.y > kMaxRunExtent || hi.z - lo.z > kMaxRunExtent;
        if (run.vertexCount > 0 && (run.vertexCount / 3 >= kMaxRunTriangles || tooWide)) {
            close();
            lo = hi = store[t].position;
            for (std::size_t k = 1; k < corners; ++k)
                growBox(lo, hi, store[t + k].position);
        }
        if (run.vertexCount == 0)
            run.firstVertex = static_cast<std::uint32_t>(t);
        run.vertexCount += static_cast<std::uint32_t>(corners);
        run.boxMin = lo;
        run.boxMax = hi;
    }
    close();
}

void buildMesh(Scene& scene, BssMeshRecord& r, std::uint32_t& cornerOffset, std::vector<SceneNode*>& fileNodes,
               const SceneLoadOptions& options)
{
    SceneNode* node = newNode(scene);
    node->name = stripStoredString(r.name);
    core::gLog.writeLine(node->name);
    node->parentName = stripStoredString(r.parentName);

    if (r.materials.size() > static_cast<std::size_t>(kMaxTextureTableEntries)) {
        showLimitMessage(options);
        core::gLog.writeLine("Mesh " + node->name + ": " + std::to_string(r.materials.size()) +
                            " materials, the entries past " + std::to_string(kMaxTextureTableEntries) +
                            " are dropped");
    }
    std::size_t entries = tableSize(r);
    std::vector<std::string> baseNames(entries), envNames(entries), glowNames(entries);
    for (std::size_t i = 0; i < entries; ++i) {
        const BssMaterialRecord& m = r.materials[i];
        baseNames[i] = stripStoredString(m.baseTextureName);
        envNames[i] = stripStoredString(m.envTextureName);
        glowNames[i] = stripStoredString(m.glowTextureName);
        if (m.count <= 0)
            continue;
        scene.ownedMaterials.push_back(std::make_unique<Material>());
        Material* material = scene.ownedMaterials.back().get();
        material->firstVertex = static_cast<std::uint32_t>(m.first) + cornerOffset;
        material->vertexCount = static_cast<std::uint32_t>(m.count);
        material->materialIndex = static_cast<std::uint32_t>(m.materialIndex);
        node->materials.push_back(material);
    }
    for (Material* material : node->materials) {
        std::size_t e = material->materialIndex;
        const BssMaterialRecord& entry = r.materials[e];
        if (!baseNames[e].empty()) {
            material->baseTexture = textureOf(baseNames[e]);
            material->twoSided = entry.twoSided;
            material->additive = baseNames[e].compare(0, 2, "ad") == 0 ? 1 : 0;
            material->sky = textures::gTextureManager.isCubeMap(material->baseTexture) ? 1 : 0;
        }
        if (entry.hasEnv) {
            material->envTexture = textureOf(envNames[e]);
            material->hasEnv = 1;
        }
        if (entry.hasGlow) {
            material->glowTexture = textureOf(glowNames[e]);
            material->hasGlow = 1;
        }
    }
    if (r.hasLightmap) {
        node->lightmapped = 1;
        node->lightmapTexture = textureOf(stripStoredString(r.lightmapName));
        for (Material* material : node->materials) {
            material->lightmapped = 1;
            material->lightmapTexture = node->lightmapTexture;
        }
    }

    node->boxMax = {-kBoxStart, -kBoxStart, -kBoxStart};
    node->boxMin = {kBoxStart, kBoxStart, kBoxStart};
    for (const math::Vec3& v : r.vertices) {
        if (v.x > node->boxMax.x) node->boxMax.x = v.x;
        if (v.y > node->boxMax.y) node->boxMax.y = v.y;
        if (v.z > node->boxMax.z) node->boxMax.z = v.z;
        if (v.x < node->boxMin.x) node->boxMin.x = v.x;
        if (v.y < node->boxMin.y) node->boxMin.y = v.y;
        if (v.z < node->boxMin.z) node->boxMin.z = v.z;
    }
    node->size = node->boxMax - node->boxMin;
    node->position = (node->boxMax + node->boxMin) * 0.5f;
    node->radius = math::length(node->boxMax - node->boxMin);
    node->isRoom = node->parentName == "Scene Root" ? 1 : 0;
    if (node->name == "vismesh")
        scene.visibilityMesh = node;
    else
        fileNodes.push_back(node);

    std::vector<SceneVertex>& store = gVertexStore.vertices;
    gVertexStore.reserveMore(r.faces.size() * 3);
    math::Vec3 lastNormal, lastUnit;
    bool haveLastNormal = false;
    for (std::size_t k = 0; k < r.faces.size(); ++k) {
        const float f[3] = {r.faces[k].x, r.faces[k].y, r.faces[k].z};
        const float t[3] = {r.texFaces[k].x, r.texFaces[k].y, r.texFaces[k].z};
        const float l[3] = {r.lightmapFaces[k].x, r.lightmapFaces[k].y, r.lightmapFaces[k].z};
        for (int j = 0; j < 3; ++j) {
            std::uint32_t vi = 0, ti = 0, li = 0;
            floatIndex(f[j], r.vertices.size(), vi);
            floatIndex(t[j], r.texVertices.size(), ti);
            // Filled in place: a vertex put together aside and copied in costs the copy's reads
            // of the fields just written.
            SceneVertex& v = store.emplace_back();
            v.position = r.vertices[vi];
            v.u = r.texVertices[ti].x;
            v.v = r.texVertices[ti].y;
            if (r.hasLightmap && floatIndex(l[j], r.lightmapVertices.size(), li)) {
                v.lightmapU = r.lightmapVertices[li].x;
                v.lightmapV = r.lightmapVertices[li].y;
            }
            // The corners of a flat face share their normal: it is made unit once for them.
            const math::Vec3& n = r.normals[3 * k + static_cast<std::size_t>(j)];
            if (!(n.x == lastNormal.x && n.y == lastNormal.y && n.z == lastNormal.z) || !haveLastNormal) {
                lastNormal = n;
                haveLastNormal = true;
                lastUnit = {};
                double lengthSquared = static_cast<double>(n.x) * n.x + static_cast<double>(n.y) * n.y +
                                       static_cast<double>(n.z) * n.z;
                // A corner normal of length 0 has no direction: it stays (0, 0, 0).
                if (lengthSquared > 0.0) {
                    float factor = static_cast<float>(1.0 / std::sqrt(lengthSquared));
                    lastUnit = {n.x * factor, n.y * factor, n.z * factor};
                }
            }
            v.normal = lastUnit;
        }
    }
    cornerOffset += static_cast<std::uint32_t>(r.faces.size() * 3);
    for (Material* material : node->materials) {
        const std::size_t first = std::min<std::size_t>(material->firstVertex, store.size());
        const std::size_t end = std::min<std::size_t>(first + material->vertexCount, store.size());
        if (first == end)
            continue;
        splitIntoRuns(*material, store, first, end);
    }
}

void buildPortal(Scene& scene, const BssPortalRecord& r)
{
    scene.ownedPortals.push_back(std::make_unique<Portal>());
    Portal* p = scene.ownedPortals.back().get();
    p->fromRoom = stripStoredString(r.fromRoom);
    p->toRoom = stripStoredString(r.toRoom);
    p->points = r.points;
    p->pointCount = static_cast<std::int32_t>(r.points.size());
    p->triangles = r.triangles;
    p->triangleCount = static_cast<std::int32_t>(r.triangles.size());
    p->normal = r.normal;
    // A portal without points has no centre; it stays at the origin instead of not-a-number.
    if (!r.points.empty()) {
        math::Vec3 sum;
        for (const math::Vec3& point : r.points)
            sum += point;
        p->centre = sum * (1.0f / static_cast<float>(r.points.size()));
    }
    scene.portals.push_back(p);
}

void buildCamera(Scene& scene, const BssCameraRecord& r)
{
    scene.ownedCameras.push_back(std::make_unique<CameraTrack>());
    CameraTrack* c = scene.ownedCameras.back().get();
    c->keyCount = static_cast<std::int32_t>(r.positions.size());
    c->keyPositions = r.positions;
    c->keyRotations.reserve(r.rotations.size());
    for (const math::Quat& q : r.rotations)
        c->keyRotations.push_back(math::conjugate(q));
    c->keyFovs = r.fovs;
    c->keyIndex = 0;
    if (c->keyCount > 0) {
        c->position = c->keyPositions[0];
        c->up = {0, 1, 0};
        c->direction = {1, 0, 0};
        c->finished = false;
        c->rotation = c->keyRotations[0];
        c->fov = c->keyFovs[0] * 57.32484f;
    }
    scene.cameras.push_back(c);
}

void buildDummy(Scene& scene, const BssDummyRecord& r, std::vector<SceneNode*>& instanceNodes,
                std::vector<SceneNode*>& animatedNodes, const SceneLoadOptions& options)
{
    auto dummy = std::make_unique<ModelDummy>();
    dummy->name = stripStoredString(r.name);
    dummy->shortName = shortNameOf(dummy->name);
    dummy->parentName = stripStoredString(r.parentName);
    dummy->kind = r.kind;
    dummy->keyDelay = r.keyDelay;
    dummy->keyCount = static_cast<std::int32_t>(r.positions.size());
    dummy->keyPositions = r.positions;
    dummy->keyRotations = r.rotations;
    if (!r.positions.empty()) {
        dummy->position = dummy->worldPosition = r.positions[0];
        dummy->rotation = r.rotations[0];
    }
    if (dummy->kind == kInstanceDummy || dummy->kind == kAnimatedModelDummy) {
        SceneNode* node = newNode(scene);
        node->name = dummy->name;
        node->parentName = dummy->parentName;
        node->lightmapped = 0;
        node->isRoom = 0;
        node->radius = 1000.0f;
        node->position = dummy->position;
        if (dummy->keyCount > 1) {
            node->isKeyAnimated = 1;
            node->keyPositions = dummy->keyPositions;
            node->keyRotations = dummy->keyRotations;
            node->keyCount = dummy->keyCount;
            node->keyDelay = dummy->keyDelay;
            node->keyIndex = 0;
        }
        node->modelName = placedModelName(dummy->name);
        if (dummy->kind == kInstanceDummy) {
            node->isInstance = 1;
            node->instance = std::make_unique<ModelInstance>();
            node->instance->rotation = dummy->rotation;
            gModelManager.getInstance(node->modelName, *node->instance);
            node->size = node->instance->extent;
            instanceNodes.push_back(node);
        } else {
            node->isAnimatedModel = 1;
            if (options.animatedModels)
                node->animatedModel = loadAnimatedModel(node->modelName, dummy->rotation);
            animatedNodes.push_back(node);
        }
        return;  // the dummy record itself is not kept
    }
    scene.dummies.push_back(dummy.get());
    scene.ownedDummies.push_back(std::move(dummy));
}

// The baked light of placed models that never move, onto their instances' nodes. A record that
// does not fit its instance (another model, another vertex count) is left out with one line:
// that model keeps its GL lights.
void attachPlacedLight(const std::vector<BssPlacedLight>& placed, bool doubled,
                       const std::vector<SceneNode*>& instanceNodes, const std::string& fileName)
{
    std::map<std::string, SceneNode*> byName;
    for (SceneNode* node : instanceNodes)
        if (node->instance)
            byName.emplace(node->name, node);
    for (const BssPlacedLight& p : placed) {
        auto found = byName.find(stripStoredString(p.dummy));
        ModelInstance* instance = found == byName.end() ? nullptr : found->second->instance.get();
        bool fits = instance && p.subMeshes.size() == instance->nodes.size();
        for (std::size_t k = 0; fits && k < p.subMeshes.size(); ++k) {
            const ModelNode& node = instance->nodes[k];
            fits = p.subMeshes[k].empty() || p.subMeshes[k].size() == 3 * std::size_t(node.endVertex - node.firstVertex);
        }
        if (!fits) {
            core::gLog.writeLine("Scene file " + fileName + ": the baked light of \"" + stripStoredString(p.dummy) +
                                 "\" does not fit its model; it is lit by its lamps");
            continue;
        }
        for (std::size_t k = 0; k < p.subMeshes.size(); ++k) {
            instance->nodes[k].bakedLight = p.subMeshes[k];
            instance->nodes[k].doubledLight = doubled && !p.subMeshes[k].empty() ? 1 : 0;
        }
    }
}

void buildLight(Scene& scene, const BssLightRecord& r, const SceneLoadOptions& options)
{
    scene.ownedLights.push_back(std::make_unique<SceneLight>());
    SceneLight* l = scene.ownedLights.back().get();
    l->position[0] = r.position.x;
    l->position[1] = r.position.y;
    l->position[2] = r.position.z;
    l->position[3] = 1.0f;
    l->colour = r.colour;
    l->margin = r.margin;
    l->reserved = r.reserved;
    l->intensity = r.intensity;
    l->range = r.range;
    if (r.affectedNames.size() > static_cast<std::size_t>(kMaxAffectedNames)) {
        showLimitMessage(options);
        core::gLog.writeLine("Light with " + std::to_string(r.affectedNames.size()) +
                            " affected names, the names past " + std::to_string(kMaxAffectedNames) +
                            " are dropped");
    }
    std::size_t names = std::min<std::size_t>(r.affectedNames.size(), kMaxAffectedNames);
    for (std::size_t i = 0; i < names; ++i)
        l->affectedNames.push_back(stripStoredString(r.affectedNames[i]));
    l->affectedCount = static_cast<std::int32_t>(names);
    float s = r.intensity;
    const float ambient[4] = {1.6f, 1.6f, 1.6f, 1.0f};
    const float colour[4] = {r.colour.x, r.colour.y, r.colour.z, 1.0f};
    for (int i = 0; i < 4; ++i) {
        l->ambient[i] = ambient[i] * s;
        l->diffuse[i] = colour[i] * s;
        l->specular[i] = colour[i] * s;
    }
    scene.lights.push_back(l);
}

// The exchange sort by the first material's additive byte: for i, for j, swap nodes i and j when
// both have materials and i's byte is less than j's. Nodes without materials never move. The
// bytes are 0 or 1, so row i swaps at most once: a 0 at i trades places with the first 1 in the
// list, which leaves a 1 at i for the rest of the row. Replaying exactly that keeps the order
// the quadratic sort gives, with the positions of the 1s in an ordered set.
void sortByAdditive(std::vector<SceneNode*>& nodes)
{
    std::vector<std::size_t> slots;  // positions of the nodes with materials
    for (std::size_t i = 0; i < nodes.size(); ++i)
        if (!nodes[i]->materials.empty())
            slots.push_back(i);
    auto additive = [&](std::size_t slot) { return nodes[slots[slot]]->materials[0]->additive; };
    std::set<std::size_t> ones;
    for (std::size_t k = 0; k < slots.size(); ++k)
        if (additive(k) > 0)
            ones.insert(k);
    for (std::size_t k = 0; k < slots.size() && !ones.empty(); ++k) {
        if (additive(k) > 0)
            continue;
        const std::size_t first = *ones.begin();
        std::swap(nodes[slots[k]], nodes[slots[first]]);
        ones.erase(ones.begin());
        ones.insert(k);
    }
}

// A portal leading to a dummy's name sees through the dummy's visible byte (the last dummy of
// that name); linking replaces it when a node has the name.
void targetDummies(Scene& scene)
{
    std::unordered_map<std::string_view, ModelDummy*> lastByName;
    for (ModelDummy* d : scene.dummies)
        lastByName[d->name] = d;
    for (Portal* p : scene.portals) {
        const auto d = lastByName.find(p->toRoom);
        if (d != lastByName.end())
            p->targetVisible = &d->second->visible;
    }
}

using NameIndex = std::unordered_map<std::string_view, std::vector<std::size_t>>;

void linkNodes(Scene& scene)
{
    std::vector<SceneNode*>& nodes = scene.nodes;
    sortByAdditive(nodes);

    // Names indexed once, each list in the order the rules walk it.
    NameIndex nodesByParent, portalsByFrom, dummiesByParent;
    std::unordered_map<std::string_view, SceneNode*> lastNodeByName;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        nodesByParent[nodes[i]->parentName].push_back(i);
        lastNodeByName[nodes[i]->name] = nodes[i];
    }
    for (std::size_t i = 0; i < scene.portals.size(); ++i)
        portalsByFrom[scene.portals[i]->fromRoom].push_back(i);
    for (std::size_t i = 0; i < scene.dummies.size(); ++i)
        if (scene.dummies[i]->kind != kDetachedDummy)
            dummiesByParent[scene.dummies[i]->parentName].push_back(i);
    auto listOf = [](const NameIndex& index, const std::string& name) -> const std::vector<std::size_t>* {
        const auto it = index.find(name);
        return it == index.end() ? nullptr : &it->second;
    };

    // Members and outgoing portals; repeated names multiply the links, so a file that
    // would make more than kMaxSceneLinks of them keeps the first ones.
    std::size_t links = 0;
    bool dropped = false;
    auto spend = [&]() {
        if (links >= kMaxSceneLinks) {
            dropped = true;
            return false;
        }
        ++links;
        return true;
    };
    for (SceneNode* a : nodes) {
        if (const auto* members = listOf(nodesByParent, a->name))
            for (std::size_t b = 0; b < members->size() && spend(); ++b)
                a->members.push_back(&nodes[(*members)[b]]->visible);
        if (const auto* out = listOf(portalsByFrom, a->name))
            for (std::size_t p = 0; p < out->size() && spend(); ++p)
                a->portals.push_back(scene.portals[(*out)[p]]);
        if (const auto* held = listOf(dummiesByParent, a->name))
            for (std::size_t d = 0; d < held->size() && spend(); ++d)
                a->members.push_back(&scene.dummies[(*held)[d]]->visible);
    }
    // The last node of a name is the parent whose visible byte counts.
    for (SceneNode* b : nodes) {
        const auto parent = lastNodeByName.find(b->parentName);
        if (parent != lastNodeByName.end()) {
            b->parentVisible = &parent->second->visible;
            b->parent = parent->second;
        }
    }
    // A portal leads into the last node of its target's name.
    for (Portal* p : scene.portals) {
        const auto target = lastNodeByName.find(p->toRoom);
        if (target != lastNodeByName.end()) {
            p->targetVisible = &target->second->visible;
            p->target = target->second;
        }
    }
    if (dropped)
        core::gLog.writeLine("Scene: more than " + std::to_string(kMaxSceneLinks) +
                            " room members and portals from repeated names, the rest are dropped");
    for (SceneNode* node : nodes) {
        if (node->isRoom) {
            scene.rooms.push_back(node);
        } else {
            scene.objects.push_back(node);
        }
    }
}

// One light against one node's box, exactly as the assignment rule states it.
bool lightInsideBox(const SceneLight& light, const SceneNode& node)
{
    float w = light.position[3];
    float p[3] = {light.position[0] / w, light.position[1] / w, light.position[2] / w};
    float lo[3] = {node.boxMin.x, node.boxMin.y, node.boxMin.z};
    float hi[3] = {node.boxMax.x, node.boxMax.y, node.boxMax.z};
    bool inside = true;
    for (int i = 0; i < 3; ++i)
        inside = inside && p[i] > lo[i] - 2.0f * light.margin && p[i] < hi[i] + 2.0f * light.margin;
    return inside;
}

// Lights by box or by name, each node's list in light order. Only the lights that can pass the
// box test are tested: the lights sorted along x give those within the node's x range widened
// by the largest margin (and a little for rounding); lights whose x or margin is not finite are
// tested against every node. The names come from an index of the affected names.
void assignLights(Scene& scene)
{
    const std::vector<SceneLight*>& lights = scene.lights;
    std::vector<std::pair<double, std::size_t>> byX;  // finite light x, light index
    std::vector<std::size_t> everywhere;              // lights that any box may hold
    double widest = 0.0;
    for (std::size_t i = 0; i < lights.size(); ++i) {
        const double x = double(lights[i]->position[0] / lights[i]->position[3]);
        const double margin = double(lights[i]->margin);
        if (std::isfinite(x) && std::isfinite(margin)) {
            byX.emplace_back(x, i);
            widest = std::max(widest, 2.0 * std::fabs(margin));
        } else {
            everywhere.push_back(i);
        }
    }
    std::sort(byX.begin(), byX.end());
    std::unordered_map<std::string_view, std::vector<std::size_t>> byName;  // one entry per naming
    for (std::size_t i = 0; i < lights.size(); ++i)
        for (const std::string& name : lights[i]->affectedNames)
            byName[name].push_back(i);

    std::vector<std::size_t> candidates;
    for (SceneNode* node : scene.nodes) {
        if (node->lightmapped)
            continue;
        if (platform::quitSignalled())
            return;
        candidates = everywhere;
        const double lo = double(node->boxMin.x), hi = double(node->boxMax.x);
        if (std::isfinite(lo) && std::isfinite(hi)) {
            const double slack = 1e-5 * (std::fabs(lo) + std::fabs(hi) + widest) + 1e-3;
            auto first = std::lower_bound(byX.begin(), byX.end(), std::make_pair(lo - widest - slack, std::size_t(0)));
            for (auto it = first; it != byX.end() && it->first <= hi + widest + slack; ++it)
                candidates.push_back(it->second);
        } else {
            for (const auto& entry : byX)
                candidates.push_back(entry.second);
        }
        const auto named = byName.find(node->name);
        if (named != byName.end())
            candidates.insert(candidates.end(), named->second.begin(), named->second.end());
        std::sort(candidates.begin(), candidates.end());
        candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
        for (std::size_t i : candidates) {
            SceneLight* light = lights[i];
            if (lightInsideBox(*light, *node)) {
                node->lights.push_back(light);
                continue;
            }
            for (const std::string& name : light->affectedNames)
                if (name == node->name)
                    node->lights.push_back(light);
        }
    }
}

}  // namespace

std::string placedModelName(const std::string& dummyName)
{
    std::string rest = shortNameOf(dummyName);
    std::size_t blank = rest.rfind(' ');
    return blank == std::string::npos ? rest : rest.substr(0, blank);
}

void loadSceneBytes(Scene& scene, std::span<const std::uint8_t> bytes, const SceneLoadOptions& options,
                    const std::string& fileName, bool present)
{
    BssFile file;
    BssReadResult read = readBssRecords(bytes, file);
    if (bytes.empty() && present)
        read = {false, "the file is empty", 0};
    // The records read completely are checked too when the file ends early; the first problem
    // in file order is the one reported.
    std::string error;
    const std::size_t dropped = dropInconsistentRecords(file, error);
    if (dropped == 0 && !read.ok)
        error = read.error;
    if (dropped > 0 || !read.ok) {
        scene.malformed = true;
        scene.error = error;
        core::gLog.writeLine("Malformed scene file " + fileName + ": " + error);
        if (dropped > 0)
            core::gLog.writeLine("Scene file " + fileName + ": " + std::to_string(dropped) +
                                " damaged records left out");
        std::string shown = dropped > 0 ? "the damaged records are left out" : "";
        if (!read.ok)
            shown += std::string(shown.empty() ? "" : " and ") + "only the part before the damage is shown";
        if (options.showMessages)
            platform::showMessageBox("The scene file " + fileName + " is damaged (" + error + "); " + shown + ".",
                                     "Error");
    }

    std::uint32_t cornerOffset = gVertexStore.size();
    std::vector<SceneNode*> fileNodes, instanceNodes, animatedNodes;
    // SIGTERM or SIGINT ends the load between two records; the run then ends through the
    // release sequence without drawing what was not built.
    auto cancelled = [] { return platform::quitSignalled(); };
    // Room for every mesh's corners at once: the store is not moved from mesh to mesh.
    std::size_t corners = 0;
    for (const BssMeshRecord& mesh : file.meshes)
        corners += mesh.faces.size() * 3;
    gVertexStore.reserveMore(corners);
    for (std::size_t i = 0; i < file.meshes.size() && !cancelled(); ++i)
        buildMesh(scene, file.meshes[i], cornerOffset, fileNodes, options);
    for (std::size_t i = 0; i < file.portals.size() && !cancelled(); ++i)
        buildPortal(scene, file.portals[i]);
    for (std::size_t i = 0; i < file.cameras.size() && !cancelled(); ++i)
        buildCamera(scene, file.cameras[i]);
    for (std::size_t i = 0; i < file.dummies.size() && !cancelled(); ++i)
        buildDummy(scene, file.dummies[i], instanceNodes, animatedNodes, options);
    attachPlacedLight(file.bakedLight.placed, file.bakedLight.doubled, instanceNodes, fileName);
    // Lightmaps stored at half are drawn doubled.
    for (SceneNode* node : fileNodes)
        for (Material* material : node->materials)
            material->doubledLight = material->lightmapped && file.bakedLight.doubled ? 1 : 0;
    targetDummies(scene);
    for (std::size_t i = 0; i < file.lights.size() && !cancelled(); ++i)
        buildLight(scene, file.lights[i], options);

    scene.nodes = fileNodes;
    scene.nodes.insert(scene.nodes.end(), instanceNodes.begin(), instanceNodes.end());
    scene.nodes.insert(scene.nodes.end(), animatedNodes.begin(), animatedNodes.end());
    if (cancelled()) {
        core::gLog.writeLine("Loading cancelled");
        return;
    }
    linkNodes(scene);
    assignLights(scene);
}

void loadScene(Scene& scene, const SceneLoadOptions& options)
{
    media::MediaFile file = media::gMediaStore.getFile(kSceneFileName);
    // A missing file is an empty scene without a word; a file of no bytes is reported.
    if (!file.found) {
        loadSceneBytes(scene, std::span<const std::uint8_t>(), options, kSceneFileName, false);
        return;
    }
    loadSceneBytes(scene, file.bytes, options, kSceneFileName);
}

}  // namespace velmora::scene
