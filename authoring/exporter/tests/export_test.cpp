// glTF export: an interior's media written as .glb and imported again give the same rooms,
// portals, camera keys, lights and placements (a small interior made here, and the demo's own
// archives when the build embeds them); a missing or malformed scene file is refused by name.
#include <gtest/gtest.h>
#include <tiny_gltf.h>

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "authoring/baker/interior_media.h"
#include "authoring/exporter/gltf_export.h"
#include "authoring/importer/gltf_import.h"
#include "media/media_store.h"
#include "platform/resources.h"
#include "render/tests/program_run.h"
#include "scene/animated_model.h"
#include "scene/bsm_format.h"
#include "scene/bss_format.h"
#include "scene/bss_writer.h"
#include "scene/byte_reader.h"
#include "scene/scene.h"
#include "testing/programs.h"
#include "textures/image_decoder.h"
#include "textures/tga_writer.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;
using Media = std::map<std::string, std::vector<std::uint8_t>>;  // "Folder/name", lower case

// Media keys are stored through this function and looked up through it, so "Models/test.BSS" and
// "models/test.bss" name one entry. Code that indexes the map directly must spell its keys in
// lower case.
std::string lower(std::string s)
{
    // The cast matters for names with bytes above 127: tolower on a negative char is undefined.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Gives the exporter a view of a Media map: a name it asks for is lower-cased first, and an absent
// one comes back as nullopt, which is how a test stages a missing file.
MediaReader readerOf(const Media& media)
{
    // The map is captured by reference, so it must outlive the reader. Later changes to it are
    // seen by the next read.
    return [&media](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        auto it = media.find(lower(name));
        if (it == media.end())
            return std::nullopt;
        // Returns a copy of the bytes, so a caller may alter what it gets without touching the
        // map.
        return it->second;
    };
}

// Builds a square RGB picture of cells 4 pixels wide and 2 high and encodes it as TGA. Pixel (0,
// 0) sums to 0 and takes b; (4, 0) and (0, 2) sum to 1 and take a; (4, 2) sums to 2 and takes b
// again.
std::vector<std::uint8_t> checker(int size, std::array<std::uint8_t, 3> a, std::array<std::uint8_t, 3> b)
{
    std::vector<std::uint8_t> px;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Mirroring shows as well: at size 16, flipping the rows turns cell row 0 into row 7,
            // an odd shift, so a and b change places in the whole picture.
            const auto& c = ((x / 4 + y / 2) % 2) ? a : b;  // not symmetric: rows and columns tell apart
            px.insert(px.end(), c.begin(), c.end());
        }
    return textures::encodeTga(size, size, 3, px);
}

// A closed box facing inwards.
TriList inwardBox(V3 lo, V3 hi)
{
    TriList t;
    t.box(lo, hi, 0.01f);
    t.flip();
    return t;
}

// Three rooms in a row along x (hall 0..500, study 500..1000, attic 1000..1400, 300 high): the
// hall and the study joined both ways, a one-way door from the study into the attic; a rug in the
// hall, an additive glow pane in the study; a camera flying from the hall into the study; a lamp
// in the study; a crate placed twice (once swinging on keys) with a candle flame on it; dust in
// the hall and the living plant in the study.
Interior smallInterior()
{
    // The order of the meshes is part of the fixture: hall, study, attic, hall_rug, study_add.
    // MissingAndMalformedMedia reaches into the written scene by index and expects the study at 1
    // and the rug at 3, so add new meshes at the end.
    Interior in;
    const char* names[] = {"hall", "study", "attic"};
    // Four walls bound three rooms: room r spans x[r] to x[r + 1], so neighbours share the plane
    // at 500 and the one at 1000.
    const float x[] = {0, 500, 1000, 1400};
    for (int r = 0; r < 3; ++r) {
        SceneMeshDef m;
        m.name = names[r];
        m.parent = "Scene Root";
        const int k = m.addMaterial(MaterialDef("floor.tga"));
        // The runs run parallel to the materials, so the triangles go into the run at the index
        // addMaterial returned. The meshes below, built by hand, add one run and one material each
        // to keep the two in step.
        m.runs[size_t(k)] = inwardBox({x[r], 0, 0}, {x[r + 1], 400, 300});
        in.meshes.push_back(std::move(m));
    }
    SceneMeshDef rug;
    rug.name = "hall_rug";
    rug.parent = "hall";
    rug.runs.emplace_back();
    rug.materials.push_back(MaterialDef("floor.tga", true));
    // The rug lies at height 1, just above the shell's floor at 0, so the two surfaces do not
    // coincide.
    rug.runs[0].quad({100, 100, 1}, {300, 100, 1}, {300, 300, 1}, {100, 300, 1}, 0, 0, 1, 1);
    in.meshes.push_back(std::move(rug));
    SceneMeshDef glow;
    // A pane 10 units in front of the wall at y 400. The "ad_" texture name together with no
    // lightmap is what FileFollowsTheConventions expects to find again as an additive material.
    glow.name = "study_add";
    glow.parent = "study";
    glow.lightmapped = false;
    glow.castsShadow = false;
    glow.runs.emplace_back();
    glow.materials.push_back(MaterialDef("ad_glow.tga"));
    glow.runs[0].quad({600, 390, 100}, {700, 390, 100}, {700, 390, 200}, {600, 390, 200}, 0, 0, 1, 1);
    in.meshes.push_back(std::move(glow));

    // Makes a doorway 100 wide (y 150 to 250) and 220 high in the plane x = at. The normal is
    // passed as the sign of its x part.
    auto door = [](const char* from, const char* to, float at, float facing) {
        PortalDef p{from, to, {{at, 150, 0}, {at, 250, 0}, {at, 250, 220}, {at, 150, 220}}, {facing, 0, 0}};
        // Unreversed, the first two edges (0, 100, 0) and (0, 0, 220) have a cross product along
        // +x, against a normal of -1. Reversing for a normal of +1 gives a cross product along -x,
        // so both facings wind the same way about their own normal.
        if (facing > 0)
            std::reverse(p.points.begin(), p.points.end());
        return p;
    };
    // Each normal points back into the room the portal leads from: hall to study has -1, towards
    // smaller x, where the hall lies. The attic has no portal back, which makes its door one-way.
    in.portals.push_back(door("hall", "study", 500, -1));
    in.portals.push_back(door("study", "hall", 500, 1));
    in.portals.push_back(door("study", "attic", 1000, -1));

    CameraDef cam;
    // t runs from 0 to 1 over 24 keys, so x goes from 100 to 800, the turn from -0.4 to 0.4
    // radians and the field of view from 0.9 to 1.1. The camera passes the doorway at x 500
    // between keys 13 (about 496) and 14 (about 526).
    for (int k = 0; k < 24; ++k) {
        const float t = float(k) / 23;
        const Q4 turn = axisAngle({0, 0, 1}, 0.8f * t - 0.4f) * axisAngle({1, 0, 0}, 1.4f);
        cam.keys.push_back({{100 + 700 * t, 200 + 30 * std::sin(6 * t), 160}, conjugate(turn), 0.9f + 0.2f * t * t});
    }
    cam.keys.push_back(cam.keys.back());  // the tour ends a track on its next to last key
    in.cameras.push_back(cam);

    // This lamp becomes lights[0], which LampsWindowsAndGlowsAreTheBakesOwn copies for its other
    // lights. Its candela stays at the default, and that test expects the exported file to carry
    // exactly that value rather than one worked out from the intensity of 0.45.
    LightDef lamp;
    lamp.position = {750, 200, 250};
    lamp.colour = {1, 0.8f, 0.6f};
    lamp.intensity = 0.45f;
    lamp.range = 400;
    lamp.room = "study";
    lamp.affected = {"instance crate 02"};
    in.lights.push_back(lamp);

    ModelDef crate;
    crate.name = "crate";
    ModelPartDef hull;
    hull.name = "Hull";
    hull.parent = "Scene Root";
    hull.base = "floor.tga";
    hull.tris.box({-30, -30, 0}, {30, 30, 60}, 0.02f);
    crate.parts.push_back(hull);
    // The copy keeps "Scene Root" as its parent. That and its name are what make drawnTriangles
    // pass over it while still counting the hull.
    ModelPartDef coll = hull;
    coll.name = "CollMesh";  // not drawn: left out of the export
    crate.parts.push_back(coll);
    // The flame sits 10 units above the crate's top at 60. Being part of the model, it appears
    // once for each placed crate, so two crates give two emitters in the exported file.
    crate.dummies.push_back({"emit candle", "Hull", {0, 0, 70}, {}, scene::kEmitterDummy});
    in.models.push_back(crate);

    // One key only: a placement that does not move. It is also the one placement that receives
    // baked light in the lamp test below.
    DummyDef still;
    still.name = "instance crate 01";
    still.parent = "hall";
    still.kind = scene::kInstanceDummy;
    still.positions = {{250, 120, 0}};
    still.rotations = {conjugate(axisAngle({0, 0, 1}, 0.5f))};
    in.dummies.push_back(still);
    // Copied from the still crate to take over its kind. The two key lists must then be emptied,
    // or the still pose would remain as the first key of the swing.
    DummyDef swinging = still;
    swinging.name = "instance crate 02";
    swinging.parent = "study";
    swinging.positions.clear();
    swinging.rotations.clear();
    // Nine keys move y from 200 to 280 and tilt from -0.4 to 0.4 radians about the y axis.
    for (int k = 0; k < 9; ++k) {
        swinging.positions.push_back({750, 200 + 10 * float(k), 20});
        swinging.rotations.push_back(conjugate(axisAngle({0, 1, 0}, 0.1f * float(k - 4))));
    }
    // The last key is stored twice, as on the camera track, giving ten keys. The import ends an
    // animated placement this way, so a list that already does so comes back at the same length.
    swinging.positions.push_back(swinging.positions.back());
    swinging.rotations.push_back(swinging.rotations.back());
    in.dummies.push_back(swinging);
    // The kind is left at its default, which the emitter counts below rely on: the dust is the
    // third emitter beside the two candle flames.
    DummyDef dust;
    dust.name = "emit dust";
    dust.parent = "hall";
    dust.positions = {{250, 200, 200}};
    dust.rotations = {{}};
    in.dummies.push_back(dust);
    // These media hold no mesh for the plant, so its export gives the placement alone and one
    // warning, which FileFollowsTheConventions checks.
    DummyDef plant;
    plant.name = "animmodel livingplant 01";
    plant.parent = "study";
    plant.kind = scene::kAnimatedModelDummy;
    plant.positions = {{900, 300, 0}};
    plant.rotations = {conjugate(axisAngle({0, 0, 1}, 1.0f))};
    in.dummies.push_back(plant);
    return in;
}

