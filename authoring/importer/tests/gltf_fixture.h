// glTF 2.0 files written from code: a small builder (buffers, accessors, meshes, nodes,
// materials, pictures, animations, lights) and the houses the import tests and measurements use.
// Geometry is given as Blender gives it, Z up in metres; the builder turns it into glTF's Y up.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "authoring/art/jpeg_texture.h"
#include "math/vec3.h"
#include "platform/png_image.h"
#include "textures/tga_writer.h"

namespace velmora::authoring::test {

// Blender-axis points and directions are the engine's own vectors.
using P3 = math::Vec3;

inline std::string num(double v)
{
    char b[40];
    std::snprintf(b, sizeof b, "%.9g", v);
    return b;
}

// Triangles of one material, Blender axes (Z up).
struct MeshData {
    std::vector<P3> positions, normals;
    std::vector<float> uvs;
    std::vector<float> uv1;  // a second UV set (the lightmap layout), or empty
    std::vector<std::uint32_t> indices;

    // A second UV set: quad k in cell k of a grid of `cells` x `cells` (quads in order of adding).
    void gridLayout(int cells, int firstCell = 0)
    {
        uv1.clear();
        for (std::size_t q = 0; q < positions.size() / 4; ++q) {
            const int k = firstCell + int(q);
            const float s = 1.0f / float(cells), x0 = float(k % cells) * s + 0.1f * s, y0 = float(k / cells) * s + 0.1f * s;
            const float x1 = x0 + 0.8f * s, y1 = y0 + 0.8f * s;
            uv1.insert(uv1.end(), {x0, y1, x1, y1, x1, y0, x0, y0});
        }
    }

    // Quad a b c d, counter-clockwise seen from its front; the texture once across it (times repeat).
    void quad(P3 a, P3 b, P3 c, P3 d, float repeat = 1)
    {
        P3 n = math::cross(b - a, c - a);
        float l = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
        n = n * (1 / l);
        std::uint32_t base = std::uint32_t(positions.size());
        for (P3 p : {a, b, c, d}) {
            positions.push_back(p);
            normals.push_back(n);
        }
        uvs.insert(uvs.end(), {0, repeat, repeat, repeat, repeat, 0, 0, 0});
        indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    }
    // Axis-aligned box seen from outside (outward = true) or from inside.
    void box(P3 lo, P3 hi, bool outward, float repeat = 1)
    {
        P3 c[8];
        for (int i = 0; i < 8; ++i)
            c[i] = {i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z};
        const int faces[6][4] = {{0, 2, 6, 4}, {1, 5, 7, 3}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 1, 3, 2}, {4, 6, 7, 5}};
        // Each face's corners in this order wind counter-clockwise seen from inside.
        for (const auto& f : faces) {
            if (outward)
                quad(c[f[3]], c[f[2]], c[f[1]], c[f[0]], repeat);
            else
                quad(c[f[0]], c[f[1]], c[f[2]], c[f[3]], repeat);
        }
    }
};

class GltfBuilder {
public:
    std::vector<std::uint8_t> bin;
    std::vector<std::string> accessors, views, meshes, nodes, materials, textures, images, cameras, lights,
        animations;
    std::vector<int> roots;

    static P3 toGltf(P3 p) { return {p.x, p.z, -p.y}; }

