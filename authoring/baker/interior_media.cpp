// The demo interior bake: builds the house, bakes its lightmaps, writes every media file into
// the two archives (and as loose files for --content), and the resource pictures beside them.
#include "authoring/baker/interior_media.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "authoring/art/art_images.h"
#include "authoring/baker/lightmap_baker.h"
#include "authoring/interior/interior.h"
#include "authoring/art/jpeg_texture.h"
#include "authoring/music/compose_music.h"
#include "authoring/demo_house/particles.h"
#include "authoring/demo_house/plant.h"
#include "effects/particle_writer.h"
#include "media/rar_writer.h"
#include "platform/file_replace.h"
#include "scene/bsa_writer.h"
#include "scene/bsm_writer.h"
#include "scene/bss_writer.h"
#include "textures/image_decoder.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    // Leave an identical file untouched so that its time stamp does not trigger relinks.
    if (fs::exists(path, ec) && fs::file_size(path, ec) == bytes.size()) {
        std::ifstream in(path, std::ios::binary);
        std::vector<std::uint8_t> old(bytes.size());
        in.read(reinterpret_cast<char*>(old.data()), std::streamsize(old.size()));
        if (in && old == bytes)
            return true;
    }
    return platform::replaceFile(path.string(), bytes, error);
}

std::string lightmapName(const std::string& meshName) { return "lm_" + meshName + ".tga"; }

