// The runtime media read back by the scene and model readers and written with tinygltf. Every
// index and count of the media files is checked before use. Coordinates: the saver is Z-up in
// units, glTF Y-up in metres, so a saver point (x, y, z) becomes (x, z, -y) / scale, the inverse
// of the importer's rule.
#include "authoring/exporter/gltf_export.h"

#include <tiny_gltf.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <set>
#include <sstream>

#include "authoring/demo_house/particles.h"
#include "authoring/interior/lamp_light.h"
#include "math/quat.h"
#include "math/vec3.h"
#include "render/camera.h"
#include "scene/animated_model.h"
#include "scene/bsm_format.h"
#include "scene/bss_format.h"
#include "scene/byte_reader.h"
#include "scene/float_index.h"
#include "scene/scene.h"
#include "textures/image_decoder.h"

namespace velmora::authoring {
namespace {

using math::Quat;
using math::Vec3;

// Thrown by fail() and caught in exportInteriorGlb(), which turns the message into the caller's
// error text. It does not derive from std::exception, so a handler for that type, like the one
// around the writer in run(), does not take it.
struct Failure {
    std::string message;
};
// Ends the whole export at once: no glTF bytes are returned. Where one texture, model, portal or
// light can be dropped and the rest kept, the code calls warn() instead.
[[noreturn]] void fail(const std::string& message) { throw Failure{message}; }

constexpr double kPi = 3.14159265358979323846;
// The turn from glTF axes to the saver's: +90 degrees about X, (x, y, z) -> (x, -z, y).
constexpr Quat kSaverFromGltf{0.70710678f, 0.0f, 0.0f, 0.70710678f};

// A search from the back that may start no later than index 0, so just the beginning of the string
// is compared and the rest is not scanned.
bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Splits at whitespace, where runs of blanks count as one gap. An empty or blank string gives an
// empty vector, so callers test the size before they read w[0] or w[1].
std::vector<std::string> words(const std::string& s)
{
    std::vector<std::string> out;
    std::istringstream in(s);
    for (std::string w; in >> w;)
        out.push_back(w);
    return out;
}

std::string stemOf(const std::string& mediaName)
{
    // Without a folder find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string s = mediaName.substr(mediaName.find_last_of("/\\") + 1);
    const std::size_t dot = s.rfind('.');
    // A dot in first place is part of the name and not the start of an extension:
    // "lamps/brass.tga" gives "brass", while ".tga" stays ".tga".
    return dot == std::string::npos || dot == 0 ? s : s.substr(0, dot);
}

std::string lower(std::string s)
{
    // The cast to unsigned char is needed because tolower() is undefined for negative values,
    // which bytes from 0x80 up would be where char is signed.
    for (char& c : s)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The text with every byte that does not belong to a valid UTF-8 sequence (and every control
// character) replaced by '?'.
std::string validUtf8(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // The sequence length comes from the top bits of the lead byte: 0xC3 >> 5 is 6, so two
        // bytes; 0xE2 >> 4 is 14, so three. A continuation byte (0x80 to 0xBF) or 0xF8 and above
        // gives 0, which can never start a character.
        const int n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        // The whole sequence must lie inside the string before the loop below reads its further
        // bytes. The 0x20 limit concerns one-byte characters, so tabs and line breaks are replaced
        // too.
        bool ok = n > 0 && i + std::size_t(n) <= s.size() && (n > 1 || c >= 0x20);
        // Takes the payload bits of the lead byte; each continuation byte then adds six more. For
        // 0xC3 0xA9 that is 3, then 3 << 6 | 0x29 = 0xE9.
        std::uint32_t code = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
        for (int k = 1; ok && k < n; ++k) {
            const auto d = static_cast<unsigned char>(s[i + std::size_t(k)]);
            ok = (d >> 6) == 2;
            code = code << 6 | (d & 0x3F);
        }
        // No overlong forms, surrogates or code points past U+10FFFF.
        const std::uint32_t least[5] = {0, 0, 0x80, 0x800, 0x10000};
        // `least` is indexed by the sequence length. The bytes 0xC0 0xAF decode to 0x2F, which is
        // under least[2] = 0x80, so this longer spelling of a one-byte character is refused.
        ok = ok && code >= least[n] && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF);
        if (ok) {
            out.append(s, i, std::size_t(n));
            i += std::size_t(n);
        } else {
            // A bad sequence costs one byte, not its announced length, so good text right behind
            // it survives: 0xE9 followed by "A" becomes "?A". The loop always moves on by at least
            // one byte.
            out += '?';
            ++i;
        }
    }
    return out;
}

// ---- PNG ----
void pngChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& data)
{
    // The length field counts the data alone, without the type or the checksum, and PNG numbers
    // have their high byte first.
    const std::uint32_t n = std::uint32_t(data.size());
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(n >> s));
    // Marks where the type begins, because the checksum covers type and data but not the length in
    // front of them.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0, out.data() + start, uInt(out.size() - start));
    for (int s = 24; s >= 0; s -= 8)
        out.push_back(std::uint8_t(crc >> s));
}

// An 8-bit RGB or RGBA PNG of the pixels, top row first.
std::vector<std::uint8_t> encodePng(int width, int height, int channels, const std::vector<std::uint8_t>& pixels)
{
    // `pixels` must hold at least row * height bytes, as the copies below do not test it;
    // picture() sizes its buffer that way. Each row gets one extra byte in front for its filter
    // type, hence row + 1 in the reservation.
    const std::size_t row = std::size_t(width) * std::size_t(channels);
    std::vector<std::uint8_t> raw;
    raw.reserve((row + 1) * std::size_t(height));
    for (int y = 0; y < height; ++y) {
        raw.push_back(0);  // no filter
        raw.insert(raw.end(), pixels.begin() + std::ptrdiff_t(row * std::size_t(y)),
                   pixels.begin() + std::ptrdiff_t(row * std::size_t(y + 1)));
    }
    // compressBound() gives the largest size the packed data can take. compress2() then overwrites
    // packedSize with the size really used, and the resize below cuts the unused tail off.
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<std::uint8_t> packed(packedSize);
    if (compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 6) != Z_OK)
        return {};
    packed.resize(packedSize);
    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<std::uint8_t> header;
    for (std::uint32_t v : {std::uint32_t(width), std::uint32_t(height)})
        for (int s = 24; s >= 0; s -= 8)
            header.push_back(std::uint8_t(v >> s));
    // The last five header bytes are bit depth 8, colour type (6 for RGBA, 2 for RGB), and zeros
    // for deflate compression, the standard filter set and no interlacing.
    header.insert(header.end(), {8, std::uint8_t(channels == 4 ? 6 : 2), 0, 0, 0});
    pngChunk(out, "IHDR", header);
    pngChunk(out, "IDAT", packed);
    pngChunk(out, "IEND", {});
    return out;
}

// ---- the exporter ----
struct MaterialKey {
    // Names as the media store them. An empty `glow` means no glow picture; an empty `base` or
    // "None" means a plain grey surface.
    std::string base, glow;
    bool twoSided, additive, shiny;
    // The bake's radiance of a glowing surface (rounded to 5 digits); radiance[0] < 0: not known.
    std::array<float, 3> radiance{-1, 0, 0};
    bool operator<(const MaterialKey& o) const
    {
        // Both tuples must list the same fields in the same order, and a new field has to be added
        // to both. If one were left out, two surfaces differing only in it would share the
        // material made for the first.
        return std::tie(base, glow, twoSided, additive, shiny, radiance) <
               std::tie(o.base, o.glow, o.twoSided, o.additive, o.shiny, o.radiance);
    }
};

// One picture in the file: its texture index, and whether it has see-through parts.
struct Picture {
    // -1 goes straight into the glTF texture index, where it stands for no texture. material()
    // also looks for it and then uses a grey base colour.
    int texture = -1;
    // Set for TGA pictures that have a pixel with alpha below 128. JPEG and PNG bytes that are
    // embedded undecoded leave it false.
    bool cutOut = false;
};

// The corners of one material run, saver space.
struct Corners {
    // One normal per position, three corners in a row per triangle. `uv` and `uv1` hold two floats
    // per corner, and `uv1` stays empty when a mesh has no lightmap.
    std::vector<Vec3> positions, normals;
    std::vector<float> uv, uv1;
};

// One object serves one export. run() reads the scene into file_, the write methods append to m_
// and to the lookup tables, and finishTree() links the nodes at the end. Nodes, meshes, materials
// and accessors refer to one another by index into the vectors of m_, so entries may be appended
// but never removed or reordered.
class Exporter {
public:
    Exporter(const MediaReader& read, const ExportOptions& options, ExportSummary& summary)
        : read_(read), scale_(options.scale), lightScale_(options.lightScale), summary_(summary)
    {
    }