    int floats(const std::vector<float>& v, const char* type, bool bounds = false, int components = 3)
    {
        while (bin.size() % 4)
            bin.push_back(0);
        std::size_t offset = bin.size();
        bin.resize(offset + v.size() * 4);
        std::memcpy(bin.data() + offset, v.data(), v.size() * 4);
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
                        std::to_string(v.size() * 4) + "}");
        std::string a = "{\"bufferView\":" + std::to_string(views.size() - 1) + ",\"componentType\":5126,\"count\":" +
                        std::to_string(v.size() / std::size_t(components)) + ",\"type\":\"" + type + "\"";
        bool allFinite = true;
        for (float x : v)
            allFinite = allFinite && std::isfinite(x);
        if (bounds && allFinite) {
            float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
            for (std::size_t i = 0; i < v.size(); ++i) {
                lo[i % 3] = std::min(lo[i % 3], v[i]);
                hi[i % 3] = std::max(hi[i % 3], v[i]);
            }
            a += ",\"min\":[" + num(lo[0]) + "," + num(lo[1]) + "," + num(lo[2]) + "],\"max\":[" + num(hi[0]) + "," +
                 num(hi[1]) + "," + num(hi[2]) + "]";
        }
        accessors.push_back(a + "}");
        return int(accessors.size()) - 1;
    }
    int indices(const std::vector<std::uint32_t>& v)
    {
        std::size_t offset = bin.size();
        bin.resize(offset + v.size() * 4);
        std::memcpy(bin.data() + offset, v.data(), v.size() * 4);
        views.push_back("{\"buffer\":0,\"byteOffset\":" + std::to_string(offset) + ",\"byteLength\":" +
                        std::to_string(v.size() * 4) + "}");
        accessors.push_back("{\"bufferView\":" + std::to_string(views.size() - 1) +
                            ",\"componentType\":5125,\"count\":" + std::to_string(v.size()) + ",\"type\":\"SCALAR\"}");
        return int(accessors.size()) - 1;
    }
    // One primitive per (mesh data, material) pair.
    int mesh(const std::string& name, const std::vector<std::pair<const MeshData*, int>>& parts)
    {
        std::string prims;
        for (const auto& [d, material] : parts) {
            std::vector<float> pos, nrm;
            for (P3 p : d->positions) {
                P3 g = toGltf(p);
                pos.insert(pos.end(), {g.x, g.y, g.z});
            }
            for (P3 n : d->normals) {
                P3 g = toGltf(n);
                nrm.insert(nrm.end(), {g.x, g.y, g.z});
            }
            int a = floats(pos, "VEC3", true), n = floats(nrm, "VEC3"), t = floats(d->uvs, "VEC2", false, 2);
            std::string second;
            if (!d->uv1.empty())
                second = ",\"TEXCOORD_1\":" + std::to_string(floats(d->uv1, "VEC2", false, 2));
            int i = indices(d->indices);
            prims += std::string(prims.empty() ? "" : ",") + "{\"attributes\":{\"POSITION\":" + std::to_string(a) +
                     ",\"NORMAL\":" + std::to_string(n) + ",\"TEXCOORD_0\":" + std::to_string(t) + second +
                     "},\"indices\":" + std::to_string(i) +
                     (material >= 0 ? ",\"material\":" + std::to_string(material) : std::string()) + "}";
        }
        meshes.push_back("{\"name\":\"" + name + "\",\"primitives\":[" + prims + "]}");
        return int(meshes.size()) - 1;
    }
    // A material: colour factor, optional base-colour picture (uri), optional emission.
    int material(const std::string& name, P3 colour, const std::string& uri = {}, P3 emissive = {})
    {
        std::string m = "{\"name\":\"" + name + "\",\"pbrMetallicRoughness\":{\"baseColorFactor\":[" + num(colour.x) +
                        "," + num(colour.y) + "," + num(colour.z) + ",1]";
        if (!uri.empty()) {
            images.push_back("{\"uri\":\"" + uri + "\"}");
            textures.push_back("{\"source\":" + std::to_string(images.size() - 1) + "}");
            m += ",\"baseColorTexture\":{\"index\":" + std::to_string(textures.size() - 1) + "}";
        }
        m += "}";
        if (emissive.x > 0 || emissive.y > 0 || emissive.z > 0)
            m += ",\"emissiveFactor\":[" + num(emissive.x) + "," + num(emissive.y) + "," + num(emissive.z) + "]";
        materials.push_back(m + "}");
        return int(materials.size()) - 1;
    }
    // A node at Blender position `at`, turned by `yaw` degrees about Blender's Z; extra JSON fields.
    int node(const std::string& name, P3 at, const std::string& extra = {}, float yaw = 0, bool root = true)
    {
        P3 g = toGltf(at);
        float h = yaw * 3.14159265f / 360.0f;  // Blender Z is glTF Y
        std::string n = "{\"name\":\"" + name + "\",\"translation\":[" + num(g.x) + "," + num(g.y) + "," + num(g.z) +
                        "]";
        if (yaw != 0)
            n += ",\"rotation\":[0," + num(std::sin(h)) + ",0," + num(std::cos(h)) + "]";
        if (!extra.empty())
            n += "," + extra;
        nodes.push_back(n + "}");
        if (root)
            roots.push_back(int(nodes.size()) - 1);
        return int(nodes.size()) - 1;
    }
    // A spot (glTF: it shines along its node's -Z) with these cone angles in radians.
    int spotLight(P3 colour, float candela, float inner, float outer)
    {
        lights.push_back("{\"type\":\"spot\",\"color\":[" + num(colour.x) + "," + num(colour.y) + "," + num(colour.z) +
                         "],\"intensity\":" + num(candela) + ",\"spot\":{\"innerConeAngle\":" + num(inner) +
                         ",\"outerConeAngle\":" + num(outer) + "}}");
        return int(lights.size()) - 1;
    }
    int pointLight(P3 colour, float candela)
    {
        lights.push_back("{\"type\":\"point\",\"color\":[" + num(colour.x) + "," + num(colour.y) + "," + num(colour.z) +
                         "],\"intensity\":" + num(candela) + "}");
        return int(lights.size()) - 1;
    }
    int camera(float yfovDegrees)
    {
        cameras.push_back("{\"type\":\"perspective\",\"perspective\":{\"yfov\":" + num(yfovDegrees * 3.14159265 / 180) +
                          ",\"znear\":0.05}}");
        return int(cameras.size()) - 1;
    }
    // One animation that flies a camera node through the Blender positions, turned to look along
    // Blender +X turned by the yaw angles (degrees, counter-clockwise seen from above).
    void flight(int target, const std::vector<P3>& path, const std::vector<float>& yaw, float seconds)
    {
        std::vector<float> times, moves, turns;
        for (std::size_t i = 0; i < path.size(); ++i) {
            times.push_back(seconds * float(i) / float(path.size() - 1));
            P3 g = toGltf(path[i]);
            moves.insert(moves.end(), {g.x, g.y, g.z});
            float h = (yaw[i] - 90) * 3.14159265f / 360.0f;
            turns.insert(turns.end(), {0, std::sin(h), 0, std::cos(h)});
        }
        int in = floats(times, "SCALAR", false, 1), t = floats(moves, "VEC3"), r = floats(turns, "VEC4", false, 4);
        const std::string node = std::to_string(target);
        animations.push_back("{\"name\":\"flight\",\"samplers\":[{\"input\":" + std::to_string(in) +
                             ",\"output\":" + std::to_string(t) + "},{\"input\":" + std::to_string(in) +
                             ",\"output\":" + std::to_string(r) + "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":" +
                             node + ",\"path\":\"translation\"}},{\"sampler\":1,\"target\":{\"node\":" + node +
                             ",\"path\":\"rotation\"}}]}");
    }
    // Moves `target` in a straight line through the Blender positions over `seconds`.
    void translation(int target, const std::vector<P3>& path, float seconds)
    {
        std::vector<float> times, values;
        for (std::size_t i = 0; i < path.size(); ++i) {
            times.push_back(seconds * float(i) / float(path.size() - 1));
            P3 g = toGltf(path[i]);
            values.insert(values.end(), {g.x, g.y, g.z});
        }
        int in = floats(times, "SCALAR", false, 1), out = floats(values, "VEC3");
        animations.push_back("{\"name\":\"tour\",\"samplers\":[{\"input\":" + std::to_string(in) + ",\"output\":" +
                             std::to_string(out) + "}],\"channels\":[{\"sampler\":0,\"target\":{\"node\":" +
                             std::to_string(target) + ",\"path\":\"translation\"}}]}");
    }

    static std::string list(const std::vector<std::string>& v)
    {
        std::string s;
        for (const std::string& x : v)
            s += (s.empty() ? "" : ",") + x;
        return "[" + s + "]";
    }
    // The JSON; the buffer is `binUri`, or the GLB's binary chunk when binUri is empty.
    std::string json(const std::string& binUri) const
    {
        std::string r;
        for (int i : roots)
            r += (r.empty() ? "" : ",") + std::to_string(i);
        std::string j = "{\"asset\":{\"version\":\"2.0\",\"generator\":\"velmora tests\"},\"scene\":0,"
                        "\"scenes\":[{\"nodes\":[" + r + "]}],\"nodes\":" + list(nodes) +
                        ",\"meshes\":" + list(meshes) + ",\"accessors\":" + list(accessors) +
                        ",\"bufferViews\":" + list(views) + ",\"buffers\":[{" +
                        (binUri.empty() ? std::string() : "\"uri\":\"" + binUri + "\",") +
                        "\"byteLength\":" + std::to_string(bin.size()) + "}]";
        if (!materials.empty())
            j += ",\"materials\":" + list(materials);
        if (!textures.empty())
            j += ",\"textures\":" + list(textures) + ",\"images\":" + list(images);
        if (!cameras.empty())
            j += ",\"cameras\":" + list(cameras);
        if (!animations.empty())
            j += ",\"animations\":" + list(animations);
        if (!lights.empty())
            j += ",\"extensionsUsed\":[\"KHR_lights_punctual\"],\"extensions\":{\"KHR_lights_punctual\":{\"lights\":" +
                 list(lights) + "}}";
        return j + "}";
    }
    std::vector<std::uint8_t> glb() const
    {
        std::string j = json({});
        while (j.size() % 4)
            j += ' ';
        std::vector<std::uint8_t> b = bin;
        while (b.size() % 4)
            b.push_back(0);
        std::vector<std::uint8_t> out;
        auto u32 = [&](std::uint32_t v) {
            for (int i = 0; i < 4; ++i)
                out.push_back(std::uint8_t(v >> (8 * i)));
        };
        u32(0x46546C67);
        u32(2);
        u32(std::uint32_t(12 + 8 + j.size() + 8 + b.size()));
        u32(std::uint32_t(j.size()));
        u32(0x4E4F534A);
        out.insert(out.end(), j.begin(), j.end());
        u32(std::uint32_t(b.size()));
        u32(0x004E4942);
        out.insert(out.end(), b.begin(), b.end());
        return out;
    }
};

