// Static models: parsing, flags, float indices, vertex-store runs, the model table and
// malformed files.
#include <gtest/gtest.h>

#include <algorithm>

#include "scene/bsm_writer.h"
#include "scene/model_instance.h"
#include "scene/static_model.h"
#include "scene/tests/test_support.h"

using namespace velmora;
using namespace velmora::scene;
using math::Vec3;

namespace {

// These tests build small models as in-memory records, turn them into bytes with writeBsm, and
// serve those bytes as archive entries through a MediaFixture. The model manager then loads them
// by name, and the tests compare the parsed model, the shared vertex store, the texture table and
// the log with values worked out by hand from the records. The store and the tables are global, so
// the expected counts rely on both being empty once the fixture has been built. Changing a vertex,
// face or sub-mesh in the builders therefore shifts expected numbers in several tests.
BsmSubMeshRecord subMesh(const std::string& name, const std::string& parent, Vec3 pivot = {})
{
    BsmSubMeshRecord m;
    m.baseTextureName = "C:\\Art\\Maps\\tex_" + name + ".tga";
    m.name = name;
    m.parentName = parent;
    m.pivot = pivot;
    // The ranges are 2, 3 and 4 on x, y and z, all different, so a swapped axis shows up in the
    // extent check.
    m.vertices = {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}, {1, 1, -4}};
    // Indices are stored as floats: 2.9 must select vertex 2, and 3.0 is the highest valid index
    // for four vertices.
    m.faces = {{0, 1, 2.9f}, {3.0f, 2, 1}};
    m.texVertices = {{0, 0, 0}, {1, 0, 0}, {0.25f, 0.75f, 0}};
    m.texFaces = {{0, 1, 2}, {2, 1.99f, 0}};
    // One normal per face corner, 2 faces * 3 = 6. The differing z values tell which corner a
    // normal was taken from.
    for (int i = 0; i < 6; ++i)
        m.normals.push_back({0, 0, static_cast<float>(i + 1)});  // not unit: kept as stored
    return m;
}

// Five sub-meshes of two triangles give 5 * 6 = 30 store vertices. "Scene Root " and "Scene" are
// near misses of the root name, and the dummies are listed out of name order so that a load which
// sorted them would fail.
BsmFile clockModel()
{
    BsmFile f;
    f.subMeshes = {subMesh("Hull", "Scene Root"), subMesh("Pendulum", "Hull", {0, 0, 5}),
                   subMesh("Arrow01", "Hull", {1, 1, 1}), subMesh("Arrow02", "Scene Root "),
                   subMesh("Arrow03", "Scene")};
    f.dummies = {{{1, 2, 3}, "emit steam02", "Hull", {0, 0, 0, 1}, 2},
                 {{4, 5, 6}, "emit steam01", "Hull", {0, 0, 0, 1}, 2}};
    return f;
}

media::RarWriteEntry entry(const std::string& name, std::vector<std::uint8_t> bytes)
{
    return {name, std::move(bytes)};
}

}  // namespace

