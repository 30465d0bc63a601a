// glTF import: the two-room house converted by the conventions (rooms, portals both ways, the
// camera track at the tour's key rate, the light, one model placed twice, textures), and bad
// files refused with one message each.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "authoring/importer/gltf_import.h"
#include "authoring/importer/tests/gltf_fixture.h"
#include "render/camera.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;
using test::HouseFaults;
using test::TwoRoomHouse;

class ImportTest : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() / ("velmora-import-test-" + std::to_string(::getpid()));
    void TearDown() override { fs::remove_all(dir); }
};

const SceneMeshDef* mesh(const Interior& in, const std::string& name)
{
    for (const SceneMeshDef& m : in.meshes)
        if (m.name == name)
            return &m;
    return nullptr;
}

TEST_F(ImportTest, TwoRoomHouseFollowsTheConventions)
{
    ImportedInterior out;
    std::string error;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir).string(), {}, out, error)) << error;
    const Interior& in = out.interior;
    EXPECT_EQ(2, out.rooms);
    EXPECT_EQ(2, out.portals);
    EXPECT_EQ(1, out.tracks);
    EXPECT_EQ(1, out.lights);

    // Rooms: shells under "Scene Root", Z up in units (1 m = 100): the hall spans x 0..500, z 0..300.
    const SceneMeshDef* hall = mesh(in, "hall");
    ASSERT_NE(nullptr, hall);
    EXPECT_EQ("Scene Root", hall->parent);
    float zMax = 0, xMax = 0;
    for (const TriList& run : hall->runs)
        for (const Tri& t : run.tris)
            for (const V3& p : t.p)
                zMax = std::max(zMax, p.z), xMax = std::max(xMax, p.x);
    EXPECT_NEAR(300, zMax, 1e-3);
    EXPECT_NEAR(500, xMax, 1e-3);
    ASSERT_EQ(2u, hall->materials.size());
    EXPECT_EQ("floor.tga", hall->materials[0].base);
    ASSERT_NE(nullptr, mesh(in, "study"));
    // The study's second UV set is its lightmap layout; the hall has none, the packer lays it out.
    EXPECT_TRUE(hall->lightmapUv.empty());
    ASSERT_EQ(mesh(in, "study")->triangleCount() * 6, mesh(in, "study")->lightmapUv.size());
    EXPECT_NEAR(1.0f / 30, mesh(in, "study")->lightmapUv[0], 1e-6);  // the floor quad starts cell 0

    // The doorway both ways, each wound counter-clockwise seen from its own room, its normal
    // pointing into it.
    ASSERT_EQ(2u, in.portals.size());
    for (const PortalDef& p : in.portals) {
        ASSERT_EQ(4u, p.points.size());
        const float into = p.fromRoom == "hall" ? -1.0f : 1.0f;
        EXPECT_NEAR(into, p.normal.x, 1e-5) << p.fromRoom;
        EXPECT_GT(dot(cross(p.points[1] - p.points[0], p.points[2] - p.points[0]), p.normal), 0);
        for (const V3& v : p.points)
            EXPECT_NEAR(500, v.x, 1e-3);
    }
    EXPECT_EQ("study", in.portals[0].toRoom);
    EXPECT_EQ("hall", in.portals[1].toRoom);

    // The camera: keys at the tour's key rate over the flight, plus the key the tour never
    // reaches; looking along +X with +Z up; yfov 60 degrees as the renderer takes it.
    ASSERT_EQ(1u, in.cameras.size());
    const std::vector<CameraKey>& keys = in.cameras[0].keys;
    const double rate = 55.0 * render::kCameraKeySpeed;
    ASSERT_EQ(std::size_t(std::ceil(TwoRoomHouse::kTourSeconds * rate)) + 2, keys.size());
    for (std::size_t k : {std::size_t(0), std::size_t(7), std::size_t(20), keys.size() - 1}) {
        const float t = std::min(float(k / rate), TwoRoomHouse::kTourSeconds);
        EXPECT_NEAR(TwoRoomHouse::cameraX(t) * 100, keys[k].position.x, 0.05) << k;
        EXPECT_NEAR(200, keys[k].position.y, 1e-3);
        EXPECT_NEAR(150, keys[k].position.z, 1e-3);
    }
    const Q4 view = conjugate(keys[3].rotation);
    const V3 dir = rotate(view, {0, 0, -1}), up = rotate(view, {0, 1, 0});
    EXPECT_NEAR(1, dir.x, 1e-5);
    EXPECT_NEAR(1, up.z, 1e-5);
    EXPECT_NEAR(60, keys[0].fov * render::kFovScale, 1e-3);

    // The light, in units, with its colour; the crates are one model placed twice in the study.
    ASSERT_EQ(1u, in.lights.size());
    EXPECT_NEAR(TwoRoomHouse::kLightX * 100, in.lights[0].position.x, 1e-3);
    EXPECT_NEAR(TwoRoomHouse::kLightZ * 100, in.lights[0].position.z, 1e-3);
    EXPECT_NEAR(0.75f, in.lights[0].colour.z, 1e-6);
    EXPECT_EQ("study", in.lights[0].room);
    ASSERT_EQ(1u, in.models.size());
    EXPECT_EQ("crate", in.models[0].name);
    EXPECT_EQ("crate.tga", in.models[0].parts[0].base);
    ASSERT_EQ(2u, in.dummies.size());
    EXPECT_EQ("instance crate 01", in.dummies[0].name);
    EXPECT_EQ("instance crate 02", in.dummies[1].name);
    for (const DummyDef& d : in.dummies) {
        EXPECT_EQ(scene::kInstanceDummy, d.kind);
        EXPECT_EQ("study", d.parent);
    }
    EXPECT_EQ(in.lights[0].affected, (std::vector<std::string>{"instance crate 01", "instance crate 02"}));
    // Model space is Z up: the crate stands 60 units tall on z = 0; the second one turned by 30
    // degrees about Z, as placed (the draw turns model vertices by the stored rotation's conjugate).
    float top = 0;
    for (const ModelPartDef& p : in.models[0].parts)
        for (const Tri& t : p.tris.tris)
            for (const V3& v : t.p)
                top = std::max(top, v.z);
    EXPECT_NEAR(60, top, 1e-3);
    const V3 turned = rotate(conjugate(in.dummies[1].rotations[0]), {1, 0, 0});
    EXPECT_NEAR(std::cos(kPi / 6), turned.x, 1e-5);
    EXPECT_NEAR(std::sin(kPi / 6), turned.y, 1e-5);
    EXPECT_NEAR(900, in.dummies[1].positions[0].x, 1e-3);

    // Textures: the two pictures plus plain colours, none drawn additively by accident.
    std::vector<std::string> names;
    for (const MediaEntry& t : out.textures) {
        names.push_back(t.name);
        EXPECT_NE("ad", t.name.substr(0, 2));
    }
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "floor.tga"));
    EXPECT_NE(names.end(), std::find(names.begin(), names.end(), "crate.tga"));
}