// Model triangles placed in the world (rotation as the instance draw applies it).
baker::BakeMesh placedModel(const ModelDef& model, const DummyDef& d)
{
    baker::BakeMesh mesh;
    mesh.name = d.name;
    mesh.lightmapped = false;
    Q4 turn = conjugate(d.rotations.front());
    V3 at = d.positions.front();
    for (const ModelPartDef& part : model.parts) {
        // Lamp shades and collision shapes let the light through.
        if (part.parent == "Scene Root" && part.name != "Hull")
            continue;
        if (!part.glow.empty())
            continue;
        for (const Tri& t : part.tris.tris) {
            baker::BakeTriangle bt;
            for (int k = 0; k < 3; ++k) {
                bt.position[k] = at + rotate(turn, t.p[k]);
                bt.normal[k] = rotate(turn, t.n[k]);
            }
            mesh.triangles.push_back(bt);
        }
    }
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

// Additive materials are recognised by a file name beginning "ad": the art library's light
// gradients are stored under these names as well.
const std::map<std::string, std::string>& additiveAliases()
{
    static const std::map<std::string, std::string> aliases = {{"ad_shaft.tga", "tex_ad_shaft.tga"},
                                                                {"ad_cone.tga", "tex_ad_cone.tga"}};
    return aliases;
}

// Additive layers add their colour to the frame: the gradients are dimmed to a veil of light.
std::vector<std::uint8_t> dimmed(std::vector<std::uint8_t> tga, float factor)
{
    if (tga.size() < 18 || tga[2] != 2 || (tga[16] != 24 && tga[16] != 32))
        return tga;
    std::size_t n = tga[16] / 8, offset = 18u + tga[0];
    for (std::size_t i = offset; i + n <= tga.size(); i += n)
        for (std::size_t c = 0; c < 3; ++c)
            tga[i + c] = std::uint8_t(float(tga[i + c]) * factor + 0.5f);
    return tga;
}

// Every texture and sprite the interior names must be one that the art library draws, or the
// surface would fall back to the default texture.
bool checkNames(const Interior& interior, std::string& error)
{
    std::set<std::string> textures(art::textureNames().begin(), art::textureNames().end());
    for (const auto& [alias, name] : additiveAliases())
        if (textures.count(name))
            textures.insert(alias);
    std::set<std::string> sprites(art::spriteNames().begin(), art::spriteNames().end());
    std::set<std::string> missing;
    auto need = [&](const std::string& name) {
        if (!name.empty() && !textures.count(name))
            missing.insert(name);
    };
    for (const SceneMeshDef& m : interior.meshes)
        for (const MaterialDef& mat : m.materials) {
            need(mat.base);
            need(mat.env);
            need(mat.glow);
        }
    for (const ModelDef& m : interior.models)
        for (const ModelPartDef& p : m.parts) {
            if (p.parent == "Scene Root" && p.name != "Hull")
                continue;  // collision shapes are never drawn
            need(p.base);
            need(p.env);
            need(p.glow);
        }
    need("tex_leaves.tga");
    for (const NamedEffect& e : buildParticleEffects())
        for (int i = 0; i < e.effect.layerCount; ++i)
            if (!sprites.count(e.effect.layers[size_t(i)].spriteName))
                missing.insert(e.effect.layers[size_t(i)].spriteName);
    if (missing.empty())
        return true;
    error = "the interior names pictures the art library does not draw:";
    for (const std::string& n : missing)
        error += " " + n;
    return false;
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

}  // namespace

bool writeInteriorMedia(const Interior& interior, const std::map<std::string, std::string>& storedNames,
                        const baker::BakeOptions& options, std::vector<MediaEntry>& out, InteriorMediaSummary& summary,
                        std::string& error, bool jpegLightmaps)
{
    auto add = [&](const std::string& folder, const std::string& name, std::vector<std::uint8_t> bytes) {
        out.push_back({folder, name, std::move(bytes)});
    };
    // Lightmaps: every lightmapped scene mesh, the placed models as occluders.
    std::vector<baker::BakeMesh> bakeMeshes;
    std::vector<int> bakeIndexOfMesh(interior.meshes.size(), -1);
    for (std::size_t i = 0; i < interior.meshes.size(); ++i) {
        const SceneMeshDef& m = interior.meshes[i];
        if (!m.lightmapped && !m.castsShadow)
            continue;
        baker::BakeMesh bm;
        bm.name = m.name;
        bm.lightmapped = m.lightmapped;
        bm.castsShadow = m.castsShadow;
        bm.albedo = m.albedo;
        bm.emission = m.emission;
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
        bakeIndexOfMesh[i] = int(bakeMeshes.size());
        bakeMeshes.push_back(std::move(bm));
    }
    for (const DummyDef& d : interior.dummies) {
        if (d.kind != scene::kInstanceDummy)
            continue;
        if (const ModelDef* model = findModel(interior.models, modelNameOf(d.name))) {
            // Key-animated models move; they cast no baked shadow.
            if (d.positions.size() > 1)
                continue;
            bakeMeshes.push_back(placedModel(*model, d));
        }
    }
    std::vector<baker::BakeLight> bakeLights;
    for (const LightDef& l : interior.lights) {
        if (!l.baked)
            continue;
        baker::BakeLight bl;
        bl.position = l.position;
        bl.colour = l.colour;
        bl.intensity = l.bakeIntensity;
        bl.range = l.bakeRange;
        bl.radius = l.bakeRadius;
        bl.falloff = l.bakeFalloff;
        bl.direction = l.bakeDirection;
        bl.coneCos = l.bakeConeCos;
        bl.spill = l.bakeSpill;
        bl.reachMin = l.bakeReachMin;
        bl.reachMax = l.bakeReachMax;
        bakeLights.push_back(bl);
    }
    std::vector<baker::BakeWindow> bakeWindows;
    for (const WindowLightDef& w : interior.windows)
        bakeWindows.push_back({w.corner, w.edgeU, w.edgeV, w.colour, w.intensity, w.range});
    baker::BakeResult baked = baker::bakeLightmaps(bakeMeshes, bakeLights, bakeWindows, options);
    if (!baked.error.empty()) {
        error = "lightmap bake failed: " + baked.error;
        return false;
    }
    summary.lightmapSeconds = baked.seconds;
    summary.lightmapsFromCache = baked.fromCache;

    // The scene file.
    scene::BssFile bss;
    for (std::size_t i = 0; i < interior.meshes.size(); ++i) {
        const SceneMeshDef& m = interior.meshes[i];
        scene::BssMeshRecord r;
        r.name = m.name;
        r.parentName = m.parent;
        const baker::BakedLightmap* lm = nullptr;
        if (m.lightmapped && bakeIndexOfMesh[i] >= 0) {
            lm = &baked.lightmaps[size_t(bakeIndexOfMesh[i])];
            r.hasLightmap = 1;
            // Large lightmaps are smooth pictures: kept as JPEG, like the large opaque textures.
            std::vector<std::uint8_t> bytes = lm->tga();
            r.lightmapName = lightmapName(m.name);
            if (jpegLightmaps && lm->width * lm->height >= 256 * 256) {
                std::vector<std::uint8_t> jpeg = tgaToJpeg(bytes, 92);
                if (!jpeg.empty()) {
                    r.lightmapName = r.lightmapName.substr(0, r.lightmapName.rfind('.')) + ".jpg";
                    bytes = std::move(jpeg);
                }
            }
            add("Textures", r.lightmapName, std::move(bytes));
            ++summary.lightmaps;
            summary.lightmapTexels += std::int64_t(lm->width) * lm->height;
        }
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
        summary.sceneTriangles += int(triIndex);
        bss.meshes.push_back(std::move(r));
    }
    for (const PortalDef& p : interior.portals) {
        scene::BssPortalRecord r;
        r.fromRoom = p.fromRoom;
        r.toRoom = p.toRoom;
        for (V3 v : p.points)
            r.points.push_back(v);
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
        for (V3 p : d.positions)
            r.positions.push_back(p);
        for (Q4 q : d.rotations)
            r.rotations.push_back(q);
        bss.dummies.push_back(std::move(r));
    }
    for (const LightDef& l : interior.lights) {
        if (!l.dynamic)
            continue;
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
    add("Models", "test.bss", scene::writeBss(bss));

    for (const ModelDef& m : interior.models)
        add("Models", m.name + ".bsm", scene::writeBsm(toBsm(m, storedNames)));
    return true;
}

void addSharedMedia(std::vector<MediaEntry>& archiveA, std::vector<MediaEntry>& archiveB)
{
    PlantFiles plant = buildLivingPlant(analyseLeafTexture(art::makeTexture("tex_leaves.tga")));
    archiveA.push_back({"Models", "livingplant.BSA", scene::writeBsaMesh(plant.mesh)});
    archiveA.push_back({"Models", "livingplant_anim.BSA", scene::writeBsaClip(plant.clip)});
    for (const NamedEffect& e : buildParticleEffects())
        archiveA.push_back({"Particles", e.name + ".bin", effects::writeParticleEffect(e.effect)});
    for (const std::string& name : art::spriteNames())
        archiveA.push_back({"Sprites", name, art::makeSprite(name)});
    archiveA.push_back({"Music", "music.ogg", composeMusicOgg()});
    for (const std::string& name : art::glyphNames())
        archiveB.push_back({"Textures", name, art::makeGlyph(name)});
}

bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error)
{
    auto started = std::chrono::steady_clock::now();
    fs::path dir(outDir);
    std::error_code ec;
    fs::create_directories(dir, ec);

    Interior interior = buildInterior();
    if (!checkNames(interior, error))
        return false;
    std::vector<MediaEntry> archiveA, archiveB;
    auto add = [&](std::vector<MediaEntry>& archive, const std::string& folder, const std::string& name,
                   std::vector<std::uint8_t> bytes) { archive.push_back({folder, name, std::move(bytes)}); };
    // Pictures first: the mesh files name them as stored.
    NameMap textureNames;
    for (const std::string& name : art::textureNames()) {
        std::vector<std::uint8_t> bytes = art::makeTexture(name);
        std::string storedName = name;
        bool large = bytes.size() > 18 && (bytes[12] | (bytes[13] << 8)) * (bytes[14] | (bytes[15] << 8)) >= 256 * 256;
        if (name != "tex_default.tga" && large && bytes[16] == 24) {
            std::vector<std::uint8_t> jpeg = tgaToJpeg(bytes, 90);
            if (!jpeg.empty()) {
                storedName = name.substr(0, name.rfind('.')) + ".jpg";
                bytes = std::move(jpeg);
            }
        }
        textureNames[name] = storedName;
        add(archiveA, "Textures", storedName, std::move(bytes));
    }

    baker::BakeOptions options;
    options.maxSize = 1024;
    options.cacheDir = (dir / ".lightmap-cache").string();
    InteriorMediaSummary interiorSummary;
    if (!writeInteriorMedia(interior, textureNames, options, archiveA, interiorSummary, error, true))
        return false;
    summary.sceneTriangles = interiorSummary.sceneTriangles;
    summary.lightmapSeconds = interiorSummary.lightmapSeconds;
    summary.lightmapsFromCache = interiorSummary.lightmapsFromCache;
    for (const auto& [alias, name] : additiveAliases())
        add(archiveA, "Textures", alias, dimmed(art::makeTexture(name), alias == "ad_cone.tga" ? 0.4f : 0.5f));
    addSharedMedia(archiveA, archiveB);

    // Archives: a directory entry for every top-level folder, before its files. Archive A is
    // stored, archive B packed with the RAR 2.0 method.
    std::set<std::string> written;
    auto pack = [&](const std::vector<MediaEntry>& files, const fs::path& path, bool packed) {
        std::vector<media::RarWriteEntry> entries, withDirs;
        for (const MediaEntry& f : files)
            entries.push_back({f.folder + "\\" + f.name, f.bytes, false});
        std::set<std::string> folders;
        for (const auto& e : entries) {
            std::string top = e.name.substr(0, e.name.find('\\'));
            if (folders.insert(top).second)
                withDirs.push_back({top, {}, true});
        }
        std::vector<media::RarWriteEntry> ordered;
        for (const auto& d : withDirs) {
            ordered.push_back(d);
            for (const auto& e : entries)
                if (e.name.compare(0, d.name.size() + 1, d.name + "\\") == 0)
                    ordered.push_back(e);
        }
        // Loose copies for --content DIR.
        for (const auto& e : ordered) {
            if (e.directory)
                continue;
            std::string rel = e.name;
            std::replace(rel.begin(), rel.end(), '\\', '/');
            if (!writeFile(dir / rel, e.bytes, error))
                return false;
            written.insert((dir / rel).lexically_normal().string());
            ++summary.files;
        }
        std::vector<std::uint8_t> bytes = packed ? media::writePackedRar(ordered) : media::writeStoredRar(ordered);
        summary.archiveBytes += bytes.size();
        return writeFile(path, bytes, error);
    };
    if (!pack(archiveA, dir / "archive_a.rar", false) || !pack(archiveB, dir / "archive_b.rar", true))
        return false;

    // Loose media that the previous bake wrote and this one did not (a renamed texture, say)
    // are removed, so that a --content run sees what the archives hold. Only names from the
    // previous bake's own list are touched: other files in the folder are left alone.
    const fs::path manifest = dir / "baked-files.txt";
    {
        std::ifstream old(manifest);
        for (std::string rel; std::getline(old, rel);) {
            fs::path p = (dir / rel).lexically_normal();
            bool inside = !rel.empty() && rel.find("..") == std::string::npos && fs::path(rel).is_relative();
            if (inside && !written.count(p.string()))
                fs::remove(p, ec);
        }
    }
    {
        std::vector<std::uint8_t> list;
        for (const std::string& p : written) {
            std::string rel = fs::path(p).lexically_relative(dir.lexically_normal()).generic_string();
            list.insert(list.end(), rel.begin(), rel.end());
            list.push_back('\n');
        }
        if (!writeFile(manifest, list, error))
            return false;
    }

    // Resource pictures of the shell.
    for (const art::ResourcePicture& p : art::makeResourcePictures()) {
        if (!writeFile(dir / p.fileName, p.bytes, error))
            return false;
        ++summary.files;
    }
    summary.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return true;
}

}  // namespace velmora::authoring
