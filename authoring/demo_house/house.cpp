// The house of study: seven rooms joined by doorways, with their detail meshes, the placed
// models, the emitters, the lamps and the moonlit windows. World units, Z up, floor at z = 0.
//
//   +-----------+  +---------------+
//   |observatory|--| conservatory  |        y
//   +-----++----+  +------++-------+        ^
// +--------------------++-------------+     |
// |   gallery_w        ||  gallery_e  |     +--> x
// +---++---------++----++----++-------+
// |study|        | hall ||  library   |
// +-----+        +------++------------+
// Above the study's east half lies the landing, reached by the hall's staircase along its west
// wall and a doorway at the top.
#include <algorithm>
#include <cmath>
#include <map>

#include "authoring/art/art_images.h"
#include "authoring/demo_house/house.h"

namespace velmora::authoring {
namespace {

constexpr float kWall = 40;  // gap between the faces of neighbouring rooms
// The sky behind the clear windows (a cube map: the art library's sky_night).
const char* const kNightSky = "sky_night.tga";
// The landing's floor: the study's ceiling (700) and a floor's thickness; the staircase climbs to it.
constexpr float kLandingFloor = 740;

struct RoomPlan {
    std::string name;
    float x0, x1, y0, y1, height;
    MaterialDef floor, wall, ceiling;
    float floorScale, wallScale, ceilingScale;  // texture repeats per unit
    bool ceilingWhole = false;                  // map the ceiling texture once
    std::string wainscot;                       // lower wall panelling, empty for none
    float wainscotHeight = 200;
    std::string cornice = "tex_gilt.tga";
    V3 albedo{0.5f, 0.45f, 0.4f};
    float z0 = 0;  // floor height: an upper room stands on the 40 above the ceiling below it
};

// A doorway in the wall between room a (lower coordinate) and room b.
struct DoorPlan {
    std::string a, b;
    char wall;  // 'x': the wall lies at constant x (a west of b); 'y': at constant y (a south of b)
    float s0, s1, height;
    float z0 = 0;  // sill of the doorway (a door to an upper room opens above the lower room's floor)
};

// A window in an outside wall: side 'S', 'N', 'W' or 'E' of the room.
struct WindowPlan {
    std::string room;
    char side;
    float s0, s1, z0, z1;  // s in world coordinates along the wall
    std::string glass = kNightSky;
    bool curtains = false;
    bool shaft = false;
    V3 light{0.45f, 0.55f, 0.95f};
    float lightIntensity = 0.06f;  // radiance of the moonlit night through the pane
};

// The way the moonlight travels through the shaft windows: one moon, so the beams are parallel.
V3 moonTravel(const std::string&)
{
    // Away from the moon of the night sky seen through the windows.
    const art::SkyDirection moon = art::nightSkyMoonDirection();
    return unit(V3{-moon.x, -moon.y, -moon.z});
}

// Shown brightness of a white floor square to the moonlight where a beam lands.
constexpr float kMoonPatch = 0.55f;
// The radius of the bake's moon lamp: the patch it lights has soft edges, as the beam has.
constexpr float kMoonRadius = 60;
// Height above the floor where the drawn beams end (the tour flies below it).
constexpr float kBeamEnd = 440;

const std::vector<RoomPlan>& roomPlans()
{
    static const std::vector<RoomPlan> rooms = {
        {"hall", -800, 800, -600, 600, 1000, {"tex_marble_checker.tga", false, "tex_env.tga"}, {"tex_stone_blocks.tga"},
         {"tex_wood_coffer.tga"}, 1.0f / 240, 1.0f / 150, 1.0f / 200, false, "", 0, "tex_gilt.tga", {0.55f, 0.5f, 0.45f}},
        {"library", 840, 2440, -600, 600, 800, {"tex_parquet_oak.tga"}, {"tex_wallpaper_damask.tga"},
         {"tex_wood_coffer.tga"}, 1.0f / 160, 1.0f / 240, 1.0f / 200, false, "tex_wood_panel.tga", 200, "tex_gilt.tga",
         {0.45f, 0.38f, 0.3f}},
        {"study", -2040, -840, -600, 600, 700, {"tex_floor_boards.tga"}, {"tex_wallpaper_stripe.tga"},
         {"tex_plaster_ceiling.tga"}, 1.0f / 200, 1.0f / 220, 1.0f / 300, false, "tex_wood_panel.tga", 190,
         "tex_gilt.tga", {0.5f, 0.38f, 0.32f}},
        {"gallery_w", -2040, 800, 640, 1040, 600, {"tex_floor_boards.tga"}, {"tex_wallpaper_floral.tga"},
         {"tex_plaster_ceiling.tga"}, 1.0f / 200, 1.0f / 220, 1.0f / 300, false, "tex_wood_panel.tga", 170,
         "tex_gilt.tga", {0.45f, 0.45f, 0.5f}},
        {"gallery_e", 840, 2440, 640, 1040, 600, {"tex_floor_boards.tga"}, {"tex_wallpaper_floral.tga"},
         {"tex_plaster_ceiling.tga"}, 1.0f / 200, 1.0f / 220, 1.0f / 300, false, "tex_wood_panel.tga", 170,
         "tex_gilt.tga", {0.45f, 0.45f, 0.5f}},
        {"observatory", -800, 800, 1080, 2480, 1200, {"tex_stone_flags.tga"}, {"tex_stone_blocks.tga"},
         {"tex_star_chart.tga"}, 1.0f / 220, 1.0f / 150, 1, true, "", 0, "tex_gilt.tga", {0.5f, 0.48f, 0.45f}},
        {"conservatory", 840, 2440, 1080, 2480, 900, {"tex_marble_checker.tga"}, {"tex_plaster_cream.tga"},
         {"tex_plaster_ceiling.tga"}, 1.0f / 240, 1.0f / 300, 1.0f / 300, false, "tex_tiles_delft.tga", 140,
         "tex_gilt.tga", {0.6f, 0.58f, 0.55f}},
        {"landing", -1480, -840, -80, 600, 400, {"tex_parquet_oak.tga"}, {"tex_wallpaper_damask.tga"},
         {"tex_plaster_ceiling.tga"}, 1.0f / 160, 1.0f / 240, 1.0f / 300, false, "tex_wood_panel.tga", 100,
         "tex_gilt.tga", {0.5f, 0.42f, 0.34f}, kLandingFloor},
    };
    return rooms;
}

const std::vector<DoorPlan>& doorPlans()
{
    static const std::vector<DoorPlan> doors = {
        {"hall", "library", 'x', -160, 160, 420},
        {"hall", "gallery_w", 'y', -180, 180, 460},
        {"gallery_w", "gallery_e", 'x', 680, 1000, 520},
        {"study", "gallery_w", 'y', -1600, -1300, 420},
        {"gallery_w", "observatory", 'y', -160, 160, 460},
        {"library", "gallery_e", 'y', 1500, 1780, 420},
        {"gallery_e", "conservatory", 'y', 1500, 1780, 420},
        {"observatory", "conservatory", 'x', 1600, 1900, 420},
        {"landing", "hall", 'x', 420, 580, 240, kLandingFloor},
    };
    return doors;
}

const std::vector<WindowPlan>& windowPlans()
{
    static const std::vector<WindowPlan> windows = {
        {"hall", 'S', -520, -280, 260, 860, "tex_stained_glass.tga", false, false, {0.85f, 0.6f, 0.45f}, 0.005f},
        {"hall", 'S', 280, 520, 260, 860, "tex_stained_glass.tga", false, false, {0.55f, 0.6f, 0.9f}, 0.005f},
        {"library", 'E', -420, -160, 230, 660, kNightSky, true},
        {"library", 'E', 160, 420, 230, 660, kNightSky, true},
        {"study", 'S', -1620, -1300, 220, 560, kNightSky, true},
        {"gallery_w", 'N', -1900, -1680, 200, 520},
        {"gallery_w", 'N', -1400, -1180, 200, 520},
        {"gallery_e", 'E', 700, 980, 200, 520},
        {"observatory", 'N', -300, 300, 300, 1000, kNightSky, false, true, {0.5f, 0.6f, 1.0f}, 0.12f},
        {"conservatory", 'N', 980, 1380, 160, 780, kNightSky, false, true, {0.5f, 0.6f, 1.0f}, 0.1f},
        {"conservatory", 'N', 1440, 1840, 160, 780, kNightSky, false, true, {0.5f, 0.6f, 1.0f}, 0.1f},
        {"conservatory", 'N', 1900, 2300, 160, 780, kNightSky, false, true, {0.5f, 0.6f, 1.0f}, 0.1f},
        {"conservatory", 'E', 1300, 1700, 160, 700},
        {"conservatory", 'E', 1800, 2200, 160, 700},
        {"landing", 'N', -1280, -1040, kLandingFloor + 120, kLandingFloor + 350},
    };
    return windows;
}

const RoomPlan& room(const std::string& name)
{
    for (const RoomPlan& r : roomPlans())
        if (r.name == name)
            return r;
    return roomPlans().front();
}

// Turns every triangle whose front faces away from `direction` (normals follow the winding).
void faceInto(TriList& t, V3 direction)
{
    for (Tri& tri : t.tris)
        if (dot(cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]), direction) < 0) {
            TriList one;
            one.tris = {tri};
            one.flip();
            tri = one.tris[0];
        }
}