    // The order of the write calls matters. writeRooms() fills roomNode_ and roomBox_, which
    // portals, placements and lights then use to find their rooms, and finishTree() must come
    // after the last addNode().
    std::vector<std::uint8_t> run()
    {
        // Positions are divided by the scale, so zero cannot be allowed. Writing the test as !(x >
        // 0) also catches NaN, for which every comparison is false.
        if (!(scale_ > 0) || !std::isfinite(scale_))
            fail("--scale must be a positive number");
        if (!(lightScale_ > 0) || !std::isfinite(lightScale_))
            fail("--light-scale must be a positive number");
        std::optional<std::vector<std::uint8_t>> bss = read_(scene::kSceneFileName);
        if (!bss)
            fail(std::string(scene::kSceneFileName) + " is missing: no interior to export");
        scene::BssReadResult result = scene::readBssRecords(*bss, file_);
        if (!result.ok)
            fail(std::string(scene::kSceneFileName) + " is malformed: " + result.error);
        // The known effect names have to be there before writeDummies(), which drops emitters
        // whose effect is not among them.
        for (const NamedEffect& e : buildParticleEffects())
            effects_.insert(e.name);
        m_.asset.version = "2.0";
        m_.asset.generator = "velmora-tool export";
        // The one buffer of the file, index 0, must exist before the first addView(), which
        // appends to it.
        m_.buffers.emplace_back();
        m_.scenes.emplace_back();
        m_.defaultScene = 0;
        parents_.clear();

        writeRooms();
        writePortals();
        writeCameras();
        writeDummies();
        writeLights();
        finishTree();

        // glTF text is UTF-8: names that media files spell otherwise are mended first.
        auto mend = [](auto& items) {
            for (auto& item : items)
                item.name = validUtf8(item.name);
        };
        // This works on finished output names only. The tables keep the names as the media spell
        // them, since lookups between rooms, portals and placements compare those raw strings.
        mend(m_.nodes), mend(m_.meshes), mend(m_.materials), mend(m_.images), mend(m_.animations), mend(m_.skins),
            mend(m_.cameras), mend(m_.lights);
        std::ostringstream out;
        tinygltf::TinyGLTF writer;
        bool written = false;
        // The writer's own exceptions are turned into a Failure, so that exportInteriorGlb()
        // reports them like any other refusal.
        try {
            // The two flags ask for no pretty printing and for the binary form, so the stream
            // receives one GLB with the buffer inside it.
            written = writer.WriteGltfSceneToStream(&m_, out, false, true);
        } catch (const std::exception& e) {
            fail(std::string("the glTF file could not be written: ") + e.what());
        }
        if (!written)
            fail("the glTF file could not be written");
        const std::string s = out.str();
        return {s.begin(), s.end()};
    }

private:
    // A reference, as is summary_: the reader and the summary must outlive the exporter.
    // exportInteriorGlb() holds both for the whole run.
    const MediaReader& read_;
    float scale_;
    float lightScale_;
    ExportSummary& summary_;
    scene::BssFile file_;
    tinygltf::Model m_;
    std::set<std::string> effects_;
    std::vector<int> parents_;  // per glTF node: its parent node, -1 at the top
    std::map<std::string, int> roomNode_;  // room name -> node
    struct Box {
        // Starts inside out, so a box without points holds nothing, and the first grow() sets both
        // corners to that point.
        Vec3 lo{1e30f, 1e30f, 1e30f}, hi{-1e30f, -1e30f, -1e30f};
        void grow(Vec3 p)
        {
            lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
            hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        bool holds(Vec3 p) const
        {
            return p.x >= lo.x && p.x <= hi.x && p.y >= lo.y && p.y <= hi.y && p.z >= lo.z && p.z <= hi.z;
        }
        float volume() const { return (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z); }
    };
    // Saver units. A room gets an entry with its first vertex, and by then it is already in
    // roomNode_; roomAt() relies on this when it looks the room up with at().
    std::map<std::string, Box> roomBox_;
    std::map<std::string, Picture> pictures_;   // by media name, lower case, and whether additive
    std::map<MaterialKey, int> materials_;
    std::set<std::string> materialNames_;  // lower case
    int portalMaterial_ = -1;
    std::map<std::string, int> modelMesh_;      // model name -> glTF mesh, -1 when it cannot serve
    // Filled by modelMesh() once a model proves usable and read by writeDummies() for each
    // instance of it.
    std::map<std::string, std::vector<scene::BsmDummyRecord>> modelEmitters_;
    std::set<std::string> warned_;

    // The same line is reported once however often it arises, for example for a texture that many
    // surfaces use. The summary keeps the order in which the lines first came up.
    void warn(const std::string& line)
    {
        if (warned_.insert(line).second)
            summary_.warnings.push_back(line);
    }

    // ---- axes ----
    std::array<double, 3> point(Vec3 p) const { return {p.x / scale_, p.z / scale_, -p.y / scale_}; }
    // The axis turn of point() without the division by scale, so a unit vector stays a unit
    // vector.
    static std::array<double, 3> direction(Vec3 d) { return {d.x, d.z, -d.y}; }
    static std::vector<double> quat(Quat q)
    {
        // glTF wants unit quaternions. The length is taken in double, and a zero or non-finite
        // quaternion becomes no rotation, since dividing by its length would write values that are
        // not numbers.
        const double l = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
        if (!(l > 1e-12) || !std::isfinite(l))
            return {0, 0, 0, 1};
        return {q.x / l, q.y / l, q.z / l, q.w / l};
    }
    // A placement's rotation in glTF axes: the stored value is the conjugate of the saver's
    // rotation R, and the node turns by C^-1 R C (C: glTF axes to the saver's).
    static Quat placementRotation(Quat stored)
    {
        // The two outer turns change the axes in which the rotation is expressed, not its angle.
        // Since glTF's Y maps to the saver's Z, a model turned about the saver's upright Z axis
        // comes out turned about glTF's upright Y axis by the same amount.
        return math::conjugate(kSaverFromGltf) * math::conjugate(stored) * kSaverFromGltf;
    }
    // A camera's rotation: its axes (looking along -Z, +Y up) are the key's, turned into glTF axes.
    static Quat cameraRotation(Quat stored) { return math::conjugate(kSaverFromGltf) * math::conjugate(stored); }

    // ---- buffer ----
    int addView(const void* data, std::size_t bytes, int target)
    {
        // Pads to a multiple of four before the view begins, because glTF needs float data
        // aligned. After a 10-byte picture two zero bytes are added and the next view starts at
        // 12; the padding belongs to neither view.
        std::vector<unsigned char>& buf = m_.buffers[0].data;
        while (buf.size() % 4)
            buf.push_back(0);
        tinygltf::BufferView v;
        v.buffer = 0;
        v.byteOffset = buf.size();
        v.byteLength = bytes;
        // Vertex data names its target here. Pictures, key times and matrices pass 0, which stands
        // for none.
        v.target = target;
        const auto* p = static_cast<const unsigned char*>(data);
        buf.insert(buf.end(), p, p + bytes);
        m_.bufferViews.push_back(v);
        return int(m_.bufferViews.size()) - 1;
    }

    // Floats, `components` per element, with their bounds (glTF asks them of positions and key times).
    int floatAccessor(const std::vector<float>& values, int components, int target = 0)
    {
        tinygltf::Accessor a;
        a.bufferView = addView(values.data(), values.size() * sizeof(float), target);
        a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
        // Counts whole elements: 12 floats with 3 components are 4 elements.
        a.count = values.size() / std::size_t(components);
        a.type = components == 1 ? TINYGLTF_TYPE_SCALAR : components == 2 ? TINYGLTF_TYPE_VEC2
               : components == 3 ? TINYGLTF_TYPE_VEC3 : TINYGLTF_TYPE_VEC4;
        // Each component starts with bounds that any ordinary value replaces. The values are
        // interleaved, so value k belongs to component k % components: with three components,
        // value 7 updates Y.
        a.minValues.assign(std::size_t(components), 1e300);
        a.maxValues.assign(std::size_t(components), -1e300);
        for (std::size_t k = 0; k < values.size(); ++k) {
            const std::size_t c = k % std::size_t(components);
            a.minValues[c] = std::min(a.minValues[c], double(values[k]));
            a.maxValues[c] = std::max(a.maxValues[c], double(values[k]));
        }
        m_.accessors.push_back(a);
        return int(m_.accessors.size()) - 1;
    }

    // ---- nodes ----
    int addNode(const std::string& name, int parent)
    {
        // Only the parent's index is noted here; the child lists are built by finishTree(). The
        // nodes vector may move when it grows, so callers keep the returned index and not a
        // reference.
        tinygltf::Node n;
        n.name = name;
        m_.nodes.push_back(n);
        // Must be pushed together with the node, as parents_ and m_.nodes run in step.
        parents_.push_back(parent);
        return int(m_.nodes.size()) - 1;
    }
    void place(int node, Vec3 at, Quat storedRotation)
    {
        const std::array<double, 3> p = point(at);
        m_.nodes[size_t(node)].translation = {p[0], p[1], p[2]};
        m_.nodes[size_t(node)].rotation = quat(placementRotation(storedRotation));
    }
    void finishTree()
    {
        // Runs once, after the last node: a second pass would enter each child twice. Nodes
        // without a parent become the roots of the scene.
        for (std::size_t i = 0; i < m_.nodes.size(); ++i) {
            if (parents_[i] < 0)
                m_.scenes[0].nodes.push_back(int(i));
            else
                m_.nodes[size_t(parents_[i])].children.push_back(int(i));
        }
    }

