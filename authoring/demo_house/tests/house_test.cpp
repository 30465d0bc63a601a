// The demo house before it is written: rooms, portals, materials, models, placements,
// lights, camera tracks, the living plant and the particle effects.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <tuple>

#include "authoring/demo_house/house.h"
#include "authoring/demo_house/particles.h"
#include "authoring/demo_house/plant.h"
#include "authoring/interior/coplanar.h"
#include "authoring/interior/world_geometry.h"

namespace velmora::authoring {
namespace {

struct Box {
    V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
    void add(V3 p)
    {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    bool strictlyInside(V3 p, float margin) const
    {
        return p.x > lo.x + margin && p.x < hi.x - margin && p.y > lo.y + margin && p.y < hi.y - margin &&
               p.z > lo.z + margin && p.z < hi.z - margin;
    }
};

Box boxOf(const SceneMeshDef& m)
{
    Box b;
    for (const TriList& r : m.runs)
        for (const Tri& t : r.tris)
            for (V3 p : t.p)
                b.add(p);
    return b;
}

std::string modelNameOf(const std::string& dummyName)
{
    std::string rest = dummyName.substr(dummyName.find(' ') + 1);
    std::size_t last = rest.rfind(' ');
    return last == std::string::npos ? rest : rest.substr(0, last);
}

class InteriorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { interior = new Interior(buildInterior()); }
    static void TearDownTestSuite() { delete interior; }
    static Interior* interior;