TEST(StaticModel, LoadsSubMeshesFlagsCornersAndRuns)
{
    scenetest::MediaFixture media({entry("Models\\clock.bsm", writeBsm(clockModel())),
                                 entry("Textures\\tex_default.tga", scenetest::tinyTga())});
    gVertexStore.vertices.resize(7);  // something before: runs start after it
    StaticModel* model = gModelManager.loadModel("clock");
    ASSERT_NE(model, nullptr);
    EXPECT_FALSE(model->malformed);
    // Has to stop the test on a mismatch, because the loops below index five sub-meshes.
    ASSERT_EQ(model->subMeshCount, 5);
    const char* names[] = {"Hull", "Pendulum", "Arrow01", "Arrow02", "Arrow03"};
    const int attached[] = {0, 1, 1, 1, 1};  // only the exact "Scene Root" is unattached
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(model->subMeshes[i].name, names[i]);
        EXPECT_EQ(model->subMeshes[i].attached, attached[i]) << names[i];
        EXPECT_EQ(model->subMeshes[i].baseTextureName, std::string("tex_") + names[i] + ".tga");
    }
    ASSERT_EQ(model->dummies.size(), 2u);
    EXPECT_EQ(model->dummies[0].name, "emit steam02");
    EXPECT_EQ(model->dummies[0].shortName, "steam02");
    EXPECT_EQ(model->dummies[1].parentName, "Hull");
    EXPECT_EQ(model->dummies[1].position, (Vec3{4, 5, 6}));

    const SubMesh& pendulum = model->subMeshes[1];
    EXPECT_EQ(pendulum.faceCount, 2);
    EXPECT_EQ(pendulum.vertexCount, 4);
    ASSERT_EQ(pendulum.triangles.size(), 2u);
    // Face component 2.9 selects vertex 2; positions are relative to the pivot (0, 0, 5).
    EXPECT_EQ(pendulum.triangles[0].corners[2].position, (Vec3{0, 3, -5}));
    // Corner 0 of face {3, 2, 1} is vertex 3, so (1, 1, -4) minus the pivot (0, 0, 5) gives (1, 1,
    // -9).
    EXPECT_EQ(pendulum.triangles[1].corners[0].position, (Vec3{1, 1, -9}));
    // Texture index 1.99 truncates to 1.
    EXPECT_EQ(pendulum.triangles[1].corners[1].u, 1.0f);
    EXPECT_EQ(pendulum.triangles[0].corners[2].v, 0.75f);
    // Normals are picked by corner number, not by vertex index: face 1, corner 2 is 1 * 3 + 2 = 5,
    // whose z is 6.
    EXPECT_EQ(pendulum.triangles[1].corners[2].normal, (Vec3{0, 0, 6}));

    // Runs in sub-mesh order after the 7 vertices already there; lightmap coordinates 0.
    for (int i = 0; i < 5; ++i) {
        const SubMesh& m = model->subMeshes[i];
        // Each sub-mesh takes six vertices, so the pendulum (i = 1) occupies 13 to 18 and its
        // endVertex is 19, one past the last.
        EXPECT_EQ(m.firstVertex, 7u + 6u * i);
        EXPECT_EQ(m.endVertex, m.firstVertex + 6);
        ASSERT_EQ(m.indices.size(), 6u);
        EXPECT_EQ(m.indices.front(), m.firstVertex);
        EXPECT_EQ(m.indices.back(), m.endVertex - 1);
    }
    // 7 existing vertices plus 5 * 6 new ones.
    ASSERT_EQ(gVertexStore.size(), 37u);
    const SceneVertex& v = gVertexStore.vertices[pendulum.firstVertex + 2];
    EXPECT_EQ(v.position, (Vec3{0, 3, -5}));
    EXPECT_EQ(v.u, 0.25f);
    EXPECT_EQ(v.lightmapU, 0.0f);
    // extent = 2 * (max - min) over every vertex of the file.
    EXPECT_EQ(model->extent, (Vec3{4, 6, 8}));
    // Texture names: "Textures/" + the stored name after its last separator; missing ones
    // fall back to the default texture, one texture each.
    auto& textures = textures::gTextureManager.textures;
    EXPECT_EQ(textures.count("Textures/tex_Hull.tga"), 1u);
    EXPECT_NE(model->subMeshes[0].baseTexture, model->subMeshes[1].baseTexture);
}

TEST(StaticModel, SecondRequestReusesTheModelAndTrailingBlankNamesAreExact)
{
    scenetest::MediaFixture media({entry("Models\\firepillar .bsm", writeBsm(clockModel())),
                                 entry("Textures\\tex_default.tga", scenetest::tinyTga())});
    ModelInstance a, b, c;
    const StaticModel* first = gModelManager.getInstance("firepillar ", a);
    ASSERT_NE(first, nullptr);
    std::uint32_t size = gVertexStore.size();
    EXPECT_EQ(size, 30u);
    EXPECT_EQ(gModelManager.getInstance("firepillar ", b), first);
    EXPECT_EQ(gVertexStore.size(), size);
    EXPECT_EQ(gModelManager.count, 1);
    // A reused model must still fill in the new instance, with one node per sub-mesh.
    EXPECT_EQ(b.nodeCount, 5);
    // Without the blank there is no such file: an empty model under that name.
    const StaticModel* empty = gModelManager.getInstance("firepillar", c);
    ASSERT_NE(empty, nullptr);
    EXPECT_NE(empty, first);
    EXPECT_EQ(empty->name, "firepillar");
    EXPECT_EQ(empty->subMeshCount, 0);
    EXPECT_FALSE(empty->malformed);
    // With no vertices, 2 * (max - min) comes out negative, not zero: the difference is -1999998
    // on each axis. Code that reads the extent of an empty model has to expect this.
    EXPECT_EQ(empty->extent, (Vec3{-3999996, -3999996, -3999996}));
    EXPECT_EQ(gVertexStore.size(), size);
    EXPECT_EQ(c.nodeCount, 0);
}

