// Animated model: file reading with every count and index checked, clip playback and
// blending, bone composition and skinning.
#include "scene/animated_model.h"
#include "scene/float_index.h"
#include "scene/name_links.h"

#include "core/log.h"

#include <cmath>
#include <cstring>
#include <sstream>

namespace velmora::scene {

namespace {

// Little-endian reader that refuses to read past the bytes it was given.
struct CheckedReader {
    // Nothing outside take() and string() moves position, and both check the remaining length
    // first. It therefore stays at or below bytes.size(), and the subtraction bytes.size() -
    // position cannot wrap around.
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
    // Sticky: once set, take() reads nothing more, so a parser can run a whole series of reads and
    // test this once at the end.
    bool failed = false;

    // Copies n bytes and advances, or sets failed and leaves both out and position untouched.
    // There are no partial reads: asking for 4 bytes with 3 left consumes none of them.
    bool take(void* out, std::size_t n)
    {
        if (failed || n > bytes.size() - position) {
            failed = true;
            return false;
        }
        std::memcpy(out, bytes.data() + position, n);
        position += n;
        return true;
    }
    std::int32_t i32()
    {
        // Zeroed beforehand because take() writes nothing on failure; a failed read thus yields 0
        // rather than indeterminate bytes. The bytes 2C 01 00 00 give 0x2C + 0x01 * 256 = 300.
        std::uint8_t b[4] = {};
        take(b, 4);
        return std::int32_t(std::uint32_t(b[0]) | std::uint32_t(b[1]) << 8 | std::uint32_t(b[2]) << 16 |
                            std::uint32_t(b[3]) << 24);
    }
    float f32()
    {
        // Passes the stored bits through unchanged; memcpy reinterprets them as a float without
        // breaking the aliasing rules.
        const std::uint32_t u = std::uint32_t(i32());
        float f;
        std::memcpy(&f, &u, 4);
        return f;
    }
    math::Vec3 vec3()
    {
        // Declarators are evaluated left to right, which keeps the reads in file order x, y, z.
        const float x = f32(), y = f32(), z = f32();
        return {x, y, z};
    }
    // A count of records of `recordBytes` each that must fit in what is left.
    bool count(std::int32_t n, std::size_t recordBytes)
    {
        // Dividing the remaining bytes avoids the overflow that n * recordBytes could cause, and
        // it bounds the later resize by the file's real size. With 100 bytes left and 12-byte
        // records, 8 passes and 9 fails.
        if (failed || n < 0 || std::size_t(n) > (bytes.size() - position) / recordBytes) {
            failed = true;
            return false;
        }
        return true;
    }
    void vec3s(std::vector<math::Vec3>& out, std::int32_t n)
    {
        // Cleared before the check, so a refused count leaves an empty list.
        out.clear();
        if (!count(n, 12))
            return;
        out.resize(std::size_t(n));
        for (auto& v : out)
            v = vec3();
    }
    // Length-prefixed text up to its first zero byte; only the part after the last
    // "\" or "/" is kept.
    std::string string()
    {
        const std::int32_t length = i32();
        // A zero or negative length is an empty string, not an error: only the four length bytes
        // are consumed.
        if (failed || length <= 0)
            return {};
        if (std::size_t(length) > bytes.size() - position) {
            failed = true;
            return {};
        }
        const char* text = reinterpret_cast<const char*>(bytes.data() + position);
        // Skips the full stored length even when the text ends earlier at a zero byte, since the
        // next field begins after the padding.
        position += std::size_t(length);
        // strnlen keeps the scan inside the stored length when there is no terminating zero. A
        // stored "maps\skin.tga" comes back as "skin.tga".
        std::string s(text, strnlen(text, std::size_t(length)));
        const auto cut = s.find_last_of("\\/");
        return cut == std::string::npos ? s : s.substr(cut + 1);
    }
};

// Has to round the same way as validIndex(), because skin() uses it to index lists with values
// that were checked there.
int truncated(float f) { return static_cast<int>(f); }

// A file refused: the reason is kept for the caller and written to the log.
template <typename... Parts>
void reject(std::string& error, const Parts&... parts)
{
    std::ostringstream text;
    (text << ... << parts);
    error = text.str();
    core::gLog.problem(error);
}

// The most bone compositions per update (a bone under two parents counts twice).
constexpr std::size_t kMaxComposedBones = 4096;

// An index stored as a float that must select an element of a list of `size`, truncated
// toward zero as in the other model files (so -0.5 selects element 0).
bool validIndex(float stored, std::size_t size)
{
    std::uint32_t index = 0;
    return floatIndex(stored, size, index);
}

// Matrices here are row-major with the translation in the fourth column, hence elements 3, 7 and
// 11.
math::Vec3 translationOf(const math::Mat4& m) { return {m.m[3], m.m[7], m.m[11]}; }

// Starts from a copy of key, so whatever toMatrix() does not write keeps the key's value.
math::Mat4 withRotation(const math::Mat4& key, const math::Quat& q)
{
    math::Mat4 m = key;
    math::toMatrix(q, m);
    return m;
}

}  // namespace

// The 12 floats are four columns of three: three for the rotation part, then the translation. k[1]
// therefore lands in row 1, column 0 (m[4]), and k[9], k[10], k[11] become the translation. The
// bottom row is fixed at 0 0 0 1.
math::Mat4 keyMatrix(const float k[12])
{
    math::Mat4 m = math::identity();
    m.m[0] = k[0]; m.m[1] = k[3]; m.m[2] = k[6];  m.m[3] = k[9];
    m.m[4] = k[1]; m.m[5] = k[4]; m.m[6] = k[7];  m.m[7] = k[10];
    m.m[8] = k[2]; m.m[9] = k[5]; m.m[10] = k[8]; m.m[11] = k[11];
    m.m[12] = 0;   m.m[13] = 0;   m.m[14] = 0;    m.m[15] = 1;
    return m;
}

// Allocates identity keys for the full capacity, not just the frames a file brings. blendStep()
// can then read a key for a bone that one of its two clips does not list and get identity.
AnimationClip::AnimationClip() : keys(std::size_t(kMaxClipBones) * kMaxClipFrames, math::identity()) {}

// Reads everything into locals and checks it before touching the model: until release() is called
// below, a refusal leaves the current model as it was. The order of the reads is the file layout
// and must not change.
bool AnimatedModel::parseMesh(std::span<const std::uint8_t> bytes, const std::string& fileName,
                              std::string& textureName)
{
    CheckedReader r{bytes};
    textureName = r.string();
    const std::int32_t v = r.i32();
    r.i32();  // a second count, superseded by the face count
    const std::int32_t t = r.i32();
    const std::int32_t f = r.i32();
    r.vec3();  // pivot, not used
    // w, bi and positions run parallel, one entry per vertex; fc and tf hold three indices per
    // face into positions and tv.
    std::vector<math::Vec3> positions, w, bi, fc, tv, tf, normals;
    r.vec3s(positions, v);
    r.vec3s(w, v);
    r.vec3s(bi, v);
    r.vec3s(fc, f);
    r.vec3s(tv, t);
    r.vec3s(tf, f);
    // Keeps f * 3 below from overflowing a signed 32-bit integer.
    if (!r.failed && f > 0 && std::size_t(f) > std::size_t(INT32_MAX) / 3)
        r.failed = true;
    if (!r.failed)
        r.vec3s(normals, f * 3);
    const std::int32_t b = r.i32();
    struct StoredBone {
        float key[12];
        std::string name, parentName;
    };
    std::vector<StoredBone> stored;
    // The bones go into a table of fixed capacity, so a larger count is refused rather than cut
    // short. If an earlier read failed, b is 0 and the general message further down reports it.
    if (!r.failed && (b < 0 || b > kMaxModelBones)) {
        reject(error, "Animated model ", fileName, ": ", b, " bones, more than ", kMaxModelBones,
                        "; model not loaded");
        return false;
    }
    // 48 bytes of key plus two 4-byte string lengths is the smallest possible bone record, so this
    // bounds the resize before the variable-length names are read.
    if (r.count(b, 48 + 8)) {
        stored.resize(std::size_t(b));
        for (StoredBone& s : stored) {
            for (float& k : s.key)
                k = r.f32();
            s.name = r.string();
            s.parentName = r.string();
        }
    }
    if (r.failed) {
        reject(error, "Animated model ", fileName, " is truncated or malformed; model not loaded");
        return false;
    }
    if (v <= 0) {
        reject(error, "Animated model ", fileName, " has no vertices; model not loaded");
        return false;
    }
    // Every index must select an element of its list.
    for (const math::Vec3& corner : fc)
        for (float i : {corner.x, corner.y, corner.z})
            if (!validIndex(i, positions.size())) {
                reject(error, "Animated model ", fileName, ": vertex index out of range; model not loaded");
                return false;
            }
    for (const math::Vec3& corner : tf)
        for (float i : {corner.x, corner.y, corner.z})
            if (!validIndex(i, tv.size())) {
                reject(error, "Animated model ", fileName, ": texture index out of range; model not loaded");
                return false;
            }
    // A weight that names a bone within the model's capacity but past the file's bones is left
    // out (its vertex follows its other bones); a bone number past the capacity refuses the model.
    std::size_t ignored = 0;
    // After this loop each stored bone number selects a valid slot, which skin() relies on when it
    // indexes bones without a check.
    for (std::size_t k = 0; k < bi.size(); ++k) {
        float* ids[3] = {&bi[k].x, &bi[k].y, &bi[k].z};
        float* weight[3] = {&w[k].x, &w[k].y, &w[k].z};
        for (int j = 0; j < 3; ++j) {
            if (validIndex(*ids[j], stored.size()))
                continue;
            if (!validIndex(*ids[j], std::size_t(kMaxModelBones))) {
                reject(error, "Animated model ", fileName, ": bone number out of range; model not loaded");
                return false;
            }
            *ids[j] = 0.0f;
            *weight[j] = 0.0f;
            ++ignored;
        }
    }
    if (ignored > 0)
        core::gLog.problem("Animated model " + fileName + ": " + std::to_string(ignored) +
                             " weights name a bone past its " + std::to_string(stored.size()) +
                             " bones; those weights are left out");

    // Comes after the last check that can refuse the file. It also empties rootBones, composeOrder
    // and composeParent, which are filled by push_back below, and drops the clips, so clips must
    // be loaded after the mesh.
    release();
    vertexCount = v;
    faceCount = f;
    bindPositions = std::move(positions);
    boneIndices = std::move(bi);
    faces = std::move(fc);
    textureVertices = std::move(tv);
    textureFaces = std::move(tf);
    faceNormals = std::move(normals);
    // Weights normalised to sum 1; a vertex whose weights sum to 0 follows its first bone.
    weights = std::move(w);
    // Stored weights (2, 1, 1) become (0.5, 0.25, 0.25). Weights zeroed above are made up for
    // here: (0.6, 0.4, 0) with the second left out becomes (1, 0, 0).
    for (math::Vec3& weight : weights) {
        const float sum = weight.x + weight.y + weight.z;
        // The isfinite test also catches NaN and infinite weights, which would otherwise spread
        // into the skinned positions.
        if (sum == 0.0f || !std::isfinite(sum))
            weight = {1.0f, 0.0f, 0.0f};
        else
            weight = {weight.x / sum, weight.y / sum, weight.z / sum};
    }
    boneCount = b;
    for (int i = 0; i < b; ++i) {
        Bone& bone = bones[std::size_t(i)];
        bone = Bone{};
        bone.name = stored[std::size_t(i)].name;
        bone.parentName = stored[std::size_t(i)].parentName;
        bone.localMatrix = keyMatrix(stored[std::size_t(i)].key);
        if (bone.parentName == "Scene Root")
            rootBones.push_back(i);
    }
    // Each bone is a child of every bone of its parent's name. Names that form a loop, or
    // repeat past the bound, lose the links that would close it or grow the walk further.
    std::vector<std::vector<std::int32_t>> children(static_cast<std::size_t>(b));
    // Compares each pair of bones, so a name carried by two bones gives both of them the same
    // children.
    for (int p = 0; p < b; ++p)
        for (int i = 0; i < b; ++i)
            if (bones[std::size_t(p)].name == bones[std::size_t(i)].parentName)
                children[std::size_t(p)].push_back(i);
    // Must run before the walk below, which has no visited marks and would never end on a loop.
    if (pruneNameLinks(children, rootBones, kMaxComposedBones))
        core::gLog.writeLine("Animated model " + fileName + ": bone names form a loop or repeat past " +
                             std::to_string(kMaxComposedBones) + " bones; those links are dropped");
    for (int i = 0; i < b; ++i)
        bones[std::size_t(i)].children = children[std::size_t(i)];
    // Composition order: depth first from the roots, children in file order; a bone under two
    // parents is composed under each, and the last composition is the one it keeps.
    std::vector<std::pair<std::int32_t, std::int32_t>> stack;
    // Pushed in reverse because the stack pops the last entry first. With roots 0 and 5, and bones
    // 1 and 2 under 0, the order comes out as 0, 1, 2, 5.
    for (auto it = rootBones.rbegin(); it != rootBones.rend(); ++it)
        stack.push_back({*it, -1});
    // Parents are written before their children, which is what lets composeAll() work in one
    // linear pass. A bone that no root leads to never enters the order and is not composed.
    while (!stack.empty()) {
        const auto [bone, parent] = stack.back();
        stack.pop_back();
        composeOrder.push_back(bone);
        composeParent.push_back(parent);
        const auto& links = children[std::size_t(bone)];
        for (auto it = links.rbegin(); it != links.rend(); ++it)
            stack.push_back({*it, bone});
    }
    // The output lists get their final size here; skin() only overwrites them by index and takes
    // its corner count from drawVertices.
    skinnedPositions.assign(bindPositions.size(), math::Vec3{0, 0, 0});
    drawVertices.assign(std::size_t(f) * 3, AnimatedDrawVertex{});
    drawNormals.assign(std::size_t(f) * 3, math::Vec3{0, 0, 0});
    return true;
}

// Writes keys into clip as it reads, so after a false return the clip may be partly filled and has
// to be discarded, as load() does. The counts, ids and speed are set only on success.
bool AnimatedModel::parseClip(std::span<const std::uint8_t> bytes, const std::string& fileName,
                              AnimationClip& clip) const
{
    CheckedReader r{bytes};
    r.i32();  // a count, not used
    const std::int32_t n = r.i32();
    const std::int32_t c = r.i32();
    if (r.failed) {
        reject(error, "Animation clip ", fileName, " is too short for its counts; clip dropped");
        return false;
    }
    // Keys are stored in a block of fixed capacity, so both counts must fit it. Zero frames or
    // zero bones are accepted.
    if (n < 0 || n > kMaxClipFrames || c < 0 || c > kMaxClipBones) {
        reject(error, "Animation clip ", fileName, ": ", c, " bones of ", n, " frames exceed ", kMaxClipBones,
                        " bones of ", kMaxClipFrames, " frames; clip dropped");
        return false;
    }
    std::array<std::int32_t, kMaxClipBones> ids{};
    // 12 floats of 4 bytes for each frame.
    const std::size_t keyBytes = std::size_t(n) * 48;
    for (int i = 0; i < c; ++i) {
        ids[std::size_t(i)] = r.i32();
        // Checks the bone's whole key block at once, so the reads in the frame loop below cannot
        // fail.
        if (r.failed || keyBytes > bytes.size() - r.position) {
            reject(error, "Animation clip ", fileName, " is truncated; clip dropped");
            return false;
        }
        const std::int32_t bone = ids[std::size_t(i)];
        // Checked against the model's capacity, not its actual bone count: a clip may name bones
        // that the mesh lacks.
        if (bone < 0 || bone >= kMaxModelBones) {
            reject(error, "Animation clip ", fileName, ": bone number ", bone, " out of range; clip dropped");
            return false;
        }
        for (int f = 0; f < n; ++f) {
            float k[12];
            for (float& value : k)
                value = r.f32();
            // Indexed by bone number rather than by position in the file, so if a bone is listed
            // twice the later keys win.
            clip.key(bone, f) = keyMatrix(k);
        }
    }
    clip.frameCount = n;
    clip.boneCount = c;
    clip.boneIds = ids;
    clip.speed = 1.0f;
    return true;
}

// Records where each bone stands in the mesh's own space, the reference that skin() measures from.
// Run it once after a mesh is parsed and before any clip plays: it needs the file's local
// matrices, and it clears the first root's translation, so a second run would record different
// bind positions.
void AnimatedModel::prepareBindPose()
{
    // The identity parent keeps modelMatrix out of the bind pose. The skinRotation computed in
    // this pass uses inverse rotations not yet set; the next composeAll() replaces it.
    composeAll(math::identity());
    for (int i = 0; i < boneCount; ++i) {
        Bone& bone = bones[std::size_t(i)];
        bone.bindPosition = translationOf(bone.worldMatrix);
        bone.inverseBindRotation = math::fromMatrix(math::inverse(bone.worldMatrix));
    }
    modelMatrix.m[3] = 0.0f;
    modelMatrix.m[7] = 10.0f;
    modelMatrix.m[11] = 0.0f;
    if (!rootBones.empty()) {
        Bone& root = bones[std::size_t(rootBones[0])];
        // Saved before the next line zeroes it, since the root's translation is not kept
        // elsewhere.
        rootOffset = translationOf(root.localMatrix);
        root.localMatrix.m[3] = root.localMatrix.m[7] = root.localMatrix.m[11] = 0.0f;
    }
}

// Begins with a blend into clip 0 from whichever clip is current. No clip is touched here;
// update() checks that the indices are valid before using them.
void AnimatedModel::startPlayback()
{
    playing = 1;
    clipSpeed = 0.2f;
    nextClip = 0;
    blending = 1;
    blendSpeed = 0.2f;
}

// Like setPosition(), changes only modelMatrix; bones and vertices follow at the next update().
void AnimatedModel::setOrientation(const math::Quat& rotation)
{
    math::toMatrix(rotation, modelMatrix);
}

void AnimatedModel::setPosition(const math::Vec3& position)
{
    modelMatrix.m[3] = position.x;
    modelMatrix.m[7] = position.y;
    modelMatrix.m[11] = position.z;
}

// Relies on composeOrder listing a parent before its children, so the world matrix read as above
// is already this pass's. An entry whose composeParent is -1 is a root and hangs from the given
// parent.
void AnimatedModel::composeAll(const math::Mat4& parent)
{
    for (std::size_t i = 0; i < composeOrder.size(); ++i) {
        Bone& bone = bones[std::size_t(composeOrder[i])];
        const math::Mat4& above =
            composeParent[i] < 0 ? parent : bones[std::size_t(composeParent[i])].worldMatrix;
        bone.worldMatrix = math::multiply(above, bone.localMatrix);
        bone.worldPosition = translationOf(bone.worldMatrix);
        // The turn from the bind pose to the current pose: undo the bind rotation, then apply the
        // current one. It is identity while the bone is turned as it was in the bind pose.
        bone.skinRotation = math::product(math::fromMatrix(bone.worldMatrix), bone.inverseBindRotation);
    }
}

// Poses the listed bones between the current frame and the next, then advances the clock. Only the
// rotation is interpolated; the key matrix comes from the next frame. The caller must have checked
// currentClip.
void AnimatedModel::playStep()
{
    AnimationClip& c = *clips[std::size_t(currentClip)];
    c.speed = clipSpeed;
    const int n = c.frameCount;
    for (int i = 0; i < c.boneCount; ++i) {
        const int b = c.boneIds[std::size_t(i)];
        // Looks as far ahead as the last advance went. In a clip of 10 frames, frame 8 with step 3
        // gives 11, past the last frame 9, so the pose heads for frame 0.
        int next = c.frame + c.step;
        if (next > n - 1)
            next = 0;
        const math::Quat qa = math::fromMatrix(c.key(b, c.frame));
        const math::Quat qb = math::fromMatrix(c.key(b, next));
        bones[std::size_t(b)].localMatrix = withRotation(c.key(b, next), math::slerp(qa, qb, c.fraction));
    }
    c.fraction = c.fraction + c.speed * frameDelta;
    // The remainder is discarded. A fraction of 0.9 at speed 0.2 and delta 1 reaches 1.1: step 1,
    // fraction back to 0. With delta 12 it reaches 3.3, and the clip moves on 3 frames.
    if (c.fraction > 1.0f) {
        // More whole frames than the clip can hold loop it all the same.
        c.step = c.fraction >= float(kMaxClipFrames) ? kMaxClipFrames : static_cast<int>(c.fraction);
        c.frame = c.frame + c.step;
        c.fraction = 0.0f;
    }
    if (c.frame > n - 1) {
        // A queued switch waits for the clip to run out. From the next update blendStep() takes
        // over, until the blend is complete.
        if (switchQueued && queuedClip >= 0 && std::size_t(queuedClip) < clips.size()) {
            clipSpeed = clips[std::size_t(queuedClip)]->speed;
            nextClip = queuedClip;
            playing = 1;
            blending = 1;
            blendSpeed = 0.3f;
            switchQueued = 0;
        }
        c.frame = 0;
    }
}

// Eases from the current clip's held frame to frame 0 of nextClip, touching only the bones that
// nextClip lists. Neither clip advances meanwhile.
void AnimatedModel::blendStep()
{
    const int a = nextClip;
    AnimationClip& c = *clips[std::size_t(currentClip)];
    AnimationClip& d = *clips[std::size_t(a)];
    for (int i = 0; i < d.boneCount; ++i) {
        const int b = d.boneIds[std::size_t(i)];
        const math::Mat4& from = c.key(b, c.frame);
        const math::Quat qa = math::fromMatrix(from);
        const math::Quat qb = math::fromMatrix(d.key(b, 0));
        bones[std::size_t(b)].localMatrix = withRotation(from, math::slerp(qa, qb, blendFraction));
    }
    // At blend speed 0.3 and delta 1 the poses use fractions 0, 0.3, 0.6 and 0.9; the fourth step
    // then reaches 1.2 and ends the blend.
    blendFraction = blendFraction + blendSpeed * frameDelta;
    if (blendFraction > 1.0f) {
        blending = 0;
        blendFraction = 0.0f;
        // Remembers the outgoing clip as the queued one, unless a switch requested during the
        // blend already holds that place. Must precede the change of currentClip.
        if (!switchQueued)
            queuedClip = currentClip;
        currentClip = a;
        clips[std::size_t(a)]->fraction = 0.0f;
        clips[std::size_t(currentClip)]->frame = 0;
    }
}

// Needs world matrices from composeAll() and bind data from prepareBindPose(). It first blends
// each vertex over its three bones, then expands the result to three separate corners per face for
// drawing.
void AnimatedModel::skin()
{
    const std::size_t v = bindPositions.size();
    for (std::size_t i = 0; i < v; ++i) {
        const math::Vec3& p = bindPositions[i];
        const float w[3] = {weights[i].x, weights[i].y, weights[i].z};
        const int b[3] = {truncated(boneIndices[i].x), truncated(boneIndices[i].y), truncated(boneIndices[i].z)};
        math::Vec3 sum{0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            const Bone& bone = bones[std::size_t(b[k])];
            // Each bone carries the vertex's offset from its bind position. With bind position x =
            // 1, vertex x = 3, no turn and the bone now at x = 5, the result is 2 + 5 = 7. The
            // weights sum to 1, so the blend adds no scaling.
            const math::Vec3 offset{p.x - bone.bindPosition.x, p.y - bone.bindPosition.y, p.z - bone.bindPosition.z};
            const math::Vec3 r = math::rotate(bone.skinRotation, offset);
            sum.x += w[k] * (r.x + bone.worldPosition.x);
            sum.y += w[k] * (r.y + bone.worldPosition.y);
            sum.z += w[k] * (r.z + bone.worldPosition.z);
        }
        skinnedPositions[i] = sum;
    }
    const std::size_t corners = drawVertices.size();
    const math::Vec3* face = faces.data();
    const math::Vec3* textureFace = textureFaces.data();
    for (std::size_t j = 0; j < corners; ++j) {
        const std::size_t tri = j / 3, corner = j % 3;
        const float* fi = &face[tri].x;
        const float* ti = &textureFace[tri].x;
        const std::size_t vertex = std::size_t(truncated(fi[corner]));
        const std::size_t texVertex = std::size_t(truncated(ti[corner]));
        const Bone& first = bones[std::size_t(truncated(boneIndices[vertex].x))];
        // Normals turn with the vertex's first bone alone, whatever its weight; positions use all
        // three.
        drawNormals[j] = math::rotate(first.skinRotation, faceNormals[j]);
        AnimatedDrawVertex& out = drawVertices[j];
        out.position[0] = skinnedPositions[vertex].x;
        out.position[1] = skinnedPositions[vertex].y;
        out.position[2] = skinnedPositions[vertex].z;
        out.uv[0] = textureVertices[texVertex].x;
        out.uv[1] = textureVertices[texVertex].y;
    }
}

// The order matters: clips write local matrices, the roots are then pinned, composeAll() builds
// world matrices from them, and skin() reads those.
void AnimatedModel::update(float delta)
{
    frameDelta = delta;
    // Both indices are checked because playStep() and blendStep() use them unchecked, and
    // release() empties clips without resetting them. Without valid clips the model is still
    // composed and skinned in its last local pose.
    const bool clipsValid = !clips.empty() && currentClip >= 0 && std::size_t(currentClip) < clips.size() &&
                            nextClip >= 0 && std::size_t(nextClip) < clips.size();
    if (clipsValid && playing) {
        if (blending)
            blendStep();
        else
            playStep();
    }
    // Clip keys bring root translations back each time, so they are cleared on every update; the
    // model's place comes from modelMatrix alone.
    for (std::int32_t root : rootBones) {
        math::Mat4& local = bones[std::size_t(root)].localMatrix;
        local.m[3] = local.m[7] = local.m[11] = 0.0f;
    }
    composeAll(modelMatrix);
    skin();
}

// Clears the lists, clips and bones and stops playback, so startPlayback() is needed again after a
// reload. modelMatrix, texture and the clip indices keep their values.
void AnimatedModel::release()
{
    bindPositions.clear();
    weights.clear();
    boneIndices.clear();
    faces.clear();
    textureVertices.clear();
    textureFaces.clear();
    faceNormals.clear();
    skinnedPositions.clear();
    drawVertices.clear();
    drawNormals.clear();
    clips.clear();
    rootBones.clear();
    composeOrder.clear();
    composeParent.clear();
    for (Bone& bone : bones)
        bone = Bone{};
    boneCount = 0;
    vertexCount = faceCount = 0;
    playing = 0;
}

}  // namespace velmora::scene

