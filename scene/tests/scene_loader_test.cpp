// loadScene over files written in the test: meshes and materials, the vertex store, portals,
// cameras and the first pick, dummies, lights and their assignment, sort order, limits and
// malformed files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "scene/scene.h"
#include "scene/tests/test_support.h"

using namespace velmora;
using namespace velmora::scene;
using math::Quat;
using math::Vec3;

namespace {

// A quad-free mesh: one triangle per face over a box from lo to hi.
BssMeshRecord mesh(const std::string& name, const std::string& parent, Vec3 lo, Vec3 hi, int faces = 1)
{
    BssMeshRecord m;
    m.name = name;
    m.parentName = parent;
    m.vertices = {lo, {hi.x, lo.y, lo.z}, hi};
    for (int f = 0; f < faces; ++f) {
        m.faces.push_back({0, 1, 2});
        m.texFaces.push_back({0, 1, 2});
        m.lightmapFaces.push_back({0, 0, 0});
        for (int j = 0; j < 3; ++j)
            m.normals.push_back({0, 0, 3});
    }
    m.texVertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    return m;
}

BssMaterialRecord material(const std::string& texture, int first, int count, int index)
{
    BssMaterialRecord r;
    r.baseTextureName = texture;
    r.first = first;
    r.count = count;
    r.materialIndex = index;
    return r;
}

BssCameraRecord camera(int keys)
{
    BssCameraRecord c;
    for (int k = 0; k < keys; ++k) {
        c.positions.push_back({float(k), 0, 0});
        c.rotations.push_back({0.1f, 0.2f, 0.3f, 0.9f});
        c.fovs.push_back(0.5f);
    }
    return c;
}

struct Loaded {
    scenetest::MediaFixture media;
    Scene scene;

    Loaded(const BssFile& file, std::vector<media::RarWriteEntry> extra = {})
        : media(withScene(file, std::move(extra)))
    {
        SceneLoadOptions options;
        options.showMessages = false;
        loadScene(scene, options);
    }
    static std::vector<media::RarWriteEntry> withScene(const BssFile& file, std::vector<media::RarWriteEntry> extra)
    {
        extra.push_back({"Models\\test.bss", writeBss(file)});
        extra.push_back({"Textures\\tex_default.tga", scenetest::tinyTga()});
        return extra;
    }
    SceneNode* node(const std::string& name)
    {
        for (SceneNode* n : scene.nodes)
            if (n->name == name)
                return n;
        return nullptr;
    }
};

}  // namespace