inline void writeBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A picture of two colours in 8 x 8 checks, size x size.
inline std::vector<std::uint8_t> checkerRgb(int size, P3 a, P3 b)
{
    std::vector<std::uint8_t> px;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            P3 c = ((x / 8) + (y / 8)) % 2 ? a : b;
            px.insert(px.end(), {std::uint8_t(c.x * 255), std::uint8_t(c.y * 255), std::uint8_t(c.z * 255)});
        }
    return px;
}

// The two-room house: "hall" (x 0..5) and "study" (x 5..10), 4 m deep and 3 m high, joined by a
// doorway in the wall x = 5 (y 1.5..2.5, up to 2.2 m). The hall floor is a PNG checker, the study
// is lit by a point light, two crates (one mesh, a JPEG texture) stand in the study, and a camera
// looking along +X waits in the hall for half the tour, then flies through the doorway into the study.
struct TwoRoomHouse {
    static constexpr float kLightX = 8.0f, kLightY = 2.4f, kLightZ = 2.4f;
    static constexpr float kTourSeconds = 7.0f;
    static constexpr float kCameraStartX = 1.0f, kCameraEndX = 8.5f, kCameraY = 2.0f, kCameraZ = 1.5f;
    static constexpr float kFovDegrees = 60.0f;
    // The camera's x (metres) at time t of the tour.
    static float cameraX(float t, float endX = kCameraEndX)
    {
        const float half = kTourSeconds / 2;
        return t <= half ? kCameraStartX : kCameraStartX + (endX - kCameraStartX) * std::min(1.0f, (t - half) / half);
    }
};

