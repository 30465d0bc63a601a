// Writing .BSS files from records.
#include "scene/bss_writer.h"

#include "scene/byte_writer.h"

namespace velmora::scene {

// Serialises a BssFile in one pass over its five sections, in the order readBssRecords expects,
// with each section's count ahead of its records. The data goes into a single ByteWriter buffer
// with no padding or section markers, so a field added, dropped or moved here shifts everything
// after it and needs the same change in the reader. Arrays that share a count are padded or cut to
// the length of the one that sets it.
std::vector<std::uint8_t> writeBss(const BssFile& file)
{
    ByteWriter out;
    out.writeCount(file.meshes.size());
    for (const BssMeshRecord& m : file.meshes) {
        out.writeString(m.name);
        out.writeString(m.parentName);
        out.writeCount(m.materials.size());
        for (const BssMaterialRecord& mat : m.materials) {
            out.writeString(mat.baseTextureName);
            out.writeByte(mat.twoSided);
            out.writeByte(mat.hasEnv);
            if (mat.hasEnv)
                out.writeString(mat.envTextureName);
            out.writeByte(mat.hasGlow);
            if (mat.hasGlow)
                out.writeString(mat.glowTextureName);
            out.writeInt32(mat.first);
            out.writeInt32(mat.count);
            out.writeInt32(mat.materialIndex);
        }
        // The five counts go out together, before the lightmap flag and the arrays.
        out.writeCount(m.vertices.size());
        out.writeCount(m.faces.size());
        out.writeCount(m.texVertices.size());
        out.writeCount(m.lightmapVertices.size());
        out.writeCount(m.texFaces.size());
        out.writeByte(m.hasLightmap);
        if (m.hasLightmap)
            out.writeString(m.lightmapName);
        out.writeVec3s(m.vertices, m.vertices.size());
        out.writeVec3s(m.faces, m.faces.size());
        out.writeVec3s(m.texVertices, m.texVertices.size());
        out.writeVec3s(m.lightmapVertices, m.lightmapVertices.size());
        out.writeVec3s(m.texFaces, m.texFaces.size());
        // Sized by texFaces, whose count covers both arrays. With four texture faces and three
        // lightmap faces, one zero vector is added; a fifth lightmap face would be left out.
        out.writeVec3s(m.lightmapFaces, m.texFaces.size());
        out.writeVec3s(m.normals, m.faces.size() * 3);
    }
    out.writeCount(file.portals.size());
    for (const BssPortalRecord& p : file.portals) {
        out.writeString(p.fromRoom);
        out.writeString(p.toRoom);
        out.writeCount(p.points.size());
        out.writeVec3s(p.points, p.points.size());
        out.writeCount(p.triangles.size());
        out.writeVec3s(p.triangles, p.triangles.size());
        out.writeVec3(p.normal);
    }
    out.writeCount(file.cameras.size());
    for (const BssCameraRecord& c : file.cameras) {
        // Positions set the key count. Surplus rotations and fovs are not written; missing ones
        // become a default Quat and 0.
        std::size_t n = c.positions.size();
        out.writeCount(n);
        out.writeVec3s(c.positions, n);
        // The rotations are finished before the first fov is written, because the reader takes
        // them as separate arrays.
        for (std::size_t i = 0; i < n; ++i)
            out.writeQuat(i < c.rotations.size() ? c.rotations[i] : math::Quat{});
        for (std::size_t i = 0; i < n; ++i)
            out.writeFloat(i < c.fovs.size() ? c.fovs[i] : 0.0f);
    }
    out.writeCount(file.dummies.size());
    for (const BssDummyRecord& d : file.dummies) {
        out.writeString(d.name);
        out.writeString(d.parentName);
        out.writeInt32(d.kind);
        out.writeInt32(d.keyDelay);
        std::size_t n = d.positions.size();
        out.writeCount(n);
        out.writeVec3s(d.positions, n);
        for (std::size_t i = 0; i < n; ++i)
            out.writeQuat(i < d.rotations.size() ? d.rotations[i] : math::Quat{});
    }
    out.writeCount(file.lights.size());
    for (const BssLightRecord& l : file.lights) {
        out.writeVec3(l.position);
        out.writeVec3(l.colour);
        out.writeFloat(l.margin);
        out.writeFloat(l.reserved);
        out.writeFloat(l.intensity);
        out.writeFloat(l.range);
        out.writeCount(l.affectedNames.size());
        for (const std::string& name : l.affectedNames)
            out.writeString(name);
    }
    // A member of a local is not moved implicitly on return, so without std::move the whole buffer
    // would be copied.
    return std::move(out.bytes);
}

}  // namespace velmora::scene