// Turns every triangle of a convex shell so that it faces away from `inside`.
void faceOutward(TriList& t, V3 inside)
{
    for (Tri& tri : t.tris) {
        V3 c = (tri.p[0] + tri.p[1] + tri.p[2]) * (1.0f / 3);
        V3 n = cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]);
        if (dot(n, c - inside) < 0) {
            std::swap(tri.p[1], tri.p[2]);
            std::swap(tri.u[1], tri.u[2]);
            std::swap(tri.v[1], tri.v[2]);
        }
        V3 fn = unit(cross(tri.p[1] - tri.p[0], tri.p[2] - tri.p[0]));
        for (V3& cn : tri.n)
            cn = fn;
    }
}

std::vector<Opening> shift(std::vector<Opening> v, float o)
{
    for (Opening& x : v) {
        x.s0 += o;
        x.s1 += o;
        x.z0 += o;
        x.z1 += o;
    }
    return v;
}

// Openings of one wall of a room, in the wall's own s coordinate (from x0 or y0).
struct WallOpenings {
    std::vector<Opening> s, n, w, e;
};

class HouseBuilder {
public:
    Interior out;

    void build();

private:
    std::map<std::string, SceneMeshDef*> shells_;
    std::map<std::string, int> modelCounters_;
    std::map<std::string, std::vector<std::string>> roomInstances_;

    SceneMeshDef& mesh(const std::string& name, const std::string& parent)
    {
        // Callers keep references to earlier meshes while adding more: never reallocate.
        if (out.meshes.capacity() < 128)
            out.meshes.reserve(128);
        SceneMeshDef m;
        m.name = name;
        m.parent = parent;
        out.meshes.push_back(std::move(m));
        return out.meshes.back();
    }
    void roomShells();
    void trims();
    void windowsAndGlass();
    void details();
    void placements();
    void lights();
    void portals();

    std::string place(const std::string& roomName, const std::string& model, V3 at, float facing,
                      const std::string& fixedName = "");
    void lightCone(const std::string& roomName, V3 base, float shadeBottom, float shadeRadius, float spread);
    void emitter(const std::string& roomName, const std::string& effect, V3 at);
    void lamp(const std::string& roomName, V3 at, V3 colour, float intensity, float range, float candela,
              float bakeRadius = 12);
};

WallOpenings openingsOf(const RoomPlan& r)
{
    WallOpenings w;
    for (const DoorPlan& d : doorPlans()) {
        const float dz = d.z0 - r.z0;  // the doorway's sill above this room's floor
        if (d.wall == 'x') {
            if (d.a == r.name)
                w.e.push_back({d.s0 - r.y0, d.s1 - r.y0, dz, dz + d.height});
            if (d.b == r.name)
                w.w.push_back({d.s0 - r.y0, d.s1 - r.y0, dz, dz + d.height});
        } else {
            if (d.a == r.name)
                w.n.push_back({d.s0 - r.x0, d.s1 - r.x0, dz, dz + d.height});
            if (d.b == r.name)
                w.s.push_back({d.s0 - r.x0, d.s1 - r.x0, dz, dz + d.height});
        }
    }
    for (const WindowPlan& win : windowPlans()) {
        if (win.room != r.name)
            continue;
        float base = (win.side == 'S' || win.side == 'N') ? r.x0 : r.y0;
        Opening o{win.s0 - base, win.s1 - base, win.z0 - r.z0, win.z1 - r.z0};
        (win.side == 'S' ? w.s : win.side == 'N' ? w.n : win.side == 'W' ? w.w : w.e).push_back(o);
    }
    return w;
}

void HouseBuilder::roomShells()
{
    for (const RoomPlan& r : roomPlans()) {
        SceneMeshDef& m = mesh(r.name, "Scene Root");
        m.albedo = r.albedo;
        int fl = m.addMaterial(r.floor), wl = m.addMaterial(r.wall), cl = m.addMaterial(r.ceiling);
        const float o = 2;  // surfaces overlap at the edges so no ray slips through a seam
        const float f = r.z0, top = r.z0 + r.height;
        m.runs[size_t(fl)].quadWorld({r.x0 - o, r.y0 - o, f}, {r.x1 + o, r.y0 - o, f}, {r.x1 + o, r.y1 + o, f},
                                     {r.x0 - o, r.y1 + o, f}, r.floorScale);
        if (r.ceilingWhole)
            // Seen from below facing north, the picture's top lies south and its left west.
            m.runs[size_t(cl)].quad({r.x0 - o, r.y1 + o, top}, {r.x1 + o, r.y1 + o, top}, {r.x1 + o, r.y0 - o, top},
                                    {r.x0 - o, r.y0 - o, top}, 0, 0, 1, 1);
        else
            m.runs[size_t(cl)].quadWorld({r.x0 - o, r.y1 + o, top}, {r.x1 + o, r.y1 + o, top},
                                         {r.x1 + o, r.y0 - o, top}, {r.x0 - o, r.y0 - o, top}, r.ceilingScale);
        WallOpenings w = openingsOf(r);
        TriList& walls = m.runs[size_t(wl)];
        wallWithOpenings(walls, {r.x0 - o, r.y0, 0}, {r.x1 + o, r.y0, 0}, f - o, r.height + 2 * o, 1, shift(w.s, o),
                         r.wallScale);
        wallWithOpenings(walls, {r.x0 - o, r.y1, 0}, {r.x1 + o, r.y1, 0}, f - o, r.height + 2 * o, -1, shift(w.n, o),
                         r.wallScale);
        wallWithOpenings(walls, {r.x0, r.y0 - o, 0}, {r.x0, r.y1 + o, 0}, f - o, r.height + 2 * o, -1, shift(w.w, o),
                         r.wallScale);
        wallWithOpenings(walls, {r.x1, r.y0 - o, 0}, {r.x1, r.y1 + o, 0}, f - o, r.height + 2 * o, 1, shift(w.e, o),
                         r.wallScale);
        // Door reveals through the wall belong to the room on the lower side.
        for (const DoorPlan& d : doorPlans()) {
            if (d.a != r.name)
                continue;
            const float z0 = d.z0, z1 = d.z0 + d.height, zf = d.z0 + 1.5f;
            if (d.wall == 'x') {
                // From the back of one side's door frame to the other's (frames reach 1 into the wall).
                float xa = r.x1 + 1, xb = r.x1 + kWall - 1;
                walls.quadWorld({xb, d.s0, z0}, {xa, d.s0, z0}, {xa, d.s0, z1}, {xb, d.s0, z1}, r.wallScale);
                walls.quadWorld({xa, d.s1, z0}, {xb, d.s1, z0}, {xb, d.s1, z1}, {xa, d.s1, z1}, r.wallScale);
                walls.quadWorld({xa, d.s0, z1}, {xa, d.s1, z1}, {xb, d.s1, z1}, {xb, d.s0, z1}, r.wallScale);
                // The floor strip reaches 2 past each wall face and 4 more (the portals stand on it).
                m.runs[size_t(fl)].quadWorld({xa - 7, d.s0, zf}, {xb + 7, d.s0, zf}, {xb + 7, d.s1, zf},
                                             {xa - 7, d.s1, zf}, r.floorScale);
            } else {
                float ya = r.y1 + 1, yb = r.y1 + kWall - 1;
                walls.quadWorld({d.s0, ya, z0}, {d.s0, yb, z0}, {d.s0, yb, z1}, {d.s0, ya, z1}, r.wallScale);
                walls.quadWorld({d.s1, yb, z0}, {d.s1, ya, z0}, {d.s1, ya, z1}, {d.s1, yb, z1}, r.wallScale);
                walls.quadWorld({d.s1, ya, z1}, {d.s0, ya, z1}, {d.s0, yb, z1}, {d.s1, yb, z1}, r.wallScale);
                m.runs[size_t(fl)].quadWorld({d.s0, ya - 7, zf}, {d.s1, ya - 7, zf}, {d.s1, yb + 7, zf},
                                             {d.s0, yb + 7, zf}, r.floorScale);
            }
        }
    }
}