TEST(LoadScene, MeshesMaterialsAndTheVertexStore)
{
    BssFile f;
    BssMeshRecord hall = mesh("hall", "Scene Root", {0, 0, 0}, {10, 20, 30}, 2);
    BssMaterialRecord none = material("None", 0, 0, 0);
    BssMaterialRecord wall = material("C:\\maps\\wall.tga", 0, 3, 2);  // run uses entry 2
    wall.twoSided = 1;
    BssMaterialRecord glass = material("ad_glass.tga", 3, 3, 1);
    glass.twoSided = 1;
    glass.hasEnv = 1;
    glass.envTextureName = "env.tga";
    hall.materials = {none, glass, wall};
    hall.hasLightmap = 1;
    hall.lightmapName = "lm_hall.tga";
    hall.lightmapVertices = {{0.5f, 0.25f, 0}};
    hall.normals[4] = {0, 0, 0};  // a zero-length corner normal
    f.meshes.push_back(hall);
    BssMeshRecord lamp = mesh("lamp", "hall", {1, 1, 1}, {2, 2, 2});
    lamp.materials = {material("Ad_lamp.tga", 0, 3, 0)};
    f.meshes.push_back(lamp);
    f.meshes.push_back(mesh("vismesh", "Scene Root", {0, 0, 0}, {1, 1, 1}));
    Loaded l(f);
    Scene& s = l.scene;

    ASSERT_EQ(s.nodes.size(), 2u);
    ASSERT_NE(s.visibilityMesh, nullptr);
    EXPECT_EQ(s.visibilityMesh->name, "vismesh");
    SceneNode* h = l.node("hall");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(h->isRoom, 1);
    EXPECT_EQ(l.node("lamp")->isRoom, 0);
    EXPECT_EQ(h->boxMax, (Vec3{10, 20, 30}));
    EXPECT_EQ(h->position, (Vec3{5, 10, 15}));
    EXPECT_EQ(h->size, (Vec3{10, 20, 30}));
    EXPECT_FLOAT_EQ(h->radius, std::sqrt(100.0f + 400.0f + 900.0f));
    // The count-0 record is not drawn, but its neighbours' entries serve the runs.
    ASSERT_EQ(h->materials.size(), 2u);
    Material* m0 = h->materials[0];
    EXPECT_EQ(m0->materialIndex, 1u);
    EXPECT_EQ(m0->firstVertex, 3u);
    EXPECT_EQ(m0->vertexCount, 3u);
    EXPECT_EQ(m0->additive, 1);
    EXPECT_EQ(m0->hasEnv, 1);
    EXPECT_EQ(m0->twoSided, 1);
    EXPECT_EQ(h->materials[1]->materialIndex, 2u);
    EXPECT_EQ(h->materials[1]->additive, 0);
    EXPECT_EQ(h->materials[1]->hasEnv, 0);
    EXPECT_EQ(l.node("lamp")->materials[0]->additive, 0);  // "Ad" is not "ad"
    EXPECT_EQ(l.node("lamp")->materials[0]->firstVertex, 6u);  // after the hall's 6 corners
    EXPECT_TRUE(h->lightmapped && m0->lightmapped && m0->lightmapTexture == h->lightmapTexture);
    auto& textures = textures::gTextureManager.textures;
    EXPECT_EQ(textures.count("Textures/None"), 0u);  // entry 0 is named by no run
    EXPECT_EQ(textures.count("Textures/wall.tga"), 1u);
    EXPECT_EQ(textures.count("Textures/lm_hall.tga"), 1u);

    // 2 + 1 + 1 faces, three corners each; the vismesh's corners are in the store too.
    ASSERT_EQ(gVertexStore.size(), 12u);
    const SceneVertex& v = gVertexStore.vertices[2];
    EXPECT_EQ(v.position, (Vec3{10, 20, 30}));
    EXPECT_EQ(v.normal, (Vec3{0, 0, 1}));
    EXPECT_EQ(v.u, 1.0f);
    EXPECT_EQ(v.lightmapU, 0.5f);
    EXPECT_EQ(v.lightmapV, 0.25f);
    EXPECT_EQ(gVertexStore.vertices[4].normal, (Vec3{0, 0, 0}));  // stays zero, not NaN
    EXPECT_EQ(gVertexStore.vertices[6].lightmapU, 0.0f);           // the lamp has no lightmap
    EXPECT_FALSE(s.malformed);
}

// A batch is cut into runs of whole triangles, in order and without gaps: a run ends at
// kMaxRunTriangles or before a triangle that would widen it past kMaxRunExtent; a single
// triangle wider than that is a run of its own.
TEST(LoadScene, BatchesAreCutIntoCompactRunsInOrder)
{
    BssFile f;
    BssMeshRecord hall = mesh("hall", "Scene Root", {0, 0, 0}, {10, 10, 10});
    hall.faces.clear();
    hall.texFaces.clear();
    hall.lightmapFaces.clear();
    hall.normals.clear();
    hall.vertices.clear();
    auto triangle = [&](Vec3 a, Vec3 b, Vec3 c) {
        const float first = float(hall.vertices.size());
        hall.vertices.insert(hall.vertices.end(), {a, b, c});
        hall.faces.push_back({first, first + 1, first + 2});
        hall.texFaces.push_back({0, 1, 2});
        hall.lightmapFaces.push_back({0, 0, 0});
        hall.normals.insert(hall.normals.end(), 3, Vec3{0, 0, 1});
    };
    // 600 small triangles on one spot, then 20 along a 2,000-unit line, then one 5,000 wide.
    for (int i = 0; i < 600; ++i)
        triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    for (int i = 0; i < 20; ++i)
        triangle({100.0f * float(i), 0, 0}, {100.0f * float(i) + 10, 0, 0}, {100.0f * float(i), 10, 0});
    triangle({0, 0, 0}, {5000, 0, 0}, {0, 10, 0});
    triangle({0, 0, 0}, {10, 0, 0}, {0, 10, 0});
    const int corners = int(hall.faces.size()) * 3;
    hall.materials = {material("wall.tga", 0, corners, 0)};
    f.meshes.push_back(hall);
    Loaded l(f);
    const Material* m = l.node("hall")->materials.at(0);

    std::vector<std::uint32_t> triangles;
    std::uint32_t next = m->firstVertex;
    for (const MaterialRun& run : m->runs) {
        EXPECT_EQ(run.firstVertex, next) << "runs follow each other without gaps";
        EXPECT_EQ(run.vertexCount % 3, 0u);
        EXPECT_LE(run.vertexCount / 3, kMaxRunTriangles);
        const Vec3 extent = run.boxMax - run.boxMin;
        if (run.vertexCount > 3) {
            EXPECT_LE(std::max({extent.x, extent.y, extent.z}), kMaxRunExtent);
        }
        for (std::uint32_t v = run.firstVertex; v < run.firstVertex + run.vertexCount; ++v) {
            const Vec3& p = gVertexStore.vertices[v].position;
            EXPECT_TRUE(p.x >= run.boxMin.x && p.y >= run.boxMin.y && p.z >= run.boxMin.z && p.x <= run.boxMax.x &&
                        p.y <= run.boxMax.y && p.z <= run.boxMax.z)
                << "vertex " << v << " outside its run's box";
        }
        triangles.push_back(run.vertexCount / 3);
        next += run.vertexCount;
    }
    EXPECT_EQ(next, m->firstVertex + m->vertexCount) << "the runs cover the batch";
    // 256 + 256 + 88 on the spot; the line's first 7 triangles (0 .. 610 wide) join the 88, then
    // 7, 6; the wide one alone; the last small one after it.
    EXPECT_EQ(triangles, (std::vector<std::uint32_t>{256, 256, 95, 7, 6, 1, 1}));
}

