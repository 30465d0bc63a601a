// glTF 2.0 import: tinygltf parses the file; everything it hands over (indices, counts, offsets,
// names) is checked here before use. Coordinates: glTF is Y-up in metres, the saver Z-up in
// units, so a glTF point (x, y, z) becomes scale * (x, -z, y).
#include "authoring/importer/gltf_import.h"

#include "authoring/importer/gltf_math.h"
#include "authoring/importer/node_names.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <set>

#include "authoring/art/jpeg_texture.h"
#include "authoring/demo_house/particles.h"
#include "authoring/interior/lamp_light.h"
#include "platform/png_image.h"
#include "render/camera.h"
#include "textures/image_decoder.h"
#include "textures/tga_writer.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;
using namespace gltf;

// ---- the importer ----
struct Failure {
    std::string message;
};
// Ends the import from any depth: importGltfBytes catches the Failure and hands its message to the
// caller as the error text.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

// Blender keeps object names unique with a ".001" suffix: it is not part of the convention.
std::string baseName(const std::string& name)
{
    // Takes off exactly a dot and three digits, and only when something stands before them: "room
    // hall.001" becomes "room hall", while "lamp.01", "lamp.0001" and a bare ".001" stay as they
    // are.
    std::size_t n = name.size();
    if (n > 4 && name[n - 4] == '.' && std::isdigit(static_cast<unsigned char>(name[n - 3])) &&
        std::isdigit(static_cast<unsigned char>(name[n - 2])) && std::isdigit(static_cast<unsigned char>(name[n - 1])))
        return name.substr(0, n - 4);
    return name;
}

// Splits at spaces only. Leading, trailing and repeated spaces give no empty words, so callers can
// test the number of words directly: "portal  a b" has three.
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ')
            ++i;
        std::size_t j = i;
        while (j < s.size() && s[j] != ' ')
            ++j;
        if (j > i)
            out.push_back(s.substr(i, j - i));
        i = j;
    }
    return out;
}

constexpr double kPiD = 3.14159265358979;

// rfind from position 0 can match only at the start, so a long name is not searched through.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Letters, digits, '_' and '-' only, so that the name is safe in file names and media names.
std::string fileSafe(const std::string& s)
{
    // Works byte by byte: a letter outside ASCII becomes one '_' for each of its UTF-8 bytes.
    // Different inputs can give the same result, so callers make the name unique themselves. An
    // empty input stays empty.
    std::string out;
    for (char c : s)
        out += std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' ? c : '_';
    return out.substr(0, 48);
}