// Bakes the interior and turns the result into a Media map. The list starts with the two textures
// the fixture uses, and writeInteriorMedia adds the scene and model files to it. Textures that a
// test needs beyond these are put into the returned map afterwards.
Media mediaOf(const Interior& in)
{
    std::vector<MediaEntry> files;
    files.push_back({"Textures", "floor.tga", checker(16, {200, 40, 30}, {20, 90, 210})});
    files.push_back({"Textures", "ad_glow.tga", checker(8, {255, 255, 180}, {0, 0, 0})});
    baker::BakeOptions draft;
    // Few samples keep the bake short. The round trip compares the exported file with the scene
    // this bake wrote, so noise in the lightmaps does not affect it.
    draft.shadowSamples = 2;
    draft.gatherSamples = 2;
    draft.threads = 2;
    InteriorMediaSummary summary;
    std::string error;
    // EXPECT rather than ASSERT, since gtest's ASSERT macros return without a value and do not
    // compile in a function that returns one.
    EXPECT_TRUE(writeInteriorMedia(in, {}, draft, files, summary, error)) << error;
    Media media;
    // The bytes are moved out; the list is not read again after this loop.
    for (MediaEntry& f : files)
        media[lower(f.folder + "/" + f.name)] = std::move(f.bytes);
    return media;
}

// Parses the scene file out of the media. If it is absent or unreadable the test is marked failed
// and the scene comes back without complete records, so callers that index into it count on media
// that mediaOf or the archives filled.
scene::BssFile sceneOf(const Media& media)
{
    scene::BssFile bss;
    auto it = media.find(lower(scene::kSceneFileName));
    EXPECT_NE(it, media.end());
    // The failed EXPECT above does not stop the function, so the iterator has to be tested again
    // before it is used.
    if (it != media.end()) {
        EXPECT_TRUE(scene::readBssRecords(it->second, bss).ok);
    }
    return bss;
}

// Compares by straight-line distance, not per axis, and a distance equal to the tolerance still
// passes.
bool near(V3 a, V3 b, float tolerance) { return length(a - b) <= tolerance; }
// Rotations as stored; q and -q are one rotation.
float rotationGap(Q4 a, Q4 b)
{
    // For unit quaternions the size of the dot product is the cosine of half the angle between the
    // rotations. The limit of 1e-5 used below therefore allows about 0.009 radians, half a degree.
    const float d = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    // Rounding can push the product slightly above 1; the clamp keeps the gap from going negative.
    return 1 - std::min(1.0f, d);
}

// The length of the cross product is twice the area, so a triangle needs more than 0.0005 square
// units to count. p must point at three corners. Both sides of each comparison go through this
// test, so slivers cannot make the counts differ.
bool hasSurface(const V3* p) { return length(cross(p[1] - p[0], p[2] - p[0])) > 1e-3f; }

// Triangles and box of each room: its shell and every mesh that hangs below it.
struct RoomShape {
    // Counts only the triangles that pass hasSurface.
    std::size_t triangles = 0;
    // The box starts inside out so that the first corner sets both ends. A room whose meshes have
    // no corners keeps these values.
    V3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
};
// Groups meshes by room. Both lists run in parallel: meshes[i] holds a name and its parent's name,
// and corners[i] holds that mesh's triangles, three corners each. For hall_rug the parent is hall,
// and hall hangs from "Scene Root", so the rug's triangles are added to the hall.
std::map<std::string, RoomShape> roomsOf(const std::vector<std::pair<std::string, std::string>>& meshes,
                                         const std::vector<std::vector<V3>>& corners)
{
    std::map<std::string, std::string> parent(meshes.begin(), meshes.end());
    std::map<std::string, RoomShape> rooms;
    for (std::size_t i = 0; i < meshes.size(); ++i) {
        std::string room = meshes[i].first;
        // Climbs until the parent is "Scene Root" or the name is not a mesh. count comes first so
        // that parent[room] does not insert an empty entry, and the limit of 100 ends the climb if
        // parents form a ring.
        for (int hops = 0; parent.count(room) && parent[room] != "Scene Root" && hops < 100; ++hops)
            room = parent[room];
        // Tested after the climb, so whatever hangs below vismesh is left out along with it.
        if (room == "vismesh")
            continue;
        // Creates the entry at the first mesh of a room, so a room without triangles is still
        // listed and compared.
        RoomShape& s = rooms[room];
        // Triangles without a surface (slivers of zero area) are left out by the import.
        for (std::size_t t = 0; t + 2 < corners[i].size(); t += 3)
            s.triangles += hasSurface(&corners[i][t]) ? 1 : 0;
        // The box takes in the corners of slivers too, unlike the count above.
        for (const V3& p : corners[i]) {
            s.lo = {std::min(s.lo.x, p.x), std::min(s.lo.y, p.y), std::min(s.lo.z, p.z)};
            s.hi = {std::max(s.hi.x, p.x), std::max(s.hi.y, p.y), std::max(s.hi.z, p.z)};
        }
    }
    return rooms;
}

// Unpacks a scene file into the two lists the grouping needs. Names are stripped of their stored
// form first, because the imported side holds plain strings.
std::map<std::string, RoomShape> roomsOf(const scene::BssFile& bss)
{
    std::vector<std::pair<std::string, std::string>> meshes;
    std::vector<std::vector<V3>> corners;
    for (const scene::BssMeshRecord& m : bss.meshes) {
        meshes.emplace_back(scene::stripStoredString(m.name), scene::stripStoredString(m.parentName));
        corners.emplace_back();
        // A face keeps its three vertex indices as floats, hence the cast. They must lie inside
        // the vertex list. expectRoundTrip gets here only after the export succeeded, and the
        // exporter refuses a scene with a face that points past the end.
        for (const math::Vec3& f : m.faces)
            for (float i : {f.x, f.y, f.z})
                corners.back().push_back(m.vertices[std::size_t(i)]);
    }
    return roomsOf(meshes, corners);
}

