// An interior's media: its lightmaps baked (scene meshes lit, placed static models as
// occluders), its scene file, its static model files and the lightmap pictures.
#include "authoring/baker/interior_media.h"

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "authoring/art/art_images.h"
#include "authoring/art/jpeg_texture.h"
#include "authoring/baker/lightmap_baker.h"
#include "authoring/interior/interior.h"
#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "textures/image_decoder.h"

namespace velmora::authoring {
namespace {

std::string lightmapName(const std::string& meshName) { return "lm_" + meshName + ".tga"; }

// The scene objects whose parts the saver turns (the clock's pendulum and hands, the orrery's
// planets): those parts keep their GL lights; their Hull is baked.
bool turnsItsParts(const std::string& dummyName)
{
    return dummyName == "instance clock" || dummyName == "instance ssystem";
}

// Whether a part of a model is drawn and stops light: collision shapes are never drawn, and lamp
// shades (glowing parts) let the light through.
bool solidPart(const ModelPartDef& part)
{
    return (part.parent != "Scene Root" || part.name == "Hull") && part.glow.empty();
}

// Model triangles placed in the world (rotation as the instance draw applies it), lightmapped so
// that their baked light can be drawn on their corners; `partOf` receives each triangle's part.
baker::BakeMesh placedModel(const ModelDef& model, const DummyDef& d, std::vector<int>& partOf)
{
    baker::BakeMesh mesh;
    mesh.name = d.name;
    Q4 turn = conjugate(d.rotations.front());
    V3 at = d.positions.front();
    V3 albedo;
    float area = 0;
    for (std::size_t k = 0; k < model.parts.size(); ++k) {
        const ModelPartDef& part = model.parts[k];
        if (!solidPart(part))
            continue;
        for (const Tri& t : part.tris.tris) {
            baker::BakeTriangle bt;
            for (int c = 0; c < 3; ++c) {
                bt.position[c] = at + rotate(turn, t.p[c]);
                bt.normal[c] = rotate(turn, t.n[c]);
            }
            const float a = length(cross(t.p[1] - t.p[0], t.p[2] - t.p[0])) * 0.5f;
            albedo = albedo + part.albedo * a;
            area += a;
            mesh.triangles.push_back(bt);
            partOf.push_back(int(k));
        }
    }
    if (area > 0)
        mesh.albedo = albedo * (1.0f / area);
    return mesh;
}

std::string modelNameOf(const std::string& dummyName)
{
    std::size_t blank = dummyName.find(' ');
    std::string rest = blank == std::string::npos ? dummyName : dummyName.substr(blank + 1);
    std::size_t last = rest.rfind(' ');
    return last == std::string::npos ? rest : rest.substr(0, last);
}

using NameMap = std::map<std::string, std::string>;

// The media name a texture is stored under (opaque pictures are kept as JPEG).
std::string stored(const NameMap& names, const std::string& name)
{
    auto it = names.find(name);
    return it == names.end() ? name : it->second;
}

scene::BsmFile toBsm(const ModelDef& m, const NameMap& names)
{
    scene::BsmFile f;
    for (const ModelPartDef& p : m.parts) {
        scene::BsmSubMeshRecord r;
        r.baseTextureName = stored(names, p.base);
        r.hasEnv = p.env.empty() ? 0 : 1;
        r.envTextureName = stored(names, p.env);
        r.hasGlow = p.glow.empty() ? 0 : 1;
        r.glowTextureName = stored(names, p.glow);
        r.name = p.name;
        r.parentName = p.parent;
        r.pivot = p.pivot;
        for (const Tri& t : p.tris.tris) {
            float base = float(r.vertices.size());
            for (int k = 0; k < 3; ++k) {
                r.vertices.push_back(t.p[k]);
                r.texVertices.push_back({t.u[k], t.v[k], 0});
                r.normals.push_back(t.n[k]);
            }
            r.faces.push_back({base, base + 1, base + 2});
            r.texFaces.push_back({base, base + 1, base + 2});
        }
        f.subMeshes.push_back(std::move(r));
    }
    for (const ModelDummyDef& d : m.dummies)
        f.dummies.push_back({d.position, d.name, d.parent, d.rotation, d.kind});
    return f;
}

// The picture of a texture with see-through parts (some alpha below half), or nothing.
std::optional<textures::DecodedImage> cutOutPicture(const std::string& textureName)
{
    std::vector<std::uint8_t> bytes = art::makeTexture(textureName);
    std::optional<textures::DecodedImage> img = textures::decodeTga(bytes);
    if (!img || img->components != 4)
        return std::nullopt;
    for (std::size_t p = 3; p < img->pixels.size(); p += 4)
        if (img->pixels[p] < 128)
            return img;
    return std::nullopt;
}

// What the bake is given: every lit or shadow-casting scene mesh (its index in `bakeIndexOfMesh`),
// then the placed static models as occluders; the baked lamps; the window panels.
struct PlacedBake {
    const DummyDef* dummy = nullptr;
    const ModelDef* model = nullptr;
    int bakeIndex = -1;
    std::vector<int> partOf;  // per bake triangle
};

struct BakeInput {
    std::vector<baker::BakeMesh> meshes;
    std::vector<int> bakeIndexOfMesh;  // per scene mesh; -1: not given to the bake
    std::vector<PlacedBake> placed;    // the placed models that never move
    std::vector<baker::BakeLight> lights;
    std::vector<baker::BakeWindow> windows;
};

// The baked light of a placed model, per part in model order: its corners' light (3 per face, as
// the model file stores them), or nothing for a part that keeps its GL lights.
scene::BssPlacedLight placedLightOf(const PlacedBake& p, const baker::BakeMesh& mesh, const baker::BakedLightmap& lm)
{
    scene::BssPlacedLight out;
    out.dummy = p.dummy->name;
    out.subMeshes.resize(p.model->parts.size());
    const std::vector<std::uint8_t> corners = baker::bakedCornerLight(lm, mesh);
    for (std::size_t t = 0; t < p.partOf.size(); ++t) {
        const std::size_t part = std::size_t(p.partOf[t]);
        if (turnsItsParts(p.dummy->name) && p.model->parts[part].name != "Hull")
            continue;
        out.subMeshes[part].insert(out.subMeshes[part].end(), corners.begin() + std::ptrdiff_t(t * 9),
                                   corners.begin() + std::ptrdiff_t(t * 9 + 9));
    }
    return out;
}

baker::BakeMesh bakeMeshOf(const SceneMeshDef& m, const NameMap& storedNames)
{
    baker::BakeMesh bm;
    bm.name = m.name;
    bm.lightmapped = m.lightmapped;
    bm.castsShadow = m.castsShadow;
    bm.albedo = m.albedo;
    bm.emission = m.emission;
    bm.emissionInLightmap = m.glowInLightmap;
    bm.texelsPerUnit = m.texelsPerUnit;
    if (m.lightmapUv.size() == m.triangleCount() * 6)
        bm.uv = m.lightmapUv;
    for (const TriList& run : m.runs)
        for (const Tri& t : run.tris) {
            baker::BakeTriangle bt;
            for (int k = 0; k < 3; ++k) {
                bt.position[k] = t.p[k];
                bt.normal[k] = t.n[k];
            }
            bm.triangles.push_back(bt);
        }
    // Leaves and other cut-outs: light passes where the picture is clear (pictures stored as
    // JPEG are opaque).
    const std::string& base = m.materials.empty() ? std::string() : m.materials[0].base;
    if (m.runs.size() == 1 && !m.runs[0].tris.empty() && stored(storedNames, base).ends_with(".tga"))
        if (std::optional<textures::DecodedImage> img = cutOutPicture(base)) {
            bm.alphaWidth = img->width;
            bm.alphaHeight = img->height;
            for (std::size_t p = 3; p < img->pixels.size(); p += 4)
                bm.alpha.push_back(img->pixels[p]);
            for (const Tri& t : m.runs[0].tris)
                for (int k = 0; k < 3; ++k) {
                    bm.textureUv.push_back(t.u[k]);
                    bm.textureUv.push_back(t.v[k]);
                }
        }
    return bm;
}

baker::BakeLight bakeLightOf(const LightDef& l)
{
    baker::BakeLight bl;
    bl.position = l.position;
    bl.colour = l.colour;
    bl.intensity = l.candela;
    bl.radius = l.bakeRadius;
    bl.direction = l.bakeDirection;
    bl.outerCos = l.bakeOuterCos;
    bl.blend = l.bakeBlend;
    bl.spill = l.bakeSpill;
    return bl;
}

BakeInput bakeInputOf(const Interior& interior, const NameMap& storedNames)
{
    BakeInput in;
    in.bakeIndexOfMesh.assign(interior.meshes.size(), -1);
    for (std::size_t i = 0; i < interior.meshes.size(); ++i) {
        const SceneMeshDef& m = interior.meshes[i];
        if (!m.lightmapped && !m.castsShadow)
            continue;
        in.bakeIndexOfMesh[i] = int(in.meshes.size());
        in.meshes.push_back(bakeMeshOf(m, storedNames));
    }
    for (const DummyDef& d : interior.dummies) {
        if (d.kind != scene::kInstanceDummy)
            continue;
        if (const ModelDef* model = findModel(interior.models, modelNameOf(d.name))) {
            // Key-animated models move; they cast no baked shadow.
            if (d.positions.size() > 1)
                continue;
            PlacedBake p{&d, model, int(in.meshes.size()), {}};
            in.meshes.push_back(placedModel(*model, d, p.partOf));
            in.placed.push_back(std::move(p));
        }
    }
    // A lamp, a window or a glowing mesh lights its own room and the rooms one doorway away (the
    // room of a bake mesh: a shell is its room, a detail mesh or a placed model names it as its
    // parent).
    std::map<std::string, std::set<std::string>> nextTo;
    for (const PortalDef& p : interior.portals) {
        nextTo[p.fromRoom].insert(p.toRoom);
        nextTo[p.toRoom].insert(p.fromRoom);
    }
    std::vector<std::string> roomOfBakeMesh;
    for (const SceneMeshDef& m : interior.meshes)
        if (m.lightmapped || m.castsShadow)
            roomOfBakeMesh.push_back(m.parent == "Scene Root" ? m.name : m.parent);
    for (const DummyDef& d : interior.dummies)
        if (d.kind == scene::kInstanceDummy && d.positions.size() <= 1 && findModel(interior.models, modelNameOf(d.name)))
            roomOfBakeMesh.push_back(d.parent);
    auto reaches = [&](const std::string& room) {
        std::vector<int> out;
        if (room.empty())
            return out;
        std::set<std::string> lit = nextTo[room];
        lit.insert(room);
        for (std::size_t m = 0; m < roomOfBakeMesh.size(); ++m)
            if (lit.count(roomOfBakeMesh[m]))
                out.push_back(int(m));
        return out;
    };
    for (std::size_t m = 0; m < in.meshes.size() && m < roomOfBakeMesh.size(); ++m)
        if (std::max({in.meshes[m].emission.x, in.meshes[m].emission.y, in.meshes[m].emission.z}) > 0)
            in.meshes[m].reaches = reaches(roomOfBakeMesh[m]);
    for (const LightDef& l : interior.lights) {
        if (!l.baked)
            continue;
        baker::BakeLight bl = bakeLightOf(l);
        bl.reaches = reaches(l.room);
        in.lights.push_back(std::move(bl));
    }
    for (const WindowLightDef& w : interior.windows)
        in.windows.push_back({w.corner, w.edgeU, w.edgeV, w.colour, w.intensity, reaches(w.room)});
    return in;
}

// The lightmap picture of a scene mesh, added to `out`; returns its media name. Large lightmaps
// are smooth pictures: with jpegLightmaps kept as JPEG, like the large opaque textures.
std::string addLightmap(const std::string& meshName, const baker::BakedLightmap& lm, bool jpegLightmaps,
                        std::vector<MediaEntry>& out)
{
    std::vector<std::uint8_t> bytes = lm.tga();
    std::string name = lightmapName(meshName);
    if (jpegLightmaps && lm.width * lm.height >= 256 * 256) {
        std::vector<std::uint8_t> jpeg = tgaToJpeg(bytes, 92);
        if (!jpeg.empty()) {
            name = name.substr(0, name.rfind('.')) + ".jpg";
            bytes = std::move(jpeg);
        }
    }
    out.push_back({"Textures", name, std::move(bytes)});
    return name;
}

// The scene file's record of one mesh: a material record per run, the corners of its triangles
// with their texture and (given `lm`) lightmap coordinates.
scene::BssMeshRecord meshRecordOf(const SceneMeshDef& m, const NameMap& storedNames, const baker::BakedLightmap* lm)
{
    scene::BssMeshRecord r;
    r.name = m.name;
    r.parentName = m.parent;
    std::int32_t corner = 0;
    std::size_t triIndex = 0;
    for (std::size_t k = 0; k < m.runs.size(); ++k) {
        const MaterialDef& mat = m.materials[k];
        scene::BssMaterialRecord rec;
        rec.baseTextureName = stored(storedNames, mat.base);
        rec.twoSided = mat.twoSided ? 1 : 0;
        rec.hasEnv = mat.env.empty() ? 0 : 1;
        rec.envTextureName = stored(storedNames, mat.env);
        rec.hasGlow = mat.glow.empty() ? 0 : 1;
        rec.glowTextureName = stored(storedNames, mat.glow);
        rec.first = corner;
        rec.count = std::int32_t(3 * m.runs[k].tris.size());
        rec.materialIndex = std::int32_t(k);
        r.materials.push_back(rec);
        for (const Tri& t : m.runs[k].tris) {
            float base = float(r.vertices.size());
            for (int c = 0; c < 3; ++c) {
                r.vertices.push_back(t.p[c]);
                r.texVertices.push_back({t.u[c], t.v[c], 0});
                if (lm)
                    r.lightmapVertices.push_back({lm->uv[triIndex * 6 + size_t(c) * 2],
                                                  lm->uv[triIndex * 6 + size_t(c) * 2 + 1], 0});
                r.normals.push_back(t.n[c]);
            }
            r.faces.push_back({base, base + 1, base + 2});
            r.texFaces.push_back({base, base + 1, base + 2});
            r.lightmapFaces.push_back(lm ? math::Vec3{base, base + 1, base + 2} : math::Vec3{});
            ++triIndex;
        }
        corner += rec.count;
    }
    return r;
}

// The rest of the scene file: portals, camera tracks, dummies and the dynamic lights.
void addSceneRecords(const Interior& interior, scene::BssFile& bss)
{
    for (const PortalDef& p : interior.portals) {
        scene::BssPortalRecord r;
        r.fromRoom = p.fromRoom;
        r.toRoom = p.toRoom;
        r.points = p.points;
        for (std::size_t k = 2; k < p.points.size(); ++k)
            r.triangles.push_back({0, float(k - 1), float(k)});
        r.normal = p.normal;
        bss.portals.push_back(std::move(r));
    }
    for (const CameraDef& c : interior.cameras) {
        scene::BssCameraRecord r;
        for (const CameraKey& k : c.keys) {
            r.positions.push_back(k.position);
            r.rotations.push_back(k.rotation);
            r.fovs.push_back(k.fov);
        }
        bss.cameras.push_back(std::move(r));
    }
    for (const DummyDef& d : interior.dummies) {
        scene::BssDummyRecord r;
        r.name = d.name;
        r.parentName = d.parent;
        r.kind = d.kind;
        r.keyDelay = d.keyDelay;
        r.positions = d.positions;
        r.rotations = d.rotations;
        bss.dummies.push_back(std::move(r));
    }
    for (const LightDef& l : interior.lights) {
        scene::BssLightRecord r;
        r.position = l.position;
        r.colour = l.colour;
        r.margin = l.margin;
        r.reserved = 1;
        r.intensity = l.intensity;
        r.range = l.range;
        r.affectedNames = l.affected;
        bss.lights.push_back(std::move(r));
    }
    // The bake's own light beside the GL lights, for an export to write as the lamps, windows and
    // glowing surfaces a path tracer renders.
    scene::BssBakedLight& b = bss.bakedLight;
    b.present = true;
    for (const LightDef& l : interior.lights)
        b.lamps.push_back({std::uint8_t(l.baked ? 1 : 0), l.candela, l.bakeRadius, l.bakeDirection, l.bakeOuterCos,
                           l.bakeBlend, l.bakeSpill, l.room});
    for (const WindowLightDef& w : interior.windows)
        b.windows.push_back({w.corner, w.edgeU, w.edgeV, w.colour, w.intensity, w.room});
    auto glowing = [](V3 e) { return std::max({e.x, e.y, e.z}) > 0; };
    for (const SceneMeshDef& m : interior.meshes)
        if (glowing(m.emission))
            b.glows.push_back({m.name, m.emission});
    for (const ModelDef& m : interior.models)
        for (const ModelPartDef& p : m.parts)
            if (!p.glow.empty() && glowing(p.emission))
                b.glows.push_back({m.name + "/" + p.name, p.emission});
}

}  // namespace

bool writeInteriorMedia(const Interior& interior, const std::map<std::string, std::string>& storedNames,
                        const baker::BakeOptions& options, std::vector<MediaEntry>& out, InteriorMediaSummary& summary,
                        std::string& error, bool jpegLightmaps)
{
    const BakeInput input = bakeInputOf(interior, storedNames);
    baker::BakeResult baked = baker::bakeLightmaps(input.meshes, input.lights, input.windows, options);
    if (!baked.error.empty()) {
        error = "lightmap bake failed: " + baked.error;
        return false;
    }
    summary.lightmapSeconds = baked.seconds;
    summary.lightmapsFromCache = baked.fromCache;

    scene::BssFile bss;
    for (std::size_t i = 0; i < interior.meshes.size(); ++i) {
        const SceneMeshDef& m = interior.meshes[i];
        const baker::BakedLightmap* lm = nullptr;
        std::string lightmapMediaName;
        if (m.lightmapped && input.bakeIndexOfMesh[i] >= 0) {
            lm = &baked.lightmaps[size_t(input.bakeIndexOfMesh[i])];
            lightmapMediaName = addLightmap(m.name, *lm, jpegLightmaps, out);
            ++summary.lightmaps;
            summary.lightmapTexels += std::int64_t(lm->width) * lm->height;
            if (m.parent == "Scene Root" && lm->clippedShare() > 0.03f)
                summary.clippedRooms.push_back(m.name);
        }
        scene::BssMeshRecord r = meshRecordOf(m, storedNames, lm);
        if (lm) {
            r.hasLightmap = 1;
            r.lightmapName = lightmapMediaName;
        }
        summary.sceneTriangles += int(m.triangleCount());
        bss.meshes.push_back(std::move(r));
    }
    addSceneRecords(interior, bss);
    bss.bakedLight.doubled = options.doubled;
    for (const PlacedBake& p : input.placed)
        bss.bakedLight.placed.push_back(
            placedLightOf(p, input.meshes[size_t(p.bakeIndex)], baked.lightmaps[size_t(p.bakeIndex)]));
    out.push_back({"Models", "test.bss", scene::writeBss(bss)});

    for (const ModelDef& m : interior.models)
        out.push_back({"Models", m.name + ".bsm", scene::writeBsm(toBsm(m, storedNames))});
    return true;
}

}  // namespace velmora::authoring