// Unit vectors of a wall side: the inward normal and the direction of increasing s.
void sideFrame(const RoomPlan& r, char side, V3& inward, V3& along, float& plane)
{
    switch (side) {
    case 'S': inward = {0, 1, 0}; along = {1, 0, 0}; plane = r.y0; break;
    case 'N': inward = {0, -1, 0}; along = {1, 0, 0}; plane = r.y1; break;
    case 'W': inward = {1, 0, 0}; along = {0, 1, 0}; plane = r.x0; break;
    default: inward = {-1, 0, 0}; along = {0, 1, 0}; plane = r.x1; break;
    }
}

// World point on a wall: s along it (world coordinate), z up, d into the room from the wall.
V3 wallPoint(const RoomPlan& r, char side, float s, float z, float d)
{
    V3 inward, along;
    float plane;
    sideFrame(r, side, inward, along, plane);
    V3 base = (side == 'S' || side == 'N') ? V3{s, plane, z} : V3{plane, s, z};
    return base + inward * d;
}

// Quad on a wall side facing into the room, texture once across it.
void wallQuad(TriList& t, const RoomPlan& r, char side, float s0, float s1, float z0, float z1, float d,
              float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
{
    V3 inward, along;
    float plane;
    sideFrame(r, side, inward, along, plane);
    V3 a = wallPoint(r, side, s0, z0, d), b = wallPoint(r, side, s1, z0, d);
    V3 c = wallPoint(r, side, s1, z1, d), dd = wallPoint(r, side, s0, z1, d);
    // Seen from inside, s grows to the right on the N and W walls, to the left on S and E.
    bool rightIsS = side == 'N' || side == 'W';
    // Build explicitly so that u grows to the viewer's right.
    V3 left0 = rightIsS ? a : b, right0 = rightIsS ? b : a, right1 = rightIsS ? c : dd, left1 = rightIsS ? dd : c;
    TriList q;
    q.quad(left0, right0, right1, left1, u0, v0, u1, v1);
    // Winding came out facing the wall (the quad has one normal): flip it.
    if (!q.tris.empty() && dot(q.tris[0].n[0], inward) < 0)
        q.flip();
    t.append(q);
}

// Box standing against a wall: s0..s1 along it, z0..z1, d0..d1 from the wall into the room.
void wallBox(TriList& t, const RoomPlan& r, char side, float s0, float s1, float z0, float z1, float d0, float d1,
             float uvScale, int mask = 63)
{
    V3 p = wallPoint(r, side, s0, z0, d0), q = wallPoint(r, side, s1, z1, d1);
    t.box({std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)},
          {std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)}, uvScale, mask);
}

void HouseBuilder::trims()
{
    for (const RoomPlan& r : roomPlans()) {
        SceneMeshDef& m = mesh(r.name + "_trim", r.name);
        m.albedo = {0.45f, 0.35f, 0.25f};
        int corn = m.addMaterial({r.cornice, false, "", ""});
        int frame = m.addMaterial({"tex_wood_oak.tga"});
        int pan = r.wainscot.empty() ? -1 : m.addMaterial({r.wainscot});
        const char sides[4] = {'S', 'N', 'W', 'E'};
        for (char side : sides) {
            bool alongX = side == 'S' || side == 'N';
            float a = alongX ? r.x0 : r.y0, b = alongX ? r.x1 : r.y1;
            // Cornice under the ceiling.
            const float f = r.z0, top = r.z0 + r.height;
            wallBox(m.runs[size_t(corn)], r, side, a, b, top - 22, top + 1, -1, 20, 1.0f / 120, 63);
            if (pan < 0)
                continue;
            // Panelling between the doorways of this wall.
            std::vector<std::pair<float, float>> gaps;
            for (const DoorPlan& d : doorPlans()) {
                bool here = (d.wall == 'x' && ((side == 'E' && d.a == r.name) || (side == 'W' && d.b == r.name))) ||
                            (d.wall == 'y' && ((side == 'N' && d.a == r.name) || (side == 'S' && d.b == r.name)));
                if (here)
                    gaps.push_back({d.s0 - 16, d.s1 + 16});
            }
            std::sort(gaps.begin(), gaps.end());
            float s = a;
            auto panel = [&](float s0, float s1) {
                if (s1 - s0 < 4)
                    return;
                const float h = f + r.wainscotHeight;
                wallBox(m.runs[size_t(pan)], r, side, s0, s1, f, h, -1, 7, 1.0f / r.wainscotHeight);
                wallBox(m.runs[size_t(frame)], r, side, s0, s1, h, h + 8, -1, 10, 1.0f / 100);
                wallBox(m.runs[size_t(frame)], r, side, s0, s1, f, f + 12, 6, 9, 1.0f / 100);
            };
            for (auto [g0, g1] : gaps) {
                panel(s, g0);
                s = g1;
            }
            panel(s, b);
        }
        // Door frames on this room's side of every doorway.
        for (const DoorPlan& d : doorPlans()) {
            char side = 0;
            if (d.wall == 'x')
                side = d.a == r.name ? 'E' : d.b == r.name ? 'W' : 0;
            else
                side = d.a == r.name ? 'N' : d.b == r.name ? 'S' : 0;
            if (!side)
                continue;
            TriList& f = m.runs[size_t(frame)];
            const float z0 = d.z0, z1 = d.z0 + d.height;
            wallBox(f, r, side, d.s0 - 16, d.s0, z0, z1 + 16, -1, 6, 1.0f / 100);
            wallBox(f, r, side, d.s1, d.s1 + 16, z0, z1 + 16, -1, 6, 1.0f / 100);
            wallBox(f, r, side, d.s0 - 22, d.s1 + 22, z1 + 16, z1 + 28, -1, 9, 1.0f / 100);
        }
    }
}

