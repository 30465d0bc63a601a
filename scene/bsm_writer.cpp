// Writing .BSM files from records.
#include "scene/bsm_writer.h"

#include "scene/byte_writer.h"

namespace velmora::scene {

// Flattens a BsmFile in one forward pass, sub-meshes and then dummies, appending to a single
// ByteWriter buffer. A sub-mesh's four counts go out before its pivot and arrays, so a reader
// knows the array lengths before it meets the data.
std::vector<std::uint8_t> writeBsm(const BsmFile& file)
{
    ByteWriter out;
    out.writeCount(file.subMeshes.size());
    for (const BsmSubMeshRecord& m : file.subMeshes) {
        out.writeString(m.baseTextureName);
        out.writeByte(m.hasEnv);
        if (m.hasEnv)
            out.writeString(m.envTextureName);
        out.writeByte(m.hasGlow);
        if (m.hasGlow)
            out.writeString(m.glowTextureName);
        out.writeString(m.name);
        out.writeString(m.parentName);
        out.writeCount(m.vertices.size());
        out.writeCount(m.faces.size());
        out.writeCount(m.texVertices.size());
        out.writeCount(m.texFaces.size());
        out.writeVec3(m.pivot);
        out.writeVec3s(m.vertices, m.vertices.size());
        out.writeVec3s(m.faces, m.faces.size());
        out.writeVec3s(m.texVertices, m.texVertices.size());
        out.writeVec3s(m.texFaces, m.texFaces.size());
        // Normals have no count of their own in the file; their number follows from the faces. Two
        // faces take six vectors here, whatever the size of m.normals, so the next record starts
        // where a reader expects it.
        out.writeVec3s(m.normals, m.faces.size() * 3);
    }
    out.writeCount(file.dummies.size());
    for (const BsmDummyRecord& d : file.dummies) {
        out.writeVec3(d.position);
        out.writeString(d.name);
        out.writeString(d.parentName);
        out.writeQuat(d.rotation);
        out.writeInt32(d.kind);
    }
    return std::move(out.bytes);
}

}  // namespace velmora::scene
