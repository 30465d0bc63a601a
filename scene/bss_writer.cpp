// Writing .BSS files from records.
#include "scene/bss_writer.h"

#include <cstddef>

#include "scene/byte_writer.h"

namespace velmora::scene {

// Serialises the records front to back into one growing buffer: meshes, portals, cameras, dummies,
// lights, then the baked light block if present. No earlier byte is patched afterwards, so the
// order of the write calls is the file layout, and each count goes out before the data it sizes.
// Where several arrays share one count, one array sets it; the others are cut or padded to that
// length, so a record with uneven arrays still gives a well-formed section.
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
            // The flag byte goes out as stored, not reduced to 1, so a 2 survives a round trip.
            // The name must follow exactly when the flag is nonzero, because nothing else marks
            // its presence.
            if (mat.hasEnv)
                out.writeString(mat.envTextureName);
            out.writeByte(mat.hasGlow);
            if (mat.hasGlow)
                out.writeString(mat.glowTextureName);
            out.writeInt32(mat.first);
            out.writeInt32(mat.count);
            out.writeInt32(mat.materialIndex);
        }
        // Five counts stand together ahead of the arrays. Lightmap faces and normals have none of
        // their own, so their lengths must follow from the texture faces and faces.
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
        out.writeVec3s(m.lightmapFaces, m.texFaces.size());
        // Two faces always give 6 normals, 72 bytes, whatever the vector holds.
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
        std::size_t n = c.positions.size();
        out.writeCount(n);
        out.writeVec3s(c.positions, n);
        // Keys are not interleaved: all positions, then all rotations, then all fovs. Three keys
        // take 36 + 48 + 12 bytes.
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
    const BssBakedLight& b = file.bakedLight;
    // A file without baked light ends right after the lights, with no tag or zero count.
    if (!b.present)
        return std::move(out.bytes);
    // Written low byte first, 0x3154474c becomes 4c 47 54 31, which reads "LGT1". Only the "LGT2"
    // form carries the flags byte.
    out.writeInt32(b.doubled ? kDoubledBakedLightTag : kBakedLightTag);
    if (b.doubled)
        out.writeByte(1);
    // The count comes from the lights, not the lamps, to keep the two paired by index. With 3
    // lights and 1 lamp, the last two get default lamps with baked set to 0, since the record's
    // own default is 1.
    out.writeCount(file.lights.size());
    for (std::size_t i = 0; i < file.lights.size(); ++i) {
        BssBakedLamp l;
        l.baked = 0;
        if (i < b.lamps.size())
            l = b.lamps[i];
        out.writeByte(l.baked);
        out.writeFloat(l.candela);
        out.writeFloat(l.radius);
        out.writeVec3(l.direction);
        out.writeFloat(l.outerCos);
        out.writeFloat(l.blend);
        out.writeFloat(l.spill);
        out.writeString(l.room);
    }
    out.writeCount(b.windows.size());
    for (const BssBakedWindow& w : b.windows) {
        out.writeVec3(w.corner);
        out.writeVec3(w.edgeU);
        out.writeVec3(w.edgeV);
        out.writeVec3(w.colour);
        out.writeFloat(w.radiance);
        out.writeString(w.room);
    }
    out.writeCount(b.glows.size());
    for (const BssGlowRecord& g : b.glows) {
        out.writeString(g.name);
        out.writeVec3(g.radiance);
    }
    out.writeCount(b.placed.size());
    for (const BssPlacedLight& p : b.placed) {
        out.writeString(p.dummy);
        out.writeCount(p.subMeshes.size());
        for (const std::vector<std::uint8_t>& corners : p.subMeshes) {
            // The count is in corners of 3 bytes: 10 bytes give a count of 3 and 9 bytes, so count
            // and data agree. An empty sub-mesh still writes its 0, which keeps later ones in
            // place.
            out.writeCount(corners.size() / 3);
            out.bytes.insert(out.bytes.end(), corners.begin(), corners.begin() + std::ptrdiff_t(corners.size() / 3 * 3));
        }
    }
    // The move is needed because a member of a local is not moved implicitly on return; without it
    // the whole buffer would be copied.
    return std::move(out.bytes);
}

}  // namespace velmora::scene