    static std::map<std::string, Box> roomBoxes()
    {
        std::map<std::string, Box> rooms;
        for (const SceneMeshDef& m : interior->meshes)
            if (m.parent == "Scene Root")
                rooms[m.name] = boxOf(m);
        return rooms;
    }
};
Interior* InteriorTest::interior = nullptr;

TEST_F(InteriorTest, RoomsDetailMeshesAndPortalsFormOneHouse)
{
    auto rooms = roomBoxes();
    EXPECT_GE(rooms.size(), 6u);
    std::map<std::string, int> details;
    for (const SceneMeshDef& m : interior->meshes) {
        EXPECT_GT(m.triangleCount(), 0u) << m.name;
        EXPECT_LT(m.materials.size(), 320u) << m.name;
        if (m.parent != "Scene Root") {
            EXPECT_TRUE(rooms.count(m.parent)) << m.name << " hangs under " << m.parent;
            ++details[m.parent];
        } else {
            EXPECT_TRUE(m.lightmapped) << m.name;
        }
    }
    for (const auto& [name, box] : rooms)
        EXPECT_GE(details[name], 2) << name << " has too few detail meshes";

    ASSERT_GE(interior->portals.size(), 8u);
    std::set<std::pair<std::string, std::string>> links;
    for (const PortalDef& p : interior->portals) {
        ASSERT_TRUE(rooms.count(p.fromRoom) && rooms.count(p.toRoom)) << p.fromRoom << " -> " << p.toRoom;
        links.insert({p.fromRoom, p.toRoom});
        ASSERT_EQ(p.points.size(), 4u);
        // The normal points into the room the portal leads out of, and the outline winds
        // counter-clockwise seen from there (the query pass culls back faces).
        const Box& from = rooms[p.fromRoom];
        V3 centre = (from.lo + from.hi) * 0.5f;
        EXPECT_GT(dot(centre - p.points[0], p.normal), 0) << p.fromRoom << " -> " << p.toRoom;
        EXPECT_GT(dot(cross(p.points[1] - p.points[0], p.points[2] - p.points[0]), p.normal), 0)
            << p.fromRoom << " -> " << p.toRoom;
        // It lies inside both rooms' boxes, clear of their faces: an eye on either side of it
        // in the doorway is in the room whose portal faces it, and not so near that the near
        // plane clips the portal away.
        V3 middle = (p.points[0] + p.points[2]) * 0.5f;
        EXPECT_TRUE(from.strictlyInside(middle, 2) && rooms[p.toRoom].strictlyInside(middle, 2))
            << p.fromRoom << " -> " << p.toRoom;
    }
    for (const auto& [a, b] : links)
        EXPECT_TRUE(links.count({b, a})) << "no way back from " << b << " to " << a;
    // Every room can be reached from the first.
    std::set<std::string> seen = {rooms.begin()->first};
    for (bool grew = true; grew;) {
        grew = false;
        for (const auto& [a, b] : links)
            if (seen.count(a) && seen.insert(b).second)
                grew = true;
    }
    EXPECT_EQ(seen.size(), rooms.size());
}

TEST_F(InteriorTest, MaterialsUseEveryPass)
{
    bool lightmap = false, glow = false, env = false, additive = false, twoSided = false;
    for (const SceneMeshDef& m : interior->meshes)
        for (std::size_t i = 0; i < m.materials.size(); ++i) {
            const MaterialDef& mat = m.materials[i];
            if (m.runs[i].tris.empty())
                continue;
            lightmap |= m.lightmapped;
            glow |= !mat.glow.empty();
            env |= !mat.env.empty();
            bool isAdditive = mat.base.compare(0, 2, "ad") == 0;
            additive |= isAdditive;
            twoSided |= mat.twoSided;
            // Additive layers write no depth: they sit in meshes of their own without a lightmap.
            if (isAdditive) {
                EXPECT_FALSE(m.lightmapped) << m.name;
            }
        }
    EXPECT_TRUE(lightmap && glow && env && additive && twoSided);
}

TEST_F(InteriorTest, ClockAndOrreryHaveTheirExactNodeTrees)
{
    const ModelDef* clock = findModel(interior->models, "clock");
    const ModelDef* orrery = findModel(interior->models, "ssystem");
    ASSERT_TRUE(clock && orrery);
    std::map<std::string, std::string> clockParents, orreryParents;
    std::map<std::string, V3> clockPivots;
    for (const ModelPartDef& p : clock->parts) {
        clockParents[p.name] = p.parent;
        clockPivots[p.name] = p.pivot;
    }
    for (const ModelPartDef& p : orrery->parts)
        orreryParents[p.name] = p.parent;
    EXPECT_EQ(clockParents, (std::map<std::string, std::string>{{"Hull", "Scene Root"},
                                                                {"Pendulum", "Hull"},
                                                                {"Arrow01", "Hull"},
                                                                {"Arrow02", "Hull"},
                                                                {"Arrow03", "Hull"},
                                                                {"CollMesh", "Scene Root"}}));
    EXPECT_EQ(clock->parts.front().name, "Hull");
    // The three hands turn about one point, the pendulum about a hinge above its bob.
    for (const char* hand : {"Arrow02", "Arrow03"}) {
        EXPECT_EQ(clockPivots[hand].x, clockPivots["Arrow01"].x);
        EXPECT_EQ(clockPivots[hand].z, clockPivots["Arrow01"].z);
    }
    EXPECT_GT(clockPivots["Pendulum"].z, 100);
    EXPECT_LT(clockPivots["Pendulum"].z, clockPivots["Arrow01"].z);
    // At both ends of its swing (the node turns from 0 to -35 degrees about Y) the pendulum
    // stays inside the case's trunk.
    for (const ModelPartDef& p : clock->parts)
        if (p.name == "Pendulum")
            for (float degrees : {0.0f, -35.0f}) {
                Q4 turn = axisAngle({0, 1, 0}, degrees * kPi / 180);
                for (const Tri& t : p.tris.tris)
                    for (V3 v : t.p) {
                        V3 w = p.pivot + rotate(turn, v - p.pivot);
                        EXPECT_LT(std::fabs(w.x), 36.0f) << degrees;
                        EXPECT_GT(w.z, 60.0f) << degrees;
                    }
            }
    EXPECT_EQ(orreryParents,
              (std::map<std::string, std::string>{{"Hull", "Scene Root"},
                                                  {"orbit1", "Hull"},
                                                  {"orbit2", "Hull"},
                                                  {"orbit3", "Hull"},
                                                  {"planet_dummy01", "Hull"},
                                                  {"planet_dummy02", "orbit1"},
                                                  {"planet_dummy03", "orbit2"},
                                                  {"planet_dummy04", "orbit3"},
                                                  {"planet01", "planet_dummy01"},
                                                  {"planet02", "planet_dummy02"},
                                                  {"planet03", "planet_dummy03"},
                                                  {"planet04", "planet_dummy04"},
                                                  {"planet_dummy05", "planet04"},
                                                  {"moon01", "planet_dummy05"},
                                                  {"CollMesh", "Scene Root"}}));
    EXPECT_EQ(orrery->parts.size(), 15u);
}

TEST_F(InteriorTest, PlacementsNameModelsEffectsAndRooms)
{
    auto rooms = roomBoxes();
    std::set<std::string> effects;
    for (const NamedEffect& e : buildParticleEffects())
        effects.insert(e.name);
    EXPECT_GE(effects.size(), 6u);
    EXPECT_GE(interior->models.size(), 12u);
    std::set<std::string> instanceNames, usedModels;
    int plants = 0, keyed = 0, delayed = 0, emitters = 0;
    for (const DummyDef& d : interior->dummies) {
        EXPECT_TRUE(rooms.count(d.parent)) << d.name;
        ASSERT_FALSE(d.positions.empty()) << d.name;
        EXPECT_EQ(d.positions.size(), d.rotations.size()) << d.name;
        EXPECT_TRUE(rooms[d.parent].strictlyInside(d.positions[0], -1)) << d.name << " lies outside " << d.parent;
        if (d.kind == scene::kInstanceDummy) {
            EXPECT_TRUE(findModel(interior->models, modelNameOf(d.name))) << d.name;
            EXPECT_TRUE(instanceNames.insert(d.name).second) << "two instances named " << d.name;
            usedModels.insert(modelNameOf(d.name));
            keyed += d.positions.size() > 1;
            delayed += d.keyDelay == 10;
        } else if (d.kind == scene::kAnimatedModelDummy) {
            EXPECT_EQ(d.name.rfind("animmodel livingplant ", 0), 0u) << d.name;
            instanceNames.insert(d.name);
            ++plants;
        } else {
            EXPECT_EQ(d.kind, scene::kEmitterDummy);
            EXPECT_TRUE(effects.count(d.name.substr(5))) << d.name;
            ++emitters;
        }
    }
    EXPECT_TRUE(instanceNames.count("instance clock") && instanceNames.count("instance ssystem"));
    EXPECT_EQ(plants, 3);
    EXPECT_GE(keyed, 1);
    EXPECT_GE(delayed, 1);
    EXPECT_GE(emitters, 1);
    std::set<std::string> furnitureTextures;
    for (const SceneMeshDef& m : interior->meshes)
        if (m.name.ends_with("_furniture"))
            for (const MaterialDef& mat : m.materials)
                furnitureTextures.insert(mat.base);
    for (const ModelDef& m : interior->models) {
        EXPECT_TRUE(usedModels.count(m.name) || furnitureTextures.count(m.parts.front().base))
            << m.name << " is never placed";
        for (const ModelDummyDef& d : m.dummies)
            EXPECT_TRUE(effects.count(d.name.substr(5))) << m.name << ": " << d.name;
    }
}

TEST_F(InteriorTest, StaticFurnitureIsLightmappedSceneGeometry)
{
    std::set<std::string> instanced;
    std::map<std::string, int> emitters;
    for (const DummyDef& d : interior->dummies) {
        if (d.kind == 3)
            instanced.insert(modelNameOf(d.name));
        if (d.kind == 2)
            ++emitters[d.parent + " " + d.name];
    }
    EXPECT_EQ(instanced, (std::set<std::string>{"chandelier", "clock", "ssystem"}));
    std::map<std::string, const SceneMeshDef*> meshes;
    for (const SceneMeshDef& m : interior->meshes)
        meshes[m.name] = &m;
    for (const char* room : {"hall", "library", "study", "gallery_w", "gallery_e", "observatory", "conservatory"}) {
        const SceneMeshDef* f = meshes[std::string(room) + "_furniture"];
        ASSERT_TRUE(f) << room;
        EXPECT_TRUE(f->lightmapped && f->castsShadow) << room;
        EXPECT_EQ(f->parent, room);
        // Lamp shades glow and let their light through.
        const SceneMeshDef* s = meshes[std::string(room) + "_shades"];
        ASSERT_TRUE(s) << room;
        EXPECT_FALSE(s->castsShadow);
        EXPECT_GT(s->emission.x, 0);
        for (const MaterialDef& m : s->materials)
            EXPECT_FALSE(m.glow.empty());
    }
    // The merged models' emitters live on as scene emitters: two candelabra of five candles and
    // the fire in the study (three along its logs, and its glow), one candelabrum in the
    // observatory, two candle stands of three in the hall, a steaming teapot in the study and the
    // conservatory.
    EXPECT_EQ(emitters["study emit candle"], 10);
    EXPECT_EQ(emitters["study emit fire"], 3);
    EXPECT_EQ(emitters["study emit fireglow"], 1);
    EXPECT_EQ(emitters["study emit hearthlight"], 1);
    EXPECT_EQ(emitters["observatory emit candle"], 5);
    EXPECT_EQ(emitters["hall emit candle"], 6);
    EXPECT_EQ(emitters["study emit steam"], 1);
    EXPECT_EQ(emitters["conservatory emit steam"], 1);
}

TEST_F(InteriorTest, NoFacesZFight)
{
    for (const std::string& pair : coplanarOverlaps(buildHouse()))
        ADD_FAILURE() << "coplanar overlapping faces: " << pair;
}

TEST_F(InteriorTest, LightsReachEveryPlacedModel)
{
    EXPECT_GE(interior->lights.size(), 12u);
    std::map<std::string, int> lightsOn;
    for (const DummyDef& d : interior->dummies)
        if (d.kind == scene::kInstanceDummy || d.kind == scene::kAnimatedModelDummy)
            lightsOn[d.name] = 0;
    for (const LightDef& l : interior->lights) {
        EXPECT_LT(l.affected.size(), 40u);
        if (l.intensity == 0) {
            // The moon lamps of the bake light no model (the moonlight lamps do).
            EXPECT_TRUE(l.baked && l.affected.empty());
            continue;
        }
        EXPECT_GT(l.intensity, 0);
        EXPECT_GT(l.range, 0);
        for (const std::string& n : l.affected) {
            ASSERT_TRUE(lightsOn.count(n)) << "a light names " << n;
            ++lightsOn[n];
        }
    }
    // Placed nodes have no box of their own: only the name lists bind lights to them, and
    // the fixed-function pipeline has eight.
    for (const auto& [name, count] : lightsOn) {
        EXPECT_GE(count, 1) << name << " would be unlit";
        EXPECT_LE(count, 8) << name;
    }
}

// Triangles binned into cubic cells, each triangle in every cell its box (grown by `reach`)
// touches: a point's cell lists every triangle within `reach` of it.
struct TriangleGrid {
    static constexpr float kCell = 160;
    float reach;
    std::map<std::tuple<int, int, int>, std::vector<const WorldTri*>> cells;