// The same lists from an interior in memory. Here the triangles hold their corners directly, and
// all runs of a mesh are joined, so a mesh split differently by material still gives the same
// count.
std::map<std::string, RoomShape> roomsOf(const Interior& in)
{
    std::vector<std::pair<std::string, std::string>> meshes;
    std::vector<std::vector<V3>> corners;
    for (const SceneMeshDef& m : in.meshes) {
        meshes.emplace_back(m.name, m.parent);
        corners.emplace_back();
        for (const TriList& run : m.runs)
            for (const Tri& t : run.tris)
                corners.back().insert(corners.back().end(), t.p, t.p + 3);
    }
    return roomsOf(meshes, corners);
}

// The model triangles an instance draws: the tree under Hull.
std::size_t drawnTriangles(const Media& media, const std::string& model)
{
    // A model absent from the media counts as 0 triangles.
    auto it = media.find(lower("Models/" + model + ".bsm"));
    if (it == media.end())
        return 0;
    scene::BsmFile bsm;
    std::string error;
    EXPECT_TRUE(scene::readBsmRecords(it->second, bsm, error)) << error;
    std::size_t n = 0;
    // A part counts when it is the Hull itself or hangs from something other than "Scene Root".
    // The crate's CollMesh is neither, so only the hull remains, which matches what the export
    // writes.
    for (const scene::BsmSubMeshRecord& s : bsm.subMeshes)
        if (scene::stripStoredString(s.name) == "Hull" || scene::stripStoredString(s.parentName) != "Scene Root")
            for (const math::Vec3& f : s.faces) {
                const V3 p[3] = {s.vertices[std::size_t(f.x)], s.vertices[std::size_t(f.y)], s.vertices[std::size_t(f.z)]};
                n += hasSurface(p) ? 1 : 0;
            }
    return n;
}

// Counts the emitters a model carries. A missing or unreadable model gives 0, so it adds nothing
// to the total expected after the import.
std::size_t modelEmitters(const Media& media, const std::string& model)
{
    auto it = media.find(lower("Models/" + model + ".bsm"));
    scene::BsmFile bsm;
    std::string error;
    if (it == media.end() || !scene::readBsmRecords(it->second, bsm, error))
        return 0;
    return std::size_t(std::count_if(bsm.dummies.begin(), bsm.dummies.end(),
                                     [](const scene::BsmDummyRecord& d) { return d.kind == scene::kEmitterDummy; }));
}