void HouseBuilder::windowsAndGlass()
{
    const float depth = 30;
    for (const RoomPlan& r : roomPlans()) {
        SceneMeshDef* glass = nullptr;
        SceneMeshDef* sky = nullptr;
        SceneMeshDef* curtains = nullptr;
        SceneMeshDef* shafts = nullptr;
        SceneMeshDef* trim = nullptr;
        for (SceneMeshDef& m : out.meshes)
            if (m.name == r.name + "_trim")
                trim = &m;
        SceneMeshDef* shell = nullptr;
        for (SceneMeshDef& m : out.meshes)
            if (m.name == r.name)
                shell = &m;
        for (const WindowPlan& w : windowPlans()) {
            if (w.room != r.name)
                continue;
            std::string env = r.name == "conservatory" || r.name == "library" ? "tex_env.tga" : "";
            if (w.glass == kNightSky) {
                // The night outside: the sky at infinity through the pane, glowing by itself.
                if (!sky) {
                    sky = &mesh(r.name + "_sky", r.name);
                    sky->lightmapped = false;
                    sky->castsShadow = false;
                    sky->addMaterial({kNightSky, false, env});
                }
                wallQuad(sky->runs[0], r, w.side, w.s0, w.s1, w.z0, w.z1, -depth);
            } else {
            if (!glass) {
                glass = &mesh(r.name + "_glass", r.name);
                glass->castsShadow = false;
                glass->albedo = {0.3f, 0.3f, 0.35f};
                glass->texelsPerUnit = 0.03f;
            }
            int gm = -1;
            for (std::size_t i = 0; i < glass->materials.size(); ++i)
                if (glass->materials[i].base == w.glass)
                    gm = int(i);
            // Stained glass at night shows only the room's own light on it (its lightmap), no glow
            // as of daylight behind it.
            if (gm < 0)
                gm = glass->addMaterial({w.glass, false, env, ""});
            wallQuad(glass->runs[size_t(gm)], r, w.side, w.s0, w.s1, w.z0, w.z1, -depth);
            }
            // Reveals: sill, head and jambs through the wall, in the wall material.
            TriList& rv = shell->runs[1];
            V3 in, along;
            float plane;
            sideFrame(r, w.side, in, along, plane);
            auto P = [&](float s, float z, float d) { return wallPoint(r, w.side, s, z, d); };
            // They end where the frame pieces begin (the sill board 4 into the wall, the others 1),
            // so that no reveal face lies in the plane of a frame face.
            const float sill = -4, edge = -1;
            rv.quadWorld(P(w.s0, w.z0, sill), P(w.s1, w.z0, sill), P(w.s1, w.z0, -depth - 2),
                         P(w.s0, w.z0, -depth - 2), r.wallScale);
            rv.quadWorld(P(w.s0, w.z1, -depth - 2), P(w.s1, w.z1, -depth - 2), P(w.s1, w.z1, edge),
                         P(w.s0, w.z1, edge), r.wallScale);
            rv.quadWorld(P(w.s0, w.z0, -depth - 2), P(w.s0, w.z1, -depth - 2), P(w.s0, w.z1, edge),
                         P(w.s0, w.z0, edge), r.wallScale);
            rv.quadWorld(P(w.s1, w.z0, edge), P(w.s1, w.z1, edge), P(w.s1, w.z1, -depth - 2),
                         P(w.s1, w.z0, -depth - 2), r.wallScale);
            // Fix facing: every reveal quad must face the opening's centre.
            V3 centre = P((w.s0 + w.s1) / 2, (w.z0 + w.z1) / 2, -depth / 2);
            for (std::size_t i = rv.tris.size() - 8; i < rv.tris.size(); ++i) {
                Tri& t = rv.tris[i];
                V3 c = (t.p[0] + t.p[1] + t.p[2]) * (1.0f / 3);
                if (dot(t.n[0], centre - c) < 0) {
                    std::swap(t.p[1], t.p[2]);
                    std::swap(t.u[1], t.u[2]);
                    std::swap(t.v[1], t.v[2]);
                    for (V3& n : t.n)
                        n = n * -1.0f;
                }
            }
            // Frame: sill board, mullion and transom just inside the glass.
            TriList& fr = trim->runs[1];
            wallBox(fr, r, w.side, w.s0 - 14, w.s1 + 14, w.z0 - 10, w.z0, -4, 14, 1.0f / 100);
            float sm = (w.s0 + w.s1) / 2, zm = w.z0 + (w.z1 - w.z0) * 0.62f;
            wallBox(fr, r, w.side, sm - 4, sm + 4, w.z0, w.z1, -depth + 1, -depth + 7, 1.0f / 100);
            wallBox(fr, r, w.side, w.s0, w.s1, zm - 4, zm + 4, -depth + 1, -depth + 7, 1.0f / 100);
            wallBox(fr, r, w.side, w.s0 - 14, w.s0, w.z0, w.z1 + 14, -1, 5, 1.0f / 100);
            wallBox(fr, r, w.side, w.s1, w.s1 + 14, w.z0, w.z1 + 14, -1, 5, 1.0f / 100);
            wallBox(fr, r, w.side, w.s0 - 14, w.s1 + 14, w.z1, w.z1 + 14, -1, 5, 1.0f / 100);
            // The night sky through the pane (a faint glow through stained glass).
            WindowLightDef light;
            V3 a = P(w.s0, w.z0, -depth + 0.5f), b = P(w.s1, w.z0, -depth + 0.5f), d = P(w.s0, w.z1, -depth + 0.5f);
            light.corner = a;
            light.edgeU = b - a;
            light.edgeV = d - a;
            if (dot(cross(light.edgeU, light.edgeV), in) < 0) {
                light.corner = b;
                light.edgeU = a - b;
                light.edgeV = P(w.s1, w.z1, -depth + 0.5f) - b;
            }
            light.colour = w.light;
            light.intensity = w.lightIntensity;
            light.room = r.name;
            out.windows.push_back(light);
            if (w.curtains) {
                if (!curtains) {
                    curtains = &mesh(r.name + "_curtains", r.name);
                    curtains->albedo = {0.5f, 0.1f, 0.1f};
                    curtains->addMaterial({"tex_velvet_red.tga", true});
                }
                // Gathered velvet on both sides, falling from above the window to the floor: six
                // folds, each crest where the velvet's own sheen runs (the picture has six across),
                // faced into the room so that the bake lights the side the room sees.
                for (int sideIdx = 0; sideIdx < 2; ++sideIdx) {
                    float sA = sideIdx == 0 ? w.s0 - 80 : w.s1 + 4, sB = sideIdx == 0 ? w.s0 - 4 : w.s1 + 80;
                    const int folds = 6, steps = folds * 4;
                    auto depthAt = [&](float u) { return 19 + 8 * std::sin(2 * kPi * folds * u); };
                    for (int k = 0; k < steps; ++k) {
                        float u0 = float(k) / steps, u1 = float(k + 1) / steps;
                        float f0 = sA + (sB - sA) * u0, f1 = sA + (sB - sA) * u1;
                        V3 q0 = P(f0, r.z0, depthAt(u0)), q1 = P(f1, r.z0, depthAt(u1)), q2 = P(f1, w.z1 + 50, depthAt(u1)),
                           q3 = P(f0, w.z1 + 50, depthAt(u0));
                        TriList fold;
                        fold.quad(q0, q1, q2, q3, u0, 0, u1, (w.z1 + 50 - r.z0) / 250);
                        faceInto(fold, in);
                        curtains->runs[0].append(fold);
                    }
                }
                wallBox(trim->runs[1], r, w.side, w.s0 - 96, w.s1 + 96, w.z1 + 50, w.z1 + 58, 4, 30, 1.0f / 100);
            }
            if (w.shaft) {
                if (!shafts) {
                    shafts = &mesh(r.name + "_shafts", r.name);
                    shafts->lightmapped = false;
                    shafts->castsShadow = false;
                    shafts->addMaterial({"ad_shaft.tga"});
                }
                // Moonbeam from the pane towards the patch of floor it lights (the bake's moon lamp
                // throws that patch), in the room's moon direction. It fades out and ends well above
                // the heights the tour flies at: a face that passed near the eye would fill half the
                // picture with a hard-edged haze.
                V3 dir = moonTravel(r.name);
                const float inset = 30, zEnd = r.z0 + kBeamEnd;
                if (w.z1 - inset <= zEnd)
                    continue;
                const float zLow = std::max(w.z0 + inset, zEnd);
                V3 top[4] = {P(w.s0 + inset, w.z1 - inset, -depth + 2), P(w.s1 - inset, w.z1 - inset, -depth + 2),
                             P(w.s1 - inset, zLow, -depth + 2), P(w.s0 + inset, zLow, -depth + 2)};
                V3 bot[4];
                for (int k = 0; k < 4; ++k)
                    bot[k] = top[k] + dir * ((top[k].z - zEnd) / -dir.z);
                V3 mid{};
                for (int k = 0; k < 4; ++k)
                    mid = mid + (top[k] + bot[k]) * 0.125f;
                for (int k = 0; k < 4; ++k) {
                    int n = (k + 1) % 4;
                    TriList face;
                    face.quad(bot[k], bot[n], top[n], top[k], 0, 0, 1, 1);
                    faceOutward(face, mid);
                    // Where the window's lower edge is the beam's end, two corners meet.
                    std::erase_if(face.tris, [](const Tri& t) {
                        return length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) < 1;
                    });
                    shafts->runs[0].append(face);
                }
            }
        }
    }
}

// Framed picture on a wall: canvas and a gilt frame.
void painting(SceneMeshDef& m, int canvasMat, int frameMat, const RoomPlan& r, char side, float s, float z,
              float w, float h)
{
    wallQuad(m.runs[size_t(canvasMat)], r, side, s - w / 2, s + w / 2, z - h / 2, z + h / 2, 3);
    const float f = 12;
    TriList& fr = m.runs[size_t(frameMat)];
    wallBox(fr, r, side, s - w / 2 - f, s - w / 2, z - h / 2 - f, z + h / 2 + f, -1, 6, 1.0f / 40);
    wallBox(fr, r, side, s + w / 2, s + w / 2 + f, z - h / 2 - f, z + h / 2 + f, -1, 6, 1.0f / 40);
    wallBox(fr, r, side, s - w / 2, s + w / 2, z - h / 2 - f, z - h / 2, -1, 6, 1.0f / 40);
    wallBox(fr, r, side, s - w / 2, s + w / 2, z + h / 2, z + h / 2 + f, -1, 6, 1.0f / 40);
}