    TriangleGrid(const std::vector<WorldTri>& tris, float reachUnits) : reach(reachUnits)
    {
        for (const WorldTri& t : tris) {
            Box b;
            for (V3 p : t.p)
                b.add(p);
            for (int x = cell(b.lo.x - reach); x <= cell(b.hi.x + reach); ++x)
                for (int y = cell(b.lo.y - reach); y <= cell(b.hi.y + reach); ++y)
                    for (int z = cell(b.lo.z - reach); z <= cell(b.hi.z + reach); ++z)
                        cells[{x, y, z}].push_back(&t);
        }
    }
    static int cell(float v) { return int(std::floor(v / kCell)); }
    // The nearest triangle's distance (at most `reach`) and its owner.
    std::pair<float, std::string> nearest(V3 p) const
    {
        std::pair<float, std::string> best{reach, ""};
        auto it = cells.find({cell(p.x), cell(p.y), cell(p.z)});
        if (it != cells.end())
            for (const WorldTri* t : it->second) {
                float d = distanceToTriangle(p, *t);
                if (d < best.first)
                    best = {d, t->owner};
            }
        return best;
    }
};

// The triangles of one owner and the box round them.
struct Owner {
    std::string name;
    Box box;
    std::vector<const WorldTri*> tris;
};

std::vector<Owner> byOwner(const std::vector<WorldTri>& tris)
{
    std::map<std::string, Owner> owners;
    for (const WorldTri& t : tris) {
        Owner& o = owners[t.owner];
        o.name = t.owner;
        for (V3 p : t.p)
            o.box.add(p);
        o.tris.push_back(&t);
    }
    std::vector<Owner> out;
    for (auto& [name, o] : owners)
        out.push_back(std::move(o));
    return out;
}

// Whether the ray from origin along dir passes through the box (grown by a unit).
bool rayMeetsBox(V3 origin, V3 dir, const Box& b)
{
    float near = 0, far = 1e9f;
    const float o[3] = {origin.x, origin.y, origin.z}, d[3] = {dir.x, dir.y, dir.z};
    const float lo[3] = {b.lo.x - 1, b.lo.y - 1, b.lo.z - 1}, hi[3] = {b.hi.x + 1, b.hi.y + 1, b.hi.z + 1};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(d[i]) < 1e-9f) {
            if (o[i] < lo[i] || o[i] > hi[i])
                return false;
            continue;
        }
        float t0 = (lo[i] - o[i]) / d[i], t1 = (hi[i] - o[i]) / d[i];
        near = std::max(near, std::min(t0, t1));
        far = std::min(far, std::max(t0, t1));
    }
    return near <= far;
}