// Export, import again, and compare what the saver reads from both.
void expectRoundTrip(const Media& media, const ExportOptions& options = {})
{
    // An ASSERT that fails below leaves only this function; the test that called it carries on
    // with its next statement.
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;
    ASSERT_TRUE(exportInteriorGlb(readerOf(media), options, glb, summary, error)) << error;
    ImportOptions importOptions;
    // The file is in metres, so the import has to use the export's scale to come back to the same
    // units. At 100 a hall 500 long is stored as 5 metres, at 50 as 10, and each becomes 500 again
    // only with its own scale.
    importOptions.scale = options.scale;
    ImportedInterior back;
    ASSERT_TRUE(importGltfBytes(glb, "", importOptions, back, error)) << error;
    const scene::BssFile before = sceneOf(media);
    const Interior& after = back.interior;
    // Keeps the tolerance equal in metres: 0.01 units at scale 100 and 0.005 at scale 50 are both
    // a tenth of a millimetre.
    const float units = options.scale / 100;  // tolerances scale with the units

    // Rooms: the same names, triangles and boxes.
    const auto roomsBefore = roomsOf(before), roomsAfter = roomsOf(after);
    // Equal counts here plus finding each old name below prove that the two sets of names are the
    // same, with no room added.
    ASSERT_EQ(roomsBefore.size(), roomsAfter.size());
    EXPECT_EQ(int(roomsBefore.size()), summary.rooms);
    for (const auto& [name, shape] : roomsBefore) {
        ASSERT_TRUE(roomsAfter.count(name)) << name;
        const RoomShape& s = roomsAfter.at(name);
        EXPECT_EQ(shape.triangles, s.triangles) << name;
        EXPECT_TRUE(near(shape.lo, s.lo, 0.01f * units) && near(shape.hi, s.hi, 0.01f * units)) << name;
    }

    // Portals: each doorway of the file again, from the same room into the same room, the same
    // outline and facing.
    ASSERT_EQ(before.portals.size(), after.portals.size());
    // Portals are searched for, not paired by index, so their order in the imported interior is
    // free.
    for (const scene::BssPortalRecord& p : before.portals) {
        const std::string from = scene::stripStoredString(p.fromRoom), to = scene::stripStoredString(p.toRoom);
        auto same = std::find_if(after.portals.begin(), after.portals.end(), [&](const PortalDef& q) {
            if (q.fromRoom != from || q.toRoom != to || !near(q.normal, p.normal, 1e-4f))
                return false;
            // Corners may start elsewhere or run the other way round: each corner of the old
            // outline only needs some new corner close to it. The facing is covered by the normal.
            for (const V3& a : p.points)
                if (std::none_of(q.points.begin(), q.points.end(), [&](V3 b) { return near(a, b, 0.01f * units); }))
                    return false;
            return true;
        });
        EXPECT_NE(same, after.portals.end()) << from << " -> " << to;
    }

    // Camera tracks: every key, position, rotation and field of view (the file keeps one per track).
    ASSERT_EQ(before.cameras.size(), after.cameras.size());
    // Tracks are paired by index, so the export and the import have to keep their order.
    for (std::size_t t = 0; t < before.cameras.size(); ++t) {
        const scene::BssCameraRecord& a = before.cameras[t];
        const std::vector<CameraKey>& b = after.cameras[t].keys;
        // The import repeats the last key once; a file whose track did not gets one more.
        const bool repeated = a.positions.size() >= 2 && a.positions.back() == a.positions[a.positions.size() - 2] &&
                              a.rotations.back() == a.rotations[a.rotations.size() - 2];
        // The small interior's track has 25 keys with the last two equal and must come back with
        // 25. A track of 24 differing keys would also come back with 25.
        ASSERT_EQ(a.positions.size() + (repeated ? 0 : 1), b.size()) << "track " << t;
        // Runs over the keys of the scene file; an extra repeated key at the end of the import is
        // covered by the length check alone.
        for (std::size_t k = 0; k < a.positions.size(); ++k) {
            EXPECT_TRUE(near(a.positions[k], b[k].position, 0.01f * units)) << "track " << t << " key " << k;
            EXPECT_LT(rotationGap(a.rotations[k], b[k].rotation), 1e-5f) << "track " << t << " key " << k;
            EXPECT_NEAR(a.fovs[k], b[k].fov, 1e-4f) << "track " << t << " key " << k;
        }
    }

    // Lights: position, colour, the light on placed models and its reach.
    ASSERT_EQ(before.lights.size(), after.lights.size());
    // Lights are paired by index too, and the baked lamps further down use the same index, so a
    // change of order shows up in both loops.
    for (std::size_t i = 0; i < before.lights.size(); ++i) {
        const scene::BssLightRecord& a = before.lights[i];
        const LightDef& b = after.lights[i];
        EXPECT_TRUE(near(a.position, b.position, 0.01f * units)) << "light " << i;
        EXPECT_TRUE(near(a.colour, b.colour, 1e-4f)) << "light " << i;
        EXPECT_NEAR(a.intensity, b.intensity, 1e-4f) << "light " << i;
        EXPECT_NEAR(a.range, b.range, 0.01f * units) << "light " << i;
    }
    // The bake's own light: each lamp's candela, sphere, cone and spill, the window panels, the
    // radiance of glowing surfaces.
    const scene::BssBakedLight& baked = before.bakedLight;
    // The comparisons from here on need the bake's record in the scene file. Without it the lists
    // would be empty and the loops would check nothing.
    ASSERT_TRUE(baked.present);
    ASSERT_EQ(baked.lamps.size(), after.lights.size());
    for (std::size_t i = 0; i < baked.lamps.size(); ++i) {
        const scene::BssBakedLamp& a = baked.lamps[i];
        const LightDef& b = after.lights[i];
        EXPECT_EQ(a.baked != 0, b.baked) << "light " << i;
        // A light that only reaches placed models has no bake values to keep; the flag is all that
        // must survive.
        if (!a.baked)
            continue;
        // lightScale multiplies intensities in the exported file only, so the expected value is
        // scaled here while the scene's own is not. The tolerance is relative, a thousandth of the
        // candela, because lamps may differ widely in strength.
        EXPECT_NEAR(a.candela * options.lightScale, b.candela, 1e-3f * a.candela) << "light " << i;
        EXPECT_NEAR(a.radius, b.bakeRadius, 0.01f * units) << "light " << i;
        EXPECT_NEAR(a.spill, b.bakeSpill, 1e-5f) << "light " << i;
        // A direction of zero length marks a lamp that shines all round, which has no cone to
        // compare.
        const bool spot = length(a.direction) > 0;
        EXPECT_EQ(spot, length(b.bakeDirection) > 0) << "light " << i;
        if (spot) {
            EXPECT_TRUE(near(normalize(a.direction), b.bakeDirection, 1e-4f)) << "light " << i;
            // A glTF spot cone opens at most 90 degrees from its axis, so an outer cosine below 0
            // comes back as 0.
            EXPECT_NEAR(std::max(a.outerCos, 0.0f), b.bakeOuterCos, 1e-4f) << "light " << i;
            EXPECT_NEAR(a.blend, b.bakeBlend, 1e-4f) << "light " << i;
        }
    }
    ASSERT_EQ(baked.windows.size(), after.windows.size());
    for (std::size_t i = 0; i < baked.windows.size(); ++i) {
        const scene::BssBakedWindow& a = baked.windows[i];
        const WindowLightDef& b = after.windows[i];
        // The corner and the two edge vectors fix the panel's place, size and facing together;
        // comparing the corner alone would miss a turned or swapped edge.
        EXPECT_TRUE(near(a.corner, b.corner, 0.01f * units) && near(a.edgeU, b.edgeU, 0.01f * units) &&
                    near(a.edgeV, b.edgeV, 0.01f * units))
            << "window " << i;
        EXPECT_TRUE(near(a.colour, b.colour, 1e-5f)) << "window " << i;
        // Relative, as for the candela: one ten-thousandth of the panel's radiance.
        EXPECT_NEAR(a.radiance, b.intensity, 1e-4f * a.radiance) << "window " << i;
        EXPECT_EQ(a.room, b.room) << "window " << i;
    }
    for (const scene::BssGlowRecord& g : baked.glows) {
        if (g.name.find('/') != std::string::npos)
            continue;  // a model part: the import names parts anew
        // Matched by radiance alone: a mesh with the same emission will do, whatever its name.
        const bool found = std::any_of(after.meshes.begin(), after.meshes.end(), [&](const SceneMeshDef& m) {
            return near(m.emission, g.radiance, 1e-3f * length(g.radiance));
        });
        EXPECT_TRUE(found) << g.name;
    }

    // Placements: instances of the same models at the same keys, the emitters (with those the
    // models carry, which become the file's own), the animated models.
    std::vector<const scene::BssDummyRecord*> instances, emitters, animated;
    // Sorts the placements into three lists that keep the file's order. What is neither an
    // instance nor an emitter goes to the animated models.
    for (const scene::BssDummyRecord& d : before.dummies)
        (d.kind == scene::kInstanceDummy ? instances : d.kind == scene::kEmitterDummy ? emitters : animated).push_back(&d);
    std::vector<const DummyDef*> instancesAfter, emittersAfter, animatedAfter;
    // The same sorting for the imported side. The pointers refer into the interior's own list,
    // which is not changed while they are in use.
    for (const DummyDef& d : after.dummies)
        (d.kind == scene::kInstanceDummy ? instancesAfter : d.kind == scene::kEmitterDummy ? emittersAfter
                                                                                           : animatedAfter)
            .push_back(&d);
    ASSERT_EQ(instances.size(), instancesAfter.size());
    EXPECT_EQ(int(instances.size()), summary.instances);
    std::size_t carried = 0;
    // Instances are paired by index, so the export has to write them in the scene's order.
    for (std::size_t i = 0; i < instances.size(); ++i) {
        const scene::BssDummyRecord& a = *instances[i];
        const DummyDef& b = *instancesAfter[i];
        // The model's name is taken out of the placement's name: "instance crate 01" and "instance
        // crate 02" both give crate, so the two share one model.
        const std::string model = scene::placedModelName(scene::stripStoredString(a.name));
        EXPECT_EQ(model, scene::placedModelName(b.name));
        EXPECT_EQ(scene::stripStoredString(a.parentName), b.parent) << b.name;
        // Added per placement, not per model: the crate has one flame and stands twice, so it
        // contributes 2.
        carried += modelEmitters(media, model);
        const ModelDef* m = findModel(after.models, scene::placedModelName(b.name));
        ASSERT_NE(nullptr, m) << b.name;
        // All parts of the imported model are summed, because the import may divide and name them
        // differently from the model file.
        std::size_t triangles = 0;
        for (const ModelPartDef& part : m->parts)
            for (const Tri& tri : part.tris.tris)
                triangles += hasSurface(tri.p) ? 1 : 0;
        EXPECT_EQ(drawnTriangles(media, model), triangles) << model;
        const std::size_t keys = a.positions.size();
        const bool repeated = keys >= 2 && a.positions.back() == a.positions[keys - 2];
        // A single key stays single. The swinging crate's ten keys, with the last two equal, stay
        // ten; nine differing keys would become ten.
        ASSERT_EQ(keys == 1 ? 1 : keys + (repeated ? 0 : 1), b.positions.size()) << b.name;
        for (std::size_t k = 0; k < keys; ++k) {
            EXPECT_TRUE(near(a.positions[k], b.positions[k], 0.01f * units)) << b.name << " key " << k;
            EXPECT_LT(rotationGap(a.rotations[k], b.rotations[k]), 1e-5f) << b.name << " key " << k;
        }
    }
    // For the small interior this is 1 dust emitter plus 2 carried flames, which gives 3.
    EXPECT_EQ(emitters.size() + carried, emittersAfter.size());
    EXPECT_EQ(int(emittersAfter.size()), summary.emitters);
    // Looks up the scene's own emitters by name and first position. Those carried by models are
    // covered only by the totals above.
    for (const scene::BssDummyRecord* a : emitters) {
        const bool found = std::any_of(emittersAfter.begin(), emittersAfter.end(), [&](const DummyDef* b) {
            return b->name == scene::stripStoredString(a->name) && near(a->positions[0], b->positions[0], 0.01f * units);
        });
        EXPECT_TRUE(found) << scene::stripStoredString(a->name);
    }
    ASSERT_EQ(animated.size(), animatedAfter.size());
    for (std::size_t i = 0; i < animated.size(); ++i) {
        // Only the first key of an animated placement is compared; the mesh and its movement are
        // checked in expectPlantAsTheSaverDrawsIt.
        EXPECT_TRUE(near(animated[i]->positions[0], animatedAfter[i]->positions[0], 0.01f * units));
        EXPECT_LT(rotationGap(animated[i]->rotations[0], animatedAfter[i]->rotations[0]), 1e-5f);
    }
}

TEST(GltfExport, SmallInteriorComesBackTheSame)
{
    // Baked once and used for both scales, so a difference between the two runs can come only from
    // the scale.
    const Media media = mediaOf(smallInterior());
    expectRoundTrip(media);
    // Another scale: the file is in metres whatever the units are.
    ExportOptions half;
    // The same 500 units of hall now stand for 10 metres instead of 5, so a factor of 100 fixed in
    // either direction would show.
    half.scale = 50;
    expectRoundTrip(media, half);
}

