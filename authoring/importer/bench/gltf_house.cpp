// Writes a test house as glTF for trying and timing the import by hand:
//   authoring_gltf_house two DIR      the two-room house of the import tests
//   authoring_gltf_house seed DIR     the same without pictures, as one .glb (the fuzzer's seed)
//   authoring_gltf_house large DIR    eight rooms in two rows of four, about 50,000 triangles:
//                                   pillars as room geometry, furniture placed from shared meshes,
//                                   a lamp in every room and a camera touring all of them
#include <cmath>
#include <cstdio>
#include <string>

#include "authoring/importer/tests/gltf_fixture.h"

using namespace velmora::authoring::test;

namespace {

// Cylinder around the vertical axis through (x, y), outward facing, with `rings` bands.
void pillar(MeshData& m, float x, float y, float r, float h, int segments, int rings)
{
    // Each band between two rings is a ring of quads, wound counter-clockwise as seen from
    // outside. There are no end caps: the pillars run from floor to ceiling, so their ends never
    // show.
    for (int ring = 0; ring < rings; ++ring)
        for (int s = 0; s < segments; ++s) {
            float a0 = 6.2831853f * float(s) / float(segments), a1 = 6.2831853f * float(s + 1) / float(segments);
            float z0 = h * float(ring) / float(rings), z1 = h * float(ring + 1) / float(rings);
            P3 p0{x + r * std::cos(a0), y + r * std::sin(a0), z0}, p1{x + r * std::cos(a1), y + r * std::sin(a1), z0};
            m.quad(p0, p1, {p1.x, p1.y, z1}, {p0.x, p0.y, z1});
        }
}

// A round stool: a lathed profile, seen from outside.
void stool(MeshData& m, int segments)
{
    // Pairs of radius and height, from the foot up to the middle of the seat. Going upwards is
    // what makes the quads below face outwards; the list in the other order would turn the stool
    // inside out.
    const float profile[][2] = {{0.18f, 0}, {0.14f, 0.05f}, {0.08f, 0.1f}, {0.06f, 0.3f}, {0.08f, 0.38f},
                                {0.22f, 0.42f}, {0.24f, 0.45f}, {0.2f, 0.48f}, {0, 0.49f}};
    const int n = sizeof profile / sizeof profile[0];
    // Nine profile points make eight bands, so the 40 segments used below give 8 * 40 = 320 quads.
    for (int k = 0; k + 1 < n; ++k)
        for (int s = 0; s < segments; ++s) {
            float a0 = 6.2831853f * float(s) / float(segments), a1 = 6.2831853f * float(s + 1) / float(segments);
            auto at = [&](int i, float a) { return P3{profile[i][0] * std::cos(a), profile[i][0] * std::sin(a), profile[i][1]}; };
            P3 q0 = at(k, a0), q1 = at(k, a1), q2 = at(k + 1, a1), q3 = at(k + 1, a0);
            // The last profile point lies on the axis, where q2 and q3 would coincide and leave
            // the quad with a triangle of no area. Moving them 0.1 mm apart, in different
            // directions, keeps four distinct corners.
            if (profile[k + 1][0] == 0)
                q2.x += 1e-4f, q3.y += 1e-4f;
            m.quad(q0, q1, q2, q3);
        }
}

// Rooms come first, then the doorways that use their names, then the camera; the files are written
// last, from the finished builder. The triangle count is mostly 32 pillars of 288 quads and 48
// stools of 320: 24,576 quads, or 49,152 triangles at two a quad.
void writeLarge(const std::filesystem::path& dir)
{
    GltfBuilder b;
    // Width of a room along x, depth along y, and height, in metres. The whole house covers x from
    // 0 to 20 and y from 0 to 8.
    const float W = 5, D = 4, H = 3;
    const int walls = b.material("plaster", {0.85f, 0.8f, 0.72f});
    const int floor = b.material("floor", {1, 1, 1}, "floor.png");
    const int stone = b.material("stone", {0.6f, 0.6f, 0.62f});
    const int wood = b.material("wood", {1, 1, 1}, "wood.jpg");
    MeshData seat;
    stool(seat, 40);
    // One mesh for all 48 stools: the importer makes one model per mesh and scale, so nodes that
    // share this index share the model.
    const int stoolMesh = b.mesh("stool", {{&seat, wood}});
    int light = b.pointLight({1, 0.88f, 0.7f}, 2700);
    // Filled room by room as "r" + row + column, such as "r02", and needed again for the portal
    // nodes, which must name the rooms exactly.
    std::string names[2][4];
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 4; ++col) {
            const float x0 = W * float(col), y0 = D * float(row);
            names[row][col] = "r" + std::to_string(row) + std::to_string(col);
            MeshData f, w, p;
            // Floor and ceiling, then four walls with doorways to the neighbours on the tour.
            f.quad({x0, y0, 0}, {x0 + W, y0, 0}, {x0 + W, y0 + D, 0}, {x0, y0 + D, 0}, 4);
            w.quad({x0, y0 + D, H}, {x0 + W, y0 + D, H}, {x0 + W, y0, H}, {x0, y0, H});
            // A wall in the plane of constant x over the room's whole depth. A positive `facing`
            // turns its front towards +x, a negative one towards -x, so each room can have its
            // walls face inwards.
            auto wallX = [&](float x, float facing, bool door) {
                auto q = [&](float a, float c, float z0, float z1) {
                    if (facing > 0)
                        w.quad({x, c, z0}, {x, c, z1}, {x, a, z1}, {x, a, z0});
                    else
                        w.quad({x, a, z0}, {x, a, z1}, {x, c, z1}, {x, c, z0});
                };
                if (!door)
                    return q(y0, y0 + D, 0, H);
                // With a door the wall is three pieces around a gap from 1.5 to 2.5 along the wall
                // and 2.2 high: one on each side and the lintel. The portal quads further down
                // must keep the same numbers.
                q(y0, y0 + 1.5f, 0, H), q(y0 + 2.5f, y0 + D, 0, H), q(y0 + 1.5f, y0 + 2.5f, 2.2f, H);
            };
            // The same for a wall of constant y; its gap runs from 2 to 3 along x.
            auto wallY = [&](float y, float facing, bool door) {
                auto q = [&](float a, float c, float z0, float z1) {
                    if (facing > 0)
                        w.quad({c, y, z0}, {a, y, z0}, {a, y, z1}, {c, y, z1});
                    else
                        w.quad({a, y, z0}, {c, y, z0}, {c, y, z1}, {a, y, z1});
                };
                if (!door)
                    return q(x0, x0 + W, 0, H);
                q(x0, x0 + 2, 0, H), q(x0 + 3, x0 + W, 0, H), q(x0 + 2, x0 + 3, 2.2f, H);
            };
            wallX(x0, 1, col > 0);
            wallX(x0 + W, -1, col < 3);
            // The rows meet at y = D, where only the last column has a doorway; both rooms leave
            // the gap, since each has its own wall there.
            wallY(y0, 1, row == 1 && col == 3);
            wallY(y0 + D, -1, row == 0 && col == 3);
            for (float px : {0.6f, W - 0.6f})
                for (float py : {0.6f, D - 0.6f})
                    pillar(p, x0 + px, y0 + py, 0.18f, H, 24, 12);
            int shell = b.mesh(names[row][col], {{&f, floor}, {&w, walls}});
            int pillars = b.mesh(names[row][col] + "_pillars", {{&p, stone}});
            int detail = b.node(names[row][col] + " pillars", {}, "\"mesh\":" + std::to_string(pillars), 0, false);
            std::string kids = std::to_string(detail);
            for (int k = 0; k < 6; ++k) {
                // Two lines of three stools: k = 4 gives k % 3 = 1 and the far line, so the stool
                // stands 1.75 from the room's x0 and 3.1 from its y0.
                float sx = x0 + 1.2f + 0.55f * float(k % 3), sy = y0 + (k < 3 ? 0.9f : D - 0.9f);
                kids += "," + std::to_string(b.node("instance stool", {sx, sy, 0}, "\"mesh\":" + std::to_string(stoolMesh),
                                                    float(k * 17), false));
            }
            kids += "," + std::to_string(b.node("lamp", {x0 + W / 2, y0 + D / 2, 2.5f},
                                                "\"extensions\":{\"KHR_lights_punctual\":{\"light\":" +
                                                    std::to_string(light) + "}}",
                                                0, false));
            b.node("room " + names[row][col], {}, "\"mesh\":" + std::to_string(shell) + ",\"children\":[" + kids + "]");
        }
    // Doorways: along each row, and between the rows in the last column.
    MeshData doors[7];
    // Doors 0 to 5 lead along the rows, three in each; the seventh, doors[6], joins the rows.
    int d = 0;
    for (int row = 0; row < 2; ++row)
        for (int col = 0; col < 3; ++col, ++d) {
            float x = W * float(col + 1), y0 = D * float(row);
            doors[d].quad({x, y0 + 1.5f, 0}, {x, y0 + 2.5f, 0}, {x, y0 + 2.5f, 2.2f}, {x, y0 + 1.5f, 2.2f});
            b.node("portal " + names[row][col] + " " + names[row][col + 1], {},
                   "\"mesh\":" + std::to_string(b.mesh("door" + std::to_string(d), {{&doors[d], -1}})));
        }
    // This fills the gap wallY left in the last column: x0 is 15 there, so the doorway spans x
    // from 17 to 18 at y = 4.
    doors[6].quad({3 * W + 2, D, 0}, {3 * W + 3, D, 0}, {3 * W + 3, D, 2.2f}, {3 * W + 2, D, 2.2f});
    b.node("portal " + names[0][3] + " " + names[1][3], {}, "\"mesh\":" + std::to_string(b.mesh("door6", {{&doors[6], -1}})));
    // The tour: along row 0, up into row 1 at the end, back along row 1.
    int cam = b.camera(60);
    // The camera node is added by hand, so its index is nodes.size() - 1 until another node is
    // added; the root list and the flight both take it from there.
    b.nodes.push_back("{\"name\":\"tour camera\",\"camera\":" + std::to_string(cam) + "}");
    b.roots.push_back(int(b.nodes.size()) - 1);
    b.flight(int(b.nodes.size()) - 1,
             {{0.8f, 2, 1.5f}, {17.5f, 2, 1.5f}, {17.5f, 6, 1.5f}, {0.8f, 6, 1.5f}}, {0, 90, 180, 180}, 40);