// The first surface a ray meets (of any owner but `skip`): distance (1e9 for none) and the triangle.
std::pair<float, const WorldTri*> firstHit(const std::vector<Owner>& owners, V3 origin, V3 dir,
                                           const std::string& skip = "")
{
    std::pair<float, const WorldTri*> best{1e9f, nullptr};
    for (const Owner& o : owners) {
        if (o.name == skip || !rayMeetsBox(origin, dir, o.box))
            continue;
        for (const WorldTri* t : o.tris) {
            float d = rayHit(origin, dir, *t);
            if (d > 0 && d < best.first)
                best = {d, t};
        }
    }
    return best;
}

TEST_F(InteriorTest, CameraTracksAreSmoothAndKeepClearOfEverySurface)
{
    auto rooms = roomBoxes();
    ASSERT_GE(interior->cameras.size(), 8u);
    // Everything solid: scene meshes, placed models, and the living plants (a box round their
    // bind pose, grown by the reach of their sway). Light drawn without depth is no obstacle.
    std::vector<WorldTri> solids;
    for (WorldTri& t : worldTriangles(*interior))
        if (!t.additive)
            solids.push_back(std::move(t));
    LeafAtlas atlas;
    atlas.windows = {{0, 0}};
    const PlantFiles plant = buildLivingPlant(atlas);
    Box plantBox;
    for (const auto& p : plant.mesh.positions)
        plantBox.add({p.x, p.y, p.z});
    const float plantRadius = std::max({-plantBox.lo.x, plantBox.hi.x, -plantBox.lo.y, plantBox.hi.y}) + 20;
    for (const DummyDef& d : interior->dummies)
        if (d.kind == scene::kAnimatedModelDummy) {
            TriList box;
            box.box(d.positions[0] + V3{-plantRadius, -plantRadius, plantBox.lo.z},
                    d.positions[0] + V3{plantRadius, plantRadius, plantBox.hi.z + 20}, 1);
            for (const Tri& t : box.tris)
                solids.push_back({{t.p[0], t.p[1], t.p[2]}, d.name});
        }
    constexpr float kClearance = 40;
    const TriangleGrid grid(solids, kClearance);
    const std::vector<Owner> owners = byOwner(solids);

    int doorwayFlights = 0;
    std::size_t tourKeys = 0;
    for (std::size_t c = 0; c < interior->cameras.size(); ++c) {
        const CameraDef& cam = interior->cameras[c];
        ASSERT_GT(cam.keys.size(), 100u) << c;
        ASSERT_FALSE(cam.rooms.empty()) << c;
        std::set<std::string> visited;
        std::vector<float> steps;
        tourKeys += cam.keys.size();
        float maxStep = 0, maxTurn = 0, maxJerk = 0, travelled = 0, closest = kClearance;
        std::size_t turnKey = 0;
        std::string closestTo;
        for (std::size_t k = 0; k < cam.keys.size(); ++k) {
            const CameraKey& key = cam.keys[k];
            // In the box of one of its rooms, so that the portal walk has a room to start from.
            bool inRoom = false;
            for (const std::string& r : cam.rooms) {
                ASSERT_TRUE(rooms.count(r)) << r;
                if (rooms[r].strictlyInside(key.position, 0)) {
                    inRoom = true;
                    visited.insert(r);
                }
            }
            EXPECT_TRUE(inRoom) << "track " << c << " key " << k << " is in none of its rooms";
            auto [gap, owner] = grid.nearest(key.position);
            if (gap < closest) {
                closest = gap;
                closestTo = owner + " at key " + std::to_string(k);
            }
            // Field of view in radians; the renderer shows half of it in degrees.
            EXPECT_GT(key.fov * 28.648735f, 30) << c;
            EXPECT_LT(key.fov * 28.648735f, 70) << c;
            Q4 view = conjugate(key.rotation);
            V3 dir = rotate(view, {0, 0, -1}), up = rotate(view, {0, 1, 0});
            EXPECT_NEAR(length(dir), 1, 1e-3);
            EXPECT_GT(up.z, 0.2f) << "track " << c << " key " << k << " rolls over";
            if (k > 0) {
                const CameraKey& prev = cam.keys[k - 1];
                float step = length(key.position - prev.position);
                travelled += step;
                steps.push_back(step);
                maxStep = std::max(maxStep, step);
                V3 prevDir = rotate(conjugate(prev.rotation), {0, 0, -1});
                float turn = std::acos(std::clamp(dot(dir, prevDir), -1.0f, 1.0f));
                if (turn > maxTurn) {
                    maxTurn = turn;
                    turnKey = k;
                }
            }
            if (k > 1) {
                V3 a = cam.keys[k - 2].position, b = cam.keys[k - 1].position;
                maxJerk = std::max(maxJerk, length(key.position - b * 2.0f + a));
            }
        }
        EXPECT_GE(closest, kClearance) << "track " << c << " comes within " << closest << " of " << closestTo;
        EXPECT_EQ(visited.size(), cam.rooms.size()) << "track " << c << " misses one of its rooms";
        doorwayFlights += cam.rooms.size() > 1;
        // A key is about a quarter of a second: at most a brisk walk (1.2 m/s), under two degrees
        // of turn, and no lurch in speed or direction.
        EXPECT_LT(maxStep, 30) << "track " << c;
        // ... and a walk, not a crawl: a tenth of the track at least at 0.55 m/s (13.3 a key).
        std::sort(steps.begin(), steps.end());
        EXPECT_GT(steps[steps.size() * 9 / 10], 13.3f) << "track " << c << " crawls";
        EXPECT_LT(maxTurn, 0.035f) << "track " << c << " at key " << turnKey;
        EXPECT_LT(maxJerk, 1.0f) << "track " << c;
        // Every track goes somewhere, and its eased ends start and stop gently.
        EXPECT_GT(travelled, 600) << "track " << c;
        EXPECT_LT(length(cam.keys[1].position - cam.keys[0].position), 0.2f) << c;

        // The last view shown before the cut (the last segment is never played) frames the
        // track's ending in its middle, in plain sight, and does not face a bare wall or curtain.
        const CameraKey& last = cam.keys[cam.keys.size() - 3];
        const Q4 view = conjugate(last.rotation);
        const V3 forward = rotate(view, {0, 0, -1}), right = rotate(view, {1, 0, 0}), up = rotate(view, {0, 1, 0});
        const V3 toEnding = cam.ending - last.position;
        const float halfFov = last.fov * 0.5f;
        EXPECT_GT(dot(normalize(toEnding), forward), std::cos(halfFov * 0.5f)) << "track " << c << " ends looking away";
        // The subject is what the ending point lies on (or in).
        std::string subject;
        float nearest = 1e9f;
        for (const Owner& o : owners)
            if (o.box.strictlyInside(cam.ending, -nearest))
                for (const WorldTri* t : o.tris)
                    if (float d = distanceToTriangle(cam.ending, *t); d < nearest) {
                        nearest = d;
                        subject = o.name;
                    }
        const auto [blocked, by] = firstHit(owners, last.position, normalize(toEnding), subject);
        EXPECT_GT(blocked, length(toEnding) - 40) << "track " << c << " ends with " << (by ? by->owner : "")
                                                 << " in front of " << subject;
        int bare = 0, rays = 0;
        for (float sx = -0.6f; sx <= 0.61f; sx += 0.3f)
            for (float sy = -0.6f; sy <= 0.61f; sy += 0.3f, ++rays) {
                const float t = std::tan(halfFov);
                const V3 dir = normalize(forward + right * (sx * t * 1.33f) + up * (sy * t));
                const auto [d, hit] = firstHit(owners, last.position, dir);
                const bool curtain = hit && hit->owner.find("_curtains") != std::string::npos;
                bare += hit && (hit->shell || curtain) && d < 250;
            }
        EXPECT_LT(bare * 2, rays) << "track " << c << " ends facing a bare surface";
    }
    EXPECT_GE(doorwayFlights, 3) << "flights from room to room";
    // The tour plays 4.125 keys a second: half an hour at least before a track comes again.
    EXPECT_GE(float(tourKeys) / 4.125f, 1800.0f);
}

