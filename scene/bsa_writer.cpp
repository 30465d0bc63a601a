// Animated model files written: the skinned mesh and its clip, in the layout bsa_writer.h gives.
#include "scene/bsa_writer.h"

#include "scene/byte_writer.h"

namespace velmora::scene {
namespace {

// Serialises a skinned mesh or a clip into a byte vector, field after field in the fixed order a
// reader expects. Both writers take counts from the vectors and share writeKey, which puts out a
// pose as twelve floats.
void writeKey(ByteWriter& w, const BsaKey& key)
{
    for (float f : key)
        w.writeFloat(f);
}

}  // namespace

std::vector<std::uint8_t> writeBsaMesh(const BsaMeshFile& file)
{
    ByteWriter w;
    const std::size_t v = file.positions.size(), f = file.faces.size();
    w.writeString(file.texturePath);
    w.writeCount(v);
    w.writeCount(v);
    w.writeCount(file.texVertices.size());
    w.writeCount(f);
    w.writeVec3(file.pivot);
    w.writeVec3s(file.positions, v);
    w.writeVec3s(file.weights, v);
    w.writeVec3s(file.boneIndices, v);
    w.writeVec3s(file.faces, f);
    w.writeVec3s(file.texVertices, file.texVertices.size());
    // Texture faces and normals have no count of their own in the file, so their lengths must
    // follow the face count.
    w.writeVec3s(file.texFaces, f);
    w.writeVec3s(file.normals, 3 * f);
    w.writeCount(file.bones.size());
    for (const BsaBoneRecord& bone : file.bones) {
        writeKey(w, bone.key);
        w.writeString(bone.name);
        w.writeString(bone.parentName);
    }
    return std::move(w.bytes);
}

std::vector<std::uint8_t> writeBsaClip(const BsaClipFile& clip)
{
    static const BsaKey identity{1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    ByteWriter w;
    w.writeCount(clip.tracks.size());
    w.writeInt32(clip.frameCount);
    w.writeCount(clip.tracks.size());
    for (const BsaClipTrack& track : clip.tracks) {
        w.writeInt32(track.bone);
        // Exactly frameCount keys are written per track: with 5 frames, a track of 3 keys gets 2
        // identities and one of 7 loses its last 2.
        for (std::int32_t i = 0; i < clip.frameCount; ++i)
            writeKey(w, std::size_t(i) < track.keys.size() ? track.keys[std::size_t(i)] : identity);
    }
    return std::move(w.bytes);
}

}  // namespace velmora::scene
