// The demo's media: builds the house, writes its media and the shared media into the two
// archives (and as loose files for --content), and the resource pictures beside them.
#include "authoring/demo_house/demo_media.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <vector>

#include "authoring/art/art_images.h"
#include "authoring/art/jpeg_texture.h"
#include "authoring/baker/interior_media.h"
#include "authoring/demo_house/house.h"
#include "authoring/demo_house/particles.h"
#include "authoring/demo_house/plant.h"
#include "authoring/interior/interior.h"
#include "authoring/music/compose_music.h"
#include "effects/particle_writer.h"
#include "media/rar_writer.h"
#include "platform/file_replace.h"
#include "scene/bsa_writer.h"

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

}  // namespace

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
    std::map<std::string, std::string> textureNames;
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