    // ---- pictures and materials ----
    // The texture of a media picture: JPEG and PNG bytes embedded as they are, TGA pictures as PNG
    // (with their alpha when some of it is see-through). An additive picture gets its brightness
    // as alpha, so that a renderer blending by alpha shows it as a glow over what is behind.
    Picture picture(const std::string& name, bool additive)
    {
        // The same picture can be needed both plain and additive, with different pixels, so the
        // two uses are cached apart. Lower case makes "Wall.tga" and "wall.TGA" one entry.
        const std::string key = lower(name) + (additive ? "|add" : "");
        auto found = pictures_.find(key);
        if (found != pictures_.end())
            return found->second;
        Picture pic;
        // The empty result is stored before anything is read, so a picture that fails is not read
        // and decoded again for the next surface using it.
        pictures_[key] = pic;
        std::optional<std::vector<std::uint8_t>> bytes = read_("Textures/" + name);
        if (!bytes || bytes->empty()) {
            warn("the texture \"" + name + "\" is missing: its surfaces are exported without it");
            return pic;
        }
        std::vector<std::uint8_t> encoded;
        std::string mime;
        // The format is told from the first bytes and not from the file name, and the size is
        // tested before those bytes are read.
        const bool jpeg = bytes->size() >= 3 && (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8;
        const bool png = bytes->size() >= 8 && (*bytes)[0] == 0x89 && (*bytes)[1] == 'P';
        if ((jpeg || png) && !additive) {
            encoded = std::move(*bytes);
            mime = jpeg ? "image/jpeg" : "image/png";
        } else {
            // Reached for TGA and for additive pictures. TGA has no signature at its start, so
            // whatever is neither JPEG nor PNG is tried as TGA. No PNG decoder is used here, so a
            // PNG wanted as additive ends in the warning below.
            std::optional<textures::DecodedImage> img =
                jpeg ? textures::decodeJpeg(*bytes) : png ? std::nullopt : textures::decodeTga(*bytes);
            // The pixel count must match the stated size exactly, because the loops below index by
            // width, height and components without further tests.
            if (!img || img->width <= 0 || img->height <= 0 || (img->components != 3 && img->components != 4) ||
                img->pixels.size() != std::size_t(img->width) * std::size_t(img->height) * std::size_t(img->components)) {
                warn("the texture \"" + name + "\" cannot be decoded: its surfaces are exported without it");
                return pic;
            }
            const std::size_t pixels = std::size_t(img->width) * std::size_t(img->height);
            const int from = img->components;
            bool clear = false;
            // One pixel with alpha under 128 is enough to keep the alpha channel, the same halfway
            // point as the 0.5 cutoff set in material(). With alpha 200 everywhere the picture
            // counts as solid and is written as RGB.
            if (from == 4)
                for (std::size_t k = 0; k < pixels && !clear; ++k)
                    clear = img->pixels[k * 4 + 3] < 128;
            const int channels = additive || clear ? 4 : 3;
            std::vector<std::uint8_t> out(pixels * std::size_t(channels));
            for (std::size_t k = 0; k < pixels; ++k) {
                const std::uint8_t* s = &img->pixels[k * std::size_t(from)];
                std::uint8_t* d = &out[k * std::size_t(channels)];
                d[0] = s[0], d[1] = s[1], d[2] = s[2];
                // For an additive picture the largest channel becomes the alpha: (40, 200, 10)
                // gets 200, and black gets 0 and so disappears.
                if (channels == 4)
                    d[3] = additive ? std::max({s[0], s[1], s[2]}) : s[3];
            }
            pic.cutOut = clear && !additive;
            encoded = encodePng(img->width, img->height, channels, out);
            mime = "image/png";
        }
        tinygltf::Image image;
        image.name = stemOf(name);
        image.mimeType = mime;
        image.bufferView = addView(encoded.data(), encoded.size(), 0);
        m_.images.push_back(image);
        // One sampler is made with the first picture and shared by all textures as index 0. It
        // repeats, so coordinates outside 0 to 1 tile the picture.
        if (m_.samplers.empty()) {
            tinygltf::Sampler s;
            s.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
            s.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
            s.wrapS = s.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
            m_.samplers.push_back(s);
        }
        tinygltf::Texture t;
        t.source = int(m_.images.size()) - 1;
        t.sampler = 0;
        m_.textures.push_back(t);
        pic.texture = int(m_.textures.size()) - 1;
        ++summary_.textures;
        return pictures_[key] = pic;
    }

    // The media mark a missing texture either by an empty name or by the word "None", compared
    // with case.
    static bool none(const std::string& textureName) { return textureName.empty() || textureName == "None"; }

    int material(const MaterialKey& key)
    {
        // Surfaces with equal keys share one material, and its pictures and name are worked out
        // only the first time.
        auto found = materials_.find(key);
        if (found != materials_.end())
            return found->second;
        tinygltf::Material mat;
        std::string stem = none(key.base) ? "plain" : stemOf(key.base);
        // Names beginning "add_" draw additively after an import; "ad" alone is the media's mark.
        if (key.additive)
            stem = "add_" + (startsWith(stem, "ad_") ? stem.substr(3) : startsWith(stem, "ad") ? stem.substr(2) : stem);
        else if (startsWith(stem, "add_"))
            stem = "t_" + stem;
        // The suffixes stay last: the importer reads "_2s" as meant two-sided.
        const std::string suffix =
            std::string(key.glow.empty() ? "" : "_glow") + (key.shiny ? "_shiny" : "") + (key.twoSided ? "_2s" : "");
        // For example a two-sided additive surface with the picture "ad_halo.tga" is named
        // "add_halo_2s", and a solid one with "add_rug.tga" becomes "t_add_rug", so that it is not
        // read as additive.
        mat.name = stem + suffix;
        // Distinct keys can lead to the same name, so a counter goes in before the suffix: a
        // second "wood_shiny" becomes "wood_2_shiny". Names differing only in case count as equal.
        for (int k = 2; !materialNames_.insert(lower(mat.name)).second; ++k)
            mat.name = stem + "_" + std::to_string(k) + suffix;
        mat.doubleSided = key.twoSided;
        mat.pbrMetallicRoughness.metallicFactor = 0;
        mat.pbrMetallicRoughness.roughnessFactor = key.shiny ? 0.35 : 0.8;
        if (!none(key.base)) {
            Picture pic = picture(key.base, key.additive);
            mat.pbrMetallicRoughness.baseColorTexture.index = pic.texture;
            // A missing or undecodable picture gives the same light grey as a surface that names
            // none, so the shape still shows.
            if (pic.texture < 0)
                mat.pbrMetallicRoughness.baseColorFactor = {0.8, 0.8, 0.8, 1};
            if (pic.cutOut) {
                mat.alphaMode = "MASK";
                mat.alphaCutoff = 0.5;
            }
        } else {
            mat.pbrMetallicRoughness.baseColorFactor = {0.8, 0.8, 0.8, 1};
        }
        if (!key.glow.empty()) {
            Picture glow = picture(key.glow, false);
            mat.emissiveTexture.index = glow.texture;
            // The full factor is the starting value. writeRadiance() replaces it only when the
            // bake's radiance is known and above zero.
            mat.emissiveFactor = {1, 1, 1};
            writeRadiance(mat, key);
        }
        if (key.additive) {
            // Light shafts and halos: unlit, blended by their brightness.
            mat.alphaMode = "BLEND";
            mat.extensions["KHR_materials_unlit"] = tinygltf::Value(tinygltf::Value::Object());
            if (std::find(m_.extensionsUsed.begin(), m_.extensionsUsed.end(), "KHR_materials_unlit") ==
                m_.extensionsUsed.end())
                m_.extensionsUsed.push_back("KHR_materials_unlit");
        }
        m_.materials.push_back(mat);
        return materials_[key] = int(m_.materials.size()) - 1;
    }

    // The bake's radiance of a glowing surface: the glow picture's mean (linear) times factor and
    // strength gives it, so a path tracer lights the room with it as the bake did; the exact value
    // rides in extras for an import.
    std::array<float, 3> radianceOf(const std::string& name, bool hasGlow) const
    {
        // The negative first value says that nothing is known: no glow picture, or a scene file
        // without the bake's light. Zeros, returned at the end, mean something else: the bake is
        // there but lists no radiance for this name.
        if (!hasGlow || !file_.bakedLight.present)
            return {-1, 0, 0};
        // Keeps five significant digits: for 12.34567 the power is 10^3, so 12345.67 rounds to
        // 12346 and gives 12.346. The result is part of MaterialKey, so radiances that differ only
        // beyond these digits share a material. Zero, negative and non-finite values become 0
        // before the logarithm.
        auto rounded = [](float v) {
            if (!(v > 0) || !std::isfinite(v))
                return 0.0f;
            const double digits = std::pow(10.0, 4 - std::floor(std::log10(double(v))));
            return float(std::round(double(v) * digits) / digits);
        };
        for (const scene::BssGlowRecord& g : file_.bakedLight.glows)
            if (g.name == name && finite(g.radiance))
                return {rounded(g.radiance.x), rounded(g.radiance.y), rounded(g.radiance.z)};
        return {0, 0, 0};  // drawn glowing, lights nothing
    }

    void writeRadiance(tinygltf::Material& mat, const MaterialKey& key)
    {
        const std::array<float, 3> r = key.radiance;
        // Without a known radiance the material gets no extras and keeps the full emissive factor.
        if (r[0] < 0)
            return;
        tinygltf::Value::Object extras;
        extras["velmora_radiance"] = tinygltf::Value(tinygltf::Value::Array{
            tinygltf::Value(double(r[0])), tinygltf::Value(double(r[1])), tinygltf::Value(double(r[2]))});
        mat.extras = tinygltf::Value(extras);
        // Zeros are still recorded in the extras above, so an import learns that the surface
        // lights nothing. The division by `strength` below would not work with them.
        if (std::max({r[0], r[1], r[2]}) <= 0)
            return;
        const std::array<double, 3> mean = glowMean(key.glow);
        std::array<double, 3> q{};
        // The floor of 0.001 keeps a black channel in the picture from causing a division by zero.
        for (int c = 0; c < 3; ++c)
            q[size_t(c)] = double(r[size_t(c)]) / std::max(mean[size_t(c)], 1e-3);
        // glTF limits the emissive factor to 0..1, so the largest quotient moves into the
        // strength. For radiance (4, 2, 1) and a mean of 0.5 in each channel, q is (8, 4, 2), the
        // strength 8 and the factor (1, 0.5, 0.25); mean times factor times strength gives (4, 2,
        // 1) again.
        const double strength = std::max({q[0], q[1], q[2]});
        mat.emissiveFactor = {q[0] / strength, q[1] / strength, q[2] / strength};
        if (strength != 1) {
            tinygltf::Value::Object ext;
            ext["emissiveStrength"] = tinygltf::Value(strength);
            mat.extensions["KHR_materials_emissive_strength"] = tinygltf::Value(ext);
            if (std::find(m_.extensionsUsed.begin(), m_.extensionsUsed.end(), "KHR_materials_emissive_strength") ==
                m_.extensionsUsed.end())
                m_.extensionsUsed.push_back("KHR_materials_emissive_strength");
        }
    }

    // The mean colour of a picture in linear light (white when it cannot be read).
    std::array<double, 3> glowMean(const std::string& name)
    {
        // Reads the file afresh because picture() keeps only the texture index and not the pixels.
        std::optional<std::vector<std::uint8_t>> bytes = read_("Textures/" + name);
        std::optional<textures::DecodedImage> img;
        if (bytes && bytes->size() >= 3)
            img = (*bytes)[0] == 0xFF && (*bytes)[1] == 0xD8 ? textures::decodeJpeg(*bytes) : textures::decodeTga(*bytes);
        if (!img || img->width <= 0 || img->height <= 0 || img->components < 3 ||
            img->pixels.size() != std::size_t(img->width) * std::size_t(img->height) * std::size_t(img->components))
            return {1, 1, 1};
        double sum[3] = {0, 0, 0};
        const std::size_t pixels = std::size_t(img->width) * std::size_t(img->height);
        for (std::size_t k = 0; k < pixels; ++k)
            for (int c = 0; c < 3; ++c) {
                const double x = img->pixels[k * std::size_t(img->components) + std::size_t(c)] / 255.0;
                // The sRGB curve is undone per pixel before summing. The order matters: a picture
                // half black and half white has a linear mean of 0.5, while averaging the bytes
                // first would give about 0.21.
                sum[c] += x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4);
            }
        return {sum[0] / double(pixels), sum[1] / double(pixels), sum[2] / double(pixels)};
    }