TEST(StaticModel, MalformedFilesLoadEmptyWithOneLogLine)
{
    std::vector<std::uint8_t> good = writeBsm(clockModel());
    std::vector<std::uint8_t> truncated(good.begin(), good.end() - 10);
    BsmFile badIndex = clockModel();
    // Valid indices are 0 to 3, so 4 is the first one out of range. Sub-mesh 2 is Arrow01, the
    // name the log line must contain.
    badIndex.subMeshes[2].faces[1].y = 4.0f;  // only 4 vertices
    BsmFile nanIndex = clockModel();
    // Comparisons with NaN are false, so a check written only as "below 0 or at least the count"
    // would let this index through.
    nanIndex.subMeshes[0].texFaces[0].x = std::numeric_limits<float>::quiet_NaN();
    BsmFile fewTexFaces = clockModel();
    // Leaves two faces but only one texture face.
    fewTexFaces.subMeshes[4].texFaces.pop_back();
    scenetest::MediaFixture media({entry("Models\\truncated.bsm", truncated),
                                 entry("Models\\badindex.bsm", writeBsm(badIndex)),
                                 entry("Models\\nanindex.bsm", writeBsm(nanIndex)),
                                 entry("Models\\fewtex.bsm", writeBsm(fewTexFaces)),
                                 entry("Textures\\tex_default.tga", scenetest::tinyTga())});
    for (const char* name : {"truncated", "badindex", "nanindex", "fewtex"}) {
        StaticModel* model = gModelManager.loadModel(name);
        ASSERT_NE(model, nullptr);
        EXPECT_TRUE(model->malformed) << name;
        EXPECT_EQ(model->name, name);
        EXPECT_TRUE(model->subMeshes.empty()) << name;
        EXPECT_TRUE(model->dummies.empty()) << name;
    }
    // In badindex the first two sub-meshes are valid, yet their vertices must not stay in the
    // store either.
    EXPECT_EQ(gVertexStore.size(), 0u);
    EXPECT_TRUE(textures::gTextureManager.textures.empty());  // nothing of a bad file is loaded
    std::vector<std::string> lines = media.logLines();
    ASSERT_EQ(lines.size(), 4u);
    // rfind from position 0 is a prefix test. The path is logged with a forward slash and an
    // upper-case extension, unlike the archive entry it was found under.
    EXPECT_EQ(lines[0].rfind("Malformed model file Models/truncated.BSM: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[1].find("Models/badindex.BSM"), std::string::npos);
    EXPECT_NE(lines[1].find("Arrow01"), std::string::npos) << lines[1];
}

TEST(StaticModel, TheFortyFirstModelIsDroppedWithALogLine)
{
    scenetest::MediaFixture media({});
    // None of these names has a file, but each empty model still takes up a table slot.
    for (int i = 0; i < kMaxModels; ++i) {
        ModelInstance instance;
        ASSERT_NE(gModelManager.getInstance("m" + std::to_string(i), instance), nullptr);
    }
    ModelInstance extra;
    extra.extent = {1, 2, 3};
    EXPECT_EQ(gModelManager.getInstance("one too many", extra), nullptr);
    EXPECT_EQ(gModelManager.count, kMaxModels);
    EXPECT_EQ(extra.nodeCount, 0);
    std::vector<std::string> lines = media.logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Model table full, model not loaded: one too many");
    // Names already loaded still answer.
    ModelInstance again;
    // The lookup by name has to come before the check for a full table, otherwise loaded models
    // could no longer be requested.
    EXPECT_NE(gModelManager.getInstance("m39", again), nullptr);
}