// Deterministic pseudo-random numbers for scattered details.
struct Lcg {
    std::uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return float((state >> 8) & 0xFFFF) / 65535.0f;
    }
};

void HouseBuilder::details()
{
    using Profile = std::vector<std::pair<float, float>>;
    // Hall: staircase along the west wall up to the landing's doorway, balustrade, two columns.
    {
        const RoomPlan& r = room("hall");
        SceneMeshDef& m = mesh("hall_stairs", "hall");
        m.albedo = {0.45f, 0.35f, 0.25f};
        int tread = m.addMaterial({"tex_wood_oak.tga"});
        int side = m.addMaterial({"tex_marble_white.tga"});
        int rail = m.addMaterial({"tex_wood_walnut.tga"});
        const int steps = 26;
        const float x0 = r.x0 - 2, x1 = -580, yStart = -560, rise = kLandingFloor / steps, run = 37;
        // Each step: tread (up), riser (facing the foot of the stairs, -Y), open side (+X).
        for (int i = 0; i < steps; ++i) {
            float ya = yStart + run * i, yb = ya + run, z = rise * (i + 1);
            m.runs[size_t(tread)].quadWorld({x0, ya, z}, {x1, ya, z}, {x1, yb, z}, {x0, yb, z}, 1.0f / 120);
            m.runs[size_t(tread)].quadWorld({x0, ya, z - rise}, {x1, ya, z - rise}, {x1, ya, z}, {x0, ya, z},
                                            1.0f / 120);
            m.runs[size_t(side)].quadWorld({x1, ya, 0}, {x1, yb, 0}, {x1, yb, z}, {x1, ya, z}, 1.0f / 200);
        }
        float yl = yStart + run * steps, zl = rise * steps;
        m.runs[size_t(tread)].quadWorld({x0, yl, zl}, {x1, yl, zl}, {x1, r.y1 + 2, zl}, {x0, r.y1 + 2, zl}, 1.0f / 120);
        m.runs[size_t(side)].quadWorld({x1, yl, 0}, {x1, r.y1 + 2, 0}, {x1, r.y1 + 2, zl}, {x1, yl, zl}, 1.0f / 200);
        // Rail and balusters.
        const float rx = x1 + 6, railH = 92;
        m.runs[size_t(rail)].tube({rx, yStart - 10, rise + railH}, {rx, yl, zl + railH}, 4, 8, 0.01f);
        m.runs[size_t(rail)].tube({rx, yl, zl + railH}, {rx, r.y1, zl + railH}, 4, 8, 0.01f);
        for (int i = 0; i < steps; ++i) {
            float y = yStart + run * (i + 0.5f), z = rise * (i + 1);
            float top = rise + railH + (zl - rise) * (y - yStart + 10) / (yl - yStart + 10);
            m.runs[size_t(side)].box({rx - 2.5f, y - 2.5f, z}, {rx + 2.5f, y + 2.5f, top}, 1.0f / 60);
        }
        for (float y = yl + 30; y < r.y1 - 10; y += 45)
            m.runs[size_t(side)].box({rx - 2.5f, y - 2.5f, zl}, {rx + 2.5f, y + 2.5f, zl + railH}, 1.0f / 60);
        m.runs[size_t(rail)].lathe({rx, yStart - 14, 0}, Profile{{10, 0}, {10, 10}, {7, 14}, {7, 100}, {10, 104},
                                                                 {10, 130}, {5, 138}, {0, 140}},
                                   12, 0.01f);
        SceneMeshDef& col = mesh("hall_columns", "hall");
        col.albedo = {0.6f, 0.58f, 0.55f};
        int cm = col.addMaterial({"tex_marble_white.tga"});
        for (float y : {-300.0f, 300.0f})
            col.runs[size_t(cm)].lathe({700, y, 0}, Profile{{0, -1}, {46, -1}, {46, 20}, {38, 30}, {30, 40}, {30, 900},
                                                            {38, 930}, {46, 960}, {46, 1001}, {0, 1001}},
                                       20, 1.0f / 300, 2);
    }
    // Rugs and runners.
    auto rug = [&](const std::string& roomName, V3 c, float w, float d, const std::string& tex, bool runner) {
        SceneMeshDef& m = mesh(roomName + "_rug", roomName);
        m.albedo = {0.45f, 0.2f, 0.15f};
        int mt = m.addMaterial({tex});
        float z = c.z + 1.2f;
        if (runner)
            m.runs[size_t(mt)].quad({c.x - w / 2, c.y + d / 2, z}, {c.x - w / 2, c.y - d / 2, z},
                                    {c.x + w / 2, c.y - d / 2, z}, {c.x + w / 2, c.y + d / 2, z}, 0, 0, 1, w / d);
        else
            m.runs[size_t(mt)].quad({c.x - w / 2, c.y - d / 2, z}, {c.x + w / 2, c.y - d / 2, z},
                                    {c.x + w / 2, c.y + d / 2, z}, {c.x - w / 2, c.y + d / 2, z}, 0, 0, 1, 1);
    };
    rug("library", {1640, 0, 0}, 640, 420, "tex_carpet_persian.tga", false);
    rug("study", {-1700, 0, 0}, 520, 380, "tex_carpet_persian.tga", false);
    rug("gallery_w", {-620, 840, 0}, 2700, 170, "tex_carpet_runner.tga", true);
    rug("gallery_e", {1640, 840, 0}, 1500, 170, "tex_carpet_runner.tga", true);
    rug("landing", {-1160, 260, kLandingFloor}, 420, 300, "tex_carpet_persian.tga", false);
    // Paintings.
    auto paintings = [&](const std::string& roomName,
                         const std::vector<std::tuple<char, float, float, float, float, std::string>>& list) {
        SceneMeshDef& m = mesh(roomName + "_paintings", roomName);
        m.albedo = {0.4f, 0.35f, 0.25f};
        int frame = m.addMaterial({"tex_gilt.tga", false, "tex_env.tga"});
        const RoomPlan& r = room(roomName);
        for (const auto& [side, s, z, w, h, tex] : list) {
            int mat = -1;
            for (std::size_t i = 0; i < m.materials.size(); ++i)
                if (m.materials[i].base == tex)
                    mat = int(i);
            if (mat < 0)
                mat = m.addMaterial({tex});
            painting(m, mat, frame, r, side, s, z, w, h);
        }
    };
    paintings("gallery_w", {{'S', -1000, 330, 220, 170, "tex_painting_landscape.tga"},
                            {'S', -620, 330, 130, 170, "tex_painting_portrait.tga"},
                            {'S', 450, 330, 220, 170, "tex_map_old.tga"},
                            {'N', -1540, 330, 110, 150, "tex_painting_seascape.tga"},
                            {'N', -800, 330, 240, 180, "tex_painting_landscape.tga"},
                            {'N', 480, 330, 150, 150, "tex_map_old.tga"}});
    paintings("gallery_e", {{'S', 1150, 330, 240, 180, "tex_painting_landscape.tga"},
                            {'S', 2100, 330, 140, 180, "tex_painting_portrait.tga"},
                            {'N', 1150, 330, 180, 180, "tex_map_old.tga"},
                            {'N', 2100, 330, 240, 180, "tex_painting_landscape.tga"}});
    paintings("study", {{'W', 0, 400, 150, 190, "tex_painting_portrait.tga"},
                        {'E', 0, 380, 260, 180, "tex_painting_landscape.tga"}});
    paintings("hall", {{'S', 0, 560, 300, 220, "tex_painting_landscape.tga"},
                       {'E', -430, 520, 200, 260, "tex_painting_seascape.tga"},
                       {'E', 430, 520, 200, 260, "tex_painting_landscape.tga"}});
    paintings("library", {{'W', -420, 620, 200, 140, "tex_map_old.tga"}});
    paintings("landing", {{'W', 120, 970, 220, 170, "tex_painting_seascape.tga"},
                          {'S', -1330, 960, 130, 170, "tex_painting_portrait.tga"},
                          {'S', -990, 960, 130, 170, "tex_painting_portrait.tga"}});
    // Observatory: a low round dais under the orrery.
    {
        SceneMeshDef& m = mesh("observatory_dais", "observatory");
        m.albedo = {0.6f, 0.58f, 0.55f};
        int mt = m.addMaterial({"tex_marble_white.tga", false, "tex_env.tga"});
        m.runs[size_t(mt)].lathe({0, 1780, 0}, Profile{{230, -1}, {230, 12}, {222, 20}, {0, 20}}, 40, 1.0f / 100, 8);
    }
    // Conservatory: ivy climbing the walls between the windows (two-sided leaves).
    {
        const RoomPlan& r = room("conservatory");
        SceneMeshDef& m = mesh("conservatory_ivy", "conservatory");
        m.albedo = {0.25f, 0.4f, 0.2f};
        int mt = m.addMaterial({"tex_leaves.tga", true});
        Lcg rng{12345};
        struct Patch {
            char side;
            float s0, s1, z0, z1;
        };
        const Patch patches[] = {{'N', 860, 960, 0, 820}, {'N', 1395, 1425, 200, 820}, {'N', 1855, 1885, 200, 820},
                                 {'N', 2320, 2420, 0, 820}, {'W', 1120, 1560, 0, 260}, {'W', 2000, 2460, 0, 420},
                                 {'E', 1100, 1280, 0, 600}, {'E', 2220, 2460, 0, 700}, {'S', 900, 1400, 520, 880}};
        for (const Patch& p : patches) {
            int count = int((p.s1 - p.s0) * (p.z1 - p.z0) / 2600) + 6;
            for (int k = 0; k < count; ++k) {
                float s = p.s0 + (p.s1 - p.s0) * rng.next(), z = p.z0 + (p.z1 - p.z0) * rng.next();
                float size = 30 + 26 * rng.next(), d = 3 + 14 * rng.next(), tilt = (rng.next() - 0.5f) * 1.2f;
                V3 c = wallPoint(r, p.side, s, z, d);
                V3 in, along;
                float plane;
                sideFrame(r, p.side, in, along, plane);
                V3 u = along * std::cos(tilt) + V3{0, 0, 1} * std::sin(tilt);
                V3 v = V3{0, 0, 1} * std::cos(tilt) - along * std::sin(tilt) + in * 0.35f;
                float u0 = float(int(rng.next() * 2)) * 0.5f, v0 = float(int(rng.next() * 2)) * 0.5f;
                // Faced into the room: the bake lights a leaf from its front, and a front towards
                // the wall sees only the wall's shadow.
                TriList leaf;
                leaf.quad(c - u * (size / 2) - v * (size / 2), c + u * (size / 2) - v * (size / 2),
                          c + u * (size / 2) + v * (size / 2), c - u * (size / 2) + v * (size / 2), u0, v0, u0 + 0.5f,
                          v0 + 0.5f);
                faceInto(leaf, in);
                m.runs[size_t(mt)].append(leaf);
            }
        }
    }
}