    // The outline material: portals are never drawn, and a renderer sees through them.
    int portalMaterial()
    {
        // Made when the first portal needs it and then shared, so a scene without portals has no
        // such material. Alpha 0 with blending is what makes it invisible.
        if (portalMaterial_ < 0) {
            tinygltf::Material mat;
            mat.name = "portal";
            mat.alphaMode = "BLEND";
            mat.doubleSided = true;
            mat.pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 0};
            mat.pbrMetallicRoughness.metallicFactor = 0;
            m_.materials.push_back(mat);
            portalMaterial_ = int(m_.materials.size()) - 1;
        }
        return portalMaterial_;
    }

    // One primitive of separate corners (no indices), in the node's space given by `toLocal`.
    template <typename ToLocal>
    tinygltf::Primitive primitive(const Corners& c, int materialIndex, ToLocal toLocal)
    {
        std::vector<float> pos, nrm;
        // Drops corners that do not fill a triangle, so 8 corners give 6. `normals` must be as
        // long as `positions`.
        const std::size_t n = c.positions.size() / 3 * 3;
        for (std::size_t k = 0; k < n; ++k) {
            std::array<double, 3> p = toLocal(c.positions[k], false);
            pos.insert(pos.end(), {float(p[0]), float(p[1]), float(p[2])});
        }
        for (std::size_t k = 0; k < n; ++k) {
            Vec3 v = c.normals[k];
            const float l = math::length(v);
            // A stored normal without usable length is replaced by the one of its own triangle:
            // for corner 7, t is 6 and the edges run from corner 6 to corners 7 and 8. A triangle
            // without area gives a zero cross product too, hence the fallback direction handed
            // over below.
            if (!(l > 1e-12f) || !std::isfinite(l)) {
                const std::size_t t = k / 3 * 3;
                v = math::cross(c.positions[t + 1] - c.positions[t], c.positions[t + 2] - c.positions[t]);
            }
            v = math::normalizeOr(v, Vec3{0, 0, 1}, 1e-20f);
            // The flag tells toLocal that this is a direction, so that it is turned but not
            // scaled.
            std::array<double, 3> d = toLocal(v, true);
            nrm.insert(nrm.end(), {float(d[0]), float(d[1]), float(d[2])});
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.material = materialIndex;
        prim.attributes["POSITION"] = floatAccessor(pos, 3, TINYGLTF_TARGET_ARRAY_BUFFER);
        prim.attributes["NORMAL"] = floatAccessor(nrm, 3, TINYGLTF_TARGET_ARRAY_BUFFER);
        // glTF needs as many texture coordinates as positions, so a set too short for the corners
        // is left off altogether. The same rule holds for the second set.
        if (c.uv.size() >= n * 2)
            prim.attributes["TEXCOORD_0"] =
                floatAccessor({c.uv.begin(), c.uv.begin() + std::ptrdiff_t(n * 2)}, 2, TINYGLTF_TARGET_ARRAY_BUFFER);
        if (c.uv1.size() >= n * 2 && n > 0)
            prim.attributes["TEXCOORD_1"] =
                floatAccessor({c.uv1.begin(), c.uv1.begin() + std::ptrdiff_t(n * 2)}, 2, TINYGLTF_TARGET_ARRAY_BUFFER);
        summary_.triangles += int(n / 3);
        return prim;
    }

    // Maps a saver vector to the file's axes for primitive(). Rooms, portals and static models use
    // it, while the skinned model keeps its own space and leaves the turn to its rig node.
    std::array<double, 3> world(Vec3 v, bool isDirection) const { return isDirection ? direction(v) : point(v); }

    // ---- rooms ----
    // The runs of one scene mesh, every index checked; the mesh's node gets them as primitives.
    int sceneMesh(const scene::BssMeshRecord& r, const std::string& name)
    {
        const std::string at = std::string(scene::kSceneFileName) + ": mesh \"" + name + "\"";
        // This cap bounds both the runs walked below and the materialIndex values they may name.
        const std::size_t entries = std::min<std::size_t>(r.materials.size(), scene::kMaxTextureTableEntries);
        const std::size_t corners = r.faces.size() * 3;
        // Checked once for the whole mesh, so that the corner loop can index texture faces,
        // normals and lightmap faces by face and corner number without further tests.
        if (r.texFaces.size() < r.faces.size() || r.normals.size() < corners ||
            (r.hasLightmap && r.lightmapFaces.size() < r.faces.size()))
            fail(at + " has fewer texture faces or normals than faces");
        tinygltf::Mesh mesh;
        mesh.name = name;
        for (std::size_t i = 0; i < entries; ++i) {
            const scene::BssMaterialRecord& run = r.materials[i];
            // An unused entry has no corners. Skipping it first also means that the casts below
            // never see a negative count.
            if (run.count <= 0)
                continue;
            // Compared by subtraction so that no sum can overflow. With 36 corners, a run of 9
            // starting at 30 is refused, since only 6 are left.
            if (run.first < 0 || std::size_t(run.first) > corners || std::size_t(run.count) > corners - std::size_t(run.first))
                fail(at + ": material " + std::to_string(i) + " covers corners the mesh does not have");
            if (run.materialIndex < 0 || std::size_t(run.materialIndex) >= entries)
                fail(at + ": material " + std::to_string(i) + " names a texture entry that does not exist");
            // A record plays two parts: `run` says which corners are drawn, and the record its
            // materialIndex points to supplies the textures and flags. The two may be different
            // entries.
            const scene::BssMaterialRecord& entry = r.materials[size_t(run.materialIndex)];
            Corners c;
            const std::size_t end = std::size_t(run.first) + std::size_t(run.count) / 3 * 3;
            for (std::size_t k = std::size_t(run.first); k < end; ++k) {
                // Runs count corners, not faces: corner 7 is the second corner (j = 1) of face 2.
                const std::size_t face = k / 3, j = k % 3;
                const float fv[3] = {r.faces[face].x, r.faces[face].y, r.faces[face].z};
                const float ft[3] = {r.texFaces[face].x, r.texFaces[face].y, r.texFaces[face].z};
                std::uint32_t vi = 0, ti = 0, li = 0;
                // The media store vertex indices as floats. Each must convert to an index inside
                // its array before that array is read.
                if (!scene::floatIndex(fv[j], r.vertices.size(), vi) || !scene::floatIndex(ft[j], r.texVertices.size(), ti))
                    fail(at + ": face " + std::to_string(face) + " names a vertex that does not exist");
                c.positions.push_back(r.vertices[vi]);
                c.normals.push_back(r.normals[k]);
                c.uv.insert(c.uv.end(), {r.texVertices[ti].x, r.texVertices[ti].y});
                if (r.hasLightmap) {
                    const float fl[3] = {r.lightmapFaces[face].x, r.lightmapFaces[face].y, r.lightmapFaces[face].z};
                    if (!scene::floatIndex(fl[j], r.lightmapVertices.size(), li))
                        fail(at + ": face " + std::to_string(face) + " names a lightmap vertex that does not exist");
                    c.uv1.insert(c.uv1.end(), {r.lightmapVertices[li].x, r.lightmapVertices[li].y});
                }
            }
            if (c.positions.empty())
                continue;
            // Values that are not finite would spoil the bounds of the position accessor. Here
            // they end the export, while modelMesh() only drops the part concerned.
            for (const Vec3& p : c.positions)
                if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                    fail(at + ": a position is not a finite number");
            const std::string base = scene::stripStoredString(entry.baseTextureName);
            // A base name beginning with "ad" is what makes a surface additive. The glow name
            // counts only when the record's flag says there is one.
            MaterialKey key{base, entry.hasGlow ? scene::stripStoredString(entry.glowTextureName) : "",
                            entry.twoSided != 0, !none(base) && startsWith(base, "ad"), entry.hasEnv != 0,
                            radianceOf(r.name, entry.hasGlow != 0)};
            mesh.primitives.push_back(
                primitive(c, material(key), [this](Vec3 v, bool d) { return world(v, d); }));
        }
        // -1 as a node's mesh stands for none, so the node stays in the tree and can still hold
        // children.
        if (mesh.primitives.empty())
            return -1;
        m_.meshes.push_back(mesh);
        ++summary_.meshes;
        return int(m_.meshes.size()) - 1;
    }

    void writeRooms()
    {
        // Rooms first, then every other mesh under the room its parents lead to.
        std::map<std::string, const scene::BssMeshRecord*> byName;
        // With repeated names the last record wins. The pointers stay good because file_.meshes is
        // not changed after reading.
        for (const scene::BssMeshRecord& r : file_.meshes)
            byName[scene::stripStoredString(r.name)] = &r;
        for (const scene::BssMeshRecord& r : file_.meshes) {
            const std::string name = scene::stripStoredString(r.name);
            // A mesh directly under "Scene Root" is a room. Rooms are finished in a loop of their
            // own, since a detail mesh may come before its room in the file.
            if (scene::stripStoredString(r.parentName) != "Scene Root" || name == "vismesh")
                continue;
            if (roomNode_.count(name)) {
                warn("two rooms are named \"" + name + "\": the second is left out");
                continue;
            }
            if (words(name).size() != 1)
                warn("the room \"" + name + "\" has a name of several words, which the importer refuses");
            const int node = addNode("room " + name, -1);
            roomNode_[name] = node;
            m_.nodes[size_t(node)].mesh = sceneMesh(r, name);
            // The box takes in the vertices of the whole mesh, whether or not a face uses them,
            // and in the second loop those of the room's detail meshes too.
            for (const Vec3& v : r.vertices)
                roomBox_[name].grow(v);
            ++summary_.rooms;
        }
        for (const scene::BssMeshRecord& r : file_.meshes) {
            const std::string name = scene::stripStoredString(r.name);
            std::string parent = scene::stripStoredString(r.parentName);
            if (parent == "Scene Root" || name == "vismesh")
                continue;
            // The room above: the parents' chain, at most as long as the meshes are many.
            for (std::size_t hops = 0; !roomNode_.count(parent) && hops < file_.meshes.size(); ++hops) {
                // Climbs one parent per step until a room is found. The hop limit in the loop ends
                // it even when two meshes name each other as parent; such a mesh then belongs to
                // no room.
                auto up = byName.find(parent);
                if (up == byName.end())
                    break;
                parent = scene::stripStoredString(up->second->parentName);
            }
            if (!roomNode_.count(parent)) {
                warn("the mesh \"" + name + "\" belongs to no room: it is left out");
                continue;
            }
            // A detail mesh is plain room geometry: its name must not read as a convention.
            std::string nodeName = name;
            // The test ignores case, so "Portal frame" becomes "mesh Portal frame". The new
            // beginning matches none of the words, so the prefix is added once at most.
            for (const char* word : {"room ", "portal ", "instance ", "emit ", "animmodel "})
                if (startsWith(lower(nodeName), word))
                    nodeName = "mesh " + nodeName;
            // Room nodes have no transform of their own, so the vertices stay in scene coordinates
            // under them.
            const int node = addNode(nodeName, roomNode_[parent]);
            m_.nodes[size_t(node)].mesh = sceneMesh(r, name);
            for (const Vec3& v : r.vertices)
                roomBox_[parent].grow(v);
        }
    }

    // The room whose box holds the point (the smallest), or -1.
    int roomAt(Vec3 p) const
    {
        int best = -1;
        float bestVolume = 0;
        // Boxes of neighbouring or nested rooms can overlap, and the smallest one is taken as the
        // closest fit: a point in a box of volume 1000 and in one of 20 goes to the second. Equal
        // volumes keep the first by name.
        for (const auto& [name, box] : roomBox_)
            if (box.holds(p) && (best < 0 || box.volume() < bestVolume)) {
                best = roomNode_.at(name);
                bestVolume = box.volume();
            }
        return best;
    }

    // ---- portals ----
    static bool samePoints(const std::vector<Vec3>& a, const std::vector<Vec3>& b, float tolerance)
    {
        if (a.size() != b.size())
            return false;
        // The order of the points does not matter, because the outline seen from the other side
        // may start elsewhere or run the other way round.
        for (const Vec3& p : a) {
            bool found = false;
            for (const Vec3& q : b)
                found = found || math::length(p - q) <= tolerance;
            if (!found)
                return false;
        }
        return true;
    }

    void writePortals()
    {
        const auto& portals = file_.portals;
        // One mark per portal record, so that a portal already joined to its way back is not
        // written a second time.
        std::vector<char> done(portals.size(), 0);
        for (std::size_t i = 0; i < portals.size(); ++i) {
            if (done[i])
                continue;
            done[i] = 1;
            const scene::BssPortalRecord& p = portals[i];
            const std::string from = scene::stripStoredString(p.fromRoom), to = scene::stripStoredString(p.toRoom);
            // Both ends must be exported rooms. from == to is excluded because a doorway from a
            // room into itself joins nothing.
            if (!roomNode_.count(from) || !roomNode_.count(to) || from == to) {
                warn("the portal from \"" + from + "\" into \"" + to + "\" does not join two rooms: it is left out");
                continue;
            }
            if (p.points.size() < 3) {
                warn("the portal from \"" + from + "\" into \"" + to + "\" has no outline: it is left out");
                continue;
            }
            // The way back is the portal of the same outline from `to` into `from`.
            bool both = false;
            // Looks only forward, since everything before i is already marked. The outlines may
            // differ by 0.001 * scale_ units, one millimetre in the exported file.
            for (std::size_t k = i + 1; k < portals.size() && !both; ++k)
                if (!done[k] && scene::stripStoredString(portals[k].fromRoom) == to &&
                    scene::stripStoredString(portals[k].toRoom) == from &&
                    samePoints(portals[k].points, p.points, 1e-3f * scale_)) {
                    done[k] = 1;
                    both = true;
                }
            // A pair becomes one node named with the two rooms. A portal without a way back has
            // the extra word "oneway" after them.
            const int node = addNode("portal " + from + " " + to + (both ? "" : " oneway"), -1);
            Corners c;
            // A fan from the first point: four points give the triangles (0, 1, 2) and (0, 2, 3).
            // At least three points are needed, as tested above.
            for (std::size_t k = 2; k < p.points.size(); ++k)
                for (std::size_t j : {std::size_t(0), k - 1, k}) {
                    c.positions.push_back(p.points[j]);
                    c.normals.push_back(p.normal);
                }
            tinygltf::Mesh mesh;
            mesh.name = "portal " + from + " " + to;
            mesh.primitives.push_back(primitive(c, portalMaterial(), [this](Vec3 v, bool d) { return world(v, d); }));
            m_.meshes.push_back(mesh);
            m_.nodes[size_t(node)].mesh = int(m_.meshes.size()) - 1;
            // Counts the portals of the media and not the nodes, so a joined pair adds two.
            summary_.portals += both ? 2 : 1;
        }
    }

    // ---- animation ----
    // Key k at k / rate seconds. The importer samples an animation of duration d at
    // ceil(d * rate) + 1 keys: the last time is kept just below its key so that none is added.
    static std::vector<float> keyTimes(std::size_t keys, double rate)
    {
        std::vector<float> t(keys);
        for (std::size_t k = 0; k < keys; ++k)
            t[k] = float(double(k) / rate);
        if (keys > 1) {
            float& last = t.back();
            // Rounding to float can push the last time slightly up. With 4 keys, last * rate might
            // then be 3.0000001, whose ceiling is 4, and the importer would take 5 keys. Stepping
            // to the next smaller float brings the product back to 3 or just under.
            while (double(last) * rate > double(keys - 1))
                last = std::nextafter(last, 0.0f);
        }
        return t;
    }

    // An animation moving `node` through the keys (saver positions, glTF rotations).
    void animate(int node, const std::string& name, const std::vector<Vec3>& positions, const std::vector<Quat>& rotations,
                 double rate)
    {
        // Both channels share these times, so `positions` and `rotations` must be equally long.
        std::vector<float> times = keyTimes(positions.size(), rate), tr, rot;
        for (std::size_t k = 0; k < positions.size(); ++k) {
            std::array<double, 3> p = point(positions[k]);
            tr.insert(tr.end(), {float(p[0]), float(p[1]), float(p[2])});
            appendRotation(rot, quat(rotations[k]));
        }
        tinygltf::Animation a;
        a.name = name;
        const int input = floatAccessor(times, 1);
        addChannel(a, input, tr, node, false);
        addChannel(a, input, rot, node, true);
        m_.animations.push_back(a);
    }

    // Appends the rotation q (x, y, z, w) to `rot`, on the same side as the key before it, so that
    // every interpolation takes the short way.
    static void appendRotation(std::vector<float>& rot, std::vector<double> q)
    {
        const std::size_t n = rot.size();
        // q and -q are the same rotation, but interpolation between keys on opposite sides goes
        // the long way round. A negative dot product with the previous key shows this, and
        // negating all four parts cures it. The comparison uses the key as written, so a flip
        // carries on to the keys after it.
        if (n >= 4 && q[0] * rot[n - 4] + q[1] * rot[n - 3] + q[2] * rot[n - 2] + q[3] * rot[n - 1] < 0)
            for (double& x : q)
                x = -x;
        rot.insert(rot.end(), {float(q[0]), float(q[1]), float(q[2]), float(q[3])});
    }

    // A linear channel moving `node` through `values` (translations, or rotations) at the key
    // times of accessor `input`.
    void addChannel(tinygltf::Animation& a, int input, const std::vector<float>& values, int node, bool rotation)
    {
        tinygltf::AnimationSampler s;
        s.input = input;
        s.output = floatAccessor(values, rotation ? 4 : 3);
        s.interpolation = "LINEAR";
        a.samplers.push_back(s);
        tinygltf::AnimationChannel ch;
        // Sampler numbers count within this animation, unlike the accessor and node numbers, which
        // count within the whole file.
        ch.sampler = int(a.samplers.size()) - 1;
        ch.target_node = node;
        ch.target_path = rotation ? "rotation" : "translation";
        a.channels.push_back(ch);
    }

    // The keys less a last one that repeats its predecessor: the importer adds that one itself.
    template <typename Same>
    static std::size_t keptKeys(std::size_t keys, Same same)
    {
        // Drops one key at most: 5 keys with the last two alike give 4. Two equal keys are both
        // kept, so that an animation still has a length.
        return keys >= 3 && same(keys - 1, keys - 2) ? keys - 1 : keys;
    }

    // ---- cameras ----
    // The vertical field of view (radians) of a stored key value, as the importer reads it back.
    static double yfovOf(float stored)
    {
        // The limits keep the angle above zero and below half a turn, outside which a perspective
        // view makes no sense.
        return std::clamp(double(stored) * double(render::kFovScale) * kPi / 180.0, 0.02, 3.0);
    }

    void writeCameras()
    {
        const double rate = 55.0 * render::kCameraKeySpeed;
        int number = 0;
        for (const scene::BssCameraRecord& track : file_.cameras) {
            // The shortest of the three lists sets the count, so that each key has a position, a
            // rotation and a field of view.
            const std::size_t n = std::min({track.positions.size(), track.rotations.size(), track.fovs.size()});
            if (n == 0) {
                warn("a camera track without keys is left out");
                continue;
            }
            const std::size_t keys = keptKeys(n, [&](std::size_t a, std::size_t b) {
                return track.positions[a] == track.positions[b] && track.rotations[a] == track.rotations[b] &&
                       track.fovs[a] == track.fovs[b];
            });
            // Raised only for tracks that are written, so the labels run without gaps and a camera
            // and its track share the same number.
            ++number;
            char label[32];
            std::snprintf(label, sizeof label, "%02d", number);
            tinygltf::Camera cam;
            cam.type = "perspective";
            cam.name = std::string("camera ") + label;
            cam.perspective.yfov = yfovOf(track.fovs[0]);
            cam.perspective.aspectRatio = 4.0 / 3.0;
            // The planes are in saver units and are divided by the scale like positions.
            cam.perspective.znear = double(render::kNearPlane) / scale_;
            cam.perspective.zfar = double(render::kFarPlane) / scale_;
            m_.cameras.push_back(cam);
            const int node = addNode(std::string("camera ") + label, -1);
            m_.nodes[size_t(node)].camera = int(m_.cameras.size()) - 1;
            std::vector<Vec3> positions(track.positions.begin(), track.positions.begin() + std::ptrdiff_t(keys));
            std::vector<Quat> rotations;
            for (std::size_t k = 0; k < keys; ++k)
                rotations.push_back(cameraRotation(track.rotations[k]));
            // The key is doubled so that the animation lasts one key step instead of having no
            // length.
            if (positions.size() == 1) {  // one key: a still view
                positions.push_back(positions[0]);
                rotations.push_back(rotations[0]);
            }
            // The resting transform equals the first key, so a viewer that ignores animations
            // shows the start of the track.
            const std::array<double, 3> p = point(positions[0]);
            m_.nodes[size_t(node)].translation = {p[0], p[1], p[2]};
            m_.nodes[size_t(node)].rotation = quat(rotations[0]);
            animate(node, std::string("track ") + label, positions, rotations, rate);
            // glTF cannot animate a camera's field of view: the track's zoom travels in the
            // animation's extras, a vertical field of view (radians) per key, which the importer reads.
            if (std::any_of(track.fovs.begin(), track.fovs.begin() + std::ptrdiff_t(keys),
                            [&](float f) { return f != track.fovs[0]; })) {
                tinygltf::Value::Array fovs;
                // One value per written key. The index is held at keys - 1, the last kept key.
                for (std::size_t k = 0; k < positions.size(); ++k)
                    fovs.push_back(tinygltf::Value(yfovOf(track.fovs[std::min(k, keys - 1)])));
                tinygltf::Value::Object extras;
                extras["yfovKeys"] = tinygltf::Value(fovs);
                // animate() has just appended this track's animation, which is why back() is the
                // right one; nothing may add another in between.
                m_.animations.back().extras = tinygltf::Value(extras);
            }
            ++summary_.tracks;
        }
    }

    // ---- placements ----
    // Rest pose, or an animation at the node key rate when the placement has several keys.
    void placeWithKeys(int node, const scene::BssDummyRecord& d, const std::string& name)
    {
        // Needs at least one position and one rotation, which writeDummies() has checked. Where
        // the lists differ in length, the surplus keys are ignored.
        const std::size_t n = std::min(d.positions.size(), d.rotations.size());
        place(node, d.positions[0], d.rotations[0]);
        if (n < 2)
            return;
        if (d.keyDelay != 0)
            warn("\"" + name + "\" starts its keys late (key delay " + std::to_string(d.keyDelay) +
                 "): the file's animation starts at once");
        const std::size_t keys = keptKeys(n, [&](std::size_t a, std::size_t b) {
            return d.positions[a] == d.positions[b] && d.rotations[a] == d.rotations[b];
        });
        std::vector<Vec3> positions(d.positions.begin(), d.positions.begin() + std::ptrdiff_t(keys));
        std::vector<Quat> rotations;
        for (std::size_t k = 0; k < keys; ++k)
            rotations.push_back(placementRotation(d.rotations[k]));
        animate(node, name + " keys", positions, rotations, 55.0 * render::kNodeKeySpeed);
    }

    // The node a placement hangs under: its parent room, else the room holding it, else the top.
    int placementParent(const std::string& parent, Vec3 at) const
    {
        // The parent's name is tried before the position. Room nodes have no transform, so a scene
        // position serves unchanged as the child's local one.
        auto room = roomNode_.find(parent);
        return room != roomNode_.end() ? room->second : roomAt(at);
    }

    void writeDummies()
    {
        for (const scene::BssDummyRecord& d : file_.dummies) {
            const std::string name = scene::stripStoredString(d.name);
            const std::string parent = scene::stripStoredString(d.parentName);
            if (d.positions.empty() || d.rotations.empty()) {
                warn("the placement \"" + name + "\" has no position: it is left out");
                continue;
            }
            const std::vector<std::string> w = words(name);
            if (d.kind == scene::kInstanceDummy) {
                const std::string model = scene::placedModelName(name);
                // The mesh is made before the node, so a model that cannot be used leaves no empty
                // instance behind. Later instances get the same mesh index from the cache.
                const int mesh = modelMesh(model);
                if (mesh < 0)
                    continue;
                const int node = addNode("instance " + model, placementParent(parent, d.positions[0]));
                m_.nodes[size_t(node)].mesh = mesh;
                placeWithKeys(node, d, name);
                // The model's own emitters (candle flames) ride on its node.
                for (const scene::BsmDummyRecord& e : modelEmitters_[model]) {
                    // The emitter's position is in the model's own space, and the instance node
                    // above it supplies place and rotation. It is written again under each
                    // instance and counted each time.
                    const int child = addNode(scene::stripStoredString(e.name), node);
                    const std::array<double, 3> p = point(e.position);
                    m_.nodes[size_t(child)].translation = {p[0], p[1], p[2]};
                    ++summary_.emitters;
                }
                ++summary_.instances;
            } else if (d.kind == scene::kEmitterDummy) {
                // Exactly two words are accepted, "emit" and a known effect. The size is tested
                // first, so w[0] and w[1] exist when they are read.
                if (w.size() != 2 || w[0] != "emit" || !effects_.count(w[1])) {
                    warn("the emitter \"" + name + "\" names no known particle effect: it is left out");
                    continue;
                }
                const int node = addNode("emit " + w[1], placementParent(parent, d.positions[0]));
                placeWithKeys(node, d, name);
                ++summary_.emitters;
            } else if (d.kind == scene::kAnimatedModelDummy) {
                const std::string model = scene::placedModelName(name);
                // The node is written before the mesh is tried, so the placement stays in the file
                // even when the model's own files are missing or malformed.
                const int node = addNode("animmodel " + model, placementParent(parent, d.positions[0]));
                placeWithKeys(node, d, name);
                if (model != "livingplant")
                    warn("the animated model \"" + model + "\" is not one the importer places (only livingplant)");
                writeAnimatedModelMesh(node, model, d);
                ++summary_.animatedModels;
            } else {
                warn("the placement \"" + name + "\" of kind " + std::to_string(d.kind) + " is left out");
            }
        }
    }

    // A static model as one glTF mesh in its own axes: the sub-meshes of the tree under "Hull"
    // (what an instance draws), one primitive each. Sub-mesh pivots are not kept: the model's
    // moving parts (clock hands, planets) are exported at rest.
    int modelMesh(const std::string& model)
    {
        auto known = modelMesh_.find(model);
        if (known != modelMesh_.end())
            return known->second;
        // The failure is noted in advance, so that the early returns need no bookkeeping and a bad
        // model is read only once. The last line replaces it with the real index.
        modelMesh_[model] = -1;
        const std::string fileName = "Models/" + model + ".BSM";
        std::optional<std::vector<std::uint8_t>> bytes = read_(fileName);
        if (!bytes) {
            warn(fileName + " is missing: its instances are left out");
            return -1;
        }
        scene::BsmFile bsm;
        std::string error;
        if (!scene::readBsmRecords(*bytes, bsm, error)) {
            warn(fileName + " is malformed (" + error + "): its instances are left out");
            return -1;
        }
        // The drawn tree: "Hull" and what hangs below it by parent names.
        std::set<std::string> tree;
        for (const scene::BsmSubMeshRecord& s : bsm.subMeshes)
            if (scene::stripStoredString(s.name) == "Hull")
                tree.insert("Hull");
        // Repeats until a pass adds nothing, because a part may be listed before its parent. It
        // ends because the set can only grow to the number of distinct names. Without a "Hull" the
        // tree stays empty and the model has nothing to draw.
        for (bool grew = !tree.empty(); grew;) {
            grew = false;
            for (const scene::BsmSubMeshRecord& s : bsm.subMeshes) {
                const std::string name = scene::stripStoredString(s.name);
                if (!tree.count(name) && tree.count(scene::stripStoredString(s.parentName)))
                    grew = tree.insert(name).second || grew;
            }
        }
        tinygltf::Mesh mesh;
        mesh.name = model;
        for (const scene::BsmSubMeshRecord& s : bsm.subMeshes) {
            const std::string name = scene::stripStoredString(s.name);
            // Names can repeat, so a part that shares a name with the tree but hangs directly
            // under "Scene Root" is still left out. "Hull" itself may hang there.
            if (!tree.count(name) || (name != "Hull" && scene::stripStoredString(s.parentName) == "Scene Root"))
                continue;
            if (s.texFaces.size() < s.faces.size() || s.normals.size() < s.faces.size() * 3) {
                warn(fileName + ": the part \"" + name + "\" has fewer texture faces or normals than faces: left out");
                continue;
            }
            Corners c;
            // Turns false at the first bad corner and ends both loops. The corners gathered so far
            // are then thrown away with the part, so no half-drawn part is written.
            bool sound = true;
            for (std::size_t f = 0; f < s.faces.size() && sound; ++f) {
                const float fv[3] = {s.faces[f].x, s.faces[f].y, s.faces[f].z};
                const float ft[3] = {s.texFaces[f].x, s.texFaces[f].y, s.texFaces[f].z};
                for (int j = 0; j < 3 && sound; ++j) {
                    std::uint32_t vi = 0, ti = 0;
                    // The index checks stand first, since the finite tests after them already read
                    // s.vertices[vi].
                    sound = scene::floatIndex(fv[j], s.vertices.size(), vi) &&
                            scene::floatIndex(ft[j], s.texVertices.size(), ti) && std::isfinite(s.vertices[vi].x) &&
                            std::isfinite(s.vertices[vi].y) && std::isfinite(s.vertices[vi].z);
                    if (!sound)
                        break;
                    c.positions.push_back(s.vertices[vi]);
                    c.normals.push_back(s.normals[f * 3 + std::size_t(j)]);
                    c.uv.insert(c.uv.end(), {s.texVertices[ti].x, s.texVertices[ti].y});
                }
            }
            if (!sound) {
                warn(fileName + ": the part \"" + name + "\" names vertices that do not exist: left out");
                continue;
            }
            if (c.positions.empty())
                continue;
            const std::string base = scene::stripStoredString(s.baseTextureName);
            // Static models are exported one-sided. Their radiance is looked up under
            // "model/part", while scene meshes use the mesh name alone.
            MaterialKey key{base, s.hasGlow ? scene::stripStoredString(s.glowTextureName) : "", false,
                            !none(base) && startsWith(base, "ad"), s.hasEnv != 0,
                            radianceOf(model + "/" + name, s.hasGlow != 0)};
            mesh.primitives.push_back(primitive(c, material(key), [this](Vec3 v, bool d) { return world(v, d); }));
        }
        if (mesh.primitives.empty()) {
            warn(fileName + " has nothing to draw: its instances are left out");
            return -1;
        }
        // Reached only for a model with something to draw. An emitter must name a known effect and
        // hang on a part of the drawn tree; others are skipped without a warning.
        for (const scene::BsmDummyRecord& e : bsm.dummies) {
            const std::vector<std::string> w = words(scene::stripStoredString(e.name));
            if (e.kind == scene::kEmitterDummy && w.size() == 2 && w[0] == "emit" && effects_.count(w[1]) &&
                tree.count(scene::stripStoredString(e.parentName)))
                modelEmitters_[model].push_back(e);
        }
        m_.meshes.push_back(mesh);
        ++summary_.models;
        return modelMesh_[model] = int(m_.meshes.size()) - 1;
    }

    // glTF matrices are column-major; the saver's act on column vectors and are stored by rows.
    static std::vector<double> columnMajor(const math::Mat4& m)
    {
        // Element (row, column) moves from m[r * 4 + c] to out[c * 4 + r], so the translation in
        // m[3], m[7] and m[11] ends up in out[12], out[13] and out[14].
        std::vector<double> out(16);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                out[size_t(c * 4 + r)] = m.m[r * 4 + c];
        return out;
    }

    // Rotation and translation of a bone matrix, as a node's local transform.
    static void setTrs(tinygltf::Node& node, const math::Mat4& m)
    {
        // A scaling inside the matrix is not carried over, since only rotation and translation are
        // read from it.
        node.translation = {m.m[3], m.m[7], m.m[11]};
        node.rotation = quat(math::fromMatrix(m));
    }

    // The animated model as a skinned mesh: its bones as joint nodes below a rig node that turns
    // the model's space (saver axes, units) into the file's, the mesh in its bind pose with three
    // bones a vertex, and its clip as an animation of the joints at the speed the saver plays it.
    void writeAnimatedModelMesh(int node, const std::string& model, const scene::BssDummyRecord& d)
    {
        const std::string meshName = "Models/" + model + ".BSA";
        std::optional<std::vector<std::uint8_t>> bytes = read_(meshName);
        if (!bytes) {
            warn(meshName + " is missing: the animated model is exported as its placement only");
            return;
        }
        auto plant = std::make_unique<scene::AnimatedModel>();
        std::string textureName;
        if (!plant->parseMesh(*bytes, meshName, textureName) || plant->boneCount <= 0) {
            warn(meshName + " is malformed: the animated model is exported as its placement only");
            return;
        }
        // These calls come before the bone matrices and modelMatrix are read below, and give the
        // model this placement's first key.
        plant->prepareBindPose();
        plant->setOrientation(d.rotations[0]);
        plant->startPlayback();
        plant->setPosition(d.positions[0]);
        // One position that is not finite leaves the placement node without a mesh, before any rig
        // or joint has been added.
        for (const Vec3& p : plant->bindPositions)
            if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
                return;

        // The rig: (placement node)^-1 * (file axes from saver axes) * (saver world from model).
        const std::array<double, 3> t = point(d.positions[0]);
        // Rebuilds the transform that place() gave the placement node, so that the rig matrix can
        // cancel it.
        const Quat r = placementRotation(d.rotations[0]);
        math::Mat4 placement = math::identity();
        math::toMatrix(r, placement);
        placement.m[3] = float(t[0]), placement.m[7] = float(t[1]), placement.m[11] = float(t[2]);
        math::Mat4 axes = math::identity();
        math::toMatrix(math::conjugate(kSaverFromGltf), axes);
        // Divides the 3x3 part alone, which turns units into metres. The translation entries 3, 7
        // and 11 are zero here.
        for (int k : {0, 1, 2, 4, 5, 6, 8, 9, 10})
            axes.m[k] /= scale_;
        // Placement times rig then equals axes times modelMatrix. Without the inverse, the
        // placement's position and rotation would act twice, once through the parent node and once
        // through modelMatrix.
        const math::Mat4 rigLocal = math::multiply(math::inverse(placement), math::multiply(axes, plant->modelMatrix));
        const int rig = addNode(model + " rig", node);
        m_.nodes[size_t(rig)].matrix = columnMajor(rigLocal);

        // Joints: bone k is joint k; a bone outside the tree hangs from the rig at rest.
        const int bones = plant->boneCount;
        // -1 marks a bone whose node is not made yet. The loop over composeOrder reads
        // joint[parent] and so depends on parents coming before their children; the loop after it
        // fills in the bones that order leaves out.
        std::vector<int> joint(size_t(bones), -1);
        for (std::size_t i = 0; i < plant->composeOrder.size(); ++i) {
            const int b = plant->composeOrder[i], parent = plant->composeParent[i];
            joint[size_t(b)] = addNode(plant->bones[size_t(b)].name, parent < 0 ? rig : joint[size_t(parent)]);
        }
        for (int b = 0; b < bones; ++b)
            if (joint[size_t(b)] < 0)
                joint[size_t(b)] = addNode(plant->bones[size_t(b)].name, rig);
        std::vector<float> inverseBind;
        for (int b = 0; b < bones; ++b) {
            // The node takes the bone's local matrix, relative to its parent joint, while the
            // inverse bind matrix comes from the world matrix and takes a vertex from model space
            // into the space of its bone. Both must describe the same pose, or the mesh would be
            // bent at rest.
            setTrs(m_.nodes[size_t(joint[size_t(b)])], plant->bones[size_t(b)].localMatrix);
            for (double v : columnMajor(math::inverse(plant->bones[size_t(b)].worldMatrix)))
                inverseBind.push_back(float(v));
        }
        tinygltf::Skin skin;
        skin.name = model;
        skin.joints = joint;
        skin.skeleton = rig;
        skin.inverseBindMatrices = floatAccessor(inverseBind, 16);
        // floatAccessor() has no matrix type and labels 16 components as VEC4, so the accessor it
        // has just added is corrected to one MAT4 per bone. Its 16 bounds are dropped, as glTF
        // does not ask for them here.
        m_.accessors.back().type = TINYGLTF_TYPE_MAT4;
        m_.accessors.back().count = std::size_t(bones);
        m_.accessors.back().minValues.clear();
        m_.accessors.back().maxValues.clear();
        m_.skins.push_back(skin);

        // The triangles in the bind pose, corner by corner (indices checked by the reader).
        Corners c;
        std::vector<std::uint16_t> joints;
        std::vector<float> weights;
        for (std::size_t f = 0; f < plant->faces.size() && f < plant->textureFaces.size(); ++f)
            for (int j = 0; j < 3; ++j) {
                // Reads x, y or z as element j of the face, which holds its three vertex indices
                // as floats.
                const std::size_t v = std::size_t((&plant->faces[f].x)[j]);
                const std::size_t tv = std::size_t((&plant->textureFaces[f].x)[j]);
                c.positions.push_back(plant->bindPositions[v]);
                c.normals.push_back(plant->faceNormals[f * 3 + std::size_t(j)]);
                c.uv.insert(c.uv.end(), {plant->textureVertices[tv].x, plant->textureVertices[tv].y});
                const Vec3 ids = plant->boneIndices[v], w = plant->weights[v];
                // glTF takes joints and weights in fours, so a fourth bone 0 with weight 0 is
                // added. These lists run in step with the corners.
                joints.insert(joints.end(), {std::uint16_t(ids.x), std::uint16_t(ids.y), std::uint16_t(ids.z), 0});
                weights.insert(weights.end(), {w.x, w.y, w.z, 0.0f});
            }
        if (c.positions.size() < 3)
            return;
        // Vertices stay in the saver's model space, as skinning applies the joints below the rig
        // and the rig's matrix makes the turn into the file's axes. Turning them here as well
        // would do it twice.
        auto modelSpace = [](Vec3 v, bool) { return std::array<double, 3>{v.x, v.y, v.z}; };
        // The key is filled by position: texture, no glow, two-sided, not additive, not shiny. The
        // radiance keeps its default of not known.
        tinygltf::Primitive prim = primitive(c, material({textureName, "", true, false, false}), modelSpace);
        tinygltf::Accessor ja;
        // Two bytes per number, so one corner's four joints take eight bytes. The accessor is
        // built by hand because floatAccessor() writes floats only.
        ja.bufferView = addView(joints.data(), joints.size() * 2, TINYGLTF_TARGET_ARRAY_BUFFER);
        ja.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
        ja.count = joints.size() / 4;
        ja.type = TINYGLTF_TYPE_VEC4;
        m_.accessors.push_back(ja);
        prim.attributes["JOINTS_0"] = int(m_.accessors.size()) - 1;
        prim.attributes["WEIGHTS_0"] = floatAccessor(weights, 4, TINYGLTF_TARGET_ARRAY_BUFFER);
        tinygltf::Mesh mesh;
        mesh.name = model;
        mesh.primitives.push_back(prim);
        m_.meshes.push_back(mesh);
        const int skinned = addNode(model + " mesh", rig);
        m_.nodes[size_t(skinned)].mesh = int(m_.meshes.size()) - 1;
        m_.nodes[size_t(skinned)].skin = int(m_.skins.size()) - 1;

        // The sway: the clip's frames at the rate the saver plays them, the first again at the
        // end (the clip loops). Root bones keep their place, as the saver holds them.
        const std::string clipName = "Models/" + model + "_anim.BSA";
        std::optional<std::vector<std::uint8_t>> clipBytes = read_(clipName);
        scene::AnimationClip clip;
        // A clip needs at least two frames to move. Without one the skinned mesh written above
        // remains, in its bind pose.
        if (!clipBytes || !plant->parseClip(*clipBytes, clipName, clip) || clip.frameCount < 2) {
            warn(clipName + " is missing or malformed: the animated model is exported still");
            return;
        }
        const int frames = clip.frameCount;
        const double fps = 55.0 * double(plant->clipSpeed);
        std::vector<float> times;
        // One time more than there are frames, for the repeated first frame. With 3 frames the
        // keys show frames 0, 1, 2 and 0, the last one coming from f % frames below.
        for (int f = 0; f <= frames; ++f)
            times.push_back(float(f / fps));
        tinygltf::Animation a;
        a.name = model + " sway";
        const int input = floatAccessor(times, 1);
        const std::set<int> roots(plant->rootBones.begin(), plant->rootBones.end());
        for (int i = 0; i < clip.boneCount; ++i) {
            const int b = clip.boneIds[size_t(i)];
            // The clip may name bones that the mesh does not have; they have no joint to move.
            if (b < 0 || b >= bones)
                continue;
            std::vector<float> tr, rot;
            for (int f = 0; f <= frames; ++f) {
                const math::Mat4& key = clip.key(b, f % frames);
                tr.insert(tr.end(), {key.m[3], key.m[7], key.m[11]});
                appendRotation(rot, quat(math::fromMatrix(key)));
            }
            // A root bone gets only its rotation channel, so its translation stays the one
            // setTrs() gave the joint.
            if (!roots.count(b))
                addChannel(a, input, tr, joint[size_t(b)], false);
            addChannel(a, input, rot, joint[size_t(b)], true);
        }
        // glTF does not allow an animation without channels.
        if (!a.channels.empty())
            m_.animations.push_back(a);
    }

    // ---- lights ----
    // A glTF node turned so that its -Z points along `d` (glTF axes, unit length).
    static std::vector<double> facing(std::array<double, 3> d)
    {
        const double c = -d[2];  // dot((0, 0, -1), d)
        // For a direction opposite to -Z the formula below gives a zero quaternion that cannot be
        // normalised. Half a turn about X does it instead.
        if (c < -1 + 1e-9)
            return {1, 0, 0, 0};
        // axis (0, 0, -1) x d, half-angle quaternion
        std::array<double, 4> q{d[1], -d[0], 0, 1 + c};
        // Straight down, (0, -1, 0), gives c = 0 and q = (-1, 0, 0, 1), normalised to (-0.707, 0,
        // 0, 0.707): a turn of -90 degrees about X, which takes -Z to -Y.
        const double l = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[3] * q[3]);
        return {q[0] / l, q[1] / l, 0, q[3] / l};
    }

