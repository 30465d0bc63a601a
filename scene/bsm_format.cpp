// Reading .BSM records, every count checked against the bytes that remain.
#include "scene/bsm_format.h"

#include "scene/byte_reader.h"

namespace velmora::scene {
namespace {

// Adds error reporting to a ByteReader. Its checks return false once the reader has overrun, so
// calls can be joined with || and the first failure ends the read.
struct RecordReader {
    ByteReader& in;
    std::string& error;

    bool fail(const std::string& what)
    {
        // Keeps the first message, which is the closest to the cause, and returns false so that
        // callers can return the call itself.
        if (error.empty())
            error = what;
        return false;
    }
    // A count that must be >= 0 and whose elements of elementSize bytes must all be present.
    bool count(std::int32_t& n, std::size_t elementSize, const char* what)
    {
        n = 0;
        // With no bytes pointer a count is 0 and succeeds, so reading such input ends with an
        // empty file and true.
        if (!in.bytes)
            return true;
        in.readInt32(n);
        if (in.overrun)
            return fail(std::string("file ends before ") + what);
        if (n < 0)
            return fail(std::string("negative ") + what);
        // Dividing the remaining bytes avoids the overflow a product could have. With 1,199 bytes
        // left and 12 per element, 99 fit and a count of 100 is refused before memory is reserved
        // for it.
        if (static_cast<std::size_t>(n) > in.remaining() / elementSize) {
            in.overrun = true;
            return fail(std::string(what) + " " + std::to_string(n) + " runs past the end of the file");
        }
        return true;
    }
    bool vec3s(std::vector<math::Vec3>& out, std::int32_t n, const char* what)
    {
        // n must have passed count() first; a negative value would turn into a huge size here.
        out.resize(static_cast<std::size_t>(n));
        in.readVec3s(out.data(), out.size());
        return !in.overrun || fail(std::string("file ends inside ") + what);
    }
    bool string(std::string& out, const char* what)
    {
        out = in.readRawString();
        return !in.overrun || fail(std::string("file ends inside ") + what);
    }
    bool ok(const char* what) { return !in.overrun || fail(std::string("file ends inside ") + what); }
};

}  // namespace

bool readBsmRecords(std::span<const std::uint8_t> bytes, BsmFile& file, std::string& error)
{
    // Clears results of an earlier call. After a failure, file still holds the records completed
    // before the error.
    file = {};
    error.clear();
    ByteReader in(bytes);
    RecordReader r{in, error};

    // The smallest sub-mesh record: three string lengths, two flags, four counts and a pivot.
    std::int32_t subMeshCount = 0;
    // The sum is 42 bytes, with all strings empty. It bounds the reserve below: 420 remaining
    // bytes allow at most 10 sub-meshes.
    if (!r.count(subMeshCount, 3 * 4 + 2 + 4 * 4 + 12, "sub-mesh count"))
        return false;
    file.subMeshes.reserve(static_cast<std::size_t>(subMeshCount));
    for (std::int32_t s = 0; s < subMeshCount; ++s) {
        BsmSubMeshRecord m;
        if (!r.string(m.baseTextureName, "a base texture name"))
            return false;
        // The flag has no check of its own; this relies on overrun staying set until the next
        // checked string reports it.
        in.readByte(m.hasEnv);
        if (m.hasEnv && !r.string(m.envTextureName, "an environment texture name"))
            return false;
        in.readByte(m.hasGlow);
        if (m.hasGlow && !r.string(m.glowTextureName, "a glow texture name"))
            return false;
        if (!r.string(m.name, "a sub-mesh name") || !r.string(m.parentName, "a parent name"))
            return false;
        std::int32_t vertexCount = 0, faceCount = 0, texVertexCount = 0, texFaceCount = 0;
        // A face takes 48 bytes, its index triple plus three corner normals. Each count is tested
        // alone against the same remaining bytes, so together they can still be too large, and the
        // array reads check again.
        if (!r.count(vertexCount, 12, "vertex count") || !r.count(faceCount, 12 * 4, "face count") ||
            !r.count(texVertexCount, 12, "texture vertex count") ||
            !r.count(texFaceCount, 12, "texture face count"))
            return false;
        in.readVec3(m.pivot);
        if (!r.ok("a pivot") || !r.vec3s(m.vertices, vertexCount, "the vertices") ||
            !r.vec3s(m.faces, faceCount, "the faces") || !r.vec3s(m.texVertices, texVertexCount, "the texture vertices") ||
            !r.vec3s(m.texFaces, texFaceCount, "the texture faces"))
            return false;
        // Tested again now that the other arrays are consumed, and before the resize: 100 faces
        // need 300 normals, or 3,600 bytes. The cast comes before the multiplication so that the
        // product is not computed in 32 bits.
        if (static_cast<std::size_t>(faceCount) * 3 > in.remaining() / 12) {
            in.overrun = true;
            return r.fail("the corner normals run past the end of the file");
        }
        if (!r.vec3s(m.normals, faceCount * 3, "the corner normals"))
            return false;
        file.subMeshes.push_back(std::move(m));
    }
    std::int32_t dummyCount = 0;
    // A dummy takes at least 40 bytes: position, two string lengths, rotation and kind.
    if (!r.count(dummyCount, 12 + 4 + 4 + 16 + 4, "dummy count"))
        return false;
    file.dummies.reserve(static_cast<std::size_t>(dummyCount));
    for (std::int32_t d = 0; d < dummyCount; ++d) {
        BsmDummyRecord dummy;
        in.readVec3(dummy.position);
        if (!r.ok("a dummy position") || !r.string(dummy.name, "a dummy name") ||
            !r.string(dummy.parentName, "a dummy parent name"))
            return false;
        in.readQuat(dummy.rotation);
        in.readInt32(dummy.kind);
        if (!r.ok("a dummy record"))
            return false;
        file.dummies.push_back(std::move(dummy));
    }
    // Bytes after the last dummy are not examined and do not cause a failure.
    return true;
}

}  // namespace velmora::scene