inline void roomShell(MeshData& floor, MeshData& walls, float x0, float x1, bool doorAtX0, bool doorAtX1)
{
    const float d0 = 1.5f, d1 = 2.5f, dh = 2.2f, H = 3.0f, Y = 4.0f;
    floor.quad({x0, 0, 0}, {x1, 0, 0}, {x1, Y, 0}, {x0, Y, 0}, 4);
    walls.quad({x0, Y, H}, {x1, Y, H}, {x1, 0, H}, {x0, 0, H});  // ceiling, facing down
    walls.quad({x0, 0, 0}, {x0, 0, H}, {x1, 0, H}, {x1, 0, 0});  // y = 0, facing +y
    walls.quad({x1, Y, 0}, {x1, Y, H}, {x0, Y, H}, {x0, Y, 0});  // y = Y, facing -y
    auto endWall = [&](float x, bool door, float facing) {
        // Facing +x (facing > 0) or -x; the doorway cut out when door is set.
        auto q = [&](float y0, float y1, float z0, float z1) {
            if (facing > 0)
                walls.quad({x, y1, z0}, {x, y1, z1}, {x, y0, z1}, {x, y0, z0});
            else
                walls.quad({x, y0, z0}, {x, y0, z1}, {x, y1, z1}, {x, y1, z0});
        };
        if (!door) {
            q(0, Y, 0, H);
            return;
        }
        q(0, d0, 0, H);
        q(d1, Y, 0, H);
        q(d0, d1, dh, H);
    };
    endWall(x0, doorAtX0, 1);
    endWall(x1, doorAtX1, -1);
}