TEST_F(ImportTest, GlbScaleAndLightScale)
{
    ImportedInterior a, b;
    std::string error;
    ImportOptions metre;
    metre.scale = 1;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir).string(), metre, a, error)) << error;
    EXPECT_NEAR(TwoRoomHouse::kLightX, a.interior.lights[0].position.x, 1e-5);
    EXPECT_NEAR(TwoRoomHouse::kCameraStartX, a.interior.cameras[0].keys[0].position.x, 1e-5);
    // --light-scale multiplies the lamp's candela (2700 cd, a 50 W lamp of Blender's; doubled 5400).
    metre.lightScale = 2;
    ASSERT_TRUE(importGltfFile((dir / "house.glb").string(), metre, b, error)) << error;
    EXPECT_NEAR(2700.0f, a.interior.lights[0].candela, 1e-2);
    EXPECT_NEAR(5400.0f, b.interior.lights[0].candela, 1e-2);
    ASSERT_EQ(a.interior.meshes.size(), b.interior.meshes.size());
    for (std::size_t i = 0; i < a.interior.meshes.size(); ++i)
        EXPECT_EQ(a.interior.meshes[i].triangleCount(), b.interior.meshes[i].triangleCount());
    EXPECT_EQ(a.textures.size(), b.textures.size());
    // An embedded-only read takes a whole .glb and refuses the buffer that lives beside a .gltf.
    auto bytesOf = [](const fs::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    EXPECT_FALSE(importGltfBytes(bytesOf(dir / "house.gltf"), "", {}, b, error));
    HouseFaults plain;
    plain.noPictures = true;
    test::writeTwoRoomHouse(dir / "plain", plain);
    EXPECT_TRUE(importGltfBytes(bytesOf(dir / "plain/house.glb"), "", {}, b, error)) << error;
    EXPECT_EQ(2, b.rooms);
}