// Loading through the media store and the texture manager.
#include "media/media_store.h"
#include "textures/texture_manager.h"

namespace velmora::scene {

void AnimatedModel::load(const std::string& name)
{
    std::vector<std::string> clipNames{name + "_anim.BSA"};
    const std::string meshName = "Models/" + name + ".BSA";
    const media::MediaFile mesh = media::gMediaStore.getFile(meshName);
    std::string textureName;
    // A refused file leaves the previous model in place, so it is released here to avoid drawing
    // the old mesh under the new name.
    if (!mesh.empty() && !parseMesh(mesh.bytes, meshName, textureName))
        release();
    core::gLog.write("Animated model ", name, ".BSA", " mesh file loaded");
    texture = textures::gTextureManager.getTexture("Textures/" + textureName);
    // Has to follow the parse, which supplies the local matrices and the composition order.
    prepareBindPose();
    core::gLog.write("Num of Anims: ", clipNames.size());
    for (const std::string& clipName : clipNames) {
        if (clipName == "end")
            continue;
        auto clip = std::make_unique<AnimationClip>();
        const std::string fileName = "Models/" + clipName;
        const media::MediaFile bytes = media::gMediaStore.getFile(fileName);
        // Only a clip that parseClip() refuses is skipped. For an empty file the clip is still
        // added as constructed, with identity keys.
        if (!bytes.empty() && !parseClip(bytes.bytes, fileName, *clip))
            continue;  // dropped, with its log line
        clip->speed = 1.0f;
        clips.push_back(std::move(clip));
    }
}

}  // namespace velmora::scene
