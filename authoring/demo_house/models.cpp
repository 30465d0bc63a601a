// The static models of the interior, in model space: Z up, the floor at z = 0, the front
// facing +Y. Every model starts with its root node "Hull" and ends with a coarse "CollMesh".
#include <cmath>

#include "authoring/demo_house/house.h"

namespace velmora::authoring {
namespace {

using Profile = std::vector<std::pair<float, float>>;

ModelPartDef& part(ModelDef& m, const std::string& name, const std::string& parent, const std::string& base,
                   V3 pivot = {}, const std::string& env = "", const std::string& glow = "")
{
    // Callers keep references to earlier parts while adding more: never reallocate.
    if (m.parts.capacity() < 64)
        m.parts.reserve(64);
    ModelPartDef p;
    p.name = name;
    p.parent = parent;
    p.base = base;
    p.pivot = pivot;
    p.env = env;
    p.glow = glow;
    m.parts.push_back(std::move(p));
    return m.parts.back();
}

void collMesh(ModelDef& m, V3 lo, V3 hi)
{
    part(m, "CollMesh", "Scene Root", "tex_default.tga").tris.box(lo, hi, 0.01f);
}

void emitter(ModelDef& m, const std::string& effect, V3 at, const std::string& parent = "Hull")
{
    m.dummies.push_back({"emit " + effect, parent, at, Q4{}, 2});
}

// A flat disc facing +Y at depth y, texture mapped once across it.
void discY(TriList& t, V3 centre, float radius, int segments, bool mirrorU)
{
    for (int i = 0; i < segments; ++i) {
        float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        V3 p1 = centre + V3{radius * std::cos(a0), 0, radius * std::sin(a0)};
        V3 p2 = centre + V3{radius * std::cos(a1), 0, radius * std::sin(a1)};
        Tri tri;
        tri.p[0] = centre;
        tri.p[1] = p2;
        tri.p[2] = p1;
        for (int k = 0; k < 3; ++k) {
            tri.n[k] = {0, 1, 0};
            V3 d = tri.p[k] - centre;
            // Seen from +Y, screen right is -X.
            tri.u[k] = 0.5f + (mirrorU ? -d.x : d.x) / (2 * radius);
            tri.v[k] = 0.5f + d.z / (2 * radius);
        }
        t.add(tri);
    }
}

// A horizontal disc facing up (or down) at height z.
void discZ(TriList& t, V3 centre, float radius, int segments, bool up = true)
{
    for (int i = 0; i < segments; ++i) {
        float a0 = 2 * kPi * i / segments, a1 = 2 * kPi * (i + 1) / segments;
        Tri tri;
        tri.p[0] = centre;
        tri.p[1] = centre + V3{radius * std::cos(a0), radius * std::sin(a0), 0};
        tri.p[2] = centre + V3{radius * std::cos(a1), radius * std::sin(a1), 0};
        if (!up)
            std::swap(tri.p[1], tri.p[2]);
        for (int k = 0; k < 3; ++k) {
            tri.n[k] = {0, 0, up ? 1.0f : -1.0f};
            tri.u[k] = 0.5f + (tri.p[k].x - centre.x) / (2 * radius);
            tri.v[k] = 0.5f + (tri.p[k].y - centre.y) / (2 * radius);
        }
        t.add(tri);
    }
}

ModelDef clock()
{
    // Dial, hands and pendulum; the case around them is the separate model "clockcase".
    ModelDef m;
    m.name = "clock";
    const V3 dialCentre{0, 22, 236};
    TriList& dial = part(m, "Hull", "Scene Root", "tex_clock_dial.tga").tris;
    discY(dial, dialCentre, 34, 48, true);
    // Hands point to 12 (+Z) at angle 0 and turn about the dial centre (Y axis).
    auto hand = [&](const std::string& name, float len, float halfWidth, float y, const std::string& tex) {
        TriList& t = part(m, name, "Hull", tex, dialCentre).tris;
        V3 c = {dialCentre.x, y, dialCentre.z};
        t.box(c + V3{-halfWidth, -0.4f, -len * 0.18f}, c + V3{halfWidth, 0.4f, len}, 0.05f);
        // The lozenge stands a little proud of the blade, so their faces never share a plane.
        t.box(c + V3{-halfWidth * 2.2f, -0.5f, len * 0.55f}, c + V3{halfWidth * 2.2f, 0.5f, len * 0.75f}, 0.05f);
    };
    // Hour hand nearest the dial, then the minute hand, the second hand on top.
    hand("Arrow01", 28, 1.1f, 24.0f, "tex_iron.tga");
    hand("Arrow02", 19, 1.6f, 23.0f, "tex_iron.tga");
    hand("Arrow03", 30, 0.45f, 25.0f, "tex_gilt.tga");
    // Pendulum: hinge under the hood; pre-tilted so that its swing (0 to -35 degrees) is
    // symmetric about the vertical.
    const V3 hinge{0, 4, 196};
    ModelPartDef& pend = part(m, "Pendulum", "Hull", "tex_brass.tga", hinge, "tex_env.tga");
    // Rod and bob sized so that the full swing stays inside the trunk (inner half-width 36).
    pend.tris.box(hinge + V3{-1.2f, -0.8f, -78}, hinge + V3{1.2f, 0.8f, 0}, 0.05f);
    TriList bob;
    bob.lathe({0, 0, 0}, Profile{{0, -3}, {8.5f, -2.2f}, {10, 0}, {8.5f, 2.2f}, {0, 3}}, 24, 0.05f);
    bob.rotateBy(axisAngle({1, 0, 0}, kPi / 2));  // disc axis along Y, facing the viewer
    bob.translate(hinge + V3{0, 0, -85});
    pend.tris.append(bob);
    {
        // Pre-tilt about the hinge: +17.5 degrees about Y.
        Q4 tilt = axisAngle({0, 1, 0}, 17.5f * kPi / 180);
        for (Tri& t : pend.tris.tris)
            for (int k = 0; k < 3; ++k) {
                t.p[k] = hinge + rotate(tilt, t.p[k] - hinge);
                t.n[k] = rotate(tilt, t.n[k]);
            }
    }
    collMesh(m, {-50, -30, 0}, {50, 30, 290});
    return m;
}

ModelDef clockCase()
{
    ModelDef m;
    m.name = "clockcase";
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_mahogany.tga").tris;
    const float s = 0.006f;
    w.box({-52, -30, 0}, {52, 26, 12}, s);           // foot
    w.box({-48, -26, 12}, {48, 22, 60}, s);          // plinth
    w.box({-44, -22, 60}, {-36, 20, 196}, s);        // trunk sides
    w.box({36, -22, 60}, {44, 20, 196}, s);
    w.box({-44, -22, 60}, {44, -18, 196}, s);        // back
    w.box({-36, 14, 60}, {36, 20, 70}, s);           // window rails
    w.box({-36, 14, 186}, {36, 20, 196}, s);
    w.box({-48, -26, 196}, {48, 20, 200}, s);        // hood floor
    // Hood with a round dial opening filled by the dial itself: a frame around the dial.
    w.box({-48, -26, 200}, {-38, 20, 276}, s);
    w.box({38, -26, 200}, {48, 20, 276}, s);
    w.box({-48, -26, 200}, {48, -22, 276}, s);
    w.box({-38, 14, 200}, {38, 20, 202}, s);
    w.box({-38, 14, 270}, {38, 20, 276}, s);
    w.box({-38, -22, 200}, {38, 21, 201}, s, 32);    // shelf behind the dial
    w.box({-38, 18, 201}, {38, 21.5f, 276}, s, 8);   // dial plate (hidden by the dial)
    w.box({-54, -30, 276}, {54, 26, 284}, s);        // cornice
    w.box({-40, -20, 284}, {40, 16, 296}, s);        // crown
    TriList& g = part(m, "trim", "Hull", "tex_gilt.tga", {}, "tex_env.tga").tris;
    g.lathe({0, -2, 296}, Profile{{0, 0}, {6, 0}, {3, 6}, {5, 10}, {0, 18}}, 12, 0.05f);
    g.lathe({-42, -2, 284.2f}, Profile{{0, 0}, {4, 0}, {2, 5}, {3, 8}, {0, 12}}, 10, 0.05f);
    g.lathe({42, -2, 284.2f}, Profile{{0, 0}, {4, 0}, {2, 5}, {3, 8}, {0, 12}}, 10, 0.05f);
    collMesh(m, {-54, -30, 0}, {54, 26, 296});
    return m;
}

ModelDef orrery()
{
    ModelDef m;
    m.name = "ssystem";
    const float top = 128;  // height of the planets' plane
    TriList& hull = part(m, "Hull", "Scene Root", "tex_brass.tga", {}, "tex_env.tga").tris;
    hull.lathe({0, 0, 0}, Profile{{0, 0}, {34, 0}, {34, 4}, {26, 8}, {10, 14}, {7, 30}, {9, 60}, {6, 80},
                                  {14, 86}, {16, 92}, {4, 96}, {3, top - 20}, {0, top - 20}},
               24, 0.02f);
    hull.sphere({0, 0, top}, 14, 24, 14);  // the sun
    hull.tube({0, 0, top - 22}, {0, 0, top - 12}, 2.5f, 10);
    for (int i = 0; i < 3; ++i) {
        // Three curved legs of the stand.
        float a = 2 * kPi * i / 3;
        hull.tube({10 * std::cos(a), 10 * std::sin(a), 50}, {40 * std::cos(a), 40 * std::sin(a), 2}, 2.2f, 8);
    }
    const float radii[4] = {30, 50, 72, 96};
    const float armZ[4] = {top - 16, top - 18, top - 20, top - 22};
    const float dirs[4] = {0.0f, 1.6f, 3.3f, 4.8f};
    const float planetR[4] = {5, 7.5f, 9, 11};
    const char* planetTex[4] = {"tex_planet_1.tga", "tex_planet_2.tga", "tex_planet_3.tga", "tex_planet_4.tga"};
    for (int i = 1; i <= 3; ++i) {
        TriList& o = part(m, "orbit" + std::to_string(i), "Hull", "tex_brass.tga", {}, "tex_env.tga").tris;
        o.torus({0, 0, 96 - 4.0f * i}, radii[i], 0.8f, 48, 6);
        // Spokes from the column to the ring.
        for (int k = 0; k < 2; ++k) {
            float a = kPi * k + 0.7f * i;
            o.tube({4 * std::cos(a), 4 * std::sin(a), 96 - 4.0f * i},
                   {radii[i] * std::cos(a), radii[i] * std::sin(a), 96 - 4.0f * i}, 0.7f, 6);
        }
    }
    for (int i = 0; i < 4; ++i) {
        std::string n = std::to_string(i + 1);
        std::string parent = i == 0 ? "Hull" : "orbit" + std::to_string(i);
        TriList& arm = part(m, "planet_dummy0" + n, parent, "tex_brass.tga", {0, 0, 0}, "tex_env.tga").tris;
        V3 dir{std::cos(dirs[i]), std::sin(dirs[i]), 0};
        V3 planet = dir * radii[i] + V3{0, 0, top};
        arm.tube(V3{0, 0, armZ[i]} + dir * 3.5f, dir * radii[i] + V3{0, 0, armZ[i]}, 1.0f, 6);
        arm.tube(dir * radii[i] + V3{0, 0, armZ[i] - 1}, planet - V3{0, 0, planetR[i] - 0.5f}, 0.8f, 6);
        arm.torus({0, 0, armZ[i]}, 4, 1.2f, 12, 6);  // collar round the column
        part(m, "planet0" + n, "planet_dummy0" + n, planetTex[i], planet).tris.sphere(planet, planetR[i], 20, 12);
        if (i == 3) {
            // The moon's arm hangs on the outer planet and the moon turns about its centre.
            V3 moon = planet + V3{std::cos(dirs[i]) * 20, std::sin(dirs[i]) * 20, 2};
            TriList& marm = part(m, "planet_dummy05", "planet04", "tex_brass.tga", planet, "tex_env.tga").tris;
            // It leaves the planet's own upright below the planet (the upright carries it there).
            marm.tube(planet + V3{0, 0, -planetR[i] - 3}, moon - V3{0, 0, 6}, 0.5f, 6);
            marm.tube(moon - V3{0, 0, 6}, moon - V3{0, 0, 3}, 0.5f, 6);
            part(m, "moon01", "planet_dummy05", "tex_moon.tga", planet).tris.sphere(moon, 3.5f, 14, 8);
        }
    }
    collMesh(m, {-100, -100, 0}, {100, 100, top + 15});
    return m;
}

// Bookcase: walnut carcass and rows of books on `shelves` shelves, books textures rotated.
ModelDef bookcase(const std::string& name, float width, float height, int shelves, int textureShift)
{
    ModelDef m;
    m.name = name;
    const float depth = 46, s = 0.005f, board = 4;
    TriList& c = part(m, "Hull", "Scene Root", "tex_wood_walnut.tga").tris;
    float hw = width / 2;
    c.box({-hw, -depth / 2, 0}, {hw, depth / 2, 14}, s);                 // plinth
    c.box({-hw, -depth / 2, 14}, {-hw + board, depth / 2, height}, s);  // sides
    c.box({hw - board, -depth / 2, 14}, {hw, depth / 2, height}, s);
    c.box({-hw, -depth / 2, 14}, {hw, -depth / 2 + 2, height}, s);      // back
    c.box({-hw - 4, -depth / 2, height}, {hw + 4, depth / 2 + 4, height + 10}, s);  // cornice
    float inner = height - 14;
    float pitch = inner / shelves;
    const char* bookTex[3] = {"tex_books_a.tga", "tex_books_b.tga", "tex_books_c.tga"};
    std::vector<ModelPartDef*> rows;
    for (int k = 0; k < 3; ++k)
        rows.push_back(&part(m, "books" + std::to_string(k + 1), "Hull", bookTex[k]));
    for (int i = 0; i < shelves; ++i) {
        float z = 14 + pitch * i;
        c.box({-hw + board, -depth / 2, z}, {hw - board, depth / 2, z + board}, s);
        // Books stand on this shelf: a few blocks of different heights and depths.
        TriList& b = rows[size_t((i + textureShift) % 3)]->tris;
        float span = width - 2 * board - 2;
        const int blocks = 4;
        float x = -hw + board + 1;
        for (int k = 0; k < blocks; ++k) {
            float w = span / blocks;
            float hgt = pitch - 10 - float((i * 7 + k * 5) % 4) * 3;
            float dep = depth - 10 - float((i * 3 + k * 2) % 3) * 2;
            float u0 = float(k) / blocks, u1 = float(k + 1) / blocks;
            V3 lo{x, -depth / 2 + 3, z + board}, hi{x + w - 0.5f, -depth / 2 + 3 + dep, z + board + hgt};
            // Spines, tops and the two outer sides, wound to face out of the block.
            TriList block;
            block.quad({lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}, u0, 0, u1, 0.98f);
            block.quad({lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, lo.y, hi.z}, u0, 0.97f, u1, 1.0f);
            block.quad({lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}, {lo.x, lo.y, hi.z}, u0, 0, u0 + 0.01f, 0.98f);
            block.quad({hi.x, hi.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, u1 - 0.01f, 0, u1, 0.98f);
            block.flip();
            b.append(block);
            x += w;
        }
    }
    c.box({-hw + board, -depth / 2, height - board}, {hw - board, depth / 2, height}, s);
    collMesh(m, {-hw, -depth / 2, 0}, {hw, depth / 2, height});
    return m;
}

ModelDef desk()
{
    ModelDef m;
    m.name = "desk";
    const float s = 0.006f;
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_walnut.tga").tris;
    w.box({-84, -42, 74}, {84, 42, 80}, s);
    w.box({-80, -38, 4}, {-34, 38, 74}, s);  // pedestals
    w.box({34, -38, 4}, {80, 38, 74}, s);
    w.box({-34, -36, 60}, {34, 36, 74}, s);  // centre drawer
    w.box({-84, -42, 0}, {-30, 42, 4}, s);
    w.box({30, -42, 0}, {84, 42, 4}, s);
    TriList& top = part(m, "top", "Hull", "tex_leather_green.tga").tris;
    top.quad({-76, -34, 80.3f}, {76, -34, 80.3f}, {76, 34, 80.3f}, {-76, 34, 80.3f}, 0, 0, 2, 1);
    TriList& knobs = part(m, "knobs", "Hull", "tex_brass.tga", {}, "tex_env.tga").tris;
    for (float x : {-57.0f, 57.0f})
        for (float z : {20.0f, 42.0f, 62.0f})
            knobs.sphere({x, 39, z}, 2.2f, 8, 5);
    knobs.sphere({0, 37, 67}, 2.2f, 8, 5);
    // Papers and a closed book on the top.
    TriList& paper = part(m, "paper", "Hull", "tex_manuscript.tga").tris;
    paper.quad({-40, -10, 80.6f}, {-6, -14, 80.6f}, {-2, 28, 80.6f}, {-36, 32, 80.6f}, 0, 0, 1, 1);
    TriList& map = part(m, "map", "Hull", "tex_map_old.tga").tris;
    map.quad({10, -26, 80.7f}, {66, -22, 80.7f}, {62, 30, 80.7f}, {6, 26, 80.7f}, 0, 0, 1, 1);
    collMesh(m, {-84, -42, 0}, {84, 42, 80});
    return m;
}

ModelDef chair()
{
    ModelDef m;
    m.name = "chair";
    const float s = 0.01f;
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_mahogany.tga").tris;
    for (float x : {-20.0f, 18.0f})
        for (float y : {-20.0f, 18.0f})
            w.box({x, y, 0}, {x + 3, y + 3, 44}, s);
    w.box({-21, -21, 40}, {21, 21, 44}, s);
    w.box({-20, -21, 44}, {-17, -18, 100}, s);  // back posts (back at -Y)
    w.box({17, -21, 44}, {20, -18, 100}, s);
    w.box({-20, -21, 92}, {20, -18, 102}, s);
    TriList& v = part(m, "seat", "Hull", "tex_velvet_red.tga").tris;
    v.box({-19, -18, 44}, {19, 19, 49}, 0.02f);
    v.box({-17, -20, 56}, {17, -17, 90}, 0.02f);
    collMesh(m, {-21, -21, 0}, {21, 21, 102});
    return m;
}

ModelDef armchair()
{
    ModelDef m;
    m.name = "armchair";
    const float s = 0.012f;
    TriList& v = part(m, "Hull", "Scene Root", "tex_velvet_red.tga").tris;
    v.box({-40, -38, 14}, {40, 36, 40}, s);   // seat base
    v.box({-34, -30, 40}, {34, 36, 50}, s);   // cushion
    v.box({-40, -38, 40}, {40, -26, 104}, s); // back
    v.box({-40, -26, 40}, {-30, 36, 66}, s);  // arms
    v.box({30, -26, 40}, {40, 36, 66}, s);
    TriList& w = part(m, "legs", "Hull", "tex_wood_walnut.tga").tris;
    for (float x : {-38.0f, 34.0f})
        for (float y : {-36.0f, 30.0f})
            w.box({x, y, 0}, {x + 4, y + 4, 14}, 0.01f);
    collMesh(m, {-40, -38, 0}, {40, 36, 104});
    return m;
}

ModelDef tableLamp(const std::string& name, float stemHeight, float shadeRadius)
{
    ModelDef m;
    m.name = name;
    TriList& b = part(m, "Hull", "Scene Root", "tex_brass.tga", {}, "tex_env.tga").tris;
    float h = stemHeight;
    b.lathe({0, 0, 0}, Profile{{0, 0}, {shadeRadius * 0.6f, 0}, {shadeRadius * 0.6f, 2}, {shadeRadius * 0.35f, 6},
                               {4, 12}, {2.5f, h * 0.5f}, {4, h * 0.55f}, {2, h * 0.6f}, {2, h}, {0, h}},
            16, 0.03f);
    ModelPartDef& shade = part(m, "shade", "Hull", "tex_fabric_shade.tga", {}, "", "tex_fabric_shade.tga");
    // The cone of the shade, seen from outside and from inside.
    TriList cone;
    cone.lathe({0, 0, h - shadeRadius * 0.4f}, Profile{{shadeRadius, 0}, {shadeRadius * 0.55f, shadeRadius * 0.9f}},
               20, 0.02f);
    shade.tris.append(cone);
    cone.flip();
    shade.tris.append(cone);
    emitter(m, "whiteglow", {0, 0, h + shadeRadius * 0.1f});
    collMesh(m, {-shadeRadius, -shadeRadius, 0}, {shadeRadius, shadeRadius, h + shadeRadius});
    return m;
}

ModelDef globe()
{
    ModelDef m;
    m.name = "globe";
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_oak.tga").tris;
    for (int i = 0; i < 3; ++i) {
        float a = 2 * kPi * i / 3 + 0.4f;
        w.tube({34 * std::cos(a), 34 * std::sin(a), 0}, {12 * std::cos(a), 12 * std::sin(a), 44}, 2.5f, 8);
    }
    w.lathe({0, 0, 40}, Profile{{0, 0}, {14, 0}, {16, 4}, {6, 8}, {3, 20}, {0, 20}}, 16, 0.03f);
    // Horizon ring.
    w.torus({0, 0, 88}, 38, 2, 40, 6);
    TriList& ring = part(m, "meridian", "Hull", "tex_brass.tga", {}, "tex_env.tga").tris;
    TriList mer;
    mer.torus({0, 0, 0}, 35, 1.0f, 40, 6);
    mer.rotateBy(axisAngle({1, 0, 0}, kPi / 2));
    mer.rotateBy(axisAngle({0, 1, 0}, 0.41f));
    mer.translate({0, 0, 88});
    ring.append(mer);
    TriList& g = part(m, "sphere", "Hull", "tex_globe.tga").tris;
    TriList sph;
    sph.sphere({0, 0, 0}, 33, 32, 18);
    sph.rotateBy(axisAngle({0, 1, 0}, 0.41f));
    sph.translate({0, 0, 88});
    g.append(sph);
    collMesh(m, {-40, -40, 0}, {40, 40, 124});
    return m;
}

// A brass candle holder: a turned stem with a candle on top and one on the end of each curved
// arm. Every candle stands in a cup 4 units deep; each arm rises from the stem to an elbow and
// on up to the cup at its end.
struct CandleHolderDef {
    std::string name;
    Profile stem;
    float stemStep;
    Profile cup, wax;
    float flame;  // above the candle's foot
    V3 top;       // foot of the candle on the stem
    std::vector<V3> arms;
    float hubZ, elbow, elbowZ, reach, tipZ, armRadius;
    V3 collLo, collHi;
};

ModelDef candleHolder(const CandleHolderDef& c)
{
    ModelDef m;
    m.name = c.name;
    TriList& b = part(m, "Hull", "Scene Root", "tex_brass.tga", {}, "tex_env.tga").tris;
    b.lathe({0, 0, 0}, c.stem, 16, c.stemStep);
    TriList& wax = part(m, "candles", "Hull", "tex_candle_wax.tga").tris;
    auto candle = [&](V3 at) {
        b.lathe(at - V3{0, 0, 4}, c.cup, 12, 0.1f);
        wax.lathe(at, c.wax, 10, 0.05f);
        emitter(m, "candle", at + V3{0, 0, c.flame});
    };
    candle(c.top);
    for (V3 d : c.arms) {
        b.tube(V3{0, 0, c.hubZ}, d * c.elbow + V3{0, 0, c.elbowZ}, c.armRadius, 6);
        b.tube(d * c.elbow + V3{0, 0, c.elbowZ}, d * c.reach + V3{0, 0, c.tipZ}, c.armRadius, 6);
        candle(d * c.reach + V3{0, 0, c.tipZ + 4});
    }
    collMesh(m, c.collLo, c.collHi);
    return m;
}

ModelDef candelabra()
{
    // On a table: four arms on the diagonals.
    std::vector<V3> arms;
    for (int i = 0; i < 4; ++i) {
        float a = kPi / 4 + kPi / 2 * i;
        arms.push_back({std::cos(a), std::sin(a), 0});
    }
    return candleHolder({.name = "candelabra",
                         .stem = {{0, 0}, {10, 0}, {10, 1.5f}, {6, 4}, {2, 8}, {3, 14}, {1.6f, 26}, {3, 30},
                                  {1.6f, 34}, {0, 34}},
                         .stemStep = 0.05f,
                         .cup = {{0, 0}, {3.5f, 0}, {4.2f, 2.5f}, {2.6f, 4}, {0, 4}},
                         .wax = {{0, 0}, {1.6f, 0}, {1.6f, 14}, {0.6f, 14.6f}, {0, 14.6f}},
                         .flame = 16.5f,
                         .top = {0, 0, 38},
                         .arms = arms,
                         .hubZ = 27, .elbow = 8, .elbowZ = 26, .reach = 15, .tipZ = 30, .armRadius = 0.9f,
                         .collLo = {-18, -18, 0},
                         .collHi = {18, 18, 52}});
}

ModelDef candleStand()
{
    // A tall floor candelabrum with three candles.
    return candleHolder({.name = "candlestand",
                         .stem = {{0, 0}, {22, 0}, {22, 3}, {14, 8}, {5, 16}, {3.5f, 60}, {6, 66}, {3, 72}, {3, 130},
                                  {7, 136}, {3, 142}, {0, 142}},
                         .stemStep = 0.03f,
                         .cup = {{0, 0}, {4.5f, 0}, {5.5f, 3}, {3, 4}, {0, 4}},
                         .wax = {{0, 0}, {2, 0}, {2, 22}, {0.8f, 22.8f}, {0, 22.8f}},
                         .flame = 24.5f,
                         .top = {0, 0, 146},
                         .arms = {{-1, 0, 0}, {1, 0, 0}},
                         .hubZ = 128, .elbow = 12, .elbowZ = 126, .reach = 20, .tipZ = 134, .armRadius = 1.3f,
                         .collLo = {-24, -24, 0},
                         .collHi = {24, 24, 170}});
}

ModelDef fireplace()
{
    // Against a wall behind it (-Y side); the firebox opens to +Y.
    ModelDef m;
    m.name = "fireplace";
    const float s = 0.008f;
    // Polished but dark: no mirror layer, which would read as ice on the narrow side faces.
    TriList& mar = part(m, "Hull", "Scene Root", "tex_marble_green.tga").tris;
    mar.box({-140, -10, 0}, {-90, 56, 170}, s);   // jambs
    mar.box({90, -10, 0}, {140, 56, 170}, s);
    // Lintel between the jambs, set back from their fronts; its ends meet the jambs' inner faces.
    mar.box({-90, -10, 130}, {90, 50, 170}, s, 63 & ~3);
    mar.box({-152, -10, 170}, {152, 66, 180}, s); // mantel shelf
    mar.box({-150, -8, 0}, {-136, 60, 12}, s);    // plinths
    mar.box({136, -8, 0}, {150, 60, 12}, s);
    TriList& hearth = part(m, "hearth", "Hull", "tex_stone_flags.tga").tris;
    hearth.box({-170, -6, 0}, {170, 110, 4}, 0.008f);
    TriList& brick = part(m, "firebox", "Hull", "tex_brick.tga").tris;
    brick.box({-90, -10, 4}, {-84, 50, 130}, 0.01f, 2);   // inner sides (facing in)
    brick.box({84, -10, 4}, {90, 50, 130}, 0.01f, 1);
    brick.box({-90, -10, 124}, {90, 50, 130}, 0.01f, 16);  // firebox ceiling
    TriList& soot = part(m, "back", "Hull", "tex_soot.tga").tris;
    soot.box({-84, -10, 4}, {84, -4, 130}, 0.01f, 8);
    TriList& iron = part(m, "grate", "Hull", "tex_iron.tga").tris;
    for (float x = -50; x <= 50; x += 12.5f)
        iron.box({x - 1, 0, 4}, {x + 1, 34, 16}, 0.05f);
    iron.box({-54, 0, 14}, {54, 34, 16}, 0.05f);
    iron.box({-54, 32, 4}, {54, 34, 26}, 0.05f);
    TriList& logs = part(m, "logs", "Hull", "tex_bark.tga").tris;
    logs.tube({-46, 10, 20}, {44, 18, 22}, 7, 10, 0.03f);
    logs.tube({-38, 24, 22}, {40, 12, 24}, 6.5f, 10, 0.03f);
    logs.tube({-20, 14, 31}, {26, 20, 33}, 6, 10, 0.03f);
    // Three fires side by side along the logs, behind the grate's front bar.
    for (float x : {-28.0f, 0.0f, 28.0f})
        emitter(m, "fire", {x, 14, 30});
    emitter(m, "fireglow", {0, 22, 78});
    emitter(m, "hearthlight", {0, 150, 125});
    emitter(m, "sparks", {0, 17, 40});
    collMesh(m, {-152, -10, 0}, {152, 66, 180});
    return m;
}

ModelDef readingTable()
{
    ModelDef m;
    m.name = "readingtable";
    const float s = 0.005f;
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_oak.tga").tris;
    w.box({-130, -60, 72}, {130, 60, 78}, s);
    w.box({-122, -52, 62}, {122, 52, 72}, s);
    for (float x : {-118.0f, 110.0f})
        for (float y : {-48.0f, 40.0f}) {
            TriList leg;
            leg.lathe({x + 4, y + 4, 0}, Profile{{0, 0}, {5, 0}, {5, 6}, {3.5f, 12}, {4.5f, 30}, {3, 50}, {4, 62}, {0, 62}}, 10,
                      0.02f);
            w.append(leg);
        }
    TriList& book = part(m, "book", "Hull", "tex_manuscript.tga").tris;
    book.quad({-30, -18, 78.4f}, {0, -20, 80.5f}, {0, 20, 80.5f}, {-30, 22, 78.4f}, 0, 0, 0.5f, 1);
    book.quad({0, -20, 80.5f}, {30, -18, 78.4f}, {30, 22, 78.4f}, {0, 20, 80.5f}, 0.5f, 0, 1, 1);
    collMesh(m, {-130, -60, 0}, {130, 60, 80});
    return m;
}

ModelDef pot()
{
    ModelDef m;
    m.name = "pot";
    TriList& t = part(m, "Hull", "Scene Root", "tex_terracotta.tga").tris;
    t.lathe({0, 0, 0}, Profile{{0, 0}, {22, 0}, {24, 4}, {30, 40}, {34, 44}, {34, 50}, {30, 50}, {29, 46}}, 24, 0.02f,
            3);
    TriList& soil = part(m, "soil", "Hull", "tex_bark.tga").tris;
    discZ(soil, {0, 0, 44}, 29.5f, 24);
    collMesh(m, {-34, -34, 0}, {34, 34, 50});
    return m;
}

ModelDef telescope()
{
    ModelDef m;
    m.name = "telescope";
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_oak.tga").tris;
    for (int i = 0; i < 3; ++i) {
        float a = 2 * kPi * i / 3 + 0.5f;
        w.tube({45 * std::cos(a), 45 * std::sin(a), 0}, {4 * std::cos(a), 4 * std::sin(a), 118}, 2.6f, 8);
    }
    TriList& b = part(m, "tube", "Hull", "tex_brass.tga", {}, "tex_env.tga").tris;
    b.lathe({0, 0, 112}, Profile{{0, 0}, {6, 0}, {6, 10}, {0, 10}}, 12, 0.05f);
    TriList tube;
    tube.lathe({0, 0, 0}, Profile{{0, -60}, {5, -60}, {5.5f, -50}, {6.5f, -20}, {7, 0}, {8, 30}, {9.5f, 70},
                                  {11, 72}, {11, 80}, {9, 80}},
               20, 0.02f);
    tube.rotateBy(axisAngle({1, 0, 0}, -1.0f));  // tilted up towards +Y
    tube.translate({0, 0, 128});
    b.append(tube);
    collMesh(m, {-50, -80, 0}, {50, 80, 200});
    return m;
}

ModelDef chandelier()
{
    // Hung from its top (z = 0 at the ceiling hook, hanging down to -260).
    ModelDef m;
    m.name = "chandelier";
    TriList& i = part(m, "Hull", "Scene Root", "tex_iron.tga").tris;
    i.tube({0, 0, 0}, {0, 0, -200}, 1.5f, 8);
    i.torus({0, 0, -230}, 90, 3, 48, 8);
    i.lathe({0, 0, -260}, Profile{{0, 0}, {10, 6}, {6, 20}, {8, 30}, {3, 40}, {0, 60}}, 12, 0.05f);
    TriList& wax = part(m, "candles", "Hull", "tex_candle_wax.tga").tris;
    for (int k = 0; k < 8; ++k) {
        float a = 2 * kPi * k / 8;
        V3 d{std::cos(a), std::sin(a), 0};
        i.tube({0, 0, -200}, d * 88 + V3{0, 0, -228}, 1.0f, 6);
        i.tube(d * 8 + V3{0, 0, -250}, d * 88 + V3{0, 0, -232}, 1.2f, 6);
        V3 at = d * 90 + V3{0, 0, -227};
        i.lathe(at - V3{0, 0, 2}, Profile{{0, 0}, {5, 0}, {5, 2}, {0, 2}}, 10, 0.1f);
        wax.lathe(at, Profile{{0, 0}, {2, 0}, {2, 18}, {0.8f, 18.8f}, {0, 18.8f}}, 10, 0.05f);
        emitter(m, "candle", at + V3{0, 0, 20.5f});
    }
    collMesh(m, {-95, -95, -260}, {95, 95, 0});
    return m;
}

ModelDef teapot()
{
    ModelDef m;
    m.name = "teapot";
    TriList& b = part(m, "Hull", "Scene Root", "tex_brass.tga", {}, "tex_env.tga").tris;
    b.lathe({0, 0, 0}, Profile{{0, 0}, {7, 0}, {10, 3}, {12, 9}, {10, 15}, {5, 18}, {5, 19}, {2, 21}, {0, 22}}, 16,
            0.05f);
    b.tube({10, 0, 6}, {20, 0, 16}, 1.6f, 8);
    b.torus({-12, 0, 10}, 4.5f, 1, 12, 5);
    emitter(m, "steam", {21, 0, 18});
    collMesh(m, {-16, -12, 0}, {22, 12, 22});
    return m;
}

ModelDef bench()
{
    ModelDef m;
    m.name = "bench";
    TriList& w = part(m, "Hull", "Scene Root", "tex_wood_walnut.tga").tris;
    for (float x : {-70.0f, 64.0f})
        for (float y : {-20.0f, 14.0f})
            w.box({x, y, 0}, {x + 6, y + 6, 40}, 0.01f);
    w.box({-72, -22, 36}, {72, 22, 42}, 0.006f);
    TriList& v = part(m, "cushion", "Hull", "tex_velvet_red.tga").tris;
    v.box({-68, -19, 42}, {68, 19, 50}, 0.02f);
    collMesh(m, {-72, -22, 0}, {72, 22, 50});
    return m;
}

ModelDef bust()
{
    // Marble bust on a pedestal (gallery).
    ModelDef m;
    m.name = "bust";
    TriList& p = part(m, "Hull", "Scene Root", "tex_marble_green.tga", {}, "tex_env.tga").tris;
    p.box({-24, -24, 0}, {24, 24, 10}, 0.01f);
    p.box({-18, -18, 10}, {18, 18, 110}, 0.01f);
    p.box({-24, -24, 110}, {24, 24, 118}, 0.01f);
    TriList& b = part(m, "head", "Hull", "tex_marble_white.tga").tris;
    b.lathe({0, 0, 118}, Profile{{0, 0}, {14, 0}, {12, 4}, {20, 14}, {18, 22}, {7, 28}, {6, 34}, {10, 40}, {11, 50},
                                 {9, 58}, {0, 62}},
            20, 0.02f);
    collMesh(m, {-24, -24, 0}, {24, 24, 180});
    return m;
}

}  // namespace

std::vector<ModelDef> buildModels()
{
    std::vector<ModelDef> models;
    models.push_back(clock());
    models.push_back(clockCase());
    models.push_back(orrery());
    models.push_back(bookcase("bookcase", 200, 330, 6, 0));
    models.push_back(bookcase("bookcase_tall", 160, 560, 10, 1));
    models.push_back(bookcase("bookcase_low", 180, 170, 3, 2));
    models.push_back(desk());
    models.push_back(chair());
    models.push_back(armchair());
    models.push_back(tableLamp("tablelamp", 46, 20));
    models.push_back(tableLamp("floorlamp", 150, 26));
    models.push_back(globe());
    models.push_back(candelabra());
    models.push_back(fireplace());
    models.push_back(candleStand());
    models.push_back(readingTable());
    models.push_back(pot());
    models.push_back(telescope());
    models.push_back(chandelier());
    models.push_back(teapot());
    models.push_back(bench());
    models.push_back(bust());
    return models;
}

}  // namespace velmora::authoring
