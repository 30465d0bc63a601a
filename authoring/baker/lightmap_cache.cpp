// The lightmap cache: a bake's result kept under the hash of all its inputs, read back in place
// of a bake when nothing changed. File: "VLMC", the hash, then per mesh its name, image and layout,
// then a checksum of everything before it: a damaged file is baked anew, never used.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <span>

#include "authoring/baker/lightmap_work.h"
#include "platform/file_replace.h"

namespace velmora::authoring::baker {
namespace {

// Hashed first into every key by bakeInputHash, so a new text here changes the keys and results
// kept under the old ones are no longer found. A change to the bake that alters its output for the
// same input needs one, or old images keep being read back.
constexpr char kBakerVersion[] = "velmora-lightmap-9";

// Serves both the cache key and the file checksum. Each byte is mixed in by xor and then
// multiplied, so the result depends on the order in which values are fed.
struct Hasher {
    std::uint64_t h = 1469598103934665603ULL;
    void bytes(const void* p, std::size_t n)
    {
        const auto* c = static_cast<const std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) {
            h ^= c[i];
            h *= 1099511628211ULL;
        }
    }
    void f(float v) { bytes(&v, sizeof v); }
    // Counts, ints and bools are widened to 64 bits, so each takes eight bytes of the stream
    // whatever its own type.
    void i(std::int64_t v) { bytes(&v, sizeof v); }
    void vec(const BakeVec3& v) { f(v.x), f(v.y), f(v.z); }
    // The length goes first so that neighbouring strings cannot run together: "ab", "c" and "a",
    // "bc" feed different bytes.
    void str(const std::string& s) { i(static_cast<std::int64_t>(s.size())), bytes(s.data(), s.size()); }
};

// Low byte first on any machine: 0x01020304 is written as 04 03 02 01, which the u32 lambda in
// deserialize puts together again.
void putU32(std::vector<std::uint8_t>& out, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The checksum that closes a cache file (64-bit FNV-1a).
std::uint64_t checksum(const std::uint8_t* bytes, std::size_t size)
{
    Hasher h;
    h.bytes(bytes, size);
    return h.h;
}

// Field order and widths must match deserialize step by step, as the file holds no tags. A map
// without image or layout is still written, with sizes of 0, so that entry i belongs to mesh i.
std::vector<std::uint8_t> serialize(const std::vector<BakedLightmap>& maps, std::uint64_t hash)
{
    std::vector<std::uint8_t> out{'V', 'L', 'M', 'C'};
    putU32(out, static_cast<std::uint32_t>(hash));
    putU32(out, static_cast<std::uint32_t>(hash >> 32));
    putU32(out, static_cast<std::uint32_t>(maps.size()));
    for (const BakedLightmap& m : maps) {
        putU32(out, static_cast<std::uint32_t>(m.name.size()));
        out.insert(out.end(), m.name.begin(), m.name.end());
        putU32(out, static_cast<std::uint32_t>(m.width));
        putU32(out, static_cast<std::uint32_t>(m.height));
        putU32(out, static_cast<std::uint32_t>(m.rgb.size()));
        out.insert(out.end(), m.rgb.begin(), m.rgb.end());
        putU32(out, static_cast<std::uint32_t>(m.uv.size()));
        // The floats are copied as they lie in memory, unlike the counts. The count before them is
        // in floats, not bytes.
        const auto* p = reinterpret_cast<const std::uint8_t*>(m.uv.data());
        out.insert(out.end(), p, p + m.uv.size() * sizeof(float));
    }
    const std::uint64_t sum = checksum(out.data(), out.size());
    putU32(out, static_cast<std::uint32_t>(sum));
    putU32(out, static_cast<std::uint32_t>(sum >> 32));
    return out;
}

// Checks run from the outside in: size, checksum, mark, hash, mesh count, then each field against
// the bytes that remain. maps is filled on the way, so after a false it may hold some of the
// meshes.
bool deserialize(const std::vector<std::uint8_t>& file, std::uint64_t hash, const std::vector<BakeMesh>& meshes,
                 std::vector<BakedLightmap>& maps)
{
    // Mark 4, hash 8, count 4 and checksum 8 make 24 bytes, a result with no meshes. The test also
    // keeps the subtractions of 8 below from wrapping round.
    if (file.size() < 24)
        return false;
    const std::uint8_t* end = file.data() + file.size() - 8;
    std::uint64_t stored = 0;
    for (int i = 7; i >= 0; --i)
        stored = stored << 8 | end[i];
    if (stored != checksum(file.data(), file.size() - 8))
        return false;
    const std::span<const std::uint8_t> in(file.data(), file.size() - 8);
    std::size_t pos = 0;
    auto u32 = [&](std::uint32_t& v) {
        if (in.size() - pos < 4)
            return false;
        v = in[pos] | (in[pos + 1] << 8) | (in[pos + 2] << 16) | (static_cast<std::uint32_t>(in[pos + 3]) << 24);
        pos += 4;
        return true;
    };
    if (in.size() < 16 || std::memcmp(in.data(), "VLMC", 4) != 0)
        return false;
    pos = 4;
    std::uint32_t lo, hi, count;
    if (!u32(lo) || !u32(hi) || !u32(count))
        return false;
    // The count must match before maps is sized by it, and meshes[i] below relies on it too.
    if ((static_cast<std::uint64_t>(hi) << 32 | lo) != hash || count != meshes.size())
        return false;
    maps.assign(count, {});
    for (std::uint32_t i = 0; i < count; ++i) {
        BakedLightmap& m = maps[i];
        std::uint32_t n, w, h;
        if (!u32(n) || in.size() - pos < n)
            return false;
        m.name.assign(reinterpret_cast<const char*>(in.data() + pos), n);
        pos += n;
        // n is now the image's byte count. With sides up to 16384 and the product taken in 64 bits
        // nothing overflows; a map without an image passes with 0, 0 and 0.
        if (!u32(w) || !u32(h) || !u32(n) || w > 16384 || h > 16384 || n != static_cast<std::uint64_t>(w) * h * 3 ||
            in.size() - pos < n)
            return false;
        m.width = static_cast<int>(w), m.height = static_cast<int>(h);
        m.rgb.assign(in.begin() + static_cast<std::ptrdiff_t>(pos), in.begin() + static_cast<std::ptrdiff_t>(pos + n));
        pos += n;
        // n now counts floats: none, or 6 per triangle of the mesh. Dividing the bytes left by 4
        // compares whole floats without multiplying a number read from the file.
        if (!u32(n) || (n != 0 && n != meshes[i].triangles.size() * 6) || (in.size() - pos) / sizeof(float) < n)
            return false;
        m.uv.resize(n);
        if (n > 0)
            std::memcpy(m.uv.data(), in.data() + pos, n * sizeof(float));
        pos += n * sizeof(float);
    }
    return pos == in.size();
}

}  // namespace

// Unlike readCache, this leaves out as deserialize left it when the bytes are refused.
bool decodeLightmapCache(const std::vector<std::uint8_t>& bytes, std::uint64_t inputHash,
                         const std::vector<BakeMesh>& meshes, std::vector<BakedLightmap>& out)
{
    return deserialize(bytes, inputHash, meshes, out);
}

// threads, cacheDir and progress stay out of the key, since they do not affect the output. A new
// field or option that does affect it must be added here, or a stale result is read back.
std::uint64_t bakeInputHash(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>& lights,
                            const std::vector<BakeWindow>& windows, const BakeOptions& o)
{
    Hasher h;
    h.str(kBakerVersion);
    h.i(static_cast<std::int64_t>(meshes.size()));
    for (const BakeMesh& m : meshes) {
        h.str(m.name);
        h.i(m.lightmapped), h.i(m.castsShadow);
        h.vec(m.albedo), h.vec(m.emission), h.i(m.emissionInLightmap), h.f(m.texelsPerUnit);
        h.i(static_cast<std::int64_t>(m.triangles.size()));
        for (const BakeTriangle& t : m.triangles)
            for (int k = 0; k < 3; ++k)
                h.vec(t.position[k]), h.vec(t.normal[k]);
        if (!m.uv.empty()) {
            h.str("uv");
            for (float f : m.uv)
                h.f(f);
        }
        h.i(static_cast<std::int64_t>(m.textureUv.size()));
        for (float f : m.textureUv)
            h.f(f);
        h.i(m.alphaWidth), h.i(m.alphaHeight), h.i(static_cast<std::int64_t>(m.alpha.size()));
        h.bytes(m.alpha.data(), m.alpha.size());
        h.i(static_cast<std::int64_t>(m.reaches.size()));
        for (int r : m.reaches)
            h.i(r);
    }
    h.i(static_cast<std::int64_t>(lights.size()));
    for (const BakeLight& l : lights)
        h.vec(l.position), h.vec(l.colour), h.f(l.intensity), h.f(l.radius), h.vec(l.direction), h.f(l.outerCos),
            h.f(l.blend), h.f(l.spill), h.i(static_cast<std::int64_t>(l.reaches.size()));
    // The counts of these lists went in with the loop above, so the indices can follow in one run:
    // {1}, {2, 3} and {1, 2}, {3} differ by their counts.
    for (const BakeLight& l : lights)
        for (int m : l.reaches)
            h.i(m);
    h.i(static_cast<std::int64_t>(windows.size()));
    for (const BakeWindow& w : windows)
        h.vec(w.corner), h.vec(w.edgeU), h.vec(w.edgeV), h.vec(w.colour), h.f(w.intensity);
    for (const BakeWindow& w : windows) {
        h.i(static_cast<std::int64_t>(w.reaches.size()));
        for (int r : w.reaches)
            h.i(r);
    }
    h.f(o.texelsPerUnit), h.i(o.minSize), h.i(o.maxSize), h.i(o.padding), h.i(o.shadowSamples);
    h.i(o.gatherSamples), h.i(o.bounces), h.f(o.unitsPerMetre);
    if (o.doubled)
        h.i(2);  // stored at half: other bytes (an undoubled bake keeps the key it had)
    return h.h;
}

namespace detail {

// Padded to 16 digits, so hash 0x2a gives lightmaps-000000000000002a.bin. writeCache finds old
// results by this prefix and extension, so the two must change together.
std::filesystem::path cacheFileOf(const std::string& dir, std::uint64_t inputHash)
{
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(inputHash));
    return std::filesystem::path(dir) / (std::string("lightmaps-") + hex + ".bin");
}

bool readCache(const std::filesystem::path& file, std::uint64_t inputHash, const std::vector<BakeMesh>& meshes,
               std::vector<BakedLightmap>& out)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
        return false;
    // The extra parentheses keep this from being parsed as a function declaration.
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (deserialize(bytes, inputHash, meshes, out))
        return true;
    // deserialize may have filled some maps before it failed; the caller gets none of them.
    out.clear();
    return false;
}

// A failed write is not reported to the caller, and the error text is dropped. Older results are
// removed only after the new one is written, so a failure leaves them in place.
void writeCache(const std::filesystem::path& file, const std::vector<BakedLightmap>& maps, std::uint64_t inputHash)
{
    std::error_code ec;
    std::filesystem::create_directories(file.parent_path(), ec);
    std::vector<std::uint8_t> bytes = serialize(maps, inputHash);
    std::string error;
    const bool written = platform::replaceFile(file.string(), bytes, error);
    // Only the newest bake is worth keeping: drop results of earlier inputs.
    if (written)
        for (const auto& entry : std::filesystem::directory_iterator(file.parent_path(), ec)) {
            const std::string name = entry.path().filename().string();
            // Other files in the directory are left alone, as is the one just written. The path
            // comparison works because the iterator builds its paths from the same parent path.
            if (entry.path() != file && name.rfind("lightmaps-", 0) == 0 && entry.path().extension() == ".bin")
                std::filesystem::remove(entry.path(), ec);
        }
}

}  // namespace detail
}  // namespace velmora::authoring::baker