std::string HouseBuilder::place(const std::string& roomName, const std::string& model, V3 at, float facing,
                                const std::string& fixedName)
{
    std::string name = fixedName;
    if (name.empty()) {
        int n = ++modelCounters_[model];
        name = "instance " + model + " " + (n < 10 ? "0" : "") + std::to_string(n);
    }
    DummyDef d;
    d.name = name;
    d.parent = roomName;
    d.kind = scene::kInstanceDummy;
    d.positions.push_back(at);
    // The instance draw turns the model by the conjugate of the stored rotation.
    d.rotations.push_back(conjugate(axisAngle({0, 0, 1}, facing)));
    out.dummies.push_back(d);
    roomInstances_[roomName].push_back(name);
    return name;
}

// Additive cone of lamp light below a shade, down to the surface the lamp stands on.
void HouseBuilder::lightCone(const std::string& roomName, V3 base, float shadeBottom, float shadeRadius, float spread)
{
    SceneMeshDef* m = nullptr;
    for (SceneMeshDef& mesh : out.meshes)
        if (mesh.name == roomName + "_cones")
            m = &mesh;
    if (!m) {
        m = &mesh(roomName + "_cones", roomName);
        m->lightmapped = false;
        m->castsShadow = false;
        m->addMaterial({"ad_cone.tga"});
    }
    TriList cone;
    float len = std::hypot(spread - shadeRadius, shadeBottom);
    cone.lathe(base + V3{0, 0, 0.8f}, {{spread, 0}, {shadeRadius * 0.95f, shadeBottom - 0.8f}}, 24, 1.0f / len);
    for (Tri& t : cone.tris)
        for (float& u : t.u)
            u = 0.5f;
    m->runs[0].append(cone);
}

void HouseBuilder::emitter(const std::string& roomName, const std::string& effect, V3 at)
{
    DummyDef d;
    d.name = "emit " + effect;
    d.parent = roomName;
    d.kind = scene::kEmitterDummy;
    d.positions.push_back(at);
    d.rotations.push_back(Q4{});
    out.dummies.push_back(d);
}