TEST_F(InteriorTest, MoonbeamsStayInTheirRoomLitFloorBelowAndClearOfTheTour)
{
    auto rooms = roomBoxes();
    int beams = 0;
    for (const SceneMeshDef& m : interior->meshes) {
        if (!m.name.ends_with("_shafts"))
            continue;
        ++beams;
        ASSERT_TRUE(rooms.count(m.parent)) << m.name;
        const Box& room = rooms[m.parent];
        // The moon lamp of the bake that lights this room's floor patch.
        const LightDef* moon = nullptr;
        for (const LightDef& l : interior->lights)
            if (l.room == m.parent && l.baked && l.intensity == 0 && l.bakeDirection.z < -0.5f)
                moon = &l;
        ASSERT_TRUE(moon) << m.name;
        Box grown = room;
        grown.add(room.lo - V3{32, 32, 0});
        grown.add(room.hi + V3{32, 32, 0});
        for (const Tri& t : m.runs[0].tris)
            for (V3 p : t.p) {
                // No further out than the glass of its window.
                EXPECT_TRUE(grown.strictlyInside(p, 0)) << m.name << " leaves its room at " << p.x << " " << p.y
                                                       << " " << p.z;
                // Followed down, the light lands on the floor, not on a wall.
                const V3 d = moon->bakeDirection;
                const V3 floor = p + d * ((p.z - room.lo.z) / -d.z);
                EXPECT_TRUE(room.strictlyInside({floor.x, floor.y, (room.lo.z + room.hi.z) / 2}, 20))
                    << m.name << " lands at " << floor.x << " " << floor.y;
            }
        // A face that passes close to the eye fills half the picture with a hard-edged haze.
        float closest = 1e9f;
        std::string where;
        for (std::size_t c = 0; c < interior->cameras.size(); ++c)
            for (std::size_t k = 0; k < interior->cameras[c].keys.size(); ++k)
                for (const Tri& t : m.runs[0].tris) {
                    const V3 eye = interior->cameras[c].keys[k].position;
                    const float d = distanceToTriangle(eye, {{t.p[0], t.p[1], t.p[2]}, m.name});
                    if (d < closest) {
                        closest = d;
                        where = "track " + std::to_string(c) + " key " + std::to_string(k);
                    }
                }
        EXPECT_GT(closest, 60) << where << " passes " << closest << " from " << m.name;
    }
    EXPECT_EQ(beams, 2);
    // Each beam window has its moon lamp in the bake, whose cone passes through the beam's top.
    int moons = 0;
    for (const LightDef& l : interior->lights)
        moons += l.baked && l.intensity == 0 && l.bakeDirection.z < -0.5f;
    EXPECT_EQ(moons, 4);
}