std::string lowerAscii(std::string s)
{
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Set by readTree from the start of a node's name. Plain nodes have no meaning of their own: their
// meshes belong to the nearest node above that collects geometry.
enum class NodeRole { Plain, Room, Portal, Instance, Emitter, AnimModel };

// One animated property of one node. The sampler counts into the Anim's own list, not into the
// file's, because readAnimations stores one sampler per channel.
struct Channel {
    int node = 0;
    int path = 0;  // 0 translation, 1 rotation, 2 scale
    int sampler = 0;
};
// An animation whose nodes, samplers and key times readAnimations has already checked, so that
// worldAt can use the indices directly. The duration is the last key time of its longest sampler.
struct Anim {
    std::string name;
    std::vector<AnimationSampler> samplers;
    std::vector<Channel> channels;
    float duration = 0;
    // The camera's vertical field of view at each key (radians), when the file carries them in
    // the animation's extras as "yfovKeys" (velmora-tool export writes them; glTF cannot animate it).
    std::vector<double> yfovKeys;
};

// Identifies a stored texture, so that materials with the same picture and tint share one file.
// The image is -1 for a plain colour; `additive` is part of the key because it changes the stored
// name.
struct TextureKey {
    int image;
    std::array<int, 3> factor;  // colour factor in 1/255 steps
    bool additive;
    bool operator<(const TextureKey& o) const
    {
        return std::tie(image, factor, additive) < std::tie(o.image, o.factor, o.additive);
    }
};

// What one glTF material becomes: `def` for drawing, albedo and emission for the bake. Both
// colours are linear, and the emission may be brighter than 1.
struct MaterialInfo {
    MaterialDef def;
    bool additive = false;
    bool twoSidedInRooms = false;  // doubleSided, and meant: an additive layer or a name ending "_2s"
    V3 albedo{0.6f, 0.6f, 0.6f};
    V3 emission{0, 0, 0};
    bool emissive() const { return emission.x > 0 || emission.y > 0 || emission.z > 0; }
};

// Filled by readRoom; finishRooms later moves the triangles out of it. The box stays valid after
// that, and the checks at the end of the import still use it.
struct RoomGeometry {
    std::string name;   // internal: ASCII, unique ignoring case
    std::string shown;  // as the file names it
    std::map<int, TriList> runs;  // by material index (-1: the default material)
    // The second UV set of the runs, used as the lightmap layout when the room's geometry is one
    // mesh node that has it everywhere (layouts of several nodes would overlap).
    std::map<int, std::vector<float>> lightmapUv;
    bool lightmapUvComplete = true;
    int meshNodes = 0;
    // The box starts inside out, so that the first vertex sets both corners; until then contains()
    // is false for every point.
    D3 lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
    bool contains(D3 p, double margin = 0) const
    {
        return p.x >= lo.x - margin && p.x <= hi.x + margin && p.y >= lo.y - margin && p.y <= hi.y + margin &&
               p.z >= lo.z - margin && p.z <= hi.z + margin;
    }
};

// Turns one parsed model into an ImportedInterior: run() does the work, then affectedNames() fills
// in the lights. It keeps references to the model and to the result, so both must outlive it. Any
// method may end the import through fail().
class Importer {
public:
    Importer(const tinygltf::Model& model, const ImportOptions& options, ImportedInterior& out)
        : m_(model), scale_(options.scale), lightScale_(options.lightScale), out_(out)
    {
    }

    // The order matters. Animations must be known before placements are sampled, internal names
    // before rooms are read, and all rooms before anything that is put into one. finishRooms
    // follows the placements and cameras, and the warnings need the finished meshes.
    void run()
    {
        // Written as a negated comparison so that NaN fails too.
        if (!(scale_ > 0) || !std::isfinite(scale_))
            fail("--scale must be a positive number");
        if (!(lightScale_ >= 0) || !std::isfinite(lightScale_))
            fail("--light-scale must be a positive number");
        readTree();
        readAnimations();
        nameRooms();
        // All rooms come first, in a loop of their own: a portal or an instance may stand before
        // its room in the file's node order.
        for (std::size_t i = 0; i < m_.nodes.size(); ++i)
            if (reached_[i] && role_[i] == NodeRole::Room)
                readRoom(int(i));
        if (rooms_.empty())
            fail("the scene has no room: name a top-level node \"room NAME\"" + nestedRoomHint());
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            if (!reached_[i])
                continue;
            switch (role_[i]) {
            case NodeRole::Portal: readPortal(int(i)); break;
            case NodeRole::Instance: readInstance(int(i)); break;
            case NodeRole::Emitter:
            case NodeRole::AnimModel: readDummy(int(i)); break;
            default: break;
            }
        }
        // A loop of its own because any node may carry a light or a window, whatever its role.
        // Both need the rooms' boxes.
        for (std::size_t i = 0; i < m_.nodes.size(); ++i)
            if (reached_[i]) {
                readLight(int(i));
                readWindow(int(i));
            }
        readCameras();
        finishRooms();
        warnUnseenRooms();
        warnUnlitRooms();
        warnStrayNodes();
    }

private:
    const tinygltf::Model& m_;
    float scale_;
    float lightScale_;
    ImportedInterior& out_;
    // Index of the parent node, or -1 at the top. From a reached node, following it upwards ends
    // at a scene root, because readTree refuses a root that is also a child.
    std::vector<int> parent_;
    // Set for the nodes below the chosen scene's roots; the others take no part in the import.
    std::vector<char> reached_;
    std::vector<NodeRole> role_;
    std::vector<std::string> name_;  // without the Blender suffix
    std::vector<int> roomNode_;      // the nearest room node above (or at) a node, or -1
    std::vector<int> roomOf_;        // index into rooms_ of that room, or -1
    std::size_t sampledKeys_ = 0;    // keys sampled from animations, against a budget
    std::vector<Mat> world_;         // rest pose
    std::vector<RoomGeometry> rooms_;
    std::vector<Anim> anims_;
    std::map<int, MaterialInfo> materials_;
    std::map<TextureKey, std::string> textureNames_;
    std::set<std::string> usedTextureNames_;  // lower case
    // From "mesh or subtree plus scale" to the model made for it, so that readInstance builds each
    // one once.
    std::map<std::string, std::string> modelOfKey_;
    // How often each kind and name has been placed so far; placementName takes its running number
    // from here.
    std::map<std::string, int> placements_;
    // Placement names by index into rooms_, collected for affectedNames().
    std::map<int, std::vector<std::string>> instancesOfRoom_;
    std::map<std::string, std::string> internalName_;  // room name in the file -> internal name

    // glTF space (after the node transform) to saver space.
    D3 toSaver(D3 p) const { return D3{p.x, -p.z, p.y} * scale_; }
    // Turns the axes without the scale: for normals and rotation axes, whose length must not
    // change with the units.
    D3 dirToSaver(D3 d) const { return D3{d.x, -d.z, d.y}; }
    static V3 v3(D3 a) { return {float(a.x), float(a.y), float(a.z)}; }

    // For messages: gives the name as it stands in the file, suffix included, so that the user can
    // find the node.
    std::string nodeLabel(int i) const
    {
        return m_.nodes[size_t(i)].name.empty() ? "node " + std::to_string(i) : "node \"" + m_.nodes[size_t(i)].name + "\"";
    }

    // ---- node tree ----
    void readTree()
    {
        // First links children to parents and checks every index, then walks down from the scene's
        // roots to set roles, world transforms and the room above each node.
        const std::size_t n = m_.nodes.size();
        parent_.assign(n, -1);
        reached_.assign(n, 0);
        role_.assign(n, NodeRole::Plain);
        name_.resize(n);
        roomOf_.assign(n, -1);
        world_.resize(n);
        for (std::size_t i = 0; i < n; ++i)
            for (int c : m_.nodes[i].children) {
                if (c < 0 || std::size_t(c) >= n)
                    fail(nodeLabel(int(i)) + " names a child node that does not exist");
                // One parent per node also rules out a child listed twice. A loop such as A > B >
                // A passes here, but both its nodes then have parents, so neither can be a root
                // and the walk never gets there.
                if (parent_[size_t(c)] >= 0 || std::size_t(c) == i)
                    fail("node " + std::to_string(c) + " has more than one parent");
                parent_[size_t(c)] = int(i);
            }
        std::vector<int> roots;
        if (!m_.scenes.empty()) {
            // Without a default scene the first one counts. A file with no scenes at all takes
            // every node without a parent as a root.
            int s = m_.defaultScene >= 0 ? m_.defaultScene : 0;
            if (std::size_t(s) >= m_.scenes.size())
                fail("the default scene does not exist");
            roots = m_.scenes[size_t(s)].nodes;
        } else {
            for (std::size_t i = 0; i < n; ++i)
                if (parent_[i] < 0)
                    roots.push_back(int(i));
        }
        for (int r : roots) {
            if (r < 0 || std::size_t(r) >= n)
                fail("the scene names a node that does not exist");
            if (parent_[size_t(r)] >= 0)
                fail(nodeLabel(r) + " is a scene root and a child");
        }
        // Depth-first with an explicit stack; a node met twice means a cycle. Each node carries
        // its parent's world transform and the nearest room node above it.
        struct Visit {
            int node;
            Mat parentWorld;
            int room;
        };
        std::vector<Visit> stack;
        // Pushed in reverse, so that they are popped in the file's order; the children below are
        // treated the same way.
        for (auto it = roots.rbegin(); it != roots.rend(); ++it)
            stack.push_back({*it, Mat{}, -1});
        roomNode_.assign(n, -1);
        while (!stack.empty()) {
            Visit v = stack.back();
            stack.pop_back();
            const int i = v.node;
            // Also catches a scene that lists the same root twice.
            if (reached_[size_t(i)])
                fail(nodeLabel(i) + " appears twice in the node tree");
            reached_[size_t(i)] = 1;
            const tinygltf::Node& node = m_.nodes[size_t(i)];
            // The parent's world transform is complete by now, since a child is pushed only once
            // its parent has been visited.
            world_[size_t(i)] = v.parentWorld * restLocal(i);
            name_[size_t(i)] = baseName(node.name);
            const std::string& nm = name_[size_t(i)];
            // Only a node at the top can be a room. A "room X" below another node stays Plain: its
            // meshes join whatever collects them above, and warnStrayNodes reports it.
            if (startsWith(nm, "room ") && parent_[size_t(i)] < 0)
                role_[size_t(i)] = NodeRole::Room;
            else if (startsWith(nm, "portal "))
                role_[size_t(i)] = NodeRole::Portal;
            else if (startsWith(nm, "instance "))
                role_[size_t(i)] = NodeRole::Instance;
            else if (startsWith(nm, "emit "))
                role_[size_t(i)] = NodeRole::Emitter;
            else if (startsWith(nm, "animmodel "))
                role_[size_t(i)] = NodeRole::AnimModel;
            roomNode_[size_t(i)] = role_[size_t(i)] == NodeRole::Room ? i : v.room;
            for (auto c = node.children.rbegin(); c != node.children.rend(); ++c)
                stack.push_back({*c, world_[size_t(i)], roomNode_[size_t(i)]});
        }
        // Checked after the walk, on the finished products: finite local values can still overflow
        // when many scales are multiplied.
        for (std::size_t i = 0; i < n; ++i)
            for (double v : world_[i].m)
                if (reached_[i] && !std::isfinite(v))
                    fail(nodeLabel(int(i)) + " has a transform that is not finite");
    }

    static D3 vec3Of(const std::vector<double>& v, D3 fallback)
    {
        // tinygltf leaves the vector empty when the file does not give the property, so a missing
        // one takes the fallback.
        return v.size() == 3 ? D3{v[0], v[1], v[2]} : fallback;
    }

    void restTrs(int i, D3& t, Quatd& r, D3& s) const
    {
        // Reads translation, rotation and scale and ignores a matrix. worldAt uses the result only
        // for animated nodes, and readAnimations refuses to animate a node with a matrix.
        const tinygltf::Node& node = m_.nodes[size_t(i)];
        t = vec3Of(node.translation, {0, 0, 0});
        s = vec3Of(node.scale, {1, 1, 1});
        r = node.rotation.size() == 4 ? Quatd{node.rotation[0], node.rotation[1], node.rotation[2], node.rotation[3]}
                                      : Quatd{};
    }

    Mat restLocal(int i) const
    {
        const tinygltf::Node& node = m_.nodes[size_t(i)];
        // A matrix, when given, is the whole local transform. Its sixteen numbers are copied in
        // the file's order, which is column by column.
        if (node.matrix.size() == 16) {
            Mat a;
            std::copy(node.matrix.begin(), node.matrix.end(), a.m.begin());
            return a;
        }
        D3 t, s;
        Quatd r;
        restTrs(i, t, r, s);
        return fromTrs(t, r, s);
    }

    // ---- accessors ----
    static int componentsOf(int type)
    {
        // Returns 0 for matrix types, which view() then refuses as unknown.
        switch (type) {
        case TINYGLTF_TYPE_SCALAR: return 1;
        case TINYGLTF_TYPE_VEC2: return 2;
        case TINYGLTF_TYPE_VEC3: return 3;
        case TINYGLTF_TYPE_VEC4: return 4;
        default: return 0;
        }
    }
    static int sizeOf(int componentType)
    {
        switch (componentType) {
        case TINYGLTF_COMPONENT_TYPE_BYTE:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
        case TINYGLTF_COMPONENT_TYPE_SHORT:
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
        case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
        default: return 0;
        }
    }

    // The bytes of element k's first component; the accessor is checked against its buffer once.
    struct View {
        // Points into the model's own buffer and owns nothing, so a View is good only while the
        // model is.
        const std::uint8_t* base = nullptr;
        std::size_t stride = 0, count = 0;
        int components = 0, componentType = 0;
        bool normalized = false;
    };
    // Checks the whole chain from accessor to buffer view to buffer, and that the last element
    // ends inside the view. component() relies on this and does no range check of its own. A
    // failure names `what`, the thing being read.
    View view(int index, const std::string& what) const
    {
        if (index < 0 || std::size_t(index) >= m_.accessors.size())
            fail(what + ": accessor " + std::to_string(index) + " does not exist");
        const tinygltf::Accessor& a = m_.accessors[size_t(index)];
        View v;
        v.components = componentsOf(a.type);
        v.componentType = a.componentType;
        v.normalized = a.normalized;
        const int size = sizeOf(a.componentType);
        if (v.components == 0 || size == 0)
            fail(what + ": accessor " + std::to_string(index) + " has an unknown type");
        // Reading only the base values of a sparse accessor would give wrong vertices without any
        // notice.
        if (a.sparse.isSparse)
            fail(what + ": sparse accessors are not supported");
        if (a.bufferView < 0 || std::size_t(a.bufferView) >= m_.bufferViews.size())
            fail(what + ": accessor " + std::to_string(index) + " has no buffer view");
        const tinygltf::BufferView& bv = m_.bufferViews[size_t(a.bufferView)];
        if (bv.buffer < 0 || std::size_t(bv.buffer) >= m_.buffers.size())
            fail(what + ": buffer view " + std::to_string(a.bufferView) + " names a buffer that does not exist");
        const std::vector<unsigned char>& data = m_.buffers[size_t(bv.buffer)].data;
        // Sizes are worked out in 64 bits, so that products of counts and strides from the file do
        // not wrap at 32. A stride of 0 means tightly packed: three floats give an element, and so
        // a stride, of 12 bytes.
        const std::uint64_t element = std::uint64_t(size) * std::uint64_t(v.components);
        const std::uint64_t stride = bv.byteStride ? std::uint64_t(bv.byteStride) : element;
        if (stride < element)
            fail(what + ": buffer view " + std::to_string(a.bufferView) + " has a stride shorter than its elements");
        if (std::uint64_t(bv.byteOffset) + std::uint64_t(bv.byteLength) > data.size())
            fail(what + ": buffer view " + std::to_string(a.bufferView) + " reaches past the end of its buffer");
        // The last element needs only its own bytes, not a full stride: three elements of 12 bytes
        // at stride 16 take 2 * 16 + 12 = 44 bytes, not 48. The test for count > 0 comes first
        // because count - 1 would wrap at zero.
        if (a.count > 0 &&
            (std::uint64_t(a.byteOffset) + stride * (std::uint64_t(a.count) - 1) + element > std::uint64_t(bv.byteLength)))
            fail(what + ": accessor " + std::to_string(index) + " reaches past the end of its buffer view");
        v.base = data.data() + bv.byteOffset + a.byteOffset;
        v.stride = std::size_t(stride);
        v.count = a.count;
        return v;
    }

    // One number of element k, as a double. It needs k < count and c < components. The wider types
    // go through memcpy because nothing guarantees the alignment of the bytes.
    static double component(const View& v, std::size_t k, int c)
    {
        const std::uint8_t* p = v.base + k * v.stride + std::size_t(c) * std::size_t(sizeOf(v.componentType));
        switch (v.componentType) {
        case TINYGLTF_COMPONENT_TYPE_FLOAT: {
            float f;
            std::memcpy(&f, p, 4);
            return f;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return v.normalized ? p[0] / 255.0 : p[0];
        case TINYGLTF_COMPONENT_TYPE_BYTE: {
            double x = std::int8_t(p[0]);
            // Signed normalized values have one step too many below zero: -128 / 127 is about
            // -1.008, so it is held at -1. The 16-bit case further down does the same.
            return v.normalized ? std::max(x / 127.0, -1.0) : x;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
            std::uint16_t s;
            std::memcpy(&s, p, 2);
            return v.normalized ? s / 65535.0 : s;
        }
        case TINYGLTF_COMPONENT_TYPE_SHORT: {
            std::int16_t s;
            std::memcpy(&s, p, 2);
            return v.normalized ? std::max(s / 32767.0, -1.0) : s;
        }
        case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
            std::uint32_t u;
            std::memcpy(&u, p, 4);
            return u;
        }
        }
        return 0;
    }

    // Copies an accessor into a tightly packed array, whatever its stride, converting integer
    // types on the way. Callers can then take element k at k * components, and its values are
    // finite.
    std::vector<float> floats(int index, int components, const std::string& what) const
    {
        View v = view(index, what);
        if (v.components != components)
            fail(what + ": accessor " + std::to_string(index) + " has " + std::to_string(v.components) +
                 " components, " + std::to_string(components) + " expected");
        std::vector<float> out(v.count * std::size_t(components));
        for (std::size_t k = 0; k < v.count; ++k)
            for (int c = 0; c < components; ++c) {
                double x = component(v, k, c);
                if (!std::isfinite(x))
                    fail(what + ": a value is not a finite number");
                out[k * std::size_t(components) + std::size_t(c)] = float(x);
            }
        return out;
    }

    // Reads indices of any integer width. A double holds every 32-bit integer exactly, so nothing
    // is lost on the way. With no vertices every index is refused.
    std::vector<std::uint32_t> indices(int index, std::size_t vertexCount, const std::string& what) const
    {
        View v = view(index, what);
        if (v.components != 1 || v.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT)
            fail(what + ": the indices are not integers");
        std::vector<std::uint32_t> out(v.count);
        for (std::size_t k = 0; k < v.count; ++k) {
            double x = component(v, k, 0);
            // This is the only check of an index against the vertices; meshTriangles uses the
            // results to address its arrays directly.
            if (x < 0 || x >= double(vertexCount))
                fail(what + ": an index names a vertex that does not exist");
            out[k] = std::uint32_t(x);
        }
        return out;
    }

    // ---- meshes ----
    // The triangles of mesh `mesh` through `transform` (glTF space) into saver space, by material.
    // With lightmapUv, the second UV set is kept per run too (6 floats per triangle), and
    // *lightmapUvComplete is cleared when a primitive has none.
    void meshTriangles(int meshIndex, const Mat& transform, bool toWorld, std::map<int, TriList>& runs,
                       const std::string& owner, std::map<int, std::vector<float>>* lightmapUv = nullptr,
                       bool* lightmapUvComplete = nullptr)
    {
        if (meshIndex < 0 || std::size_t(meshIndex) >= m_.meshes.size())
            fail(owner + " names a mesh that does not exist");
        const tinygltf::Mesh& mesh = m_.meshes[size_t(meshIndex)];
        const std::string what = "mesh \"" + mesh.name + "\" of " + owner;
        // A transform with a negative determinant mirrors the mesh and so reverses the winding of
        // its triangles. The face normal and the corner order are both turned back below; doing
        // only one would make them disagree.
        const bool mirrored = det3(transform) < 0;
        for (const tinygltf::Primitive& prim : mesh.primitives) {
            // tinygltf gives -1 when the file names no mode, and triangles are glTF's default.
            const int mode = prim.mode < 0 ? TINYGLTF_MODE_TRIANGLES : prim.mode;
            if (mode != TINYGLTF_MODE_TRIANGLES && mode != TINYGLTF_MODE_TRIANGLE_STRIP &&
                mode != TINYGLTF_MODE_TRIANGLE_FAN)
                continue;  // points and lines have no surface
            auto attr = [&](const char* name) {
                auto it = prim.attributes.find(name);
                return it == prim.attributes.end() ? -1 : it->second;
            };
            // A lookup without the attribute gives -1, which no accessor index can be.
            if (attr("POSITION") < 0)
                fail(what + ": a primitive has no POSITION");
            std::vector<float> pos = floats(attr("POSITION"), 3, what);
            const std::size_t nv = pos.size() / 3;
            std::vector<float> nrm, uv;
            if (attr("NORMAL") >= 0) {
                nrm = floats(attr("NORMAL"), 3, what);
                if (nrm.size() != pos.size())
                    fail(what + ": NORMAL and POSITION differ in count");
            }
            // The base texture's UV set; the material itself is made when its run is used.
            int uvSet = 0;
            // A material index that does not exist is no error: the mesh uses the first UV set
            // here and the default material further down.
            if (prim.material >= 0 && std::size_t(prim.material) < m_.materials.size()) {
                const tinygltf::Material& mat = m_.materials[size_t(prim.material)];
                uvSet = std::clamp(mat.pbrMetallicRoughness.baseColorTexture.texCoord, 0, 7);
            }
            const std::string uvName = "TEXCOORD_" + std::to_string(uvSet);
            if (attr(uvName.c_str()) >= 0) {
                uv = floats(attr(uvName.c_str()), 2, what);
                if (uv.size() / 2 != nv)
                    fail(what + ": " + uvName + " and POSITION differ in count");
            }
            std::vector<float> uv1;
            // Room geometry only. One primitive without a second UV set clears the flag for the
            // whole room, and finishRooms then uses no layout at all. Portals and models pass no
            // pointers and skip both branches.
            if (lightmapUv && attr("TEXCOORD_1") >= 0) {
                uv1 = floats(attr("TEXCOORD_1"), 2, what);
                if (uv1.size() / 2 != nv)
                    fail(what + ": TEXCOORD_1 and POSITION differ in count");
                for (float& c : uv1)
                    c = std::clamp(c, 0.0f, 1.0f);
            } else if (lightmapUvComplete) {
                *lightmapUvComplete = false;
            }
            std::vector<std::uint32_t> idx;
            // Without indices the vertices are taken in their stored order.
            if (prim.indices >= 0)
                idx = indices(prim.indices, nv, what);
            else
                for (std::size_t k = 0; k < nv; ++k)
                    idx.push_back(std::uint32_t(k));
            // Strips turn over every second triangle: indices 0 1 2 3 give (0, 1, 2) and (2, 1,
            // 3), so that both face the same way. Fans all share their first vertex. Left-over
            // indices are dropped: a list of seven gives two triangles.
            std::vector<std::array<std::uint32_t, 3>> tris;
            if (mode == TINYGLTF_MODE_TRIANGLES)
                for (std::size_t k = 0; k + 2 < idx.size(); k += 3)
                    tris.push_back({idx[k], idx[k + 1], idx[k + 2]});
            else if (mode == TINYGLTF_MODE_TRIANGLE_STRIP)
                for (std::size_t k = 0; k + 2 < idx.size(); ++k)
                    tris.push_back(k % 2 ? std::array{idx[k + 1], idx[k], idx[k + 2]}
                                         : std::array{idx[k], idx[k + 1], idx[k + 2]});
            else
                for (std::size_t k = 1; k + 1 < idx.size(); ++k)
                    tris.push_back({idx[0], idx[k], idx[k + 1]});
            // -1 stands for the default material, as in RoomGeometry::runs.
            const int runKey = prim.material >= 0 && std::size_t(prim.material) < m_.materials.size() ? prim.material : -1;
            // This creates the run even when no triangle ends up in it, which is why finishRooms
            // and readInstance skip empty runs.
            TriList& run = runs[runKey];
            for (const auto& t : tris) {
                Tri tri;
                D3 p[3], n[3];
                for (int c = 0; c < 3; ++c) {
                    std::size_t i = t[size_t(c)];
                    D3 local{pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]};
                    D3 q = point(transform, local);
                    // Rooms and portals go straight into saver axes. Models are only scaled here
                    // and keep the node's axes; readInstance turns them later.
                    p[c] = toWorld ? toSaver(q) : q * scale_;
                    if (!nrm.empty()) {
                        D3 nn = normalOf(transform, D3{nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]});
                        n[c] = normd(toWorld ? dirToSaver(nn) : nn);
                    }
                    if (!uv.empty()) {
                        tri.u[c] = uv[i * 2];
                        tri.v[c] = uv[i * 2 + 1];
                    }
                }
                // The cross product is twice as long as the triangle's area, and its direction is
                // the side the triangle faces.
                D3 face = crossd(p[1] - p[0], p[2] - p[0]);
                if (mirrored)
                    face = face * -1.0;
                // Twice the area, strictly; only its size against the limit below matters.
                const double area = lend(face);
                if (!finite(p[0]) || !finite(p[1]) || !finite(p[2]) || !std::isfinite(area))
                    fail(what + ": a position is not a finite number");
                // The limit grows with the square of the scale, as areas do, so the same triangles
                // are dropped whatever --scale is. The normalization just below needs a length
                // above zero.
                if (!(area > 1e-9 * scale_ * scale_))
                    continue;  // no surface to draw or light
                face = face * (1.0 / area);
                // A missing normal, or one that did not come out near unit length (a zero normal
                // in the file), is replaced by the flat face normal.
                for (int c = 0; c < 3; ++c)
                    if (nrm.empty() || lend(n[c]) < 0.5)
                        n[c] = face;
                // Corners 1 and 2 change places on a mirrored mesh. Positions, normals and both UV
                // sets must follow the same order.
                int order[3] = {0, 1, 2};
                if (mirrored)
                    std::swap(order[1], order[2]);
                Tri fixed;
                for (int c = 0; c < 3; ++c) {
                    fixed.p[c] = v3(p[order[c]]);
                    fixed.n[c] = v3(n[order[c]]);
                    fixed.u[c] = tri.u[order[c]];
                    fixed.v[c] = tri.v[order[c]];
                }
                run.add(fixed);
                // Written right after the triangle is added, and not at all for a dropped one, so
                // the layout stays at six floats per triangle in the run's order. finishRooms
                // checks exactly that.
                if (!uv1.empty())
                    for (int c = 0; c < 3; ++c) {
                        const std::size_t i = t[size_t(order[c])];
                        (*lightmapUv)[runKey].insert((*lightmapUv)[runKey].end(), {uv1[i * 2], uv1[i * 2 + 1]});
                    }
            }
        }
    }

    // Meshes of node i and its descendants that carry no role of their own.
    void collectGeometry(int root, const std::function<void(int node, int mesh)>& visit)
    {
        // The root counts although it has a role; a descendant with one is skipped together with
        // everything below it. So an instance inside a room stays out of the room's geometry.
        std::vector<int> stack{root};
        while (!stack.empty()) {
            int i = stack.back();
            stack.pop_back();
            if (i != root && role_[size_t(i)] != NodeRole::Plain)
                continue;
            if (m_.nodes[size_t(i)].mesh >= 0)
                visit(i, m_.nodes[size_t(i)].mesh);
            for (int c : m_.nodes[size_t(i)].children)
                stack.push_back(c);
        }
    }

    // ---- materials and textures ----
    const MaterialInfo& material(int index)
    {
        // Invalid indices and -1 share one entry, the default material. Each material is worked
        // out once and then kept.
        if (index < 0 || std::size_t(index) >= m_.materials.size())
            index = -1;
        // Returning a reference is fine, since a std::map does not move its entries when others
        // are added.
        auto found = materials_.find(index);
        if (found != materials_.end())
            return found->second;
        MaterialInfo info;
        // The defaults, a light grey that does not glow, stay in force for index -1.
        std::array<double, 4> factor{0.8, 0.8, 0.8, 1};
        std::array<double, 3> emissive{0, 0, 0};
        int baseTexture = -1, glowTexture = -1;
        std::string label = "the default material";
        if (index >= 0) {
            const tinygltf::Material& mat = m_.materials[size_t(index)];
            label = "material \"" + mat.name + "\"";
            info.additive = startsWith(mat.name, "add_");
            const std::string stem = baseName(mat.name);
            // The numeric suffix is taken off first, so "curtain_2s.001" still counts. The length
            // test asks for something before the "_2s".
            info.twoSidedInRooms = mat.doubleSided && (info.additive || (stem.size() > 3 && stem.ends_with("_2s")));
            info.def.twoSided = mat.doubleSided;
            const auto& bc = mat.pbrMetallicRoughness.baseColorFactor;
            if (bc.size() == 4)
                factor = {bc[0], bc[1], bc[2], bc[3]};
            if (mat.emissiveFactor.size() == 3)
                emissive = {mat.emissiveFactor[0], mat.emissiveFactor[1], mat.emissiveFactor[2]};
            // The factor itself stops at 1; this extension is what makes a surface brighter than
            // white.
            auto strength = mat.extensions.find("KHR_materials_emissive_strength");
            if (strength != mat.extensions.end() && strength->second.Has("emissiveStrength") &&
                strength->second.Get("emissiveStrength").IsNumber())
                for (double& e : emissive)
                    e *= strength->second.Get("emissiveStrength").GetNumberAsDouble();
            baseTexture = mat.pbrMetallicRoughness.baseColorTexture.index;
            glowTexture = mat.emissiveTexture.index;
        }
        for (double& f : factor)
            f = std::isfinite(f) ? std::clamp(f, 0.0, 1.0) : 1.0;
        // A glowing surface velmora-tool export wrote: the bake's radiance exactly, and its glow
        // picture as it stands (the factor and strength only tell a path tracer the radiance).
        std::optional<std::array<double, 3>> bakedRadiance;
        if (index >= 0) {
            const tinygltf::Value& extras = m_.materials[size_t(index)].extras;
            if (extras.IsObject() && extras.Has("velmora_radiance")) {
                const tinygltf::Value& v = extras.Get("velmora_radiance");
                if (v.IsArray() && v.ArrayLen() == 3 && v.Get(0).IsNumber() && v.Get(1).IsNumber() && v.Get(2).IsNumber()) {
                    std::array<double, 3> r{v.Get(0).GetNumberAsDouble(), v.Get(1).GetNumberAsDouble(),
                                            v.Get(2).GetNumberAsDouble()};
                    // The recorded radiance counts only together with a glow picture, since it
                    // says nothing about how the glow looks when drawn.
                    if (std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && glowTexture >= 0)
                        bakedRadiance = r;
                }
            }
        }
        // White keeps the glow picture untinted, and is above zero, so the branch that makes the
        // glow texture is taken. The real radiance replaces the emission there.
        if (bakedRadiance)
            emissive = {1, 1, 1};
        // The emission keeps its strength for the bake (radiance, as Cycles shows it); the glow
        // picture can only hold up to white.
        std::array<double, 3> glowColour{0, 0, 0};
        // A factor of 1 with strength 5 gives an emission of 5 for the bake and a glow colour of 1
        // for the picture. Values that are not finite count as dark.
        for (std::size_t c = 0; c < 3; ++c) {
            emissive[c] = std::isfinite(emissive[c]) ? std::clamp(emissive[c], 0.0, 1e4) : 0.0;
            glowColour[c] = std::min(emissive[c], 1.0);
        }
        V3 mean{1, 1, 1};
        info.def.base = texture(baseTexture, {factor[0], factor[1], factor[2]}, info.additive, label, &mean);
        // The mean is the picture's before tinting, so the factor is multiplied in exactly once: a
        // mean of 0.4 under a factor of 0.5 gives an albedo of 0.2.
        info.albedo = {float(factor[0]) * mean.x, float(factor[1]) * mean.y, float(factor[2]) * mean.z};
        // Only a glowing material gets a glow texture. warnUnlitRooms relies on this when it takes
        // a model part with a glow name for a light source.
        if (emissive[0] > 0 || emissive[1] > 0 || emissive[2] > 0) {
            V3 glowMean{1, 1, 1};
            info.def.glow = texture(glowTexture, glowColour, false, label, &glowMean);
            info.emission = {float(emissive[0]) * glowMean.x, float(emissive[1]) * glowMean.y,
                             float(emissive[2]) * glowMean.z};
            if (bakedRadiance)
                info.emission = {float(std::clamp((*bakedRadiance)[0], 0.0, 1e4)),
                                 float(std::clamp((*bakedRadiance)[1], 0.0, 1e4)),
                                 float(std::clamp((*bakedRadiance)[2], 0.0, 1e4))};
        }
        // An additive layer only adds to what lies behind it, so it has no colour to bounce in the
        // bake.
        if (info.additive)
            info.albedo = {0, 0, 0};
        return materials_[index] = info;
    }

    // Compares without regard to case, for file systems that do not tell "Wood" from "wood". The
    // extension takes part: "wood.tga" and "wood.jpg" can both exist, while a second "wood.jpg"
    // becomes "wood_2.jpg".
    std::string uniqueTextureName(std::string stem, const std::string& extension)
    {
        std::string name = stem + extension;
        for (int k = 2; usedTextureNames_.count(lowerAscii(name)); ++k)
            name = stem + "_" + std::to_string(k) + extension;
        usedTextureNames_.insert(lowerAscii(name));
        return name;
    }

    // The stored name of a texture: glTF texture `index` times `factor`, or a plain colour when
    // index is -1. `mean` receives the mean colour of the picture (before the factor).
    std::string texture(int index, std::array<double, 3> factor, bool additive, const std::string& label, V3* mean)
    {
        // The key uses the picture rather than the glTF texture, so two textures with the same
        // source share one stored file.
        int image = -1;
        if (index >= 0) {
            if (std::size_t(index) >= m_.textures.size())
                fail(label + " names a texture that does not exist");
            image = m_.textures[size_t(index)].source;
            if (image < 0 || std::size_t(image) >= m_.images.size())
                fail(label + " names a texture without a picture");
        }
        // Factors are compared as rounded steps of 1/255: 0.5 * 255 = 127.5 becomes 128. Factors
        // that round alike share the texture made from the first of them.
        TextureKey key{image,
                       {int(std::lround(factor[0] * 255)), int(std::lround(factor[1] * 255)),
                        int(std::lround(factor[2] * 255))},
                       additive};
        auto found = textureNames_.find(key);
        if (found != textureNames_.end()) {
            *mean = means_[found->second];
            return found->second;
        }
        // The start for a plain colour: an 8 x 8 white square, which the tinting below turns into
        // the factor's colour.
        int width = 8, height = 8;
        std::vector<std::uint8_t> rgb(8 * 8 * 3, 255);
        std::string stem;
        if (image >= 0) {
            const tinygltf::Image& img = m_.images[size_t(image)];
            std::span<const std::uint8_t> bytes(img.image.data(), img.image.size());
            if (bytes.empty())
                fail(label + ": the texture \"" + (img.uri.empty() ? img.name : img.uri) + "\" cannot be read");
            // The first bytes decide which decoder runs, not the file's extension or the type the
            // glTF claims.
            if (bytes.size() >= 8 && bytes[0] == 0x89 && bytes[1] == 'P') {
                platform::RgbImage png = platform::decodePng(bytes);
                width = png.width, height = png.height, rgb = std::move(png.pixels);
            } else if (bytes.size() >= 3 && bytes[0] == 0xFF && bytes[1] == 0xD8) {
                std::optional<textures::DecodedImage> jpeg = textures::decodeJpeg(bytes);
                if (jpeg && (jpeg->components == 3 || jpeg->components == 4)) {
                    width = jpeg->width, height = jpeg->height;
                    rgb.clear();
                    // Copies the first three components of each pixel, so that a fourth one is
                    // dropped.
                    for (std::size_t k = 0; k + std::size_t(jpeg->components) <= jpeg->pixels.size();
                         k += std::size_t(jpeg->components))
                        rgb.insert(rgb.end(), jpeg->pixels.begin() + std::ptrdiff_t(k),
                                   jpeg->pixels.begin() + std::ptrdiff_t(k) + 3);
                } else {
                    // Width 0 stands for "could not be decoded" and leads to the shared failure
                    // below; the unknown format further down uses it too.
                    width = 0;
                }
            } else {
                width = 0;
            }
            // This also proves that the pixel array has three bytes for every pixel, which the
            // loops below rely on.
            if (width <= 0 || height <= 0 || rgb.size() != std::size_t(width) * std::size_t(height) * 3)
                fail(label + ": the texture \"" + (img.uri.empty() ? img.name : img.uri) +
                     "\" is not a PNG or JPEG picture that can be decoded");
            if (width > 8192 || height > 8192)
                fail(label + ": the texture \"" + img.uri + "\" is larger than 8192 x 8192");
            // The picture's own name comes first, then its file name without folder and extension,
            // then its number, such as "image3". Embedded pictures often have neither of the first
            // two.
            std::string source = img.name.empty() ? fs::path(img.uri).stem().string() : img.name;
            stem = fileSafe(source.empty() ? "image" + std::to_string(image) : source);
        } else {
            // Room for six hex digits and the terminator. The digits are the factor as glTF gives
            // it, in linear steps, not the sRGB bytes that are stored.
            char hex[8];
            std::snprintf(hex, sizeof hex, "%02x%02x%02x", key.factor[0] & 255, key.factor[1] & 255, key.factor[2] & 255);
            stem = std::string("col_") + hex;
        }
        // Pictures hold sRGB colours, glTF's factors are linear: the mean (the albedo the bake
        // bounces) is taken in linear light, and a tint multiplies the linear colour.
        static const std::array<double, 256> linearOf = [] {
            // Worked out on the first call and kept, so that large pictures need no power function
            // per pixel. Byte 128 stands for about 0.216 in linear light, not 0.5.
            std::array<double, 256> t{};
            for (int v = 0; v < 256; ++v) {
                const double x = v / 255.0;
                t[size_t(v)] = x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            }
            return t;
        }();
        // The way back from linear light to a stored byte. White under a factor of 0.5 becomes 188
        // rather than 128, because the halving happens in linear light.
        auto srgbByte = [](double x) {
            x = std::clamp(x, 0.0, 1.0);
            x = x <= 0.0031308 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055;
            return std::uint8_t(std::lround(x * 255));
        };
        double sum[3] = {0, 0, 0};
        const std::size_t pixels = std::size_t(width) * std::size_t(height);
        for (std::size_t k = 0; k < pixels; ++k)
            for (int c = 0; c < 3; ++c)
                sum[c] += linearOf[rgb[k * 3 + std::size_t(c)]];
        // Taken before the tint is applied, because the caller multiplies by the factor itself.
        V3 average{float(sum[0] / double(pixels)), float(sum[1] / double(pixels)), float(sum[2] / double(pixels))};
        // An untinted picture keeps its decoded bytes and is spared the round trip. A factor that
        // rounds to 255 in all three channels counts as untinted.
        const bool tinted = image < 0 || key.factor[0] != 255 || key.factor[1] != 255 || key.factor[2] != 255;
        if (tinted) {
            for (std::size_t k = 0; k < pixels; ++k)
                for (int c = 0; c < 3; ++c)
                    rgb[k * 3 + std::size_t(c)] = srgbByte(linearOf[rgb[k * 3 + std::size_t(c)]] * factor[size_t(c)]);
            // The tint goes into the name too, such as "wood_80ff80"; a plain colour already has
            // it there.
            if (image >= 0) {
                char hex[8];
                std::snprintf(hex, sizeof hex, "%02x%02x%02x", key.factor[0] & 255, key.factor[1] & 255,
                              key.factor[2] & 255);
                stem += std::string("_") + hex;
            }
        }
        // Names beginning "ad" draw additively: only materials named "add_..." may have one.
        if (additive)
            stem = "add_" + stem;
        else if (startsWith(stem, "ad"))
            stem = "t_" + stem;
        // Rows stay in the picture's order: its top row (v = 0 in glTF) becomes texture row 0.
        std::vector<std::uint8_t> bytes = textures::encodeTga(width, height, 3, rgb);
        std::string name;
        // From 65,536 pixels on (256 x 256 counts) the texture is stored as JPEG, below that as
        // TGA. If the JPEG encoder returns nothing, the name is still empty and the TGA bytes are
        // kept instead.
        if (std::size_t(width) * std::size_t(height) >= 256 * 256) {
            std::vector<std::uint8_t> jpeg = tgaToJpeg(bytes, 90);
            if (!jpeg.empty()) {
                name = uniqueTextureName(stem, ".jpg");
                bytes = std::move(jpeg);
            }
        }
        if (name.empty())
            name = uniqueTextureName(stem, ".tga");
        out_.textures.push_back({"Textures", name, std::move(bytes)});
        textureNames_[key] = name;
        means_[name] = average;
        // A sky (six square power-of-two faces side by side, the name beginning "sky_"): the saver
        // draws it by view direction, as the world outside.
        if (name.starts_with("sky_") && height > 0 && (height & (height - 1)) == 0 && width == 6 * height)
            skyTextures_.insert(name);
        *mean = average;
        return name;
    }
    // Mean colour by stored name, so that texture() can also report it when it finds a texture
    // already made.
    std::map<std::string, V3> means_;
    // Stored names that count as skies. finishRooms puts surfaces with such a base texture into
    // the room's sky mesh.
    std::set<std::string> skyTextures_;

    // ---- rooms ----
    void readRoom(int i)
    {
        // Collects the room's triangles and box and claims the nodes below it. The split into
        // shell, glow and glass waits for finishRooms.
        std::vector<std::string> w = words(name_[size_t(i)]);
        if (w.size() != 2)
            fail(nodeLabel(i) + ": a room name is one word after \"room \"");
        // Compares the names exactly as the file has them; names that differ only in case may both
        // stay, because the internal names are made distinct.
        for (const RoomGeometry& r : rooms_)
            if (r.shown == w[1])
                fail("two rooms are named \"" + w[1] + "\"");
        RoomGeometry room;
        room.shown = w[1];
        room.name = internalName_[w[1]];
        // The place this room will have once it is pushed at the end; roomOf_ records it before
        // that.
        const int index = int(rooms_.size());
        // meshNodes counts nodes, not meshes: two nodes that place the same mesh would lay the
        // same lightmap area over itself.
        collectGeometry(i, [&](int node, int mesh) {
            ++room.meshNodes;
            meshTriangles(mesh, world_[size_t(node)], true, room.runs, nodeLabel(node), &room.lightmapUv,
                          &room.lightmapUvComplete);
        });
        // The box comes from the triangles that were kept, so a dropped sliver far away does not
        // enlarge it.
        std::size_t count = 0;
        for (const auto& [mat, run] : room.runs)
            for (const Tri& t : run.tris) {
                ++count;
                for (const V3& p : t.p) {
                    room.lo = {std::min(room.lo.x, double(p.x)), std::min(room.lo.y, double(p.y)),
                               std::min(room.lo.z, double(p.z))};
                    room.hi = {std::max(room.hi.x, double(p.x)), std::max(room.hi.y, double(p.y)),
                               std::max(room.hi.z, double(p.z))};
                }
            }
        // Without a triangle the box would still be inside out, and nothing could be found in the
        // room.
        if (count == 0)
            fail("room \"" + room.shown + "\" has no geometry (no mesh with a surface)");
        // Every node below the room belongs to it.
        for (std::size_t k = 0; k < m_.nodes.size(); ++k)
            if (reached_[k] && roomNode_[k] == i)
                roomOf_[k] = index;
        rooms_.push_back(std::move(room));
    }

    // The room a placed thing lies in: its room ancestor, else the smallest room box holding it.
    int roomFor(int node, D3 at, const std::string& label) const
    {
        // A node below a room belongs to it even when it lies outside the box.
        if (roomOf_[size_t(node)] >= 0)
            return roomOf_[size_t(node)];
        // Boxes may overlap, as with a closet inside a hall: the smaller volume wins, so a lamp in
        // the closet goes to the closet. Between equal volumes the first room stays.
        int best = -1;
        double bestVolume = 0;
        for (std::size_t r = 0; r < rooms_.size(); ++r)
            if (rooms_[r].contains(at)) {
                D3 s = rooms_[r].hi - rooms_[r].lo;
                double v = s.x * s.y * s.z;
                if (best < 0 || v < bestVolume)
                    best = int(r), bestVolume = v;
            }
        if (best < 0)
            fail(label + " lies outside every room");
        return best;
    }

    void finishRooms()
    {
        // Splits each room's runs into separate meshes by how they are drawn and lit: the
        // lightmapped shell, one mesh per glowing material, the additive surfaces and the sky. All
        // but the shell name the room as their parent.
        Interior& in = out_.interior;
        for (std::size_t r = 0; r < rooms_.size(); ++r) {
            RoomGeometry& room = rooms_[r];
            SceneMeshDef shell;
            shell.name = room.name;
            shell.parent = "Scene Root";
            SceneMeshDef glass;  // additive runs: no lightmap, no shadow
            glass.name = room.name + "_add";
            glass.parent = room.name;
            glass.lightmapped = false;
            glass.castsShadow = false;
            // Copied after the flags are set, so the sky has neither lightmap nor shadow either.
            SceneMeshDef sky = glass;  // windows onto a sky: the world outside, lit by nothing here
            sky.name = room.name + "_sky";
            std::vector<SceneMeshDef> glowing;
            // There can be no more glowing meshes than runs, so the vector never has to grow.
            glowing.reserve(room.runs.size());
            // Both conditions matter: a second mesh node would have its own layout over the same
            // area, and one primitive without the UV set leaves a hole.
            const bool useLayout = room.meshNodes == 1 && room.lightmapUvComplete;
            double area = 0;
            V3 albedo{0, 0, 0};
            for (auto& [matIndex, run] : room.runs) {
                if (run.tris.empty())
                    continue;
                // This has to come before the sky test: material() makes the texture, and only
                // then is its name among skyTextures_.
                const MaterialInfo& mat = material(matIndex);
                SceneMeshDef* target = &shell;
                // The order decides when several apply: additive comes before sky, and sky before
                // glowing.
                if (mat.additive) {
                    target = &glass;
                } else if (skyTextures_.count(mat.def.base)) {
                    target = &sky;
                } else if (mat.emissive()) {
                    // Emission and albedo belong to a whole mesh, so each glowing material needs a
                    // mesh of its own.
                    glowing.emplace_back();
                    target = &glowing.back();
                    target->name = room.name + "_glow" + std::to_string(glowing.size());
                    target->parent = room.name;
                    target->emission = mat.emission;
                    target->glowInLightmap = false;  // the glow layer draws it
                    target->albedo = mat.albedo;
                } else {
                    // The shell has one albedo for all its surfaces, so the materials are averaged
                    // by area: 30 square units of 0.8 and 10 of 0.4 give (24 + 4) / 40 = 0.7.
                    double a = 0;
                    for (const Tri& t : run.tris)
                        a += length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) * 0.5;
                    area += a;
                    albedo = albedo + mat.albedo * float(a);
                }
                // Room surfaces face into their room, whatever doubleSided says (Blender exports
                // every material double-sided): a back face would fight the next room's face on a
                // shared wall plane. Additive layers write no depth and keep both sides, and so do
                // materials named "..._2s" (curtains, leaves; velmora-tool export names them so).
                MaterialDef def = mat.def;
                def.twoSided = mat.twoSidedInRooms;
                int k = target->addMaterial(def);
                const std::vector<float>& layout = room.lightmapUv[matIndex];
                // The count has to match as well: degenerate triangles or a mix of primitives must
                // not shift the layout against the triangles.
                if (useLayout && layout.size() == run.tris.size() * 6)
                    target->lightmapUv.insert(target->lightmapUv.end(), layout.begin(), layout.end());
                target->runs[size_t(k)] = std::move(run);
            }
            // A layout serves a mesh only whole.
            for (SceneMeshDef* m : {&shell, &glass, &sky})
                if (m->lightmapUv.size() != m->triangleCount() * 6)
                    m->lightmapUv.clear();
            for (SceneMeshDef& g : glowing)
                if (g.lightmapUv.size() != g.triangleCount() * 6)
                    g.lightmapUv.clear();
            // No plain surface means no area to divide by; the shell then keeps its default
            // albedo, or takes the one of the mesh chosen below.
            if (area > 0)
                shell.albedo = albedo * float(1.0 / area);
            // The room's box comes from its shell: keep a shell even when every surface glows, is
            // a sky or is additive.
            if (shell.runs.empty()) {
                const bool fromGlowing = !glowing.empty();
                // A glowing mesh is the first choice, then the sky, then the additive one, which
                // must exist if the others do not: the room has at least one triangle.
                SceneMeshDef* first = fromGlowing ? &glowing.front() : !sky.runs.empty() ? &sky : &glass;
                shell = std::move(*first);
                // A moved-from vector need not be empty. Clearing it keeps the sky or the glass
                // from being added a second time below.
                first->runs.clear();
                // Glowing meshes are added without a test for being empty, so the one that became
                // the shell has to leave the list.
                if (fromGlowing)
                    glowing.erase(glowing.begin());
                // The other meshes name this one as their parent, so it must carry the plain room
                // name whatever it was before.
                shell.name = room.name;
                shell.parent = "Scene Root";
            }
            // The shell goes first, ahead of the meshes that name it as parent.
            in.meshes.push_back(std::move(shell));
            for (SceneMeshDef& g : glowing)
                in.meshes.push_back(std::move(g));
            if (!glass.runs.empty())
                in.meshes.push_back(std::move(glass));
            if (!sky.runs.empty())
                in.meshes.push_back(std::move(sky));
        }
        out_.rooms = int(rooms_.size());
    }

    // ---- portals ----
    void readPortal(int i)
    {
        // Turns the portal's mesh into a flat convex outline with a normal and stores it once per
        // direction. The rooms are looked up by the names the file uses, not by the internal ones.
        std::vector<std::string> w = words(name_[size_t(i)]);
        const bool oneway = w.size() == 4 && w[3] == "oneway";
        if (w.size() != 3 && !oneway)
            fail(nodeLabel(i) + ": a portal is named \"portal FROM TO\" or \"portal FROM TO oneway\"");
        int from = -1, to = -1;
        for (std::size_t r = 0; r < rooms_.size(); ++r) {
            if (rooms_[r].shown == w[1])
                from = int(r);
            if (rooms_[r].shown == w[2])
                to = int(r);
        }
        if (from < 0 || to < 0)
            fail(nodeLabel(i) + " names a room that does not exist: \"" + (from < 0 ? w[1] : w[2]) + "\"");
        if (from == to)
            fail(nodeLabel(i) + " leads from a room into itself");
        std::map<int, TriList> runs;
        collectGeometry(i, [&](int node, int mesh) {
            meshTriangles(mesh, world_[size_t(node)], true, runs, nodeLabel(node));
        });
        std::vector<D3> pts;
        // The triangles may be wound either way, so each cross product is turned to agree with the
        // sum so far before it is added. Long products count more, which weights the normal by
        // area.
        D3 normalSum{0, 0, 0};
        for (const auto& [mat, run] : runs)
            for (const Tri& t : run.tris) {
                for (const V3& p : t.p)
                    pts.push_back({p.x, p.y, p.z});
                V3 c = cross(t.p[1] - t.p[0], t.p[2] - t.p[0]);
                D3 cd{c.x, c.y, c.z};
                if (dotd(cd, normalSum) < 0)
                    cd = cd * -1.0;
                normalSum = normalSum + cd;
            }
        if (pts.empty() || lend(normalSum) <= 0)
            fail(nodeLabel(i) + ": a portal needs a mesh with a surface, the doorway's outline");
        D3 n = normd(normalSum);
        D3 centre{0, 0, 0};
        for (D3 p : pts)
            centre = centre + p;
        // The mean of all triangle corners, so a corner shared by two triangles counts twice. For
        // a rectangle of two triangles that still gives the middle.
        centre = centre * (1.0 / double(pts.size()));
        double extent = 0, off = 0;
        for (D3 p : pts) {
            extent = std::max(extent, lend(p - centre));
            off = std::max(off, std::fabs(dotd(p - centre, n)));
        }
        // The limit is 1 % of the distance to the farthest corner, but at least 1 mm. A doorway of
        // 1 x 2.2 m reaches about 1.21 m from its middle, so it may be about 12 mm out of flat.
        if (off > std::max(0.01 * extent, 0.001 * scale_))
            fail(nodeLabel(i) + ": the portal's mesh is not flat");
        // The outline: convex hull of the points in the portal's plane, counter-clockwise about n.
        D3 t = normd(std::fabs(n.z) < 0.9 ? crossd(D3{0, 0, 1}, n) : crossd(D3{1, 0, 0}, n));
        // t, b and n form a right-handed set, so counter-clockwise in (u, v) is counter-clockwise
        // about n. The line above changes its helper axis for a nearly vertical normal, where the
        // product with Z would shrink to nothing.
        D3 b = crossd(n, t);
        struct P2 {
            double u, v;
            D3 p;
        };
        std::vector<P2> flat;
        for (D3 p : pts)
            flat.push_back({dotd(p - centre, t), dotd(p - centre, b), p});
        // Sorted by u, then by v, as the sweep below needs.
        std::sort(flat.begin(), flat.end(), [](const P2& a, const P2& c) { return a.u < c.u || (a.u == c.u && a.v < c.v); });
        // Positive for a left turn from o over a to c; the value is twice the area of that
        // triangle.
        auto turn = [](const P2& o, const P2& a, const P2& c) {
            return (a.u - o.u) * (c.v - o.v) - (a.v - o.v) * (c.u - o.u);
        };
        // The turn is an area, so the tolerance grows with the square of the size. Points on a
        // straight edge and repeated points fall below it and are left out.
        const double eps = 1e-9 * extent * extent;
        std::vector<P2> hull;
        // The first pass builds the lower chain from left to right, the second the upper one back
        // again. `start` keeps the second from removing points of the first. The six corners of
        // two triangles come out as the four of the doorway.
        for (int pass = 0; pass < 2; ++pass) {
            std::size_t start = hull.size();
            for (std::size_t k = 0; k < flat.size(); ++k) {
                const P2& q = pass == 0 ? flat[k] : flat[flat.size() - 1 - k];
                while (hull.size() >= start + 2 && turn(hull[hull.size() - 2], hull.back(), q) <= eps)
                    hull.pop_back();
                hull.push_back(q);
            }
            // The last point of each chain is the first of the other, so it is dropped here.
            hull.pop_back();
        }
        if (hull.size() < 3)
            fail(nodeLabel(i) + ": the portal's outline has no area");
        std::vector<V3> outline;
        for (const P2& q : hull)
            outline.push_back(v3(q.p));
        // The normal points into the room the portal leads out of.
        D3 fromCentre = (rooms_[size_t(from)].lo + rooms_[size_t(from)].hi) * 0.5;
        // The middle of the room's box decides the side. If it lies exactly in the portal's plane,
        // the normal stays as it came.
        if (dotd(fromCentre - centre, n) < 0)
            n = n * -1.0;
        // Works on a copy and reverses it when its winding disagrees with the normal. The first
        // three points are enough, because the hull is convex and has no three points in a line.
        auto facing = [](std::vector<V3> p, V3 normal) {
            if (dot(cross(p[1] - p[0], p[2] - p[0]), normal) < 0)
                std::reverse(p.begin(), p.end());
            return p;
        };
        V3 nf = v3(n);
        const std::string& fromName = rooms_[size_t(from)].name;
        const std::string& toName = rooms_[size_t(to)].name;
        out_.interior.portals.push_back({fromName, toName, facing(outline, nf), nf});
        // The way back has the same outline with its winding and its normal reversed, and the room
        // names exchanged.
        if (!oneway)
            out_.interior.portals.push_back({toName, fromName, facing(outline, nf * -1.0f), nf * -1.0f});
        out_.portals += oneway ? 1 : 2;
    }

    // ---- placements ----
    // A placement splits the node's world transform into the model's scale (kept in the model's
    // vertices, in the node's own axes) and a rotation R in saver axes: a model vertex m (the
    // scaled local vertex turned into saver axes) lands at position + R m.
    D3 scaleOf(const Mat& world, const std::string& label) const
    {
        // The lengths of the columns are the scale along the node's axes, with the scales of its
        // parents included.
        D3 s{lend(column(world, 0)), lend(column(world, 1)), lend(column(world, 2))};
        if (!(s.x > 1e-12) || !(s.y > 1e-12) || !(s.z > 1e-12))
            fail(label + " is scaled to nothing");
        // A mirror cannot be part of a rotation, so it goes into the scale, by convention on Z.
        // placementRotation leaves it out to match.
        if (det3(world) < 0)
            s.z = -s.z;
        return s;
    }
    Q4 placementRotation(const Mat& world) const
    {
        // Makes the axes perpendicular again: the first keeps its direction, the second loses its
        // share along the first, and the third follows from both. Shear from uneven parent scales
        // is lost here.
        D3 c0 = normd(column(world, 0)), c1 = normd(column(world, 1));
        c1 = normd(c1 - c0 * dotd(c1, c0));
        D3 c2 = crossd(c0, c1);  // the rotation part, mirror removed
        // R = C Rg C^T: its columns are Rg's columns 0, -2 and 1 in saver axes.
        return quatFromAxes(v3(dirToSaver(c0)), v3(dirToSaver(c2 * -1.0)), v3(dirToSaver(c1)));
    }

    std::string placementName(const std::string& kind, const std::string& what)
    {
        // Numbers start at 01 for each kind and name, as in "instance stool 01", and simply grow
        // wider past 99.
        int n = ++placements_[kind + " " + what];
        char num[16];
        std::snprintf(num, sizeof num, "%02d", n);
        return kind + " " + what + " " + num;
    }

    void readInstance(int i)
    {
        // Finds or builds the model for the node's geometry, then adds a dummy that places it in a
        // room. Only the first word after "instance" names the model; later words are ignored.
        std::vector<std::string> w = words(name_[size_t(i)]);
        if (w.size() < 2)
            fail(nodeLabel(i) + ": an instance is named \"instance NAME\"");
        const std::string label = nodeLabel(i);
        const D3 at = toSaver(point(world_[size_t(i)], {0, 0, 0}));
        // The scale comes from the rest pose and goes into the model's vertices. The placement
        // keys hold only position and rotation, so an animated scale does not change the model's
        // size.
        const D3 scale = scaleOf(world_[size_t(i)], label);
        // One model per mesh (or subtree) and scale: nodes sharing them share the model file.
        std::string key;
        // True when nothing below the node adds a mesh. Only then can the mesh index identify the
        // model; a subtree is identified by its top node and so is not shared.
        bool onlyOwnMesh = true;
        collectGeometry(i, [&](int node, int) { onlyOwnMesh = onlyOwnMesh && node == i; });
        char sc[96];
        // Four significant digits: 1 and 1.00001 print alike and share a model, which spares
        // copies that differ by rounding noise. The signs are included, so a mirrored copy gets
        // its own model.
        std::snprintf(sc, sizeof sc, " %.4g %.4g %.4g", scale.x, scale.y, scale.z);
        key = (onlyOwnMesh ? "mesh " + std::to_string(m_.nodes[size_t(i)].mesh) : "node " + std::to_string(i)) + sc;
        auto known = modelOfKey_.find(key);
        std::string modelName;
        // A shared model keeps the name from the first node that used it, even if this node is
        // named otherwise.
        if (known != modelOfKey_.end()) {
            modelName = known->second;
        } else {
            std::string stem = fileSafe(w[1]);
            modelName = stem;
            // Model names must differ by more than case. "livingplant" is kept for the animated
            // model that readDummy places, so an instance with that name becomes "livingplant_2".
            auto taken = [&](const std::string& n) {
                for (const ModelDef& m : out_.interior.models)
                    if (lowerAscii(m.name) == lowerAscii(n))
                        return true;
                return lowerAscii(n) == "livingplant";
            };
            for (int k = 2; taken(modelName); ++k)
                modelName = stem + "_" + std::to_string(k);
            // Model space: the subtree relative to the instance node, with the node's scale.
            std::map<int, TriList> runs;
            collectGeometry(i, [&](int node, int mesh) {
                // The scale is applied last, along the instance node's own axes. The rotation and
                // position are left to the placement's keys.
                Mat s;
                s.m[0] = scale.x, s.m[5] = scale.y, s.m[10] = scale.z;
                meshTriangles(mesh, s * relative(i, node), false, runs, nodeLabel(node));
            });
            ModelDef model;
            model.name = modelName;
            for (auto& [matIndex, run] : runs) {
                if (run.tris.empty())
                    continue;
                const MaterialInfo& mat = material(matIndex);
                ModelPartDef part;
                // The first part with triangles is the root "Hull", and the others hang below it
                // as "part1", "part2" and so on.
                part.name = model.parts.empty() ? "Hull" : "part" + std::to_string(model.parts.size());
                part.parent = model.parts.empty() ? "Scene Root" : "Hull";
                part.base = mat.def.base;
                part.glow = mat.def.glow;
                part.albedo = mat.albedo;
                part.emission = mat.emission;
                // The model's axes are the glTF node's: turn them into the saver's (Z up).
                for (Tri& t : run.tris)
                    for (int c = 0; c < 3; ++c) {
                        // The change of axes from dirToSaver. It is a rotation, not a mirror, so
                        // the winding of the triangles stays right.
                        t.p[c] = {t.p[c].x, -t.p[c].z, t.p[c].y};
                        t.n[c] = {t.n[c].x, -t.n[c].z, t.n[c].y};
                    }
                part.tris = std::move(run);
                model.parts.push_back(std::move(part));
            }
            if (model.parts.empty())
                fail(label + ": an instance needs a mesh with a surface");
            out_.interior.models.push_back(std::move(model));
            modelOfKey_[key] = modelName;
        }
        DummyDef d;
        d.name = placementName("instance", modelName);
        d.kind = scene::kInstanceDummy;
        const int room = roomFor(i, at, label);
        d.parent = rooms_[size_t(room)].name;
        sampleNode(i, d);
        instancesOfRoom_[room].push_back(d.name);
        out_.interior.dummies.push_back(std::move(d));
    }

    // world(i)^-1 * world(node) for a descendant, from the local transforms on the way.
    Mat relative(int ancestor, int node) const
    {
        // Climbs from the node and multiplies each parent in from the left, stopping before the
        // ancestor, whose own transform is left out. For the ancestor itself the result is the
        // identity.
        Mat r;
        for (int p = node; p != ancestor && p >= 0; p = parent_[size_t(p)])
            r = restLocal(p) * r;
        return r;
    }

    void readDummy(int i)
    {
        std::vector<std::string> w = words(name_[size_t(i)]);
        const std::string label = nodeLabel(i);
        if (w.size() != 2)
            fail(label + ": a placement is named \"emit EFFECT\" or \"animmodel MODEL\"");
        const D3 at = toSaver(point(world_[size_t(i)], {0, 0, 0}));
        // Called only for its check: a node scaled to nothing has no axes to take a rotation from.
        // The scale itself is not used for these placements.
        scaleOf(world_[size_t(i)], label);
        DummyDef d;
        if (role_[size_t(i)] == NodeRole::Emitter) {
            std::string known;
            bool found = false;
            // Every known name is gathered on the way, so that the message can offer the choices.
            for (const NamedEffect& e : buildParticleEffects()) {
                known += (known.empty() ? "" : ", ") + e.name;
                found = found || e.name == w[1];
            }
            if (!found)
                fail(label + ": there is no particle effect \"" + w[1] + "\" (there are: " + known + ")");
            d.kind = scene::kEmitterDummy;
            d.name = "emit " + w[1];
        } else {
            if (w[1] != "livingplant")
                fail(label + ": the only animated model is \"livingplant\"");
            d.kind = scene::kAnimatedModelDummy;
            d.name = placementName("animmodel", w[1]);
        }
        const int room = roomFor(i, at, label);
        d.parent = rooms_[size_t(room)].name;
        sampleNode(i, d);
        // Lights name the animated models among what they light, but not the emitters.
        if (d.kind == scene::kAnimatedModelDummy)
            instancesOfRoom_[room].push_back(d.name);
        out_.interior.dummies.push_back(std::move(d));
    }

    // Rest pose, or keys at the saver's node key rate when an animation moves the node. Rotations
    // are stored as the conjugate of the placement rotation.
    void sampleNode(int i, DummyDef& d)
    {
        // Only the first animation that moves the node or one of its parents counts; any others
        // are ignored.
        const Anim* anim = nullptr;
        for (const Anim& a : anims_)
            if (animates(a, i) && a.duration > 0) {
                anim = &a;
                break;
            }
        // A still node gets a single key.
        if (!anim) {
            d.positions.push_back(v3(toSaver(point(world_[size_t(i)], {0, 0, 0}))));
            d.rotations.push_back(conjugate(placementRotation(world_[size_t(i)])));
            return;
        }
        const double rate = 55.0 * render::kNodeKeySpeed;
        // One key per step plus the end point. If the rate were 2 a second, 2.2 seconds would give
        // ceil(4.4) + 1 = 6 keys: at 0, 0.5, 1, 1.5, 2 and, held back by the min() below, 2.2.
        const int keys = int(std::ceil(anim->duration * rate)) + 1;
        // Charged before any key is made, so that an excessive animation stops here and not after
        // filling memory.
        spendKeys(std::size_t(keys));
        for (int k = 0; k < keys; ++k) {
            Mat world = worldAt(i, *anim, std::min(double(anim->duration), k / rate));
            d.positions.push_back(v3(toSaver(point(world, {0, 0, 0}))));
            d.rotations.push_back(conjugate(placementRotation(world)));
        }
        // The saver never stops on the last key: its last interval leads back to the first.
        d.positions.push_back(d.positions.back());
        d.rotations.push_back(d.rotations.back());
    }

    // ---- lights ----
    void readLight(int i)
    {
        // Takes point and spot lights from the node's extension. The values for the bake come from
        // the standard fields first; the extras then replace those they name.
        const tinygltf::Node& node = m_.nodes[size_t(i)];
        auto ext = node.extensions.find("KHR_lights_punctual");
        if (ext == node.extensions.end() || !ext->second.Has("light"))
            return;
        const tinygltf::Value& v = ext->second.Get("light");
        if (!v.IsNumber())
            fail(nodeLabel(i) + ": its light index is not a number");
        int index = v.GetNumberAsInt();
        if (index < 0 || std::size_t(index) >= m_.lights.size())
            fail(nodeLabel(i) + " names a light that does not exist");
        const tinygltf::Light& light = m_.lights[size_t(index)];
        // A directional light has no place in a room; it is reported and the import goes on.
        if (light.type != "point" && light.type != "spot") {
            out_.warnings.push_back(nodeLabel(i) + ": " + light.type + " lights are left out");
            return;
        }
        D3 at = toSaver(point(world_[size_t(i)], {0, 0, 0}));
        const int room = roomFor(i, at, nodeLabel(i));
        V3 colour{1, 1, 1};
        if (light.color.size() == 3)
            colour = {float(light.color[0]), float(light.color[1]), float(light.color[2])};
        const double candela = light.intensity * lightScale_;
        if (!std::isfinite(candela) || candela < 0 || !std::isfinite(colour.x) || !std::isfinite(colour.y) ||
            !std::isfinite(colour.z) || !std::isfinite(light.range) || light.range < 0)
            fail(nodeLabel(i) + ": the light has a value that is not a finite, positive number");
        colour = {std::clamp(colour.x, 0.0f, 1.0f), std::clamp(colour.y, 0.0f, 1.0f), std::clamp(colour.z, 0.0f, 1.0f)};
        // The bake takes the candela as they stand (Blender's exporter writes 683 / 4 pi cd per watt,
        // which Cycles turns back into its watts), from a sphere of 25 cm: the radius Blender gives
        // a light it imports, so soft shadows match a Cycles render of the same file.
        LightDef l;
        l.position = v3(at);
        l.colour = colour;
        l.room = rooms_[size_t(room)].name;
        l.candela = float(candela);
        l.bakeRadius = 0.25f * scale_;
        if (light.type == "spot") {
            // glTF spots shine along their node's -Z; Cycles softens the edge over the share of the
            // cone between the inner and the outer angle (Blender's spot blend).
            const D3 tip = toSaver(point(world_[size_t(i)], {0, 0, -1})) - at;
            // The tip is one unit along the node's -Z, so its distance changes with the scales and
            // has to be divided out.
            const double len = std::sqrt(tip.x * tip.x + tip.y * tip.y + tip.z * tip.z);
            // The outer angle is kept above zero because it is a divisor below, and at most a
            // right angle; the inner one cannot pass it.
            const double outer = std::clamp(light.spot.outerConeAngle, 1e-3, kPiD / 2);
            const double inner = std::clamp(light.spot.innerConeAngle, 0.0, outer);
            // The blend is the soft share of the cone: inner 0.3 and outer 0.6 give 0.5, and equal
            // angles give 0, a hard edge. A node without length leaves the cone fields at their
            // defaults.
            if (len > 0) {
                l.bakeDirection = v3(tip * (1.0 / len));
                l.bakeOuterCos = float(std::cos(outer));
                l.bakeBlend = float(1 - inner / outer);
            }
        }
        // The moving placed models' GL light falls off as the bake's light shows (lamp_light.h).
        // glTF's range is a cut-off distance, not the saver's attenuation: a longer one must not
        // dim the light faster, so only the saver's own range (in extras, below) is taken.
        l.range = dynamicRange(scale_);
        l.intensity = dynamicIntensityOfCandela(candela);
        l.margin = 0.4f * scale_;
        // What velmora-tool export keeps of the saver's light: the bake's sphere and spill, a light
        // only placed models see, and the placed models' GL light as the saver had it.
        auto number = [&](const char* key, double& out, double lo, double hi) {
            if (light.extras.IsObject() && light.extras.Has(key) && light.extras.Get(key).IsNumber()) {
                const double v = light.extras.Get(key).GetNumberAsDouble();
                if (std::isfinite(v))
                    out = std::clamp(v, lo, hi);
            }
        };
        // -1 means "not given": every lower limit below is 0, so a value read from the file can
        // never be negative.
        double radius = -1, spill = -1, glIntensity = -1, glRange = -1, margin = -1;
        number("velmora_radius", radius, 0, 1e3);
        number("velmora_spill", spill, 0, 1);
        number("velmora_gl_intensity", glIntensity, 0, 1e3);
        number("velmora_gl_range", glRange, 0, 1e6);
        number("velmora_margin", margin, 0, 1e6);
        // Lengths in the extras are in metres and take the scale; intensity and spill do not.
        if (radius >= 0)
            l.bakeRadius = float(radius * scale_);
        if (spill >= 0)
            l.bakeSpill = float(spill);
        if (glIntensity >= 0)
            l.intensity = float(glIntensity);
        if (glRange >= 0)
            l.range = float(glRange * scale_);
        if (margin >= 0)
            l.margin = float(margin * scale_);
        if (light.extras.IsObject() && light.extras.Has("velmora_baked") && light.extras.Get("velmora_baked").IsBool())
            l.baked = light.extras.Get("velmora_baked").Get<bool>();
        out_.interior.lights.push_back(l);
        ++out_.lights;
    }

    // A window panel velmora-tool export wrote: an area light of the bake, not drawn (an empty
    // node at the panel's corner, its edges, colour and radiance in extras).
    void readWindow(int i)
    {
        // Nodes without the entry are passed over silently; one that has it must be complete, or
        // the import fails.
        const tinygltf::Value& extras = m_.nodes[size_t(i)].extras;
        if (!extras.IsObject() || !extras.Has("velmora_window") || !extras.Get("velmora_window").IsObject())
            return;
        const tinygltf::Value& w = extras.Get("velmora_window");
        const std::string label = nodeLabel(i);
        // Reads three finite numbers. A missing key fails here too, since tinygltf then returns an
        // empty value, which is not an array.
        auto vec = [&](const char* key) {
            const tinygltf::Value& v = w.Get(key);
            if (!v.IsArray() || v.ArrayLen() != 3)
                fail(label + ": the window's " + key + " is not three numbers");
            D3 d;
            double* c[3] = {&d.x, &d.y, &d.z};
            for (int k = 0; k < 3; ++k) {
                if (!v.Get(k).IsNumber() || !std::isfinite(v.Get(k).GetNumberAsDouble()))
                    fail(label + ": the window's " + key + " is not three numbers");
                *c[k] = v.Get(k).GetNumberAsDouble();
            }
            return d;
        };
        if (!w.Has("radiance") || !w.Get("radiance").IsNumber() || !std::isfinite(w.Get("radiance").GetNumberAsDouble()))
            fail(label + ": the window has no radiance");
        const D3 at = toSaver(point(world_[size_t(i)], {0, 0, 0}));
        // Transforms the point at the edge's end and takes the corner away, so the node's rotation
        // and scale apply but its position does not. On an unrotated node at scale 1, the edge (0,
        // 2, 0) becomes (0, 0, 2).
        auto edge = [&](D3 g) {  // glTF axes, metres -> saver axes and units
            return v3(toSaver(point(world_[size_t(i)], g)) - at);
        };
        WindowLightDef win;
        win.corner = v3(at);
        win.edgeU = edge(vec("edgeU"));
        win.edgeV = edge(vec("edgeV"));
        const D3 c = vec("colour");
        win.colour = {float(std::clamp(c.x, 0.0, 1e3)), float(std::clamp(c.y, 0.0, 1e3)), float(std::clamp(c.z, 0.0, 1e3))};
        win.intensity = float(std::clamp(w.Get("radiance").GetNumberAsDouble(), 0.0, 1e4));
        win.room = rooms_[size_t(roomFor(i, at, label))].name;
        out_.interior.windows.push_back(win);
    }

    // ---- animations and cameras ----
    void readAnimations()
    {
        // Copies the animations into Anim with everything checked, so that sampling needs no
        // tests. It covers all nodes in the file, since nothing else looks at the targets.
        for (std::size_t a = 0; a < m_.animations.size(); ++a) {
            const tinygltf::Animation& src = m_.animations[a];
            const std::string what = "animation \"" + src.name + "\"";
            Anim anim;
            anim.name = src.name;
            for (const tinygltf::AnimationChannel& ch : src.channels) {
                int path = ch.target_path == "translation" ? 0 : ch.target_path == "rotation" ? 1
                         : ch.target_path == "scale"       ? 2 : -1;
                if (path < 0)
                    continue;  // morph weights move nothing here
                if (ch.target_node < 0 || std::size_t(ch.target_node) >= m_.nodes.size())
                    fail(what + " moves a node that does not exist");
                if (ch.sampler < 0 || std::size_t(ch.sampler) >= src.samplers.size())
                    fail(what + " names a sampler that does not exist");
                // worldAt builds an animated node from translation, rotation and scale, which
                // would throw the matrix away.
                if (m_.nodes[size_t(ch.target_node)].matrix.size() == 16)
                    fail(what + " moves " + nodeLabel(ch.target_node) + ", which has a matrix");
                // The sampler's future place in the list: it is pushed at the end of this pass, so
                // nothing in between may skip to the next channel. A sampler used by two channels
                // is stored twice.
                anim.channels.push_back({ch.target_node, path, int(anim.samplers.size())});
                const tinygltf::AnimationSampler& s = src.samplers[size_t(ch.sampler)];
                AnimationSampler out;
                out.components = path == 1 ? 4 : 3;
                out.interpolation = s.interpolation == "STEP" ? 1 : s.interpolation == "CUBICSPLINE" ? 2 : 0;
                out.times = floats(s.input, 1, what);
                out.values = floats(s.output, out.components, what);
                // A cubic spline stores three values per key (in-tangent, value, out-tangent), so
                // five rotation keys take 5 * 4 * 3 = 60 floats.
                const std::size_t per = std::size_t(out.components) * (out.interpolation == 2 ? 3 : 1);
                if (out.times.empty() || out.values.size() != out.times.size() * per)
                    fail(what + ": a sampler's input and output differ in count");
                // Equal neighbouring times are accepted; only a step backwards or a negative time
                // is refused.
                for (std::size_t k = 0; k < out.times.size(); ++k)
                    if (out.times[k] < 0 || (k > 0 && out.times[k] < out.times[k - 1]))
                        fail(what + ": key times must be positive and ascending");
                if (out.times.back() > 3600)
                    fail(what + " lasts longer than an hour");
                anim.duration = std::max(anim.duration, out.times.back());
                anim.samplers.push_back(std::move(out));
            }
            if (src.extras.IsObject() && src.extras.Has("yfovKeys") && src.extras.Get("yfovKeys").IsArray()) {
                const tinygltf::Value& keys = src.extras.Get("yfovKeys");
                for (std::size_t k = 0; k < keys.ArrayLen(); ++k) {
                    // An entry that is not a number becomes -1 and fails the range test below.
                    const double f = keys.Get(int(k)).IsNumber() ? keys.Get(int(k)).GetNumberAsDouble() : -1;
                    if (!std::isfinite(f) || f <= 0.01 || f >= 3.1)
                        fail(what + ": a field of view in \"yfovKeys\" is out of range");
                    anim.yfovKeys.push_back(f);
                }
            }
            // An animation of morph weights alone moves nothing here and is dropped.
            if (!anim.channels.empty())
                anims_.push_back(std::move(anim));
        }
    }

    bool animates(const Anim& a, int node) const
    {
        // The parents count too: a node moves when anything above it does.
        for (int p = node; p >= 0; p = parent_[size_t(p)])
            for (const Channel& c : a.channels)
                if (c.node == p)
                    return true;
        return false;
    }

    Mat worldAt(int node, const Anim& a, double t) const
    {
        // The node's world transform at time t. The parents are collected from the node upwards
        // and then multiplied from the top down.
        Mat world;
        std::vector<int> chain;
        for (int p = node; p >= 0; p = parent_[size_t(p)])
            chain.push_back(p);
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            const int p = *it;
            bool moved = false;
            D3 tr, sc;
            Quatd rot;
            // The rest values are the start, so a channel replaces only its own property: an
            // animated rotation keeps the node's rest position.
            restTrs(p, tr, rot, sc);
            for (const Channel& c : a.channels) {
                if (c.node != p)
                    continue;
                moved = true;
                std::array<double, 4> v = sampleAnimation(a.samplers[size_t(c.sampler)], t);
                if (c.path == 0)
                    tr = {v[0], v[1], v[2]};
                else if (c.path == 1)
                    rot = {v[0], v[1], v[2], v[3]};
                else
                    sc = {v[0], v[1], v[2]};
            }
            // Only nodes with a channel are rebuilt; the others keep their rest transform, which
            // may come from a matrix.
            world = world * (moved ? fromTrs(tr, rot, sc) : restLocal(p));
        }
        return world;
    }

    void readCameras()
    {
        // Makes one track for each camera and animation that moves it. Still cameras are only used
        // when no camera is animated at all.
        const double rate = 55.0 * render::kCameraKeySpeed;  // keys per second of the tour
        std::vector<int> still;
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            const int cam = m_.nodes[i].camera;
            if (!reached_[i] || cam < 0)
                continue;
            if (std::size_t(cam) >= m_.cameras.size())
                fail(nodeLabel(int(i)) + " names a camera that does not exist");
            const tinygltf::Camera& c = m_.cameras[size_t(cam)];
            if (c.type != "perspective") {
                out_.warnings.push_back(nodeLabel(int(i)) + ": orthographic cameras are left out");
                continue;
            }
            double yfov = c.perspective.yfov;
            // In radians; the limits keep the angle above zero and below a half turn.
            if (!std::isfinite(yfov) || yfov <= 0.01 || yfov >= 3.1)
                fail(nodeLabel(int(i)) + ": the camera's field of view is out of range");
            // The saver halves the stored angle in degrees when it draws.
            const float storedFov = float(yfov * 180.0 / 3.14159265358979 / render::kFovScale);
            bool animated = false;
            // A camera moved by two animations gives two tracks, each named after its animation.
            for (const Anim& a : anims_) {
                if (!animates(a, int(i)) || a.duration <= 0)
                    continue;
                animated = true;
                CameraDef track;
                track.subject = a.name;
                const int keys = int(std::ceil(a.duration * rate)) + 1;
                spendKeys(std::size_t(keys));
                // A field of view per key only when there is one for every key sampled.
                const bool zoom = a.yfovKeys.size() == std::size_t(keys);
                for (int k = 0; k < keys; ++k) {
                    Mat world = worldAt(int(i), a, std::min(double(a.duration), k / rate));
                    const float fov = zoom ? float(a.yfovKeys[size_t(k)] * 180.0 / 3.14159265358979 / render::kFovScale)
                                           : storedFov;
                    track.keys.push_back(cameraKey(world, fov, int(i)));
                }
                // The tour ends a track on entering its next to last key: repeat the last.
                track.keys.push_back(track.keys.back());
                if (track.keys.size() < 3)
                    track.keys.push_back(track.keys.back());
                out_.interior.cameras.push_back(std::move(track));
            }
            if (!animated)
                still.push_back(int(i));
        }
        // Without any animated camera the still ones hold their view for ten seconds each.
        if (out_.interior.cameras.empty())
            for (int i : still) {
                // These indices were already checked in the loop above, which is the only source
                // of `still`.
                const tinygltf::Camera& c = m_.cameras[size_t(m_.nodes[size_t(i)].camera)];
                const float storedFov = float(c.perspective.yfov * 180.0 / 3.14159265358979 / render::kFovScale);
                CameraDef track;
                CameraKey key = cameraKey(world_[size_t(i)], storedFov, i);
                track.keys.assign(size_t(10 * rate), key);
                out_.interior.cameras.push_back(std::move(track));
            }
        if (out_.interior.cameras.empty())
            fail("the scene has no camera: add a camera and animate it along the tour");
        out_.tracks = int(out_.interior.cameras.size());
    }

    // Sampling is bounded: hours of animation on thousands of nodes would never finish.
    void spendKeys(std::size_t keys)
    {
        // One budget for the whole import, shared by placements and cameras; callers charge it
        // before they start sampling.
        sampledKeys_ += keys;
        if (sampledKeys_ > 2000000)
            fail("the animations are too long to sample (more than 2,000,000 keys)");
    }

    CameraKey cameraKey(const Mat& world, float storedFov, int node) const
    {
        D3 at = toSaver(point(world, {0, 0, 0}));
        // Tested against the rooms' boxes without a margin, so the corner left out by an L-shaped
        // room still counts as inside.
        bool inside = false;
        for (const RoomGeometry& r : rooms_)
            inside = inside || r.contains(at);
        if (!inside) {
            char where[96];
            // Divided by the scale again, so that the message speaks in metres; the axes are the
            // saver's, with Z up.
            std::snprintf(where, sizeof where, " (%.2f, %.2f, %.2f m)", at.x / scale_, at.y / scale_, at.z / scale_);
            fail(nodeLabel(node) + ": the camera passes outside every room" + where);
        }
        // A glTF camera looks along its -Z with +Y up, as the saver's does: the key is the
        // camera's rotation in saver axes, stored as its conjugate.
        D3 x = normd(dirToSaver(column(world, 0)));
        D3 y0 = dirToSaver(column(world, 1));
        // Takes out any part of y along x, then builds z from both. The result is a true rotation
        // even when parent scales have sheared or mirrored the camera.
        D3 y = normd(y0 - x * dotd(y0, x));
        D3 z = crossd(x, y);
        // A camera scaled to nothing leaves axes that cannot be brought to unit length.
        if (!finite(x) || !finite(y) || lend(x) < 0.5 || lend(y) < 0.5)
            fail(nodeLabel(node) + ": the camera's transform has no direction");
        Q4 q = quatFromAxes(v3(x), v3(y), v3(z));
        return {v3(at), conjugate(q), storedFov};
    }

    // ---- names and checks ----
    // Room names may use any letters; the scene and its media take safe internal names.
    void nameRooms()
    {
        // Gathers the well-formed names, each once, in node order. Malformed and repeated names
        // are passed over here, because readRoom refuses them with a message of its own.
        std::vector<std::string> shown;
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            if (!reached_[i] || role_[i] != NodeRole::Room)
                continue;
            std::vector<std::string> w = words(name_[i]);
            if (w.size() == 2 && std::find(shown.begin(), shown.end(), w[1]) == shown.end())
                shown.push_back(w[1]);
        }
        // The result runs parallel to `shown`; both directions are stored, internalName_ for
        // readRoom and roomNames for the caller.
        const std::vector<std::string> internal = internalRoomNames(shown);
        for (std::size_t k = 0; k < shown.size(); ++k) {
            internalName_[shown[k]] = internal[k];
            out_.roomNames[internal[k]] = shown[k];
            if (internal[k] != shown[k])
                out_.warnings.push_back("room \"" + shown[k] + "\" is stored as \"" + internal[k] + "\"");
        }
    }

    // For a file without rooms: a room node below another node, or a name that nearly is one.
    std::string nestedRoomHint() const
    {
        // Reports the first node that fits and stops; an empty string means there is nothing to
        // suggest.
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            if (!reached_[i])
                continue;
            if (startsWith(name_[i], "room ") && parent_[i] >= 0)
                return " (" + nodeLabel(int(i)) + " is a child of " + nodeLabel(parent_[i]) + ")";
            const std::string hint = parent_[i] < 0 ? probableConvention(name_[i]) : std::string();
            if (startsWith(hint, "room "))
                return " (" + nodeLabel(int(i)) + ": \"" + hint + "\" was probably meant)";
        }
        return {};
    }

    // The saver draws the room the camera is in and what it sees through portals: a room that no
    // portal leads into from where the tour starts shows black through its doorways.
    void warnUnseenRooms()
    {
        // Follows the portals from the room in which the first track begins and warns about each
        // room that is not reached. It only warns: the import still succeeds.
        const Interior& in = out_.interior;
        if (in.cameras.empty() || in.cameras[0].keys.empty())
            return;
        const V3 p = in.cameras[0].keys[0].position;
        int start = -1;
        double volume = 0;
        // The same choice as in roomFor, the smallest box that holds the point, but with 1 mm to
        // spare because the key is stored in single precision.
        for (std::size_t r = 0; r < rooms_.size(); ++r)
            if (rooms_[r].contains({p.x, p.y, p.z}, 1e-3 * scale_)) {
                const D3 s = rooms_[r].hi - rooms_[r].lo;
                if (start < 0 || s.x * s.y * s.z < volume)
                    start = int(r), volume = s.x * s.y * s.z;
            }
        if (start < 0)
            return;
        std::map<std::string, int> index;
        for (std::size_t r = 0; r < rooms_.size(); ++r)
            index[rooms_[r].name] = int(r);
        // A portal lets one see from its first room into its second only, so a "oneway" portal
        // from A to B leaves A unseen for a tour that starts in B.
        std::vector<std::vector<int>> leadsTo(rooms_.size());
        for (const PortalDef& portal : in.portals)
            if (index.count(portal.fromRoom) && index.count(portal.toRoom))
                leadsTo[size_t(index[portal.fromRoom])].push_back(index[portal.toRoom]);
        std::vector<char> seen(rooms_.size(), 0);
        std::vector<int> todo{start};
        seen[size_t(start)] = 1;
        while (!todo.empty()) {
            const int from = todo.back();
            todo.pop_back();
            for (int to : leadsTo[size_t(from)])
                if (!seen[size_t(to)]) {
                    // Marked when pushed, not when taken out, so that a room enters the list once
                    // even if several portals lead to it.
                    seen[size_t(to)] = 1;
                    todo.push_back(to);
                }
        }
        for (std::size_t r = 0; r < rooms_.size(); ++r)
            if (!seen[r])
                out_.warnings.push_back("room \"" + rooms_[r].shown + "\" cannot be seen from room \"" +
                                        rooms_[size_t(start)].shown +
                                        "\", where the first camera track starts: no portal leads into it, so its "
                                        "doorways show black (add a \"portal FROM " + rooms_[r].shown + "\")");
    }

    // The bake lights a room from the lamps and glowing surfaces in it and one doorway away.
    void warnUnlitRooms()
    {
        const Interior& in = out_.interior;
        std::set<std::string> lit;
        for (const LightDef& l : in.lights)
            lit.insert(l.room);
        // A glowing mesh normally has its room as parent. When it had to serve as the room's shell
        // its parent is "Scene Root", and its own name is the room's.
        for (const SceneMeshDef& m : in.meshes)
            if (std::max({m.emission.x, m.emission.y, m.emission.z}) > 0)
                lit.insert(m.parent == "Scene Root" ? m.name : m.parent);
        std::set<std::string> glowingModels;
        for (const ModelDef& model : in.models)
            for (const ModelPartDef& part : model.parts)
                if (!part.glow.empty())
                    glowingModels.insert(model.name);
        // The second word of a placement's name is the model, as in "instance stool 01"; model
        // names contain no spaces.
        for (const DummyDef& d : in.dummies) {
            const std::vector<std::string> w = words(d.name);
            if (d.kind == scene::kInstanceDummy && w.size() >= 2 && glowingModels.count(w[1]))
                lit.insert(d.parent);
        }
        // A copy, so that the loop below spreads light from `lit` alone. Testing `reached` instead
        // would carry it on from doorway to doorway.
        std::set<std::string> reached = lit;
        // Light passes a doorway both ways, so a one-way portal counts from either side.
        for (const PortalDef& portal : in.portals) {
            if (lit.count(portal.fromRoom))
                reached.insert(portal.toRoom);
            if (lit.count(portal.toRoom))
                reached.insert(portal.fromRoom);
        }
        for (const RoomGeometry& room : rooms_)
            if (!reached.count(room.name))
                out_.warnings.push_back("room \"" + room.shown +
                                        "\": no light reaches it (no lamp or glowing surface in it or one doorway "
                                        "away), so it bakes black");
    }

    bool usesNode(int i) const
    {
        // True for nodes the import takes something from for their own sake: a role, a camera or a
        // light.
        const tinygltf::Node& node = m_.nodes[size_t(i)];
        return role_[size_t(i)] != NodeRole::Plain || node.camera >= 0 ||
               node.extensions.count("KHR_lights_punctual") > 0;
    }

    // Top-level nodes that no convention takes are left out: say so, and what was probably meant.
    void warnStrayNodes()
    {
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            if (!reached_[i])
                continue;
            if (startsWith(name_[i], "room ") && parent_[i] >= 0) {
                out_.warnings.push_back(nodeLabel(int(i)) + " is not a room: it is a child of " + nodeLabel(parent_[i]) +
                                        ", and only top-level nodes become rooms");
                continue;
            }
            // A child without a role goes with the node above it, so only nodes at the top can be
            // strays.
            if (parent_[i] >= 0 || usesNode(int(i)))
                continue;
            // Only its descendants serve (an empty holding lamps): nothing of its own is lost.
            bool usedBelow = false;
            std::vector<int> stack(m_.nodes[i].children.begin(), m_.nodes[i].children.end());
            while (!stack.empty() && !usedBelow) {
                const int c = stack.back();
                stack.pop_back();
                usedBelow = usesNode(c);
                stack.insert(stack.end(), m_.nodes[size_t(c)].children.begin(), m_.nodes[size_t(c)].children.end());
            }
            // A node with a mesh of its own is still reported, since that mesh is lost even when
            // something below it is used.
            if (usedBelow && m_.nodes[i].mesh < 0)
                continue;
            const std::string hint = probableConvention(name_[i]);
            out_.warnings.push_back(nodeLabel(int(i)) + " matches no naming convention and is left out" +
                                    (hint.empty() ? std::string(" (a leftover? rooms are \"room NAME\", placed models "
                                                                "\"instance NAME\")")
                                                  : ": \"" + hint + "\" was probably meant"));
        }
    }