TEST_F(ImportTest, BadFilesAreRefusedWithOneMessage)
{
    struct Case {
        const char* what;
        HouseFaults faults;
        std::function<void(const fs::path&)> spoil;
        const char* message;
    };
    auto faults = [](auto set) {
        HouseFaults f;
        set(f);
        return f;
    };
    const std::vector<Case> cases = {
        {"malformed JSON", {}, [](const fs::path& d) { fs::resize_file(d / "house.gltf", 200); }, "not a glTF 2.0 file"},
        {"short buffer", {}, [](const fs::path& d) { fs::resize_file(d / "house.bin", 100); }, "not a glTF 2.0 file"},
        {"missing texture", {}, [](const fs::path& d) { fs::remove(d / "crate.jpg"); }, "\"crate.jpg\" cannot be read"},
        {"no room", faults([](HouseFaults& f) { f.noRooms = true; }), nullptr, "has no room"},
        {"unknown room", faults([](HouseFaults& f) { f.portalTo = "attic"; }), nullptr,
         "names a room that does not exist: \"attic\""},
        {"bent portal", faults([](HouseFaults& f) { f.bentPortal = true; }), nullptr, "is not flat"},
        {"camera outside", faults([](HouseFaults& f) { f.cameraEndX = 14; }), nullptr, "outside every room"},
        {"non-finite vertex", faults([](HouseFaults& f) { f.nanVertex = true; }), nullptr, "not a finite number"},
        {"degenerate room", faults([](HouseFaults& f) { f.flatStudy = true; }), nullptr,
         "room \"study\" has no geometry"},
        {"root and child", faults([](HouseFaults& f) { f.rootIsChild = true; }), nullptr, "is a scene root and a child"},
        {"room misspelt", faults([](HouseFaults& f) { f.noRooms = true, f.strayNodes = {"Room hall"}; }), nullptr,
         "has no room: name a top-level node \"room NAME\" (node \"Room hall\": \"room hall\" was probably meant)"},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        fs::path file = test::writeTwoRoomHouse(dir, c.faults);
        if (c.spoil)
            c.spoil(dir);
        ImportedInterior out;
        std::string error;
        EXPECT_FALSE(importGltfFile(file.string(), {}, out, error)) << c.what;
        EXPECT_NE(std::string::npos, error.find(c.message)) << c.what << ": " << error;
        EXPECT_EQ(std::string::npos, error.find('\n')) << c.what << ": " << error;
    }
}