TEST(GltfExport, FileFollowsTheConventions)
{
    const Media media = mediaOf(smallInterior());
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;
    ASSERT_TRUE(exportInteriorGlb(readerOf(media), {}, glb, summary, error)) << error;
    EXPECT_EQ(3, summary.rooms);
    EXPECT_EQ(3, summary.portals);  // two ways and one
    EXPECT_EQ(1, summary.tracks);
    EXPECT_EQ(1, summary.lights);
    EXPECT_EQ(2, summary.instances);
    EXPECT_EQ(1, summary.models);
    EXPECT_EQ(3, summary.emitters);  // the dust and the flame of each crate
    EXPECT_EQ(1, summary.animatedModels);
    // The living plant's mesh is not in these media: its placement stands alone, with a note.
    ASSERT_EQ(1u, summary.warnings.size());
    EXPECT_NE(std::string::npos, summary.warnings[0].find("livingplant.BSA"));

    ImportedInterior back;
    ASSERT_TRUE(importGltfBytes(glb, "", {}, back, error)) << error;
    // The doorway into the attic stays one-way.
    EXPECT_EQ(3u, back.interior.portals.size());
    // Together with the total of 3 this pins the doors down: one leads into the attic, none leads
    // out, and the other two join the hall and the study.
    EXPECT_EQ(1, std::count_if(back.interior.portals.begin(), back.interior.portals.end(),
                               [](const PortalDef& p) { return p.toRoom == "attic"; }));
    EXPECT_EQ(0, std::count_if(back.interior.portals.begin(), back.interior.portals.end(),
                               [](const PortalDef& p) { return p.fromRoom == "attic"; }));
    // The glow pane draws additively again; the rug keeps both sides.
    bool additive = false, twoSided = false;
    for (const SceneMeshDef& m : back.interior.meshes)
        for (const MaterialDef& mat : m.materials) {
            // Both conditions must hold on one mesh: the texture name begins with "add_" and the
            // mesh takes no lightmap. rfind with position 0 is a test for a prefix.
            additive = additive || (mat.base.rfind("add_", 0) == 0 && !m.lightmapped);
            twoSided = twoSided || mat.twoSided;
        }
    EXPECT_TRUE(additive);
    EXPECT_TRUE(twoSided);
    // The picture itself, row for row: the floor texture decoded from what the import stored.
    const auto tex = std::find_if(back.textures.begin(), back.textures.end(),
                                  [](const MediaEntry& e) { return e.name.rfind("floor", 0) == 0; });
    ASSERT_NE(tex, back.textures.end());
    // Read from the media under its lower-case key. Comparing decoded pixels leaves room for a
    // different encoding of the same picture.
    std::optional<textures::DecodedImage> a = textures::decodeTga(media.at("textures/floor.tga"));
    std::optional<textures::DecodedImage> b = textures::decodeTga(tex->bytes);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->width, b->width);
    // Exact equality, so a lossy step or a flipped row order anywhere along the way fails here.
    EXPECT_EQ(a->pixels, b->pixels);
}

// A lamp in a shade (a spot with spill), a light only the placed models see, a window panel and a
// glowing shade: the file holds the light the bake used, as a path tracer reads it.
TEST(GltfExport, LampsWindowsAndGlowsAreTheBakesOwn)
{
    Interior in = smallInterior();
    // A copy, not a reference, since push_back may move the list's storage. The order matters
    // below: lights 0, 1 and 2 of the exported file are checked as the lamp, this spot and the
    // models-only light.
    LightDef shaded = in.lights[0];
    // Above the still crate, whose top lies at 60. The middle of the top is 100 below and 80 to
    // the side, about 39 degrees off the axis and so inside the 60 degree cone.
    shaded.position = {250, 200, 160};
    shaded.room = "hall";
    shaded.candela = 1234;
    shaded.bakeRadius = 9;
    shaded.bakeDirection = {0, 0, -1};
    shaded.bakeOuterCos = 0.5f;
    shaded.bakeBlend = 0.4f;
    shaded.bakeSpill = 0.25f;
    in.lights.push_back(shaded);
    LightDef modelsOnly = in.lights[0];
    // Leaves the light out of the bake. Its candela in the file must then be 0, while its
    // intensity still has to survive the round trip.
    modelsOnly.baked = false;
    modelsOnly.intensity = 1.7f;  // above the range the candela rule reaches
    in.lights.push_back(modelsOnly);
    // A panel 200 wide and 150 high, one unit in front of the attic's wall at y 400.
    in.windows.push_back({{1100, 399, 100}, {200, 0, 0}, {0, 0, 150}, {0.5f, 0.6f, 1}, 0.08f, "attic"});
    SceneMeshDef shade;
    shade.name = "hall_shade";
    shade.parent = "hall";
    shade.castsShadow = false;
    // The radiance the bake uses for the shade. The check near the end of this test works back to
    // it from the exported material.
    shade.emission = {2.5f, 2, 1.2f};
    shade.glowInLightmap = false;
    shade.materials.push_back(MaterialDef("shade.tga", false, "", "shade_glow.tga"));
    shade.runs.emplace_back();
    shade.runs[0].quad({200, 150, 150}, {300, 150, 150}, {300, 150, 200}, {200, 150, 200}, 0, 0, 1, 1);
    in.meshes.push_back(shade);

    std::vector<MediaEntry> extra = {{"Textures", "shade.tga", checker(8, {230, 210, 170}, {200, 180, 150})},
                                     {"Textures", "shade_glow.tga", checker(8, {255, 200, 120}, {128, 100, 60})}};
    // The bake does not get the shade's two textures; they join the media afterwards, for the
    // export to embed.
    Media media = mediaOf(in);
    for (MediaEntry& e : extra)
        media[lower(e.folder + "/" + e.name)] = e.bytes;
    expectRoundTrip(media);

    // The file is read here with tinygltf itself. A mistake made alike in the exporter and the
    // importer would cancel out in the round trip, but not in these numbers.
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;
    ASSERT_TRUE(exportInteriorGlb(readerOf(media), {}, glb, summary, error)) << error;
    tinygltf::Model m;
    tinygltf::TinyGLTF loader;
    std::string warn;
    ASSERT_TRUE(loader.LoadBinaryFromMemory(&m, &error, &warn, glb.data(), unsigned(glb.size()))) << error;
    ASSERT_EQ(3u, m.lights.size());
    // The lamp as the bake lit the lightmaps, not the placed models' GL light turned back.
    EXPECT_NEAR(in.lights[0].candela, m.lights[0].intensity, 1e-3);
    const tinygltf::Light& spot = m.lights[1];
    EXPECT_EQ("spot", spot.type);
    EXPECT_NEAR(1234, spot.intensity, 1e-3);
    // A cosine of 0.5 is 60 degrees, 1.0472 radians. The inner cone is the outer one times 1 minus
    // the blend: 1.0472 x 0.6 = 0.6283.
    EXPECT_NEAR(std::acos(0.5), spot.spot.outerConeAngle, 1e-6);
    EXPECT_NEAR(std::acos(0.5) * 0.6, spot.spot.innerConeAngle, 1e-6);
    // Lengths in the extras are in metres as well: a radius of 9 units at scale 100 is 0.09.
    EXPECT_NEAR(0.09, spot.extras.Get("velmora_radius").GetNumberAsDouble(), 1e-6);
    EXPECT_NEAR(0.25, spot.extras.Get("velmora_spill").GetNumberAsDouble(), 1e-6);
    EXPECT_EQ(0.0, m.lights[2].intensity);  // lights nothing a path tracer sees
    // The spot's node points its -Z down (glTF -Y).
    for (const tinygltf::Node& n : m.nodes)
        if (n.extensions.count("KHR_lights_punctual") && n.extensions.at("KHR_lights_punctual").Get("light").GetNumberAsInt() == 1) {
            // glTF spots shine along their node's -Z, and an absent rotation means none, so a spot
            // aimed down must have all four components written.
            ASSERT_EQ(4u, n.rotation.size());
            const Q4 q{float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]), float(n.rotation[3])};
            EXPECT_TRUE(near(rotate(q, {0, 0, -1}), {0, -1, 0}, 1e-5f));
        }
    // The window: an empty node with its panel in extras.
    EXPECT_EQ(1, std::count_if(m.nodes.begin(), m.nodes.end(), [](const tinygltf::Node& n) {
                  // A window has no mesh of its own, so it adds no surface to the picture; the
                  // extras alone mark it.
                  return n.mesh < 0 && n.extras.Has("velmora_window");
              }));
    // The shade glows with the bake's radiance: factor x strength x the picture's linear mean.
    std::optional<textures::DecodedImage> glow = textures::decodeTga(media.at("textures/shade_glow.tga"));
    ASSERT_TRUE(glow);
    int glowing = 0;
    for (const tinygltf::Material& mat : m.materials) {
        // Picks out the shade: it is the one material expected to have an emissive texture, as the
        // count after the loop confirms.
        if (mat.emissiveTexture.index < 0)
            continue;
        ++glowing;
        ASSERT_TRUE(mat.extensions.count("KHR_materials_emissive_strength")) << mat.name;
        const double strength = mat.extensions.at("KHR_materials_emissive_strength").Get("emissiveStrength").GetNumberAsDouble();
        for (int c = 0; c < 3; ++c) {
            double mean = 0;
            // Averages one channel in linear light, three bytes per pixel. In red, half the pixels
            // are 255 (linear 1) and half are 128 (about 0.216), so the mean is about 0.608.
            for (std::size_t k = 0; k < glow->pixels.size() / 3; ++k) {
                const double x = glow->pixels[k * 3 + std::size_t(c)] / 255.0;
                mean += x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            }
            mean /= double(glow->pixels.size() / 3);
            // The three components of the emission are read as an array. For red, 2.5 / 0.608
            // means that factor times strength is about 4.11. An emissiveFactor may not exceed 1,
            // so the strength extension has to carry the rest.
            EXPECT_NEAR((&shade.emission.x)[c], mat.emissiveFactor[size_t(c)] * strength * mean, 1e-3) << c;
        }
    }
    EXPECT_EQ(1, glowing);

    // The still crate under the shaded lamp carries its baked light, brighter on its top than on
    // its sides and black below; the collision shape has none, the swinging crate no record.
    const scene::BssFile bss = sceneOf(media);
    ASSERT_EQ(1u, bss.bakedLight.placed.size());
    const scene::BssPlacedLight& lit = bss.bakedLight.placed[0];
    EXPECT_EQ("instance crate 01", lit.dummy);
    scene::BsmFile crate;
    ASSERT_TRUE(scene::readBsmRecords(media.at("models/crate.bsm"), crate, error)) << error;
    ASSERT_EQ(2u, lit.subMeshes.size());
    // One RGB value for each corner: three corners times three channels gives nine numbers a face.
    // The list follows the model's faces in order, which the index arithmetic below depends on.
    ASSERT_EQ(crate.subMeshes[0].faces.size() * 9, lit.subMeshes[0].size());
    EXPECT_TRUE(lit.subMeshes[1].empty());
    float top = 0, side = 0, bottom = 0;
    int tops = 0, sides = 0, bottoms = 0;
    // Sorts corners by the model's own normals. That is valid here because the still crate is
    // turned about z only, which leaves the z part of a normal unchanged.
    for (std::size_t c = 0; c < crate.subMeshes[0].normals.size(); ++c) {
        const float z = crate.subMeshes[0].normals[c].z;
        // Offset 1 picks green, standing in for brightness.
        const float g = lit.subMeshes[0][c * 3 + 1];
        (z > 0.9f ? top : z < -0.9f ? bottom : side) += g;
        ++(z > 0.9f ? tops : z < -0.9f ? bottoms : sides);
    }
    // Each group has to have corners before its sum is divided by its count.
    ASSERT_TRUE(tops > 0 && sides > 0 && bottoms > 0);
    // The limits are loose on purpose of order, not exact values: the draft bake uses few samples,
    // so only the ranking of top, sides and bottom is checked.
    EXPECT_GT(top / float(tops), 1.3f * side / float(sides));
    EXPECT_GT(side / float(sides), 20.0f);
    EXPECT_LT(bottom / float(bottoms), 10.0f);
}