public:
    // Lights name the placements of their room, which they light whatever the box test says.
    void affectedNames()
    {
        // Must be called after run(), which fills the lights, the rooms and the placement lists. A
        // light takes at most 39 names; further placements in its room are not listed.
        for (LightDef& l : out_.interior.lights)
            for (std::size_t r = 0; r < rooms_.size(); ++r)
                if (rooms_[r].name == l.room)
                    for (const std::string& n : instancesOfRoom_[int(r)])
                        if (l.affected.size() < 39)
                            l.affected.push_back(n);
    }
};

// Keeps the encoded bytes of every picture: the project's own decoders read them later.
bool keepImageBytes(tinygltf::Image* image, const int, std::string*, std::string*, int, int, const unsigned char* bytes,
                    int size, void*)
{
    // A negative size counts as empty; texture() then fails with a clear message, but only if a
    // material uses the picture.
    image->image.assign(bytes, bytes + std::max(0, size));
    image->width = image->height = 0;
    image->component = 0;
    return true;
}

// These callbacks stand in for the file system when no folder is given, so that a file which
// refers to others ends in an error instead of a read.
bool noFileExists(const std::string&, void*) { return false; }
std::string noExpand(const std::string& path, void*) { return path; }
bool noRead(std::vector<unsigned char>*, std::string* err, const std::string& path, void*)
{
    // The line break keeps this message apart from anything tinygltf adds, and firstLine cuts
    // there.
    if (err)
        *err += "external file \"" + path + "\" is not allowed here\n";
    return false;
}
bool noWrite(std::string*, const std::string&, const std::vector<unsigned char>&, void*) { return false; }