    std::filesystem::create_directories(dir);
    velmora::platform::RgbImage png{128, 128, checkerRgb(128, {0.8f, 0.78f, 0.7f}, {0.5f, 0.42f, 0.35f})};
    velmora::platform::writePng((dir / "floor.png").string(), png);
    std::vector<std::uint8_t> grain = checkerRgb(64, {0.55f, 0.35f, 0.2f}, {0.45f, 0.28f, 0.15f});
    // The wood goes out as JPEG and the floor as PNG, so that an import of this house runs both
    // picture decoders.
    writeBytes(dir / "wood.jpg", velmora::authoring::tgaToJpeg(velmora::textures::encodeTga(64, 64, 3, grain), 90));
    writeBytes(dir / "house.bin", b.bin);
    std::string j = b.json("house.bin");
    writeBytes(dir / "house.gltf", {j.begin(), j.end()});
}

}  // namespace

int main(int argc, char** argv)
{
    // A wrong number of arguments leaves `what` empty and so ends in the usage text; past that
    // test argv[2] exists.
    const std::string what = argc == 3 ? argv[1] : "";
    if (what != "two" && what != "seed" && what != "large") {
        std::fprintf(stderr, "usage: authoring_gltf_house two|seed|large DIR\n");
        return 1;
    }
    HouseFaults plain;
    plain.noPictures = true;
    if (what == "two")
        writeTwoRoomHouse(argv[2]);
    else if (what == "seed")
        writeTwoRoomHouse(argv[2], plain);
    else
        writeLarge(argv[2]);
    std::printf("%s/house.gltf\n", argv[2]);
    return 0;
}