// What a file gets wrong without being refused: one line per room or node at fault, naming it.
TEST_F(ImportTest, WarningsNameTheRoomOrNodeAndWhatWasMeant)
{
    struct Case {
        const char* what;
        std::function<void(HouseFaults&)> set;
        std::vector<std::string> warnings;  // each a part of one line, in order; no other line
    };
    const std::string unseen = "\" cannot be seen from room \"hall\", where the first camera track starts";
    const std::string unlit = "\": no light reaches it (no lamp or glowing surface in it or one doorway away)";
    const std::vector<Case> cases = {
        // The hall has no lamp, but the study's shines through the doorway.
        {"the two-room house", [](HouseFaults&) {}, {}},
        {"a room without portal or light", [](HouseFaults& f) { f.attic = "attic"; },
         {"room \"attic" + unseen, "room \"attic" + unlit}},
        {"a room two doorways from the lamp", [](HouseFaults& f) { f.attic = "attic", f.atticPortal = "portal hall attic"; },
         {"room \"attic" + unlit}},
        {"a glowing room, reached", [](HouseFaults& f) {
             f.attic = "attic", f.atticPortal = "portal hall attic", f.atticGlows = true;
         }, {}},
        {"a one-way portal out of the room only",
         [](HouseFaults& f) { f.attic = "attic", f.atticPortal = "portal attic study oneway"; },
         {"room \"attic" + unseen}},
        {"stray top-level nodes",
         [](HouseFaults& f) {
             f.strayNodes = {"Room attic", "Instance crate", "instnace crate", "emitt candle", "Cube.001", "Room"};
         },
         {"node \"Room attic\" matches no naming convention and is left out: \"room attic\" was probably meant",
          "node \"Instance crate\" matches no naming convention and is left out: \"instance crate\" was probably meant",
          "node \"instnace crate\" matches no naming convention and is left out: \"instance crate\" was probably meant",
          "node \"emitt candle\" matches no naming convention and is left out: \"emit candle\" was probably meant",
          "node \"Cube.001\" matches no naming convention and is left out (a leftover?",
          "node \"Room\" matches no naming convention and is left out (a leftover?"}},
        {"a room name in other letters", [](HouseFaults& f) { f.studyName = f.portalTo = "küche"; },
         {"room \"küche\" is stored as \"kuche\""}},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir);
        HouseFaults faults;
        c.set(faults);
        ImportedInterior out;
        std::string error;
        ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir, faults).string(), {}, out, error)) << c.what << ": "
                                                                                                 << error;
        std::string all;
        for (const std::string& w : out.warnings)
            all += "\n  " + w;
        ASSERT_EQ(c.warnings.size(), out.warnings.size()) << c.what << ":" << all;
        for (std::size_t k = 0; k < c.warnings.size(); ++k) {
            EXPECT_NE(std::string::npos, out.warnings[k].find(c.warnings[k])) << c.what << ":" << all;
            EXPECT_EQ(std::string::npos, out.warnings[k].find('\n')) << c.what;
        }
    }
}

// Blender exports every material double-sided; room surfaces stay single-sided, each face once.
TEST_F(ImportTest, DoubleSidedRoomsAreDrawnFromTheirFrontOnly)
{
    ImportedInterior single, both;
    std::string error;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir / "single").string(), {}, single, error)) << error;
    HouseFaults faults;
    faults.doubleSided = true;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir / "both", faults).string(), {}, both, error)) << error;
    for (const char* room : {"hall", "study"}) {
        const SceneMeshDef* m = mesh(both.interior, room);
        ASSERT_NE(nullptr, m) << room;
        EXPECT_EQ(mesh(single.interior, room)->triangleCount(), m->triangleCount()) << room;
        ASSERT_FALSE(m->materials.empty());
        for (const MaterialDef& mat : m->materials)
            EXPECT_FALSE(mat.twoSided) << room << ": " << mat.base;
    }
    // The hall: floor, ceiling, two side walls, the closed end and the doorway wall of 3 pieces.
    EXPECT_EQ(2u * 8, mesh(both.interior, "hall")->triangleCount());

    // A material named "..._2s" (a curtain, leaves) keeps both sides when it is doubleSided.
    const std::vector<std::pair<std::string, bool>> marked = {{"hall walls_2s", true}, {"hall walls_2s.001", true},
                                                              {"hall walls_2", false}, {"_2s", false}};
    for (const auto& [name, kept] : marked)
        for (bool doubleSided : {false, true}) {
            test::GltfBuilder b;
            test::MeshData floor, walls;
            test::roomShell(floor, walls, 0, 5, false, false);
            const int m = b.material(name, {0.8f, 0.8f, 0.8f});
            if (doubleSided)
                b.materials[size_t(m)].insert(1, "\"doubleSided\":true,");
            b.node("room hall", {}, "\"mesh\":" + std::to_string(b.mesh("hall", {{&floor, m}, {&walls, m}})));
            const int cam = b.camera(60);
            b.node("camera", {1, 2, 1.5f}, "\"camera\":" + std::to_string(cam));
            const std::vector<std::uint8_t> glb = b.glb();
            ImportedInterior out;
            ASSERT_TRUE(importGltfBytes(glb, "", {}, out, error)) << error;
            EXPECT_EQ(kept && doubleSided, mesh(out.interior, "hall")->materials.at(0).twoSided) << name << doubleSided;
        }
}