// A window onto a sky (a six-face strip named sky_...) comes back as the world outside: not
// lightmapped, casting no shadow, so it cannot stand between the room and its window light.
TEST(GltfExport, SkyWindowsComeBackAsTheWorldOutside)
{
    Interior in = smallInterior();
    SceneMeshDef sky;
    sky.name = "attic_sky";
    sky.parent = "attic";
    sky.lightmapped = false;
    sky.castsShadow = false;
    sky.materials.push_back(MaterialDef("sky_test.tga"));
    sky.runs.emplace_back();
    // Hangs one unit in front of the attic's wall at y 400, in the same place as the window panel
    // of the test above.
    sky.runs[0].quad({1100, 399, 100}, {1300, 399, 100}, {1300, 399, 250}, {1100, 399, 250}, 0, 0, 1, 1);
    in.meshes.push_back(sky);
    Media media = mediaOf(in);
    // Six faces of 8 x 8 side by side, all one grey. It is added after the bake, and the export
    // has to find it to see the strip's shape.
    media["textures/sky_test.tga"] = textures::encodeTga(48, 8, 3, std::vector<std::uint8_t>(48 * 8 * 3, 90));
    expectRoundTrip(media);
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;
    ASSERT_TRUE(exportInteriorGlb(readerOf(media), {}, glb, summary, error)) << error;
    ImportedInterior back;
    ASSERT_TRUE(importGltfBytes(glb, "", {}, back, error)) << error;
    int skies = 0;
    for (const SceneMeshDef& m : back.interior.meshes)
        for (const MaterialDef& mat : m.materials)
            if (mat.base.rfind("sky_", 0) == 0) {
                ++skies;
                EXPECT_FALSE(m.lightmapped) << m.name;
                EXPECT_FALSE(m.castsShadow) << m.name;
                EXPECT_EQ("attic", m.parent) << m.name;
                EXPECT_EQ(1u, m.materials.size()) << m.name;
            }
    // Exactly one, so the checks inside the loop cannot pass by never being reached.
    EXPECT_EQ(1, skies);
}