void HouseBuilder::placements()
{
    const float faceN = 0, faceS = kPi, faceE = -kPi / 2, faceW = kPi / 2;
    // Hall.
    place("hall", "clock", {560, 568, 0}, faceS, "instance clock");
    place("hall", "clockcase", {560, 568, 0}, faceS);
    place("hall", "floorlamp", {400, 540, 0}, faceS);
    lightCone("hall", {400, 540, 0}, 139, 26, 120);
    place("hall", "bust", {-320, 540, 0}, faceS);
    place("hall", "bust", {320, 540, 0}, faceS);
    place("hall", "bench", {0, -520, 0}, faceN);
    place("hall", "candlestand", {-500, -500, 0}, 0.3f);  // clear of the staircase's foot
    place("hall", "candlestand", {620, -480, 0}, -0.3f);
    place("hall", "bench", {740, 0, 0}, faceW);
    {
        // The chandelier sways gently on its chain.
        place("hall", "chandelier", {0, 0, 1000}, 0);
        DummyDef& d = out.dummies.back();
        const int loop = 48;
        d.positions.clear();
        d.rotations.clear();
        for (int k = 0; k <= loop; ++k) {
            float a = 2 * kPi * float(k % loop) / loop;
            d.positions.push_back({6 * std::sin(a), 3 * std::sin(2 * a), 1000});
            d.rotations.push_back(conjugate(axisAngle({0, 0, 1}, 0)));
        }
    }
    // Library.
    for (int i = 0; i < 9; ++i)
        place("library", "bookcase_tall", {960 + 170.0f * i, -600 + 24, 0}, faceN);
    for (float x : {960.0f, 1130.0f, 1300.0f, 1980.0f, 2150.0f, 2320.0f})
        place("library", "bookcase_tall", {x, 600 - 24, 0}, faceS);
    for (float y : {-430.0f, 430.0f})
        place("library", "bookcase", {840 + 24, y, 0}, faceE);
    place("library", "bookcase_low", {2440 - 24, 0, 0}, faceW);
    place("library", "readingtable", {1640, 0, 0}, faceN);
    place("library", "chandelier", {1640, 0, 800}, 0.4f);
    place("library", "chair", {1560, -80, 0}, faceN);
    place("library", "chair", {1730, -80, 0}, faceN);
    place("library", "chair", {1560, 80, 0}, faceS);
    place("library", "chair", {1730, 80, 0}, faceS);
    place("library", "tablelamp", {1540, 10, 78}, faceN);
    place("library", "tablelamp", {1750, 10, 78}, faceN);
    lightCone("library", {1540, 10, 78}, 38, 20, 48);
    lightCone("library", {1750, 10, 78}, 38, 20, 48);
    place("library", "globe", {2250, -330, 0}, 0.4f);
    place("library", "floorlamp", {2330, 480, 0}, faceS);
    lightCone("library", {2330, 480, 0}, 139, 26, 110);
    place("library", "armchair", {2200, 330, 0}, faceW + 0.5f);
    place("library", "floorlamp", {1010, 300, 0}, faceE);
    lightCone("library", {1010, 300, 0}, 139, 26, 110);
    // Study.
    place("study", "fireplace", {-2040 + 22, 0, 0}, faceE);
    place("study", "candelabra", {-2000, -110, 180}, 0);
    place("study", "candelabra", {-2000, 110, 180}, 0);
    place("study", "armchair", {-1720, -170, 0}, faceW - 0.35f);
    place("study", "armchair", {-1720, 170, 0}, faceW + 0.35f);
    place("study", "floorlamp", {-1760, -330, 0}, faceN);
    lightCone("study", {-1760, -330, 0}, 139, 26, 110);
    place("study", "desk", {-1460, -600 + 52, 0}, faceN);
    place("study", "chair", {-1460, -470, 0}, faceS);
    place("study", "tablelamp", {-1400, -565, 80}, faceN);
    lightCone("study", {-1400, -565, 80.5f}, 38, 20, 36);
    place("study", "teapot", {-1530, -545, 80.5f}, 0.6f);
    place("study", "bookcase_low", {-840 - 24, -300, 0}, faceW);
    place("study", "bookcase_low", {-840 - 24, 300, 0}, faceW);
    place("study", "bookcase", {-1900, 600 - 24, 0}, faceS);
    place("study", "bookcase", {-1000, 600 - 24, 0}, faceS);
    place("study", "globe", {-1100, -400, 0}, 1.2f);
    // Landing: a bust between two portraits, a bench under the window, books and a lamp.
    {
        const float z = kLandingFloor;
        place("landing", "bust", {-1160, -80 + 36, z}, faceN);
        place("landing", "bench", {-1160, 600 - 40, z}, faceS);
        place("landing", "bookcase_low", {-1480 + 24, 420, z}, faceE);
        place("landing", "floorlamp", {-1420, -20, z}, faceN);
        lightCone("landing", {-1420, -20, z}, 139, 26, 110);
        place("landing", "candlestand", {-900, -20, z}, 0.4f);
    }
    // Galleries.
    place("gallery_w", "bust", {-1200, 676, 0}, faceN);
    place("gallery_w", "bust", {-380, 676, 0}, faceN);
    place("gallery_w", "bust", {640, 676, 0}, faceN);
    place("gallery_w", "bench", {-1000, 1000, 0}, faceS);
    place("gallery_w", "floorlamp", {-1960, 700, 0}, faceN);
    place("gallery_w", "floorlamp", {300, 1000, 0}, faceS);
    lightCone("gallery_w", {-1960, 700, 0}, 139, 26, 70);
    lightCone("gallery_w", {300, 1000, 0}, 139, 26, 70);
    place("gallery_e", "bench", {1150, 1000, 0}, faceS);
    place("gallery_e", "bust", {2100, 676, 0}, faceN);
    place("gallery_e", "floorlamp", {2380, 700, 0}, faceW);
    lightCone("gallery_e", {2380, 700, 0}, 139, 26, 70);
    place("gallery_e", "floorlamp", {1330, 1000, 0}, faceS);
    lightCone("gallery_e", {1330, 1000, 0}, 139, 26, 70);
    // Observatory.
    place("observatory", "ssystem", {0, 1780, 20}, 0, "instance ssystem");
    place("observatory", "chandelier", {0, 1780, 1200}, 0.2f);
    place("observatory", "telescope", {220, 2280, 0}, faceN);
    place("observatory", "globe", {-560, 2260, 0}, 2.2f);
    for (float y : {1400.0f, 1700.0f, 2000.0f, 2300.0f})
        place("observatory", "bookcase", {-800 + 24, y, 0}, faceE);
    for (float y : {1300.0f, 2250.0f})
        place("observatory", "bookcase_low", {800 - 24, y, 0}, faceW);
    place("observatory", "readingtable", {-300, 1260, 0}, faceN);
    place("observatory", "candelabra", {-240, 1260, 78}, 0);
    place("observatory", "chair", {-380, 1190, 0}, faceN);
    place("observatory", "floorlamp", {560, 1200, 0}, faceW);
    lightCone("observatory", {560, 1200, 0}, 139, 26, 110);
    // Conservatory: three living plants in pots, a sitting corner and a lantern-lit table.
    const V3 plants[3] = {{1180, 1560, 0}, {1660, 1960, 0}, {2120, 1560, 0}};
    for (int i = 0; i < 3; ++i) {
        place("conservatory", "pot", plants[i], 0.7f * i);
        DummyDef d;
        d.name = "animmodel livingplant 0" + std::to_string(i + 1);
        d.parent = "conservatory";
        d.kind = scene::kAnimatedModelDummy;
        d.positions.push_back(plants[i] + V3{0, 0, 44});
        // Each plant turned differently about its stem, so the three do not look alike.
        d.rotations.push_back(axisAngle({0, 0, 1}, 2.1f * float(i)));
        out.dummies.push_back(d);
        roomInstances_["conservatory"].push_back(d.name);
    }
    place("conservatory", "bench", {1660, 1220, 0}, faceN);
    place("conservatory", "armchair", {2250, 2200, 0}, faceS - 0.6f);
    place("conservatory", "readingtable", {2150, 1160 + 100, 0}, faceN);
    place("conservatory", "tablelamp", {2230, 1250, 78}, 0);
    lightCone("conservatory", {2230, 1250, 78}, 38, 20, 48);
    place("conservatory", "teapot", {2100, 1240, 78.5f}, 2.0f);
    place("conservatory", "floorlamp", {920, 2400, 0}, faceS);
    lightCone("conservatory", {920, 2400, 0}, 139, 26, 110);
    {
        // A second chandelier that waits before it starts to sway.
        place("conservatory", "chandelier", {1660, 1700, 900}, 0.3f);
        DummyDef& d = out.dummies.back();
        d.keyDelay = 10;
        const int loop = 40;
        Q4 rot = d.rotations[0];
        d.positions.clear();
        d.rotations.clear();
        for (int k = 0; k <= loop; ++k) {
            float a = 2 * kPi * float(k % loop) / loop;
            d.positions.push_back({1660 + 5 * std::sin(a), 1700 + 4 * std::cos(a) - 4, 900});
            d.rotations.push_back(rot);
        }
    }
    // Room emitters: dust motes in the moonbeams, halfway down each beam.
    for (const WindowPlan& w : windowPlans())
        if (w.shaft) {
            const RoomPlan& r = room(w.room);
            V3 centre = wallPoint(r, w.side, (w.s0 + w.s1) / 2, (w.z0 + w.z1) / 2, 0);
            V3 dir = moonTravel(w.room);
            emitter(w.room, "dust", centre + dir * ((centre.z - r.z0) * 0.5f / -dir.z));
        }
    emitter("library", "dust", {1640, 0, 300});
}

void HouseBuilder::lamp(const std::string& roomName, V3 at, V3 colour, float intensity, float range, float candela,
                        float bakeRadius)
{
    LightDef l;
    l.room = roomName;
    l.position = at;
    l.colour = colour;
    l.intensity = intensity;
    l.range = range;
    l.candela = candela;
    l.bakeRadius = bakeRadius;
    out.lights.push_back(l);
}