// Faults the bad-input tests build into the house.
struct HouseFaults {
    bool noRooms = false;           // the rooms lose their "room " names
    std::string portalTo = "study"; // the room the portal leads into
    bool bentPortal = false;        // the portal's outline is folded
    float cameraEndX = TwoRoomHouse::kCameraEndX;
    bool nanVertex = false;         // a hall corner at NaN
    bool flatStudy = false;         // every study triangle has no area
    bool rootIsChild = false;       // a root node is also another node's child
    bool noPictures = false;        // plain colours instead of the two pictures: house.glb is whole
    // Further cases, for the import's checks rather than its refusals.
    bool doubleSided = false;           // every material doubleSided, as Blender exports them
    std::string studyName = "study";    // the study's room name (set portalTo to match)
    std::string attic;                  // a third room (x 10..15) of this name, without a lamp
    std::string atticPortal;            // the name of a portal node for the attic, or none
    bool atticGlows = false;            // the attic's walls glow
    std::vector<std::string> strayNodes;  // more top-level nodes with the crate's mesh, in the hall
    bool spot = false;                  // a spot (cone 0.4 to 0.5 rad) pointing down instead of the lamp
};

// Writes house.gltf, house.bin, floor.png and crate.jpg into dir, and house.glb (the same with the
// buffer inside); returns the .gltf path.
inline std::filesystem::path writeTwoRoomHouse(const std::filesystem::path& dir, const HouseFaults& faults = {})
{
    using H = TwoRoomHouse;
    GltfBuilder b;
    const int floorMat = b.material("floor", {1, 1, 1}, faults.noPictures ? "" : "floor.png");
    const int hallWalls = b.material("hall walls", {0.85f, 0.8f, 0.7f});
    const int studyFloor = b.material("study floor", {0.75f, 0.7f, 0.65f});
    const int studyWalls = b.material("study walls", {0.55f, 0.7f, 0.95f});
    const int crateMat = b.material("crate", faults.noPictures ? P3{0.8f, 0.1f, 0.1f} : P3{1, 1, 1},
                                    faults.noPictures ? "" : "crate.jpg");

    MeshData hallFloor, hallW, studyF, studyW, portal, crate;
    roomShell(hallFloor, hallW, 0, 5, false, true);
    roomShell(studyF, studyW, 5, 10, true, false);
    // The study brings its own lightmap layout (a second UV set); the hall is laid out by the packer.
    studyF.gridLayout(3, 0);
    studyW.gridLayout(3, 1);
    portal.quad({5, 1.5f, 0}, {5, 2.5f, 0}, {5, 2.5f, 2.2f}, {5, 1.5f, 2.2f});
    if (faults.bentPortal)
        portal.positions[2].x += 0.5f;
    if (faults.nanVertex)
        hallFloor.positions[0].x = std::nanf("");
    if (faults.flatStudy)
        for (MeshData* m : {&studyF, &studyW})
            for (P3& p : m->positions)
                p.z = 0, p.y = 0;
    crate.box({-0.3f, -0.3f, 0}, {0.3f, 0.3f, 0.6f}, true);

    int hallMesh = b.mesh("hall", {{&hallFloor, floorMat}, {&hallW, hallWalls}});
    int studyMesh = b.mesh("study", {{&studyF, studyFloor}, {&studyW, studyWalls}});
    int portalMesh = b.mesh("doorway", {{&portal, -1}});
    int crateMesh = b.mesh("crate", {{&crate, crateMat}});

    const std::string room = faults.noRooms ? "" : "room ";
    b.node(room + "hall", {}, "\"mesh\":" + std::to_string(hallMesh));
    // The crates are children of the study, the second one turned: one model placed twice.
    int crate1 = b.node("instance crate", {7.0f, 1.7f, 0}, "\"mesh\":" + std::to_string(crateMesh), 0, false);
    int crate2 = b.node("instance crate.001", {9.0f, 0.8f, 0}, "\"mesh\":" + std::to_string(crateMesh), 30, false);
    b.node(room + faults.studyName, {}, "\"mesh\":" + std::to_string(studyMesh) + ",\"children\":[" + std::to_string(crate1) +
                                 "," + std::to_string(crate2) + "]");
    b.node("portal hall " + faults.portalTo, {}, "\"mesh\":" + std::to_string(portalMesh));
    if (!faults.attic.empty()) {
        MeshData atticF, atticW;
        roomShell(atticF, atticW, 10, 15, false, false);
        const int glow = faults.atticGlows ? b.material("attic glow", {0.5f, 0.5f, 0.5f}, "", {1, 0.8f, 0.5f}) : hallWalls;
        const int atticMesh = b.mesh("attic", {{&atticF, studyFloor}, {&atticW, glow}});
        b.node(room + faults.attic, {}, "\"mesh\":" + std::to_string(atticMesh));
        if (!faults.atticPortal.empty())
            b.node(faults.atticPortal, {}, "\"mesh\":" + std::to_string(portalMesh));
    }
    for (const std::string& name : faults.strayNodes)
        b.node(name, {2, 2, 0}, "\"mesh\":" + std::to_string(crateMesh));
    if (faults.doubleSided)
        for (std::string& m : b.materials)
            m.insert(1, "\"doubleSided\":true,");
    // A spot's node turned a quarter about glTF X: its -Z points down.
    int light = faults.spot ? b.spotLight({1, 0.9f, 0.75f}, 2700, 0.4f, 0.5f) : b.pointLight({1, 0.9f, 0.75f}, 2700);
    b.node("lamp", {H::kLightX, H::kLightY, H::kLightZ},
           std::string(faults.spot ? "\"rotation\":[-0.70710678,0,0,0.70710678]," : "") +
               "\"extensions\":{\"KHR_lights_punctual\":{\"light\":" + std::to_string(light) + "}}");
    // The camera looks along glTF -Z turned to +X: a quarter turn about Y.
    int cam = b.camera(H::kFovDegrees);
    P3 start{H::kCameraStartX, H::kCameraY, H::kCameraZ}, end{faults.cameraEndX, H::kCameraY, H::kCameraZ};
    P3 g = GltfBuilder::toGltf(start);
    b.nodes.push_back("{\"name\":\"tour camera\",\"camera\":" + std::to_string(cam) + ",\"translation\":[" + num(g.x) +
                      "," + num(g.y) + "," + num(g.z) + "],\"rotation\":[0,-0.70710678,0,0.70710678]" +
                      (faults.rootIsChild ? ",\"children\":[0]" : "") + "}");
    b.roots.push_back(int(b.nodes.size()) - 1);
    b.translation(int(b.nodes.size()) - 1, {start, start, end}, H::kTourSeconds);

    std::filesystem::create_directories(dir);
    platform::RgbImage floorPng{64, 64, checkerRgb(64, {0.9f, 0.9f, 0.85f}, {0.45f, 0.4f, 0.35f})};
    platform::writePng((dir / "floor.png").string(), floorPng);
    std::vector<std::uint8_t> cratePx = checkerRgb(32, {0.85f, 0.1f, 0.1f}, {0.7f, 0.05f, 0.05f});
    writeBytes(dir / "crate.jpg", tgaToJpeg(textures::encodeTga(32, 32, 3, cratePx), 90));
    writeBytes(dir / "house.bin", b.bin);
    std::string j = b.json("house.bin");
    writeBytes(dir / "house.gltf", {j.begin(), j.end()});
    writeBytes(dir / "house.glb", b.glb());
    return dir / "house.gltf";
}

}  // namespace velmora::authoring::test