// Media that cannot serve: refused with the scene file named, or the part left out with a note.
TEST(GltfExport, MissingAndMalformedMedia)
{
    // Each case below alters its own copy, so no damage carries over into the next. The output
    // buffer, summary and error are shared between the calls.
    const Media good = mediaOf(smallInterior());
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;

    Media empty;
    EXPECT_FALSE(exportInteriorGlb(readerOf(empty), {}, glb, summary, error));
    EXPECT_NE(std::string::npos, error.find("Models/test.BSS is missing")) << error;

    Media truncated = good;
    std::vector<std::uint8_t>& bss = truncated.at("models/test.bss");
    // Half the file keeps a plausible beginning, so the reader has to notice that the records run
    // out.
    bss.resize(bss.size() / 2);
    EXPECT_FALSE(exportInteriorGlb(readerOf(truncated), {}, glb, summary, error));
    EXPECT_NE(std::string::npos, error.find("Models/test.BSS is malformed")) << error;

    // A face naming a vertex past the end of its mesh.
    Media badIndex = good;
    scene::BssFile file = sceneOf(good);
    // The index is stored as a float, and 1e6 lies far past the end of the study's vertices. The
    // scene is then written out whole again, so only this face is at fault.
    file.meshes[1].faces[0].y = 1e6f;
    badIndex.at("models/test.bss") = scene::writeBss(file);
    EXPECT_FALSE(exportInteriorGlb(readerOf(badIndex), {}, glb, summary, error));
    EXPECT_NE(std::string::npos, error.find("mesh \"study\"")) << error;
    EXPECT_NE(std::string::npos, error.find("vertex that does not exist")) << error;

    // Names that are not UTF-8 (the scene file stores bytes): mended, the file still written.
    Media oddNames = good;
    file = sceneOf(good);
    // 0xff does not occur in UTF-8, and 0xc3 opens a two-byte character that has no second byte
    // here. Each is to become one question mark.
    file.meshes[3].name = "hall_rug\xff\xc3";
    oddNames.at("models/test.bss") = scene::writeBss(file);
    ASSERT_TRUE(exportInteriorGlb(readerOf(oddNames), {}, glb, summary, error)) << error;
    EXPECT_NE(glb.end(), std::search(glb.begin(), glb.end(), std::begin("hall_rug??"), std::end("hall_rug??") - 1));

    // The crate's model file gone, a texture gone: the rest is exported and imports.
    Media partial = good;
    // Both crates use this one model, so losing it removes both placements.
    partial.erase("models/crate.bsm");
    partial.erase("textures/ad_glow.tga");
    ASSERT_TRUE(exportInteriorGlb(readerOf(partial), {}, glb, summary, error)) << error;
    // The same summary was filled by the successful export before this one, so 0 also shows that
    // the counts start afresh with each call.
    EXPECT_EQ(0, summary.instances);
    // Searches the warnings for a fragment, so their order and the rest of their wording are free.
    auto noted = [&](const char* what) {
        return std::any_of(summary.warnings.begin(), summary.warnings.end(),
                           [&](const std::string& w) { return w.find(what) != std::string::npos; });
    };
    EXPECT_TRUE(noted("Models/crate.BSM is missing"));
    EXPECT_TRUE(noted("\"ad_glow.tga\" is missing"));
    ImportedInterior back;
    EXPECT_TRUE(importGltfBytes(glb, "", {}, back, error)) << error;
    EXPECT_EQ(3, back.rooms);

    ExportOptions bad;
    // The scale is units per metre, so 0 would leave no length to convert; the export has to
    // refuse it.
    bad.scale = 0;
    EXPECT_FALSE(exportInteriorGlb(readerOf(good), bad, glb, summary, error));
}

// Column-major 4 x 4 products, as glTF stores its matrices.
using Mat16 = std::array<double, 16>;
// Element (row, c) is stored at c * 4 + row. The product applies b first and then a, so a parent's
// matrix goes on the left.
Mat16 times(const Mat16& a, const Mat16& b)
{
    Mat16 r{};
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 4; ++k)
                r[size_t(c * 4 + row)] += a[size_t(k * 4 + row)] * b[size_t(c * 4 + k)];
    return r;
}
// The local transform of a node, from its matrix if it has one, else from rotation and
// translation. A scale is not read, so this holds for nodes without one.
Mat16 localOf(const tinygltf::Node& n)
{
    if (n.matrix.size() == 16) {
        Mat16 m;
        std::copy(n.matrix.begin(), n.matrix.end(), m.begin());
        return m;
    }
    // A part left out of the file means no rotation, the quaternion (0, 0, 0, 1).
    const double x = n.rotation.size() == 4 ? n.rotation[0] : 0, y = n.rotation.size() == 4 ? n.rotation[1] : 0,
                 z = n.rotation.size() == 4 ? n.rotation[2] : 0, w = n.rotation.size() == 4 ? n.rotation[3] : 1;
    // Written column by column. For a quarter turn about z (z = w = 0.7071) the first column
    // becomes (0, 1, 0, 0): the x axis turns onto y.
    Mat16 m{1 - 2 * (y * y + z * z), 2 * (x * y + z * w), 2 * (x * z - y * w), 0,
            2 * (x * y - z * w), 1 - 2 * (x * x + z * z), 2 * (y * z + x * w), 0,
            2 * (x * z + y * w), 2 * (y * z - x * w), 1 - 2 * (x * x + y * y), 0, 0, 0, 0, 1};
    // With columns stored one after another, the translation occupies elements 12 to 14.
    if (n.translation.size() == 3)
        m[12] = n.translation[0], m[13] = n.translation[1], m[14] = n.translation[2];
    return m;
}
// Points straight into the model's buffer, so it is valid only while the model lives. The accessor
// must hold floats packed without gaps, since no stride is applied.
const float* floatsOf(const tinygltf::Model& m, int accessor)
{
    const tinygltf::Accessor& a = m.accessors[size_t(accessor)];
    const tinygltf::BufferView& v = m.bufferViews[size_t(a.bufferView)];
    return reinterpret_cast<const float*>(m.buffers[size_t(v.buffer)].data.data() + v.byteOffset + a.byteOffset);
}

// The living plant of the file, skinned by hand at the first key of its sway, lands where the
// saver's own skinning puts the plant as it starts.
void expectPlantAsTheSaverDrawsIt(const std::vector<std::uint8_t>& glb, const scene::BssFile& bss,
                                  const MediaReader& read)
{
    tinygltf::TinyGLTF loader;
    // Accepts each picture without decoding it: only positions are compared here, and the demo's
    // textures would cost time for nothing.
    loader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*,
                             int, void*) { return true; },
                          nullptr);
    tinygltf::Model m;
    std::string err, warn;
    ASSERT_TRUE(loader.LoadBinaryFromMemory(&m, &err, &warn, glb.data(), unsigned(glb.size()))) << err;
    // Every node's local transform, the joints at the first key of the sway.
    std::vector<Mat16> local;
    // glTF nodes list their children only, so the way up is built here; -1 marks a root.
    std::vector<int> parent(m.nodes.size(), -1);
    for (std::size_t i = 0; i < m.nodes.size(); ++i) {
        local.push_back(localOf(m.nodes[i]));
        for (int c : m.nodes[i].children)
            parent[size_t(c)] = int(i);
    }
    for (const tinygltf::Animation& a : m.animations)
        if (a.name == "livingplant sway")
            for (const tinygltf::AnimationChannel& ch : a.channels) {
                // Works on a copy and stores it back, so that when a joint has both a rotation and
                // a translation channel the second keeps what the first set.
                tinygltf::Node n = m.nodes[size_t(ch.target_node)];
                // The output accessor begins with the value of the first key, so its first three
                // or four floats are the pose at the start.
                const float* v = floatsOf(m, a.samplers[size_t(ch.sampler)].output);
                if (ch.target_path == "rotation")
                    n.rotation = {v[0], v[1], v[2], v[3]};
                else
                    n.translation = {v[0], v[1], v[2]};
                m.nodes[size_t(ch.target_node)] = n;
                local[size_t(ch.target_node)] = localOf(n);
            }
    // Climbs to the root, putting each parent's matrix on the left. It reads the transforms
    // updated above, so it must not be called before the sway's first key is in place.
    auto world = [&](int i) {
        Mat16 w = local[size_t(i)];
        for (int p = parent[size_t(i)]; p >= 0; p = parent[size_t(p)])
            w = times(local[size_t(p)], w);
        return w;
    };
    std::vector<const scene::BssDummyRecord*> plants;
    for (const scene::BssDummyRecord& d : bss.dummies)
        if (d.kind == scene::kAnimatedModelDummy)
            plants.push_back(&d);
    std::size_t checked = 0;
    // The mesh nodes and the scene's plants are paired in order: the first node found belongs to
    // the first placement.
    for (std::size_t i = 0, p = 0; i < m.nodes.size(); ++i) {
        if (m.nodes[i].name != "livingplant mesh")
            continue;
        ASSERT_LT(p, plants.size());
        const scene::BssDummyRecord& d = *plants[p++];
        const tinygltf::Skin& skin = m.skins[size_t(m.nodes[i].skin)];
        const tinygltf::Primitive& prim = m.meshes[size_t(m.nodes[i].mesh)].primitives[0];
        const float* pos = floatsOf(m, prim.attributes.at("POSITION"));
        const float* wts = floatsOf(m, prim.attributes.at("WEIGHTS_0"));
        const float* ibm = floatsOf(m, skin.inverseBindMatrices);
        const tinygltf::Accessor& ja = m.accessors[size_t(prim.attributes.at("JOINTS_0"))];
        // Joint numbers are read as 16-bit integers from the first buffer, four to a corner like
        // the weights.
        const auto* jts = reinterpret_cast<const std::uint16_t*>(
            m.buffers[0].data.data() + m.bufferViews[size_t(ja.bufferView)].byteOffset + ja.byteOffset);
        std::vector<Mat16> joint;
        for (std::size_t j = 0; j < skin.joints.size(); ++j) {
            Mat16 inverse;
            std::copy(ibm + j * 16, ibm + j * 16 + 16, inverse.begin());
            // The inverse bind matrix takes a vertex from the mesh into the joint's own space, and
            // the joint's world matrix takes it to where the joint now is. As glTF defines
            // skinning, the transform of the mesh node itself plays no part.
            joint.push_back(times(world(skin.joints[j]), inverse));
        }
        // The saver's plant as it starts.
        scene::AnimatedModel plant;
        std::string texture;
        // The reader must hold both plant files, because its results are dereferenced directly.
        // The demo's archives supply them; the small interior's media do not.
        ASSERT_TRUE(plant.parseMesh(*read("Models/livingplant.BSA"), "livingplant.BSA", texture));
        plant.prepareBindPose();
        auto clip = std::make_unique<scene::AnimationClip>();
        ASSERT_TRUE(plant.parseClip(*read("Models/livingplant_anim.BSA"), "livingplant_anim.BSA", *clip));
        plant.clips.push_back(std::move(clip));
        plant.setOrientation(d.rotations[0]);
        plant.startPlayback();
        plant.setPosition(d.positions[0]);
        // Advances by no time, so drawVertices holds the pose at the start, the same moment as the
        // first key taken from the file.
        plant.update(0);
        const std::size_t corners = m.accessors[size_t(prim.attributes.at("POSITION"))].count;
        // The corners are then compared one by one, so the exported file has to keep the saver's
        // order as well as the count.
        ASSERT_EQ(plant.drawVertices.size(), corners);
        float worst = 0;
        for (std::size_t k = 0; k < corners; ++k) {
            double g[3] = {0, 0, 0};
            // Sums four joints, each moving the position by its matrix and counting by its weight.
            // Offsets r, 4 + r, 8 + r and 12 + r pick row r out of the column-major matrix.
            for (int b = 0; b < 4; ++b) {
                const Mat16& j = joint[jts[k * 4 + size_t(b)]];
                for (int r = 0; r < 3; ++r)
                    g[r] += wts[k * 4 + size_t(b)] *
                            (j[size_t(r)] * pos[k * 3] + j[size_t(4 + r)] * pos[k * 3 + 1] + j[size_t(8 + r)] * pos[k * 3 + 2] +
                             j[size_t(12 + r)]);
            }
            // Back from glTF metres with Y up to saver units with Z up: (1, 2, 3) becomes (100,
            // -300, 200). The factor of 100 is the default scale, so the file must have been
            // exported with it.
            const V3 saver{float(g[0] * 100), float(-g[2] * 100), float(g[1] * 100)};
            const float* s = plant.drawVertices[k].position;
            worst = std::max(worst, length(saver - V3{s[0], s[1], s[2]}));
        }
        // 0.05 units at this scale is half a millimetre, measured at the worst corner.
        EXPECT_LT(worst, 0.05f) << "plant " << p;
        ++checked;
    }
    // Each placed plant must have had its mesh in the file; otherwise the loop could pass without
    // checking one.
    EXPECT_EQ(plants.size(), checked);
}