TEST(LivingPlant, SkeletonWeightsAndClipLoop)
{
    LeafAtlas atlas;
    atlas.windows = {{0, 0}, {0.5f, 0.5f}};
    PlantFiles plant = buildLivingPlant(atlas);
    const auto& mesh = plant.mesh;
    ASSERT_GE(mesh.bones.size(), 20u);
    ASSERT_LE(mesh.bones.size(), 40u);
    std::map<std::string, std::string> parent;
    int roots = 0;
    for (const auto& b : mesh.bones) {
        parent[b.name] = b.parentName;
        roots += b.parentName == "Scene Root";
    }
    EXPECT_EQ(roots, 1);
    int deepest = 0;
    for (const auto& b : mesh.bones) {
        int depth = 0;
        for (std::string n = b.name; n != "Scene Root"; n = parent[n]) {
            ASSERT_TRUE(parent.count(n)) << b.name;
            ASSERT_LT(++depth, 50);
        }
        deepest = std::max(deepest, depth);
    }
    EXPECT_GE(deepest, 4);
    ASSERT_EQ(mesh.weights.size(), mesh.positions.size());
    bool threeBones = false;
    for (std::size_t v = 0; v < mesh.positions.size(); ++v) {
        const auto& w = mesh.weights[v];
        const auto& b = mesh.boneIndices[v];
        EXPECT_NEAR(w.x + w.y + w.z, 1, 1e-5);
        for (float i : {b.x, b.y, b.z}) {
            EXPECT_GE(i, 0);
            EXPECT_LT(i, float(mesh.bones.size()));
        }
        threeBones |= w.x > 0 && w.y > 0 && w.z > 0;
    }
    EXPECT_TRUE(threeBones);
    ASSERT_EQ(mesh.texFaces.size(), mesh.faces.size());
    ASSERT_EQ(mesh.normals.size(), 3 * mesh.faces.size());
    for (const auto& f : mesh.faces)
        for (float i : {f.x, f.y, f.z})
            ASSERT_LT(i, float(mesh.positions.size()));

    ASSERT_EQ(plant.clip.frameCount, 300);
    ASSERT_EQ(plant.clip.tracks.size(), mesh.bones.size());
    // The step from the last key back to the first is no bigger than any other step.
    for (const auto& track : plant.clip.tracks) {
        ASSERT_EQ(track.keys.size(), 300u);
        auto distance = [](const scene::BsaKey& a, const scene::BsaKey& b) {
            float d = 0;
            for (int i = 0; i < 12; ++i)
                d = std::max(d, std::fabs(a[size_t(i)] - b[size_t(i)]));
            return d;
        };
        float maxStep = 0;
        for (std::size_t f = 1; f < track.keys.size(); ++f)
            maxStep = std::max(maxStep, distance(track.keys[f], track.keys[f - 1]));
        EXPECT_LE(distance(track.keys.front(), track.keys.back()), maxStep * 1.05f + 1e-6f) << track.bone;
        EXPECT_GT(maxStep, 0) << "bone " << track.bone << " does not move";
    }
}

}  // namespace
}  // namespace velmora::authoring
