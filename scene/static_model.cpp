// Static models: parsing .BSM files, the model table and the vertex-store runs.
#include "scene/static_model.h"

#include "core/log.h"
#include "media/media_store.h"
#include "scene/bsm_format.h"
#include "scene/byte_reader.h"
#include "scene/float_index.h"
#include "scene/model_instance.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

namespace velmora::scene {

// Turns .BSM bytes into models, keeps them in a fixed table and gives each one a run of corners in
// the shared vertex store. A request goes through getInstance: find looks for the name, loadModel
// parses and appends on a miss, and buildInstance then fills the caller's instance. Parsing checks
// the whole file before filling the model, so a malformed file leaves an empty model instead of a
// partial one. Such an empty model still takes a slot, so its file is not read again until
// release.
ModelManager gModelManager;

namespace {

// Start value of the bounding box, beyond which coordinates no longer widen it correctly.
constexpr float kBoxStart = 999999.0f;

std::uint32_t textureOf(const std::string& name)
{
    return textures::gTextureManager.getTexture("Textures/" + name);
}

// Every face and texture-face index must name an element that exists.
bool checkIndices(const BsmSubMeshRecord& m, std::string& error)
{
    // The loop below reads both lists with the same k. Surplus texture faces are accepted and
    // ignored.
    if (m.texFaces.size() < m.faces.size()) {
        error = "sub-mesh \"" + m.name + "\" has fewer texture faces than faces";
        return false;
    }
    std::uint32_t index;
    for (std::size_t k = 0; k < m.faces.size(); ++k) {
        const float f[3] = {m.faces[k].x, m.faces[k].y, m.faces[k].z};
        const float t[3] = {m.texFaces[k].x, m.texFaces[k].y, m.texFaces[k].z};
        for (int j = 0; j < 3; ++j) {
            if (!floatIndex(f[j], m.vertices.size(), index)) {
                error = "face " + std::to_string(k) + " of sub-mesh \"" + m.name + "\" names a vertex that does not exist";
                return false;
            }
            if (!floatIndex(t[j], m.texVertices.size(), index)) {
                error = "texture face " + std::to_string(k) + " of sub-mesh \"" + m.name +
                        "\" names a texture vertex that does not exist";
                return false;
            }
        }
    }
    return true;
}

// Leaves name alone, so a model that fails to load can still be found. The extent matches what
// parsing gives without vertices: (-999999 - 999999) * 2 = -3999996 on each axis.
void clearModel(StaticModel& model)
{
    model.subMeshes.clear();
    model.dummies.clear();
    model.subMeshCount = 0;
    model.extent = (math::Vec3{-kBoxStart, -kBoxStart, -kBoxStart} - math::Vec3{kBoxStart, kBoxStart, kBoxStart}) * 2.0f;
}

}  // namespace

// "emit steam01" gives "steam01" and "a b c" gives "b c". A name whose only blank is its last
// character gives an empty string.
std::string shortNameOf(const std::string& name)
{
    std::size_t blank = name.find(' ');
    return blank == std::string::npos ? name : name.substr(blank + 1);
}

bool parseModelBytes(StaticModel& model, std::span<const std::uint8_t> bytes, const std::string& fileName)
{
    clearModel(model);
    model.malformed = false;
    model.error.clear();
    BsmFile file;
    std::string error = "the file is empty";
    // With no bytes the reader is not called, so the preset error text stands.
    bool ok = !bytes.empty() && readBsmRecords(bytes, file, error);
    // Stops at the first bad sub-mesh, which keeps its error text for the log.
    for (std::size_t s = 0; ok && s < file.subMeshes.size(); ++s)
        ok = checkIndices(file.subMeshes[s], error);
    if (!ok) {
        core::gLog.problem("Malformed model file " + fileName + ": " + error);
        model.malformed = true;
        model.error = error;
        return false;
    }

    math::Vec3 max{-kBoxStart, -kBoxStart, -kBoxStart};
    math::Vec3 min{kBoxStart, kBoxStart, kBoxStart};
    model.subMeshes.reserve(file.subMeshes.size());
    for (BsmSubMeshRecord& r : file.subMeshes) {
        SubMesh& m = model.subMeshes.emplace_back();
        m.baseTextureName = stripStoredString(r.baseTextureName);
        m.baseTexture = textureOf(m.baseTextureName);
        m.hasEnv = r.hasEnv;
        if (r.hasEnv) {
            m.envTextureName = stripStoredString(r.envTextureName);
            m.envTexture = textureOf(m.envTextureName);
        }
        m.hasGlow = r.hasGlow;
        if (r.hasGlow) {
            m.glowTextureName = stripStoredString(r.glowTextureName);
            m.glowTexture = textureOf(m.glowTextureName);
        }
        m.name = stripStoredString(r.name);
        m.parentName = stripStoredString(r.parentName);
        // Compared after stripping, and the match is exact, including case.
        m.attached = m.parentName == "Scene Root" ? 0 : 1;
        m.vertexCount = static_cast<std::int32_t>(r.vertices.size());
        m.faceCount = static_cast<std::int32_t>(r.faces.size());
        m.pivot = r.pivot;
        // The box uses the raw positions, before the pivot is subtracted, and spans all sub-meshes
        // together.
        for (const math::Vec3& v : r.vertices) {
            if (v.x > max.x) max.x = v.x;
            if (v.y > max.y) max.y = v.y;
            if (v.z > max.z) max.z = v.z;
            if (v.x < min.x) min.x = v.x;
            if (v.y < min.y) min.y = v.y;
            if (v.z < min.z) min.z = v.z;
        }
        m.triangles.resize(r.faces.size());
        for (std::size_t k = 0; k < r.faces.size(); ++k) {
            const float f[3] = {r.faces[k].x, r.faces[k].y, r.faces[k].z};
            const float t[3] = {r.texFaces[k].x, r.texFaces[k].y, r.texFaces[k].z};
            for (int j = 0; j < 3; ++j) {
                std::uint32_t i = 0, ti = 0;
                // The results can be ignored because checkIndices accepted these same values
                // against the same list sizes.
                floatIndex(f[j], r.vertices.size(), i);
                floatIndex(t[j], r.texVertices.size(), ti);
                ModelCorner& c = m.triangles[k].corners[j];
                c.position = r.vertices[i] - r.pivot;
                // Normals are stored per face corner, not per vertex: corner 1 of face 2 reads
                // normals[7].
                c.normal = r.normals[3 * k + static_cast<std::size_t>(j)];
                c.u = r.texVertices[ti].x;
                c.v = r.texVertices[ti].y;
            }
        }
        // Must stay after the triangle loop, which still reads r.vertices; the move empties the
        // record.
        m.vertices = std::move(r.vertices);
    }
    for (const BsmDummyRecord& r : file.dummies) {
        ModelDummy& d = model.dummies.emplace_back();
        d.position = r.position;
        d.name = stripStoredString(r.name);
        d.shortName = shortNameOf(d.name);
        d.parentName = stripStoredString(r.parentName);
        d.rotation = r.rotation;
        d.kind = r.kind;
    }
    // Twice the full size: x from -1 to 3 gives 8.
    model.extent = (max - min) * 2.0f;
    model.subMeshCount = static_cast<std::int32_t>(model.subMeshes.size());
    return true;
}

void parseModel(StaticModel& model, const std::string& name)
{
    model.name = name;
    std::string fileName = "Models/" + name + ".BSM";
    media::MediaFile file = media::gMediaStore.getFile(fileName);
    // A missing file is an empty model without a word; a file of no bytes is reported.
    if (file.found) {
        // The result is not needed here, as a failure stays recorded in model.malformed and
        // model.error.
        parseModelBytes(model, file.bytes, fileName);
    } else {
        clearModel(model);
        model.malformed = false;
        model.error.clear();
    }
}

// Corners are not shared between triangles, so each triangle adds three vertices. With 300
// vertices in the store, a sub-mesh of 2 triangles gets firstVertex 300, endVertex 306 and indices
// 300 to 305. A second call for the same model would append another copy and move its ranges
// there.
void appendModelVertices(StaticModel& model)
{
    std::vector<SceneVertex>& store = gVertexStore.vertices;
    for (SubMesh& m : model.subMeshes) {
        m.firstVertex = static_cast<std::uint32_t>(store.size());
        gVertexStore.reserveMore(m.triangles.size() * 3);
        for (const ModelTriangle& t : m.triangles)
            for (const ModelCorner& c : t.corners) {
                // Filled in place, as the scene's own corners are.
                SceneVertex& v = store.emplace_back();
                v.position = c.position;
                v.normal = c.normal;
                v.u = c.u;
                v.v = c.v;
            }
        m.endVertex = m.firstVertex + static_cast<std::uint32_t>(m.triangles.size() * 3);
        m.indices.resize(m.endVertex - m.firstVertex);
        for (std::uint32_t i = 0; i < m.indices.size(); ++i)
            m.indices[i] = m.firstVertex + i;
    }
}

// Does not look for an existing model of that name; getInstance does that first. The returned
// pointer refers to a slot of the fixed array, so later loads do not move it.
StaticModel* ModelManager::loadModel(const std::string& name)
{
    if (count >= kMaxModels) {
        core::gLog.writeLine("Model table full, model not loaded: " + name);
        return nullptr;
    }
    StaticModel& model = models[static_cast<std::size_t>(count)];
    model = StaticModel{};
    parseModel(model, name);
    appendModelVertices(model);
    // Counted even when the file was missing or malformed, so find returns the empty model next
    // time.
    ++count;
    return &model;
}

// Compares exact bytes, so "firepillar " and "firepillar" are different models.
const StaticModel* ModelManager::find(const std::string& name) const
{
    for (std::int32_t i = 0; i < count; ++i)
        if (models[static_cast<std::size_t>(i)].name == name)
            return &models[static_cast<std::size_t>(i)];
    return nullptr;
}

const StaticModel* ModelManager::getInstance(const std::string& name, ModelInstance& instance)
{
    const StaticModel* model = find(name);
    if (!model)
        model = loadModel(name);
    if (model)
        buildInstance(instance, *model);
    return model;
}

// Pointers handed out earlier then refer to emptied slots, and the next load starts again at slot
// 0. The corners already appended to gVertexStore are not removed here.
void ModelManager::release()
{
    for (StaticModel& model : models)
        model = StaticModel{};
    count = 0;
}

}  // namespace velmora::scene