    static bool finite(Vec3 v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

    // The lamps as the bake lit the lightmaps: candela, spot cones, the soft-shadow radius and the
    // spill in the light's extras (with the placed models' GL light, so an import gives the same
    // saver light back). A file without the bake's light gets the lamps the GL lights imply.
    void writeLights()
    {
        const scene::BssBakedLight& baked = file_.bakedLight;
        // Bake lamps and scene lights are matched by position in their lists, so the bake's values
        // are used only when both lists are equally long.
        const bool bakeKnown = baked.present && baked.lamps.size() == file_.lights.size();
        if (!bakeKnown && !file_.lights.empty())
            warn("the scene file does not say how its lamps lit the bake: their candela follow the placed models' "
                 "light");
        int number = 0;
        for (std::size_t i = 0; i < file_.lights.size(); ++i) {
            const scene::BssLightRecord& l = file_.lights[i];
            const Vec3 c = l.colour;
            const scene::BssBakedLamp* b = bakeKnown ? &baked.lamps[i] : nullptr;
            if (!finite(l.position) || !finite(c) || !std::isfinite(l.intensity) || !std::isfinite(l.range) ||
                (b && (!std::isfinite(b->candela) || !std::isfinite(b->radius) || !finite(b->direction) ||
                       !std::isfinite(b->outerCos) || !std::isfinite(b->blend) || !std::isfinite(b->spill)))) {
                warn("a light with a value that is not a finite number is left out");
                continue;
            }
            tinygltf::Light light;
            light.type = "point";
            light.color = {std::clamp(double(c.x), 0.0, 1.0), std::clamp(double(c.y), 0.0, 1.0),
                           std::clamp(double(c.z), 0.0, 1.0)};
            // A range of zero or less becomes 0, tinygltf's value for a light without a range
            // limit.
            light.range = l.range > 0 ? double(l.range) / scale_ : 0.0;
            std::vector<double> turn;
            if (b) {
                // A light only the placed models see has no candela in the file.
                light.intensity = b->baked ? std::max(0.0, double(b->candela)) * lightScale_ : 0.0;
                const Vec3 d = b->direction;
                const double len = std::sqrt(double(d.x) * d.x + double(d.y) * d.y + double(d.z) * d.z);
                // A lamp without a direction stays a point light. The length found here also makes
                // the vector a unit one, as facing() requires.
                if (len > 1e-9) {
                    light.type = "spot";
                    // glTF gives cones as half angles: outerCos 0.5 means 60 degrees, and a blend
                    // of 0.25 leaves 45 degrees for the inner cone. The clamp at 0 holds the outer
                    // angle at 90 degrees, the most glTF allows.
                    light.spot.outerConeAngle = std::acos(std::clamp(double(b->outerCos), 0.0, 1.0));
                    light.spot.innerConeAngle = light.spot.outerConeAngle * (1 - std::clamp(double(b->blend), 0.0, 1.0));
                    if (b->outerCos < 0)
                        warn("a spot wider than a half sphere is written as a half sphere");
                    const std::array<double, 3> g = direction(d);
                    turn = facing({g[0] / len, g[1] / len, g[2] / len});
                }
                tinygltf::Value::Object extras;
                // Lengths are written in metres and the spill as a share from 0 to 1. The saver's
                // own intensity is stored without the light scale.
                extras["velmora_radius"] = tinygltf::Value(std::max(0.0, double(b->radius)) / scale_);
                extras["velmora_spill"] = tinygltf::Value(std::clamp(double(b->spill), 0.0, 1.0));
                extras["velmora_baked"] = tinygltf::Value(b->baked != 0);
                extras["velmora_gl_intensity"] = tinygltf::Value(double(l.intensity));
                extras["velmora_gl_range"] = tinygltf::Value(double(l.range) / scale_);
                extras["velmora_margin"] = tinygltf::Value(double(l.margin) / scale_);
                light.extras = tinygltf::Value(extras);
            } else {
                light.intensity = candelaOfSaverLight(l.intensity) * lightScale_;
            }
            char label[32];
            // Counts only the lights that are written, so a skipped light leaves no gap in the
            // names.
            std::snprintf(label, sizeof label, "light %02d", ++number);
            light.name = label;
            m_.lights.push_back(light);
            const int node = addNode(label, roomAt(l.position));
            const std::array<double, 3> p = point(l.position);
            m_.nodes[size_t(node)].translation = {p[0], p[1], p[2]};
            if (!turn.empty())
                m_.nodes[size_t(node)].rotation = turn;
            tinygltf::Value::Object ref;
            // The light itself sits in the file's list of lights; the node refers to it by index
            // and adds place and direction.
            ref["light"] = tinygltf::Value(int(m_.lights.size()) - 1);
            m_.nodes[size_t(node)].extensions["KHR_lights_punctual"] = tinygltf::Value(ref);
            ++summary_.lights;
        }
        writeWindows();
    }

    // The window panels: area lights of the bake that are not drawn. An empty node at the panel's
    // corner, its edges, colour and radiance in extras (glTF axes, metres); a renderer that
    // knows them (tools' Cycles reference) lights the room through them.
    void writeWindows()
    {
        int number = 0;
        for (const scene::BssBakedWindow& w : file_.bakedLight.windows) {
            if (!finite(w.corner) || !finite(w.edgeU) || !finite(w.edgeV) || !finite(w.colour) ||
                !std::isfinite(w.radiance)) {
                warn("a window light with a value that is not a finite number is left out");
                continue;
            }
            char label[32];
            std::snprintf(label, sizeof label, "window %02d", ++number);
            // The room named by the record comes first. Otherwise the middle of the panel is
            // looked up, not its corner, which may touch or lie outside the room's box.
            int parent = roomNode_.count(w.room) ? roomNode_.at(w.room) : roomAt(w.corner + (w.edgeU + w.edgeV) * 0.5f);
            const int node = addNode(label, parent);
            const std::array<double, 3> p = point(w.corner);
            m_.nodes[size_t(node)].translation = {p[0], p[1], p[2]};
            auto array = [](std::array<double, 3> v) {
                return tinygltf::Value(tinygltf::Value::Array{tinygltf::Value(v[0]), tinygltf::Value(v[1]),
                                                              tinygltf::Value(v[2])});
            };
            // Edges are lengths, so they are divided by the scale like positions; direction()
            // would leave them in saver units.
            auto edge = [&](Vec3 e) { return array({e.x / scale_, e.z / scale_, -e.y / scale_}); };
            tinygltf::Value::Object panel;
            panel["edgeU"] = edge(w.edgeU);
            panel["edgeV"] = edge(w.edgeV);
            panel["colour"] = array({w.colour.x, w.colour.y, w.colour.z});
            panel["radiance"] = tinygltf::Value(double(w.radiance));
            tinygltf::Value::Object extras;
            extras["velmora_window"] = tinygltf::Value(panel);
            m_.nodes[size_t(node)].extras = tinygltf::Value(extras);
        }
    }
};

}  // namespace

// The same conversion that writeLights() applies to lamps when the scene file has no usable bake
// light, before the light scale.
double candelaOfSaverLight(float intensity)
{
    return candelaOfDynamicIntensity(intensity);
}

// Returns true with the file in `glb`, or false with the reason in `error`. `glb` is assigned only
// on success and `error` only on failure. The summary is reset first, and after a failure it holds
// what was counted and warned of up to that point.
bool exportInteriorGlb(const MediaReader& read, const ExportOptions& options, std::vector<std::uint8_t>& glb,
                       ExportSummary& summary, std::string& error)
{
    summary = ExportSummary{};
    try {
        Exporter exporter(read, options, summary);
        glb = exporter.run();
    } catch (const Failure& f) {
        error = f.message;
        return false;
    }
    return true;
}

}  // namespace velmora::authoring