// Error texts from the parser can run over several lines; the caller gets the first, without
// trailing blanks or a carriage return.
std::string firstLine(const std::string& text)
{
    std::string line = text.substr(0, text.find('\n'));
    while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
        line.pop_back();
    return line;
}

}  // namespace

bool importGltfBytes(std::span<const std::uint8_t> bytes, const std::string& baseDir, const ImportOptions& options,
                     ImportedInterior& out, std::string& error)
{
    // The result is cleared first, but a failure later on leaves whatever had been imported by
    // then, so `out` means something only when true is returned.
    out = ImportedInterior{};
    // tinygltf takes the length as an unsigned int; the limit keeps the casts below from cutting
    // it short.
    if (bytes.size() > std::numeric_limits<unsigned int>::max() / 2) {
        error = "the file is too large";
        return false;
    }
    tinygltf::TinyGLTF loader;
    loader.SetImageLoader(keepImageBytes, nullptr);
    // An empty folder means that the bytes must stand alone. With a folder, tinygltf's own file
    // access stays in place and finds the buffers and pictures there.
    if (baseDir.empty())
        loader.SetFsCallbacks({noFileExists, noExpand, noRead, noWrite, nullptr});
    tinygltf::Model model;
    std::string err, warn;
    // A binary file announces itself with these four letters; anything else is tried as JSON text.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    bool ok = false;
    // Exceptions from the parser become an ordinary error, like the messages it returns.
    try {
        ok = binary ? loader.LoadBinaryFromMemory(&model, &err, &warn, bytes.data(), unsigned(bytes.size()), baseDir)
                    : loader.LoadASCIIFromString(&model, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                                 unsigned(bytes.size()), baseDir);
    } catch (const std::exception& e) {
        err = e.what();
        ok = false;
    }
    if (!ok) {
        error = "not a glTF 2.0 file that can be read: " + firstLine(err.empty() ? warn : err);
        return false;
    }
    try {
        // The model must stay alive through both calls, because the importer only refers to it.
        Importer importer(model, options, out);
        importer.run();
        importer.affectedNames();
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
    return true;
}

bool importGltfFile(const std::string& path, const ImportOptions& options, ImportedInterior& out, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Buffers and pictures are named relative to the glTF file, so its folder becomes the base.
    std::string base = fs::path(path).parent_path().string();
    // A bare file name has no folder. An empty base would switch off the reading of other files in
    // importGltfBytes, so the current folder is named instead.
    if (base.empty())
        base = ".";
    if (!importGltfBytes(bytes, base, options, out, error)) {
        error = path + ": " + error;
        return false;
    }
    return true;
}

}  // namespace velmora::authoring