// The house at night: lit only by its lamps, candles, chandeliers, the fire and the moon through
// the windows (the windows light the lightmaps; the moonlight lamps below light the models).
void HouseBuilder::lights()
{
    const V3 warm{1.0f, 0.78f, 0.5f}, candle{1.0f, 0.7f, 0.4f}, fire{1.0f, 0.55f, 0.25f}, moon{0.55f, 0.65f, 1.0f};
    lamp("hall", {0, 0, 760}, candle, 0.4f, 300, 10560, 40);
    lamp("hall", {400, 520, 158}, warm, 0.35f, 500, 2020);
    lamp("hall", {-500, -500, 175}, candle, 0.25f, 300, 430, 10);
    lamp("hall", {620, -480, 175}, candle, 0.25f, 300, 430, 10);
    lamp("library", {1540, 10, 128}, warm, 0.4f, 300, 1440);
    lamp("library", {1750, 10, 128}, warm, 0.4f, 300, 1440);
    lamp("library", {2330, 470, 158}, warm, 0.35f, 300, 2020);
    lamp("library", {1640, 0, 575}, candle, 0.45f, 200, 11520, 40);
    lamp("library", {1010, 290, 158}, warm, 0.35f, 300, 2020);
    // The fire, inside the firebox: the jambs and the lintel frame its light on the hearth and the floor.
    lamp("study", {-1992, 0, 36}, fire, 0.55f, 400, 6720, 22);
    out.lights.back().bakeDirection = {1, 0, 0};
    out.lights.back().bakeOuterCos = 0.0f;
    out.lights.back().bakeBlend = 0.6f;
    out.lights.back().bakeSpill = 0.3f;
    lamp("study", {-1760, -330, 158}, warm, 0.3f, 600, 2020);
    lamp("study", {-1400, -565, 130}, warm, 0.3f, 600, 1440);
    lamp("study", {-2000, -110, 222}, candle, 0.2f, 300, 430, 10);
    lamp("study", {-2000, 110, 222}, candle, 0.2f, 300, 430, 10);
    lamp("gallery_w", {-1960, 700, 158}, warm, 0.35f, 600, 2020);
    lamp("gallery_w", {300, 1000, 158}, warm, 0.35f, 600, 2020);
    lamp("gallery_e", {2380, 700, 158}, warm, 0.4f, 500, 2020);
    lamp("gallery_e", {1330, 990, 158}, warm, 0.35f, 500, 2020);
    lamp("observatory", {-240, 1260, 130}, candle, 0.35f, 500, 580, 10);
    lamp("observatory", {0, 1780, 975}, candle, 0.45f, 300, 10560, 40);
    lamp("observatory", {560, 1200, 158}, warm, 0.3f, 600, 2020);
    lamp("conservatory", {2230, 1250, 128}, warm, 0.3f, 600, 1440);
    lamp("conservatory", {920, 2390, 158}, warm, 0.3f, 600, 2020);
    lamp("conservatory", {1660, 1700, 650}, candle, 0.3f, 400, 7680, 40);
    lamp("landing", {-1420, -30, kLandingFloor + 158}, warm, 0.35f, 500, 2020);
    lamp("landing", {-900, -20, kLandingFloor + 175}, candle, 0.25f, 300, 430, 10);
    // Lamps in shades throw a pool of light below them and a little through the fabric and the
    // open top.
    for (LightDef& l : out.lights)
        if (l.colour.x == warm.x && l.colour.y == warm.y && l.colour.z == warm.z) {
            l.bakeDirection = {0, 0, -1};
            l.bakeOuterCos = 0.35f;
            l.bakeBlend = 0.5f;
            l.bakeSpill = 0.25f;
        }
    // A house lit for a viewer rather than a light meter: every lamp stronger by a common factor,
    // and the rooms with dark walls or few lamps (dark wallpaper, tall bookcases, long galleries)
    // by more, so that their walls and furniture read while the pools and corners stay.
    const float night = 1.5f;
    const std::map<std::string, float> roomGain = {{"hall", 1.0f},    {"library", 8.0f},     {"study", 14.0f},
                                                   {"gallery_w", 8.0f}, {"gallery_e", 8.0f}, {"observatory", 1.4f},
                                                   {"conservatory", 1.4f}, {"landing", 8.0f}};
    for (LightDef& l : out.lights)
        l.candela *= night * roomGain.at(l.room);
    std::vector<LightDef> moonLamps;
    // The moon: a spot just inside each shaft window, along the beam, whose cone lights the patch
    // of floor the beam falls on (the size of the window there).
    for (const WindowPlan& w : windowPlans()) {
        if (!w.shaft)
            continue;
        const RoomPlan& r = room(w.room);
        const V3 dir = moonTravel(w.room);
        const V3 centre = wallPoint(r, w.side, (w.s0 + w.s1) / 2, (w.z0 + w.z1) / 2, 20);
        const float reach = (centre.z - r.z0) / -dir.z;  // to the floor along the beam
        LightDef l;
        l.room = w.room;
        l.position = centre;
        l.colour = moon;
        l.intensity = 0;  // the bake's only: the models have the moonlight lamps below
        l.range = 1;
        // Brightness: kMoonPatch on a white floor square where the beam's middle lands.
        l.candela = kMoonPatch * 683 * kPi * (reach / 100) * (reach / 100) / -dir.z;
        l.bakeRadius = kMoonRadius;
        l.bakeDirection = dir;
        l.bakeOuterCos = std::cos(std::atan((w.s1 - w.s0) * 0.6f / reach));
        l.bakeBlend = 0.5f;
        moonLamps.push_back(l);
    }
    // Moonlight on the models near the big windows.
    for (auto [roomName, at] : {std::pair<std::string, V3>{"observatory", {0, 2300, 700}},
                                {"conservatory", {1640, 2300, 600}}}) {
        LightDef l;
        l.room = roomName;
        l.position = at;
        l.colour = moon;
        l.intensity = 0.3f;
        l.range = 300;
        l.baked = false;
        out.lights.push_back(l);
    }
    out.lights.insert(out.lights.end(), moonLamps.begin(), moonLamps.end());
    for (LightDef& l : out.lights) {
        if (l.intensity <= 0)
            continue;
        const auto& names = roomInstances_[l.room];
        for (const std::string& n : names)
            if (l.affected.size() < 39)
                l.affected.push_back(n);
    }
}

void HouseBuilder::portals()
{
    // The portal stands where the boxes of its two rooms overlap (room a's reaches through the
    // doorway to its floor strip, b's starts at its floor's overlap): a camera walking through
    // is always inside a room from which the portal is seen from the front.
    const float reach = kWall + 6, start = kWall - 2;
    // The walk without occlusion queries tests a room's portals in order, each against the
    // narrowed view that the portal before it left behind. Doorways that line up across a room
    // come first, so that the view straight through two of them never waits behind a side door.
    auto linesUp = [](const DoorPlan* door) {
        const DoorPlan& d = *door;
        for (const DoorPlan& e : doorPlans())
            if (&e != &d && e.wall == d.wall && (e.a == d.b || e.b == d.a) && e.s0 < d.s1 && d.s0 < e.s1)
                return true;
        return false;
    };
    std::vector<const DoorPlan*> order;
    for (const DoorPlan& d : doorPlans())
        order.push_back(&d);
    std::stable_partition(order.begin(), order.end(), linesUp);
    for (const DoorPlan* door : order) {
        const DoorPlan& d = *door;
        const RoomPlan& a = room(d.a);
        std::vector<V3> pts;
        V3 intoA;
        if (d.wall == 'x') {
            float x = a.x1 + (reach + start) / 2;
            pts = {{x, d.s0, d.z0}, {x, d.s1, d.z0}, {x, d.s1, d.z0 + d.height}, {x, d.s0, d.z0 + d.height}};
            intoA = {-1, 0, 0};
        } else {
            float y = a.y1 + (reach + start) / 2;
            pts = {{d.s0, y, d.z0}, {d.s1, y, d.z0}, {d.s1, y, d.z0 + d.height}, {d.s0, y, d.z0 + d.height}};
            intoA = {0, -1, 0};
        }
        // Each portal's outline winds counter-clockwise seen from its own room, so that the
        // query pass (back faces culled) draws it from there.
        auto facing = [](std::vector<V3> p, V3 n) {
            if (dot(cross(p[1] - p[0], p[2] - p[0]), n) < 0)
                std::reverse(p.begin(), p.end());
            return p;
        };
        out.portals.push_back({d.a, d.b, facing(pts, intoA), intoA});
        out.portals.push_back({d.b, d.a, facing(pts, intoA * -1.0f), intoA * -1.0f});
    }
}

void HouseBuilder::build()
{
    roomShells();
    trims();
    windowsAndGlass();
    details();
    placements();
    lights();
    portals();
    // Lightmap density (texels per unit): highest on the floors and walls the tours pass close
    // to, where the furniture's contact shadows fall; lower on trims and small details.
    for (SceneMeshDef& m : out.meshes) {
        if (m.texelsPerUnit > 0)
            continue;
        bool shell = m.parent == "Scene Root";
        bool fine = m.name.ends_with("_stairs") || m.name.ends_with("_dais") || m.name.ends_with("_rug");
        m.texelsPerUnit = shell ? 0.2f : fine ? 0.16f : 0.1f;
    }
}

}  // namespace

Interior buildHouse()
{
    HouseBuilder b;
    b.build();
    b.out.models = buildModels();
    return std::move(b.out);
}

Interior buildInterior()
{
    Interior interior = buildHouse();
    mergeStaticFurniture(interior);
    addCameraTracks(interior);
    return interior;
}

}  // namespace velmora::authoring