// The demo interior from the archives this build embeds.
TEST(GltfExport, DemoInteriorComesBackTheSame)
{
    std::span<const std::uint8_t> a = platform::findResource("MediaData", 148);
    std::span<const std::uint8_t> b = platform::findResource("MediaData", 150);
    // The archives are optional in a build, so their absence skips the test and does not fail it.
    if (a.empty())
        GTEST_SKIP() << "this build embeds no media archives";
    media::MediaStore store;
    store.setMode(media::MediaLookupMode::ArchivesOnly);
    store.setArchives(a, b);
    // Holds just what the comparison has to look up, the scene and its placed models. The export
    // itself reads through the archives and so also finds textures and the plant.
    Media media;
    for (const char* name : {"Models/test.BSS"}) {
        media::MediaFile f = store.getFile(name);
        ASSERT_TRUE(f.found);
        media[lower(name)] = f.bytes;
    }
    // The models the scene places (the comparison reads them too), then the rest on demand.
    for (const scene::BssDummyRecord& d : sceneOf(media).dummies)
        if (d.kind == scene::kInstanceDummy) {
            const std::string name = "Models/" + scene::placedModelName(scene::stripStoredString(d.name)) + ".BSM";
            media::MediaFile f = store.getFile(name);
            // A model the archives lack is passed over here; drawnTriangles and modelEmitters then
            // count 0 for it.
            if (f.found)
                media[lower(name)] = f.bytes;
        }
    // Refers to the store without owning it, so the store has to stay alive as long as this reader
    // is used.
    const MediaReader archives = [&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        media::MediaFile f = store.getFile(name);
        return f.found ? std::optional(f.bytes) : std::nullopt;
    };
    std::vector<std::uint8_t> glb;
    ExportSummary summary;
    std::string error;
    ASSERT_TRUE(exportInteriorGlb(archives, {}, glb, summary, error)) << error;
    EXPECT_GT(summary.textures, 20);
    // Nothing is left out but the start delay of a swinging chandelier.
    for (const std::string& w : summary.warnings)
        EXPECT_NE(std::string::npos, w.find("key delay")) << w;
    expectPlantAsTheSaverDrawsIt(glb, sceneOf(media), archives);
    // Exports once more, this time from the small map. Textures are missing there, which costs
    // warnings but leaves the geometry and placements that are compared.
    expectRoundTrip(media);
}

// velmora-tool export end to end: a content folder in, a .glb out; a folder that is not there
// refused, the old file left as it was.
TEST(GltfExportRun, ContentFolderToFile)
{
    // An empty path means that the tool is not part of this build.
    const std::string tool = velmora::test::toolProgram();
    if (tool.empty())
        GTEST_SKIP() << "velmora-tool is not built in this configuration";
    // The process id keeps test runs at the same time out of each other's folders. Clearing the
    // folder first removes what an earlier process with the same id may have left.
    const fs::path dir = fs::temp_directory_path() / ("velmora-export-run-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    // The files are written under their lower-case keys, while the exporter asks for names like
    // "Models/test.BSS". On a file system that tells case apart, the tool has to match them
    // regardless of it.
    for (const auto& [name, bytes] : mediaOf(smallInterior())) {
        fs::create_directories((dir / "content" / name).parent_path());
        // The stream is a temporary, closed at the end of the statement, so the bytes are on disk
        // before the tool starts.
        std::ofstream(dir / "content" / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
    const fs::path out = dir / "house.glb";
    EXPECT_EQ(0, render::test::runProgram(tool, dir, {"export", out.string(), "--content", (dir / "content").string()},
                                          dir / "stdout.txt", dir / "stderr.txt"));
    // The tool's output is imported as in the other tests, so exit code 0 alone does not count as
    // success.
    std::ifstream in(out, std::ios::binary);
    std::vector<std::uint8_t> glb((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ImportedInterior back;
    std::string error;
    ASSERT_TRUE(importGltfBytes(glb, "", {}, back, error)) << error;
    EXPECT_EQ(3, back.rooms);
    std::ifstream json(dir / "stdout.txt");
    const std::string summary((std::istreambuf_iterator<char>(json)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, summary.find("\"rooms\": 3")) << summary;

    // Uses the same output path on purpose: the refused run must not truncate or replace the file
    // the first run wrote.
    EXPECT_EQ(1, render::test::runProgram(tool, dir, {"export", out.string(), "--content", (dir / "nowhere").string()},
                                          dir / "stdout.txt", dir / "stderr.txt"));
    std::ifstream err(dir / "stderr.txt");
    const std::string message((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
    EXPECT_NE(std::string::npos, message.find("does not exist")) << message;
    // Compares the size only, which is enough to notice an emptied or removed file.
    EXPECT_EQ(glb.size(), fs::file_size(out));
    // Setting the variable to any value keeps the folder for inspection.
    if (!std::getenv("VELMORA_KEEP_TEST_FILES"))
        fs::remove_all(dir);
}

}  // namespace
}  // namespace velmora::authoring