TEST(LoadScene, AdditiveExchangeSortAndLinking)
{
    BssFile f;
    BssMeshRecord a = mesh("A", "hall", {0, 0, 0}, {1, 1, 1});
    a.materials = {material("add_light.tga", 0, 3, 0)};
    BssMeshRecord x = mesh("X", "hall", {0, 0, 0}, {1, 1, 1});  // no materials: never moves
    BssMeshRecord b = mesh("B", "hall", {0, 0, 0}, {1, 1, 1});
    b.materials = {material("xad.tga", 0, 3, 0)};
    BssMeshRecord hall = mesh("hall", "Scene Root", {-5, -5, -5}, {5, 5, 5});
    BssMeshRecord lib = mesh("lib", "Scene Root", {10, 10, 10}, {20, 20, 20});
    f.meshes = {a, x, b, hall, lib};
    f.portals.push_back({"hall", "lib", {{0, 0, 0}, {0, 3, 0}, {0, 3, 6}}, {{0, 1, 2.5f}}, {1, 0, 0}});
    f.portals.push_back({"lib", "emit door", {{1, 1, 1}}, {}, {0, 1, 0}});
    f.dummies.push_back({"emit fire01", "hall", 2, 0, {{1, 2, 3}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"emit lost", "nowhere", 2, 0, {{1, 2, 3}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"emit door", "lib", 1, 0, {{0, 0, 0}}, {{0, 0, 0, 1}}});
    Loaded l(f);
    Scene& s = l.scene;

    std::vector<std::string> order;
    for (SceneNode* n : s.nodes)
        order.push_back(n->name);
    // Nodes without materials (X and the rooms) keep their places.
    EXPECT_EQ(order, (std::vector<std::string>{"B", "X", "A", "hall", "lib"}));
    SceneNode* hall_ = l.node("hall");
    SceneNode* lib_ = l.node("lib");
    // Members: the three children in node order, then the emitter under the hall.
    ASSERT_EQ(hall_->members.size(), 4u);
    EXPECT_EQ(hall_->members[0], &l.node("B")->visible);
    EXPECT_EQ(hall_->members[3], &s.dummies[0]->visible);
    EXPECT_EQ(l.node("A")->parentVisible, &hall_->visible);
    // A kind-1 dummy is never a member; a dummy under no node is in no room.
    EXPECT_TRUE(lib_->members.empty());
    ASSERT_EQ(s.portals.size(), 2u);
    Portal* p = s.portals[0];
    EXPECT_EQ(p->centre, (Vec3{0, 2, 2}));
    EXPECT_EQ(p->target, lib_);
    EXPECT_EQ(p->targetVisible, &lib_->visible);
    EXPECT_EQ(p->query, 0u);  // query names are the renderer's
    ASSERT_EQ(hall_->portals.size(), 1u);
    EXPECT_EQ(hall_->portals[0], p);
    EXPECT_EQ(s.portals[1]->targetVisible, &s.dummies[2]->visible);  // a dummy named by toRoom
    EXPECT_EQ(s.rooms, (std::vector<SceneNode*>{hall_, lib_}));
    ASSERT_EQ(s.objects.size(), 3u);
    EXPECT_EQ(s.objects[0]->occlusionQuery, 0u);
    EXPECT_EQ(s.useOcclusionQueries, 0);
}

TEST(LoadScene, AdditiveOrderMatchesTheExchangeSortAndRepeatedNamesLinkAsBefore)
{
    // Mixed additive bytes and nodes without materials, in many arrangements: the order is the
    // one the quadratic exchange sort gives.
    std::uint32_t seed = 7;
    auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 16; };
    for (int round = 0; round < 40; ++round) {
        BssFile f;
        const int count = 1 + int(next() % 12);
        std::vector<int> kinds;  // 0 plain, 1 additive, 2 no material
        for (int i = 0; i < count; ++i) {
            kinds.push_back(int(next() % 3));
            BssMeshRecord m = mesh("n" + std::to_string(i), "Scene Root", {0, 0, 0}, {1, 1, 1});
            if (kinds.back() != 2)
                m.materials = {material(kinds.back() ? "ad_x.tga" : "x.tga", 0, 3, 0)};
            f.meshes.push_back(m);
        }
        std::vector<int> expected(count);
        for (int i = 0; i < count; ++i)
            expected[i] = i;
        for (int i = 0; i < count; ++i)
            for (int j = 0; j < count; ++j)
                if (kinds[expected[i]] != 2 && kinds[expected[j]] != 2 && kinds[expected[i]] < kinds[expected[j]])
                    std::swap(expected[i], expected[j]);
        Loaded l(f);
        std::vector<std::string> got, want;
        for (SceneNode* n : l.scene.nodes)
            got.push_back(n->name);
        for (int i : expected)
            want.push_back("n" + std::to_string(i));
        ASSERT_EQ(got, want) << "round " << round;
    }

    // Two rooms of one name: each lists every member; the members, the portals into the name
    // and the dummy-named portal see the last of them.
    BssFile f;
    f.meshes = {mesh("hall", "Scene Root", {0, 0, 0}, {1, 1, 1}), mesh("chair", "hall", {0, 0, 0}, {1, 1, 1}),
                mesh("hall", "Scene Root", {0, 0, 0}, {1, 1, 1})};
    f.portals.push_back({"hall", "hall", {{0, 0, 0}}, {}, {1, 0, 0}});
    f.portals.push_back({"hall", "emit door", {{0, 0, 0}}, {}, {1, 0, 0}});
    f.dummies.push_back({"emit door", "hall", 2, 0, {{0, 0, 0}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"emit door", "chair", 2, 0, {{0, 0, 0}}, {{0, 0, 0, 1}}});
    Loaded l(f);
    Scene& s = l.scene;
    SceneNode* first = s.nodes[0];
    SceneNode* chair = s.nodes[1];
    SceneNode* last = s.nodes[2];
    for (SceneNode* hall : {first, last}) {
        ASSERT_EQ(hall->members.size(), 2u);
        EXPECT_EQ(hall->members[0], &chair->visible);
        EXPECT_EQ(hall->members[1], &s.dummies[0]->visible);
        EXPECT_EQ(hall->portals, (std::vector<Portal*>{s.portals[0], s.portals[1]}));
    }
    EXPECT_EQ(chair->parentVisible, &last->visible);
    EXPECT_EQ(chair->members, (std::vector<std::uint8_t*>{&s.dummies[1]->visible}));
    EXPECT_EQ(s.portals[0]->target, last);
    EXPECT_EQ(s.portals[1]->targetVisible, &s.dummies[1]->visible);
}

TEST(LoadScene, CamerasStartAtTheirFirstKeyAndTheTourIsLeftToTheRenderer)
{
    BssFile one;
    one.cameras = {camera(4)};
    Loaded a(one);
    ASSERT_EQ(a.scene.cameras.size(), 1u);
    CameraTrack* c = a.scene.cameras[0];
    EXPECT_EQ(a.scene.currentCamera, 0);
    EXPECT_TRUE(a.scene.cameraBag.empty());
    EXPECT_EQ(c->keyRotations[0], (Quat{-0.1f, -0.2f, -0.3f, 0.9f}));
    EXPECT_EQ(c->rotation, c->keyRotations[0]);
    EXPECT_FLOAT_EQ(c->fov, 0.5f * 57.32484f);
    EXPECT_EQ(c->position, (Vec3{0, 0, 0}));
    EXPECT_EQ(c->keyIndex, 0);

    // Four tracks: those with keys start at their first key, looking along +X with Y up; the one
    // without keys is left as made. No track is picked and the bag stays empty.
    BssFile four;
    four.cameras = {camera(3), camera(3), camera(0), camera(3)};
    Loaded b(four);
    ASSERT_EQ(b.scene.cameras.size(), 4u);
    EXPECT_TRUE(b.scene.cameraBag.empty());
    EXPECT_EQ(b.scene.currentCamera, 0);
    for (std::size_t i : {0u, 1u, 3u}) {
        const CameraTrack& t = *b.scene.cameras[i];
        EXPECT_EQ(t.position, t.keyPositions[0]) << i;
        EXPECT_EQ(t.direction, (Vec3{1, 0, 0})) << i;
        EXPECT_EQ(t.up, (Vec3{0, 1, 0})) << i;
        EXPECT_FALSE(t.finished) << i;
    }
    EXPECT_EQ(b.scene.cameras[2]->fov, 0.0f);

    // No tracks at all: the scene loads with nothing to pick.
    BssFile none;
    none.meshes = {mesh("hall", "Scene Root", {0, 0, 0}, {1, 1, 1})};
    Loaded n(none);
    EXPECT_TRUE(n.scene.cameras.empty());
    EXPECT_TRUE(n.scene.cameraBag.empty());
    EXPECT_EQ(n.scene.currentCamera, 0);
    EXPECT_EQ(n.scene.nodes.size(), 1u);
}

TEST(LoadScene, PlacementDummiesBecomeInstancesAndAnimatedModels)
{
    BsmFile model;
    BsmSubMeshRecord hull;
    hull.name = "Hull";
    hull.parentName = "Scene Root";
    hull.vertices = {{-1, -2, -3}, {1, 2, 3}};
    model.subMeshes = {hull};
    BssFile f;
    f.meshes = {mesh("hall", "Scene Root", {0, 0, 0}, {100, 100, 100})};
    f.dummies.push_back({"instance firepillar  03", "hall", 3, 10, {{1, 2, 3}, {4, 5, 6}},
                         {{0, 0, 1, 0}, {0, 0, 0, 1}}});
    f.dummies.push_back({"instance clock", "hall", 3, 0, {{7, 8, 9}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"animmodel livingplant 01", "hall", 4, 0, {{5, 5, 5}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"emit steam01", "hall", 2, 0, {{3, 3, 3}, {4, 4, 4}}, {{0, 0, 0, 1}, {0, 0, 0, 1}}});
    Loaded l(f, {{"Models\\firepillar .bsm", writeBsm(model)}});
    Scene& s = l.scene;

    std::vector<std::string> order;
    for (SceneNode* n : s.nodes)
        order.push_back(n->name);
    EXPECT_EQ(order, (std::vector<std::string>{"hall", "instance firepillar  03", "instance clock",
                                               "animmodel livingplant 01"}));
    SceneNode* pillar = s.nodes[1];
    EXPECT_EQ(pillar->modelName, "firepillar ");
    EXPECT_EQ(pillar->isInstance, 1);
    EXPECT_EQ(pillar->isKeyAnimated, 1);
    EXPECT_EQ(pillar->keyCount, 2);
    EXPECT_EQ(pillar->keyDelay, 10);
    EXPECT_EQ(pillar->radius, 1000.0f);
    EXPECT_EQ(pillar->position, (Vec3{1, 2, 3}));
    ASSERT_NE(pillar->instance, nullptr);
    EXPECT_EQ(pillar->instance->rotation, (Quat{0, 0, 1, 0}));
    EXPECT_EQ(pillar->instance->nodeCount, 1);
    EXPECT_EQ(pillar->size, (Vec3{4, 8, 12}));
    SceneNode* clock = s.nodes[2];
    EXPECT_EQ(clock->modelName, "clock");
    EXPECT_EQ(clock->isKeyAnimated, 0);
    EXPECT_EQ(clock->instance->nodeCount, 0);  // no such file: an empty model
    EXPECT_EQ(gModelManager.count, 2);
    EXPECT_EQ(s.nodes[3]->isAnimatedModel, 1);
    // The loader makes the animated model itself (no such file: an empty one).
    ASSERT_NE(s.nodes[3]->animatedModel, nullptr);
    EXPECT_EQ(s.nodes[3]->modelName, "livingplant");
    // Only the emitter stays a dummy, at its first key.
    ASSERT_EQ(s.dummies.size(), 1u);
    EXPECT_EQ(s.dummies[0]->shortName, "steam01");
    EXPECT_EQ(s.dummies[0]->position, (Vec3{3, 3, 3}));
    EXPECT_EQ(s.dummies[0]->worldPosition, (Vec3{3, 3, 3}));
    EXPECT_EQ(s.dummies[0]->keyCount, 2);
    // Room members: the three placed nodes and the emitter.
    EXPECT_EQ(s.nodes[0]->members.size(), 4u);
    // Model vertices come after the scene's.
    EXPECT_EQ(pillar->instance->nodes[0].firstVertex, 3u);
}

// The baked light of a still model goes onto its instance's nodes, a part left empty keeps its
// GL lights; light that does not fit the model (another vertex count, an unknown instance) is
// left out with one line each, and that model is lit by its lamps.
TEST(LoadScene, BakedLightOfStillModelsGoesOntoTheirNodes)
{
    BsmFile model;
    BsmSubMeshRecord hull;
    hull.name = "Hull";
    hull.parentName = "Scene Root";
    hull.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    hull.faces = {{0, 1, 2}};
    hull.texVertices = hull.vertices;
    hull.texFaces = hull.faces;
    hull.normals = {{0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
    BsmSubMeshRecord lid = hull;
    lid.name = "Lid";
    lid.parentName = "Hull";
    model.subMeshes = {hull, lid};
    BssFile f;
    f.meshes = {mesh("hall", "Scene Root", {0, 0, 0}, {100, 100, 100})};
    f.dummies.push_back({"instance crate 01", "hall", 3, 0, {{1, 2, 3}}, {{0, 0, 0, 1}}});
    f.dummies.push_back({"instance crate 02", "hall", 3, 0, {{5, 2, 3}}, {{0, 0, 0, 1}}});
    f.bakedLight.present = true;
    f.bakedLight.placed.push_back({"instance crate 01", {{10, 20, 30, 40, 50, 60, 70, 80, 90}, {}}});
    f.bakedLight.placed.push_back({"instance crate 02", {{1, 2, 3, 4, 5, 6}, {}}});  // two corners of three
    f.bakedLight.placed.push_back({"instance chest 01", {{1, 2, 3, 4, 5, 6, 7, 8, 9}}});
    Loaded l(f, {{"Models\\crate.bsm", writeBsm(model)}});
    SceneNode* first = l.node("instance crate 01");
    SceneNode* second = l.node("instance crate 02");
    ASSERT_TRUE(first && first->instance && second && second->instance);
    ASSERT_EQ(first->instance->nodes.size(), 2u);
    EXPECT_EQ(first->instance->nodes[0].bakedLight, (std::vector<std::uint8_t>{10, 20, 30, 40, 50, 60, 70, 80, 90}));
    EXPECT_TRUE(first->instance->nodes[1].bakedLight.empty());
    EXPECT_TRUE(second->instance->nodes[0].bakedLight.empty());
    EXPECT_FALSE(l.scene.malformed);
    std::vector<std::string> lines = l.media.logLines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& s) { return s.find("does not fit its model") != std::string::npos; }),
              2);
}

TEST(LoadScene, LightsByBoxAndByName)
{
    BssFile f;
    f.meshes = {mesh("box", "room", {0, 0, 0}, {10, 10, 10}), mesh("far", "room", {1000, 0, 0}, {1010, 10, 10})};
    BssMeshRecord lit = mesh("lit", "room", {0, 0, 0}, {10, 10, 10});
    lit.hasLightmap = 1;
    lit.lightmapName = "lm.tga";
    lit.lightmapVertices = {{0, 0, 0}};
    f.meshes.push_back(lit);
    // Inside the box margin (2 * 40) and naming "box": added once. Outside and naming "far"
    // twice: added twice. Lightmapped nodes get none.
    f.lights.push_back({{85, 5, 5}, {1, 0.5f, 0.25f}, 40, 1, 2, 300, {"box", "lit"}});
    f.lights.push_back({{-500, 0, 0}, {1, 1, 1}, 40, 1, 1, 300, {"far", "", "far", "box "}});
    f.lights.push_back({{90, 5, 5}, {1, 1, 1}, 40, 1, 1, 300, {}});  // exactly on the margin: outside
    Loaded l(f);
    SceneLight* first = l.scene.lights[0];
    EXPECT_EQ(first->position[3], 1.0f);
    EXPECT_FLOAT_EQ(first->ambient[0], 3.2f);
    EXPECT_FLOAT_EQ(first->ambient[3], 2.0f);
    EXPECT_FLOAT_EQ(first->diffuse[1], 1.0f);
    EXPECT_FLOAT_EQ(first->specular[2], 0.5f);
    EXPECT_EQ(first->affectedCount, 2);
    EXPECT_EQ(l.node("box")->lights, (std::vector<SceneLight*>{first}));
    EXPECT_EQ(l.node("far")->lights, (std::vector<SceneLight*>{l.scene.lights[1], l.scene.lights[1]}));
    EXPECT_TRUE(l.node("lit")->lights.empty());

    // Many boxes and lights, margins of every size, a light with no number for a margin, lights
    // naming nodes: each node gets exactly what testing every light in order gives.
    BssFile g;
    std::uint32_t seed = 11;
    auto next = [&seed] { return float((seed = seed * 1103515245u + 12345u) >> 16 & 0x7fff) / 32768.0f; };
    for (int i = 0; i < 60; ++i) {
        const Vec3 lo{next() * 2000 - 1000, next() * 200, next() * 200};
        g.meshes.push_back(mesh("n" + std::to_string(i % 45), "room", lo, {lo.x + next() * 300, lo.y + 50, lo.z + 50}));
    }
    for (int i = 0; i < 80; ++i) {
        BssLightRecord light{{next() * 2600 - 1300, next() * 250, next() * 250}, {1, 1, 1},
                             i == 7 ? std::nanf("") : next() * (i % 10 == 0 ? 400 : 40), 1, 1, 300, {}};
        if (i % 3 == 0)
            light.affectedNames = {"n" + std::to_string(i % 50), "n" + std::to_string(i % 50)};
        g.lights.push_back(light);
    }
    Loaded m(g);
    for (SceneNode* node : m.scene.nodes) {
        std::vector<SceneLight*> expected;
        for (SceneLight* light : m.scene.lights) {
            bool inside = true;
            const float lo[3] = {node->boxMin.x, node->boxMin.y, node->boxMin.z};
            const float hi[3] = {node->boxMax.x, node->boxMax.y, node->boxMax.z};
            for (int k = 0; k < 3; ++k)
                inside = inside && light->position[k] > lo[k] - 2.0f * light->margin &&
                         light->position[k] < hi[k] + 2.0f * light->margin;
            if (inside)
                expected.push_back(light);
            else
                for (const std::string& name : light->affectedNames)
                    if (name == node->name)
                        expected.push_back(light);
        }
        EXPECT_EQ(node->lights, expected) << node->name;
    }
}

TEST(LoadScene, LimitsShowTheMessageAndDropTheExcess)
{
    BssFile f;
    BssMeshRecord big = mesh("big", "Scene Root", {0, 0, 0}, {1, 1, 1});
    for (int i = 0; i < 321; ++i)
        big.materials.push_back(material("t" + std::to_string(i) + ".tga", 0, i == 0 || i == 320 ? 3 : 0, 0));
    f.meshes.push_back(big);
    BssLightRecord light{{0, 0, 0}, {1, 1, 1}, 40, 1, 1, 300, {}};
    for (int i = 0; i < 41; ++i)
        light.affectedNames.push_back("n" + std::to_string(i));
    f.lights.push_back(light);
    SceneLoadOptions options;
    ::testing::internal::CaptureStderr();
    scenetest::MediaFixture media({{"Models\\test.bss", writeBss(f)}, {"Textures\\tex_default.tga", scenetest::tinyTga()}});
    Scene s;
    options.showMessages = true;
    loadScene(s, options);
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: adas\nError: adas\n");
    ASSERT_EQ(s.nodes.size(), 1u);
    EXPECT_EQ(s.nodes[0]->materials.size(), 1u);  // record 320 is past the table
    EXPECT_EQ(s.lights[0]->affectedCount, 39);
    EXPECT_EQ(s.lights[0]->affectedNames.back(), "n38");
    EXPECT_FALSE(s.malformed);
}

TEST(LoadScene, MalformedFilesLoadTheSoundPartAndReportOnce)
{
    BssFile f;
    f.meshes = {mesh("hall", "Scene Root", {0, 0, 0}, {1, 1, 1})};
    f.meshes[0].materials = {material("wall.tga", 0, 3, 0)};
    f.cameras = {camera(3)};
    f.lights.push_back({{0, 0, 0}, {1, 1, 1}, 40, 1, 1, 300, {"hall"}});
    std::vector<std::uint8_t> bytes = writeBss(f);
    bytes.resize(bytes.size() - 3);  // cut inside the light's last name
    {
        scenetest::MediaFixture media({{"Models\\test.bss", bytes}, {"Textures\\tex_default.tga", scenetest::tinyTga()}});
        Scene s;
        ::testing::internal::CaptureStderr();
        loadScene(s);
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_TRUE(s.malformed);
        EXPECT_EQ(s.nodes.size(), 1u);
        EXPECT_EQ(s.cameras.size(), 1u);
        EXPECT_TRUE(s.lights.empty());
        std::vector<std::string> lines = media.logLines();
        ASSERT_GE(lines.size(), 1u);
        EXPECT_EQ(lines[0].rfind("Malformed scene file Models/test.BSS: ", 0), 0u) << lines[0];
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        EXPECT_NE(err.find("Models/test.BSS"), std::string::npos);
    }
    // A run past the mesh's corners, a face naming a missing vertex or a run naming a missing
    // texture entry: that mesh alone is dropped; the records before and after it stay.
    BssFile g;
    g.meshes = {mesh("ok", "Scene Root", {0, 0, 0}, {1, 1, 1}), mesh("bad", "Scene Root", {0, 0, 0}, {1, 1, 1}),
                mesh("after", "Scene Root", {0, 0, 0}, {1, 1, 1})};
    g.meshes[1].materials = {material("wall.tga", 1, 3, 0)};
    g.cameras = {camera(3)};
    BssFile h = g;
    h.meshes[1].materials = {material("wall.tga", 0, 3, 0)};
    h.meshes[1].faces[0].z = 3.0f;
    BssFile k = g;
    k.meshes[1].materials = {material("wall.tga", 0, 3, 1)};  // names an entry that does not exist
    BssFile portal = g;
    portal.meshes[1].materials.clear();
    portal.portals.push_back({"ok", "after", {{0, 0, 0}}, {{0, 0, 1}}, {1, 0, 0}});  // point 1 is missing
    portal.portals.push_back({"after", "ok", {{0, 0, 0}}, {}, {1, 0, 0}});
    for (const BssFile* file : {&g, &h, &k, &portal}) {
        Loaded l(*file);
        EXPECT_TRUE(l.scene.malformed);
        std::vector<std::string> names;
        for (SceneNode* n : l.scene.nodes)
            names.push_back(n->name);
        if (file == &portal) {
            EXPECT_EQ(names, (std::vector<std::string>{"ok", "bad", "after"}));
            ASSERT_EQ(l.scene.portals.size(), 1u);
            EXPECT_EQ(l.scene.portals[0]->fromRoom, "after");
            EXPECT_NE(l.scene.error.find("portal 0"), std::string::npos) << l.scene.error;
        } else {
            EXPECT_EQ(names, (std::vector<std::string>{"ok", "after"}));
            EXPECT_EQ(gVertexStore.size(), 6u);
        }
        EXPECT_EQ(l.scene.cameras.size(), 1u);
    }
    // Both at once: the records read before the cut are checked as well.
    {
        std::vector<std::uint8_t> cut = writeBss(k);
        cut.resize(cut.size() - 2);
        scenetest::MediaFixture media({{"Models\\test.bss", cut}, {"Textures\\tex_default.tga", scenetest::tinyTga()}});
        Scene s;
        SceneLoadOptions quiet;
        quiet.showMessages = false;
        loadScene(s, quiet);
        EXPECT_TRUE(s.malformed);
        ASSERT_EQ(s.nodes.size(), 2u);
        EXPECT_NE(s.error.find("texture entry 1"), std::string::npos) << s.error;
    }
    // Counts far beyond the bytes: reported, nothing allocated for them.
    std::vector<std::uint8_t> huge = {0xff, 0xff, 0xff, 0x7f};
    scenetest::MediaFixture media({{"Models\\test.bss", huge}});
    Scene s;
    SceneLoadOptions quiet;
    quiet.showMessages = false;
    loadScene(s, quiet);
    EXPECT_TRUE(s.malformed);
    EXPECT_TRUE(s.nodes.empty());
}

TEST(LoadScene, MissingFileIsAnEmptySceneAndNothingIsReported)
{
    scenetest::MediaFixture media({});
    Scene s;
    loadScene(s);
    EXPECT_FALSE(s.malformed);
    EXPECT_TRUE(s.nodes.empty() && s.cameras.empty() && s.portals.empty() && s.lights.empty());
    EXPECT_TRUE(media.logLines().empty());

    // A file of no bytes is there but damaged: reported, and the scene stays empty.
    scenetest::MediaFixture empty({media::RarWriteEntry{"Models\\test.bss", std::vector<std::uint8_t>()}});
    Scene e;
    SceneLoadOptions quiet;
    quiet.showMessages = false;
    loadScene(e, quiet);
    EXPECT_TRUE(e.malformed);
    EXPECT_EQ(e.error, "the file is empty");
    EXPECT_TRUE(e.nodes.empty());
}
