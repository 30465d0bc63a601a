// Reading .BSS records section by section, every count checked against the bytes that remain.
#include "scene/bss_format.h"

#include "scene/byte_reader.h"

namespace velmora::scene {
namespace {

// Turns the bytes of a scene file into records, one section after another in a fixed order. Reader
// couples the byte cursor with the result, so every helper shares one overrun flag and one error
// message. Counts are checked against the remaining bytes before anything is sized from them. A
// failure travels up as false through readSection to readBssRecords, which returns with the
// sections read so far still in the file.
struct Reader {
    ByteReader& in;
    BssReadResult& result;

    // Keeps the first reason only, so an outer check that fails as a consequence cannot overwrite
    // the more exact message. It returns false in every case, which lets callers write "return
    // fail(...)" or "condition || fail(...)".
    bool fail(const std::string& what)
    {
        if (result.ok) {
            result.ok = false;
            result.error = what;
        }
        return false;
    }
    // Reads a count and accepts it only if that many elements of the given smallest size could
    // still fit. The size must not be zero, as it is a divisor.
    bool count(std::int32_t& n, std::size_t elementSize, const std::string& what)
    {
        n = 0;
        // With a null byte pointer every count is zero and the read succeeds, so such input gives
        // empty sections.
        if (!in.bytes)
            return true;
        in.readInt32(n);
        if (in.overrun)
            return fail("file ends before " + what);
        if (n < 0)
            return fail("negative " + what + " " + std::to_string(n));
        // Dividing the remainder avoids the overflow that multiplying n could cause. With 100
        // bytes left and 12 per element, 8 passes and 9 is refused.
        if (static_cast<std::size_t>(n) > in.remaining() / elementSize) {
            in.overrun = true;
            return fail(what + " " + std::to_string(n) + " runs past the end of the file");
        }
        return true;
    }
    bool vec3s(std::vector<math::Vec3>& out, std::size_t n, const std::string& what)
    {
        // Checked again although the count was accepted earlier, because several counts may each
        // fit alone but not together.
        if (in.bytes && n > in.remaining() / 12) {
            in.overrun = true;
            return fail("file ends inside " + what);
        }
        out.resize(in.bytes ? n : 0);
        in.readVec3s(out.data(), out.size());
        return !in.overrun || fail("file ends inside " + what);
    }
    bool string(std::string& out, const std::string& what)
    {
        out = in.readRawString();
        return !in.overrun || fail("file ends inside " + what);
    }
    // For use after a batch of plain reads: one check covers them all, which relies on the overrun
    // flag staying set once a read has failed.
    bool ok(const std::string& what) { return !in.overrun || fail("file ends inside " + what); }
};

bool readMesh(Reader& r, BssMeshRecord& m, const std::string& where)
{
    ByteReader& in = r.in;
    if (!r.string(m.name, where + " name") || !r.string(m.parentName, where + " parent name"))
        return false;
    // Messages use the position in the section until the name is known, then the mesh's own name.
    std::string at = where.empty() ? "" : where;
    if (!m.name.empty())
        at = "mesh \"" + m.name + "\"";
    std::int32_t materialCount = 0;
    // Smallest material record: name length, three flags, three integers.
    if (!r.count(materialCount, 4 + 3 + 12, "material count of " + at))
        return false;
    m.materials.resize(static_cast<std::size_t>(materialCount));
    for (BssMaterialRecord& mat : m.materials) {
        if (!r.string(mat.baseTextureName, "a material of " + at))
            return false;
        in.readByte(mat.twoSided);
        in.readByte(mat.hasEnv);
        // The name is stored only when its flag is set, so reading it regardless would shift every
        // later field. The glow name works the same way.
        if (mat.hasEnv && !r.string(mat.envTextureName, "a material of " + at))
            return false;
        in.readByte(mat.hasGlow);
        if (mat.hasGlow && !r.string(mat.glowTextureName, "a material of " + at))
            return false;
        in.readInt32(mat.first);
        in.readInt32(mat.count);
        in.readInt32(mat.materialIndex);
        if (!r.ok("a material of " + at))
            return false;
    }
    std::int32_t vertexCount = 0, faceCount = 0, texVertexCount = 0, lightmapVertexCount = 0, texFaceCount = 0;
    // The sizes include all data that depends on a count. A face needs 12 bytes of indices and 36
    // for its three normals, and a texture face needs 24 because the lightmap faces share its
    // count.
    if (!r.count(vertexCount, 12, "vertex count of " + at) || !r.count(faceCount, 12 * 4, "face count of " + at) ||
        !r.count(texVertexCount, 12, "texture vertex count of " + at) ||
        !r.count(lightmapVertexCount, 12, "lightmap vertex count of " + at) ||
        !r.count(texFaceCount, 24, "texture face count of " + at))
        return false;
    in.readByte(m.hasLightmap);
    if (!r.ok(at))
        return false;
    if (m.hasLightmap && !r.string(m.lightmapName, "the lightmap name of " + at))
        return false;
    // The operands run left to right in file order and stop at the first failure, so the order of
    // this chain is part of the format.
    return r.vec3s(m.vertices, static_cast<std::size_t>(vertexCount), "the vertices of " + at) &&
           r.vec3s(m.faces, static_cast<std::size_t>(faceCount), "the faces of " + at) &&
           r.vec3s(m.texVertices, static_cast<std::size_t>(texVertexCount), "the texture vertices of " + at) &&
           r.vec3s(m.lightmapVertices, static_cast<std::size_t>(lightmapVertexCount),
                   "the lightmap vertices of " + at) &&
           r.vec3s(m.texFaces, static_cast<std::size_t>(texFaceCount), "the texture faces of " + at) &&
           r.vec3s(m.lightmapFaces, static_cast<std::size_t>(texFaceCount), "the lightmap faces of " + at) &&
           r.vec3s(m.normals, static_cast<std::size_t>(faceCount) * 3, "the corner normals of " + at);
}

bool readPortal(Reader& r, BssPortalRecord& p, const std::string& where)
{
    std::int32_t pointCount = 0, triangleCount = 0;
    // Each count is filled by one operand before a later one uses it. The last operand reads the
    // normal and then tests for overrun.
    return r.string(p.fromRoom, where) && r.string(p.toRoom, where) &&
           r.count(pointCount, 12, "point count of " + where) &&
           r.vec3s(p.points, static_cast<std::size_t>(pointCount), "the points of " + where) &&
           r.count(triangleCount, 12, "triangle count of " + where) &&
           r.vec3s(p.triangles, static_cast<std::size_t>(triangleCount), "the triangles of " + where) &&
           (r.in.readVec3(p.normal), r.ok(where));
}

bool readCamera(Reader& r, BssCameraRecord& c, const std::string& where)
{
    std::int32_t keyCount = 0;
    // A key takes 32 bytes: position 12, rotation 16, field of view 4. They are stored as three
    // separate runs, not key by key.
    if (!r.count(keyCount, 12 + 16 + 4, "key count of " + where))
        return false;
    std::size_t n = static_cast<std::size_t>(keyCount);
    if (!r.vec3s(c.positions, n, "the positions of " + where))
        return false;
    c.rotations.resize(r.in.bytes ? n : 0);
    for (math::Quat& q : c.rotations)
        r.in.readQuat(q);
    c.fovs.resize(r.in.bytes ? n : 0);
    for (float& f : c.fovs)
        r.in.readFloat(f);
    return r.ok(where);
}

bool readDummy(Reader& r, BssDummyRecord& d, const std::string& where)
{
    if (!r.string(d.name, where) || !r.string(d.parentName, where))
        return false;
    std::string at = d.name.empty() ? where : "dummy \"" + d.name + "\"";
    r.in.readInt32(d.kind);
    r.in.readInt32(d.keyDelay);
    std::int32_t keyCount = 0;
    // The check comes before the count so that a cut inside the two integers is reported against
    // the dummy itself.
    if (!r.ok(at) || !r.count(keyCount, 12 + 16, "key count of " + at))
        return false;
    std::size_t n = static_cast<std::size_t>(keyCount);
    if (!r.vec3s(d.positions, n, "the positions of " + at))
        return false;
    d.rotations.resize(r.in.bytes ? n : 0);
    for (math::Quat& q : d.rotations)
        r.in.readQuat(q);
    return r.ok(at);
}

bool readLight(Reader& r, BssLightRecord& l, const std::string& where)
{
    ByteReader& in = r.in;
    in.readVec3(l.position);
    in.readVec3(l.colour);
    in.readFloat(l.margin);
    in.readFloat(l.reserved);
    in.readFloat(l.intensity);
    in.readFloat(l.range);
    std::int32_t affectedCount = 0;
    // Four bytes is the least a name can take, namely its length field with no characters.
    if (!r.ok(where) || !r.count(affectedCount, 4, "affected name count of " + where))
        return false;
    l.affectedNames.resize(static_cast<std::size_t>(affectedCount));
    for (std::string& name : l.affectedNames)
        if (!r.string(name, "the affected names of " + where))
            return false;
    return true;
}

bool readBakedLight(Reader& r, BssBakedLight& b, std::size_t lightCount)
{
    ByteReader& in = r.in;
    std::int32_t n = 0;
    // The smallest lamp is 37 bytes: the flag, eight floats and the length of an empty room name.
    if (!r.count(n, 1 + 8 * 4 + 4, "baked lamp count"))
        return false;
    // Lamps carry no light number, so they can only be matched to the lights by index, and the two
    // counts must be equal.
    if (std::size_t(n) != lightCount)
        return r.fail("baked lamp count " + std::to_string(n) + " is not the light count " + std::to_string(lightCount));
    b.lamps.resize(std::size_t(n));
    for (std::size_t i = 0; i < b.lamps.size(); ++i) {
        BssBakedLamp& l = b.lamps[i];
        in.readByte(l.baked);
        in.readFloat(l.candela);
        in.readFloat(l.radius);
        in.readVec3(l.direction);
        in.readFloat(l.outerCos);
        in.readFloat(l.blend);
        in.readFloat(l.spill);
        // This also catches a cut in the fields read just before it, since the string check looks
        // at the shared overrun flag.
        if (!r.string(l.room, "baked lamp " + std::to_string(i)))
            return false;
    }
    // Thirteen floats are four vectors and the radiance; the last 4 bytes are the length of the
    // room name. The variable n is reused for each list from here on.
    if (!r.count(n, 13 * 4 + 4, "baked window count"))
        return false;
    b.windows.resize(std::size_t(n));
    for (std::size_t i = 0; i < b.windows.size(); ++i) {
        BssBakedWindow& w = b.windows[i];
        in.readVec3(w.corner);
        in.readVec3(w.edgeU);
        in.readVec3(w.edgeV);
        in.readVec3(w.colour);
        in.readFloat(w.radiance);
        if (!r.string(w.room, "baked window " + std::to_string(i)))
            return false;
    }
    if (!r.count(n, 4 + 12, "glow count"))
        return false;
    b.glows.resize(std::size_t(n));
    for (std::size_t i = 0; i < b.glows.size(); ++i) {
        if (!r.string(b.glows[i].name, "glow " + std::to_string(i)))
            return false;
        in.readVec3(b.glows[i].radiance);
        if (!r.ok("glow " + std::to_string(i)))
            return false;
    }
    if (!r.count(n, 8, "placed light count"))
        return false;
    b.placed.resize(std::size_t(n));
    for (std::size_t i = 0; i < b.placed.size(); ++i) {
        BssPlacedLight& p = b.placed[i];
        const std::string where = "placed light " + std::to_string(i);
        if (!r.string(p.dummy, where))
            return false;
        std::int32_t subMeshes = 0;
        if (!r.count(subMeshes, 4, "sub-mesh count of " + where))
            return false;
        p.subMeshes.resize(std::size_t(subMeshes));
        // Each sub-mesh has its own list of corners at 3 bytes apiece, so a corner count of 6
        // gives 18 bytes.
        for (std::vector<std::uint8_t>& corners : p.subMeshes) {
            std::int32_t cornerCount = 0;
            if (!r.count(cornerCount, 3, "corner count of " + where))
                return false;
            corners.resize(std::size_t(cornerCount) * 3);
            for (std::uint8_t& c : corners)
                in.readByte(c);
            if (!r.ok(where))
                return false;
        }
    }
    // Set last, so the flag is true only when all four lists were read in full.
    b.present = true;
    return true;
}

// Reads one section: a count, then records; a record read only in part is dropped.
template <typename Record, typename ReadFn>
bool readSection(Reader& r, std::vector<Record>& out, std::size_t minimumSize, const char* what, ReadFn read)
{
    std::int32_t n = 0;
    if (!r.count(n, minimumSize, std::string(what) + " count"))
        return false;
    // The count check has already limited n to what the remaining bytes can hold, so a corrupt
    // count cannot ask for an arbitrarily large reservation.
    out.reserve(static_cast<std::size_t>(n));
    for (std::int32_t i = 0; i < n; ++i) {
        Record record;
        // Records before the failing one stay in the vector, so a section that failed may still be
        // partly filled.
        if (!read(r, record, std::string(what) + " " + std::to_string(i)))
            return false;
        out.push_back(std::move(record));
    }
    return true;
}

}  // namespace

BssReadResult readBssRecords(std::span<const std::uint8_t> bytes, BssFile& file)
{
    file = {};
    BssReadResult result;
    ByteReader in(bytes);
    Reader r{in, result};
    // Minimum record sizes: mesh 4+4+4+5*4+1; portal 4+4+4+4+12; camera 4; dummy 5*4; light 11*4.
    if (!readSection(r, file.meshes, 33, "mesh", readMesh))
        return result;
    // The number rises only after a whole section. If the dummies fail it stays at 3, meaning
    // meshes, portals and cameras are complete.
    result.completeSections = 1;
    if (!readSection(r, file.portals, 28, "portal", readPortal))
        return result;
    result.completeSections = 2;
    if (!readSection(r, file.cameras, 4, "camera track", readCamera))
        return result;
    result.completeSections = 3;
    if (!readSection(r, file.dummies, 20, "dummy", readDummy))
        return result;
    result.completeSections = 4;
    if (!readSection(r, file.lights, 44, "light", readLight))
        return result;
    result.completeSections = 5;
    // The baked light block is optional. Fewer than four bytes, or a tag that is neither of the
    // two, ends the read with the result still ok.
    if (in.remaining() >= 4) {
        const std::int32_t at = in.position;
        const std::int32_t tag = in.readInt32();
        if (tag != kBakedLightTag && tag != kDoubledBakedLightTag) {
            in.position = at;
            return result;
        }
        std::uint8_t flags = 0;
        // Only this tag is followed by a flags byte, and only 0 and 1 are accepted. With the other
        // tag flags stays 0, so doubled ends up false.
        if (tag == kDoubledBakedLightTag) {
            in.readByte(flags);
            if (!r.ok("the baked light flags") || flags > 1)
                r.fail("unknown baked light flags " + std::to_string(flags));
        }
        if (!result.ok || !readBakedLight(r, file.bakedLight, file.lights.size())) {
            result.error = "the baked light block: " + result.error;
            // A half-read block is discarded while the five sections before it are kept; ok is
            // false and completeSections remains 5.
            file.bakedLight = {};
            return result;
        }
        file.bakedLight.doubled = flags & 1;
        result.completeSections = 6;
    }
    return result;
}

}  // namespace velmora::scene