// Room names in any letters: internal names for the scene and its media, the file's in messages.
TEST_F(ImportTest, RoomNamesInAnyLettersGetSafeInternalNames)
{
    HouseFaults faults;
    faults.studyName = faults.portalTo = "küche";
    ImportedInterior out;
    std::string error;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir, faults).string(), {}, out, error)) << error;
    const Interior& in = out.interior;
    ASSERT_NE(nullptr, mesh(in, "kuche"));
    EXPECT_EQ("küche", out.roomNames.at("kuche"));
    EXPECT_EQ("hall", out.roomNames.at("hall"));
    ASSERT_EQ(2u, in.portals.size());
    EXPECT_EQ("kuche", in.portals[0].toRoom);
    EXPECT_EQ("kuche", in.portals[1].fromRoom);
    EXPECT_EQ("kuche", in.lights[0].room);
    for (const DummyDef& d : in.dummies)
        EXPECT_EQ("kuche", d.parent);
    // The same file gives the same names; a room of the same letters keeps its own name.
    faults.attic = "kuche";
    faults.atticPortal = "portal hall kuche";
    ImportedInterior again;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir, faults).string(), {}, again, error)) << error;
    ASSERT_EQ(3u, again.roomNames.size());
    EXPECT_EQ("kuche", again.roomNames.at("kuche"));
    std::string kueche;
    for (const auto& [internal, shown] : again.roomNames)
        if (shown == "küche")
            kueche = internal;
    EXPECT_EQ(0u, kueche.rfind("kuche_", 0)) << kueche;
    EXPECT_EQ(again.interior.lights[0].room, kueche);
    // A room named twice in the file, or whose geometry is missing, is named as the file names it.
    faults.attic = "küche";
    EXPECT_FALSE(importGltfFile(test::writeTwoRoomHouse(dir, faults).string(), {}, again, error));
    EXPECT_NE(std::string::npos, error.find("two rooms are named \"küche\"")) << error;
}

// A spot keeps its cone and its direction (glTF: the node's -Z, here turned to point down), at
// the candela the file gives: Blender's spot size and blend come back as Cycles uses them.
TEST_F(ImportTest, SpotsKeepTheirCone)
{
    test::HouseFaults faults;
    faults.spot = true;
    ImportedInterior out;
    std::string error;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir, faults).string(), {}, out, error)) << error;
    ASSERT_EQ(1u, out.interior.lights.size());
    const LightDef& spot = out.interior.lights[0];
    EXPECT_NEAR(-1, spot.bakeDirection.z, 1e-4);
    EXPECT_NEAR(std::cos(0.5f), spot.bakeOuterCos, 1e-5);
    EXPECT_NEAR(1 - 0.4f / 0.5f, spot.bakeBlend, 1e-5);
    EXPECT_NEAR(2700, spot.candela, 1e-2);
    // A point lamp shines all round.
    ImportedInterior point;
    ASSERT_TRUE(importGltfFile(test::writeTwoRoomHouse(dir).string(), {}, point, error)) << error;
    EXPECT_EQ(0, point.interior.lights[0].bakeDirection.z);
}

}  // namespace
}  // namespace velmora::authoring
