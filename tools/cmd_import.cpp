// velmora-tool import SCENE.gltf|SCENE.glb OUTDIR|--install NAME [--scale S] [--light-scale F]
// [--draft]: an interior of the user's own, converted, lightmapped by the demo's baker and written
// as a content folder. The folder is built in a temporary folder beside OUTDIR and swapped in at the end, so
// that a failed import leaves OUTDIR as it was.
#include "authoring/art/art_images.h"
#include "authoring/baker/interior_media.h"
#include "authoring/demo_house/demo_media.h"
#include "authoring/importer/gltf_import.h"
#include "core/interiors.h"
#include "media/rar_reader.h"
#include "platform/resources.h"
#include "tools/command.h"
#include "tools/json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;

// Marks a folder as written by this command, so that a later import may replace it.
constexpr const char* kMarker = "velmora-interior.txt";
constexpr const char* kUsage = "SCENE.gltf|SCENE.glb OUTDIR|--install NAME [--scale S] [--light-scale F] [--draft]";

void progress(const std::string& line) { std::cerr << "import: " << line << std::endl; }

bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    out.close();
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

// Removes the temporary folder on every way out unless it was moved into place.
struct TempFolder {
    fs::path path;
    ~TempFolder()
    {
        if (!path.empty()) {
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

// A new, empty folder beside `target`, created exclusively (mkdtemp).
bool makeTempBeside(const fs::path& target, const char* tag, fs::path& out, std::string& error)
{
    std::string pattern = (target.parent_path() / ("." + target.filename().string() + "." + tag + "-XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a temporary folder beside " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    out = pattern;
    // mkdtemp makes the folder private; the import gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fs::permissions(out, static_cast<fs::perms>(0777 & ~mask), fs::perm_options::replace);
    return true;
}

// Puts `fresh` in the place of `target`: atomically exchanged with an earlier import, or moved
// into a place where nothing is.
bool swapIn(const fs::path& fresh, const fs::path& target, TempFolder& old, std::string& error)
{
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(target, ec))) {
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        error = "cannot move the import into " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_EXCHANGE) != 0) {
        error = "cannot replace " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    old.path = fresh;  // now holds the earlier import
    return true;
}

// The media every interior shares with the demo (music, sprites, particle effects, the living
// plant and its leaves, the overlay glyphs), taken from the saver's own archives; made anew when
// this build carries none.
void addSharedMedia(std::vector<authoring::MediaEntry>& files)
{
    bool embedded = false;
    for (int id : {148, 150}) {
        std::span<const std::uint8_t> archive = platform::findResource("MediaData", id);
        if (archive.empty())
            continue;
        embedded = true;
        for (const media::RarEntry& e : media::listRar(archive).entries) {
            const std::size_t slash = e.name.find('\\');
            if (e.directory || slash == std::string::npos)
                continue;
            const std::string folder = e.name.substr(0, slash), name = e.name.substr(slash + 1);
            std::string lower = name;
            for (char& c : lower)
                c = char(std::tolower(static_cast<unsigned char>(c)));
            const bool shared = id == 150 || folder == "Music" || folder == "Sprites" || folder == "Particles" ||
                                (folder == "Models" && lower.rfind("livingplant", 0) == 0) ||
                                lower.rfind("tex_leaves.", 0) == 0;
            if (!shared)
                continue;
            media::RarExtractResult r = media::extractRarEntry(archive, e);
            if (r.status == media::RarStatus::Ok)
                files.push_back({folder, name, std::move(r.bytes)});
        }
    }
    if (!embedded) {
        std::vector<authoring::MediaEntry> glyphs;
        authoring::addSharedMedia(files, glyphs);
        files.insert(files.end(), glyphs.begin(), glyphs.end());
        files.push_back({"Textures", "tex_leaves.tga", authoring::art::makeTexture("tex_leaves.tga")});
    }
}

int runImport(const Args& args)
{
    const std::string usage = "usage: import " + std::string(kUsage);
    std::string scenePath, outArg, installName;
    authoring::ImportOptions options;
    bool draft = false;
    auto positive = [](const std::string& v, float& out) {
        auto r = std::from_chars(v.data(), v.data() + v.size(), out);
        return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(out) && out > 0 && out <= 1e6f;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--scale" && i + 1 < args.size()) {
            if (!positive(args[++i], options.scale))
                return fail("--scale needs a positive number (units per metre), not '" + args[i] + "'");
        } else if (a == "--light-scale" && i + 1 < args.size()) {
            if (!positive(args[++i], options.lightScale))
                return fail("--light-scale needs a positive number, not '" + args[i] + "'");
        } else if (a == "--install" && i + 1 < args.size()) {
            installName = args[++i];
        } else if (a == "--draft") {
            draft = true;
        } else if (!a.empty() && a[0] == '-') {
            return fail(usage);
        } else if (scenePath.empty()) {
            scenePath = a;
        } else if (outArg.empty()) {
            outArg = a;
        } else {
            return fail(usage);
        }
    }
    if (scenePath.empty() || outArg.empty() == installName.empty())
        return fail(usage);
    fs::path outDir = outArg;
    if (!installName.empty()) {
        if (!core::validInteriorName(installName))
            return fail("--install needs a name of letters, digits, '_', '-' and '.' (at most 64, not beginning "
                        "with '.'), not '" + installName + "'");
        if (core::interiorsDir().empty())
            return fail("no home folder to install into (set HOME or XDG_DATA_HOME)");
        outDir = core::interiorDir(installName);
    }
    outDir = fs::absolute(outDir).lexically_normal();
    if (outDir.filename().empty())
        outDir = outDir.parent_path();
    const auto started = std::chrono::steady_clock::now();
    auto since = [&](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };

    // An existing OUTDIR is replaced only when it is empty or an earlier import.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(outDir, ec))) {
        if (!fs::is_directory(fs::symlink_status(outDir, ec)))
            return fail(outDir.string() + " exists and is not a folder");
        if (!fs::is_empty(outDir, ec) && !fs::exists(outDir / kMarker, ec))
            return fail(outDir.string() + " exists and holds other files than an imported interior; "
                        "choose a new or empty folder");
    }

    progress("read " + scenePath);
    authoring::ImportedInterior imported;
    std::string error;
    if (!authoring::importGltfFile(scenePath, options, imported, error))
        return fail(error);
    const double readSeconds = since(started);
    for (const std::string& w : imported.warnings)
        progress("note: " + w);
    progress("convert: " + std::to_string(imported.rooms) + " rooms, " + std::to_string(imported.portals) +
             " portals, " + std::to_string(imported.tracks) + " camera tracks, " + std::to_string(imported.lights) +
             " lights, " + std::to_string(imported.interior.models.size()) + " models, " +
             std::to_string(imported.textures.size()) + " textures");

    fs::create_directories(outDir.parent_path(), ec);
    TempFolder temp, old;
    if (!makeTempBeside(outDir, "import", temp.path, error))
        return fail(error);
    // The lightmap cache travels with the folder: an unchanged scene is not baked again.
    const fs::path cacheDir = temp.path / ".lightmap-cache";
    if (fs::is_directory(fs::symlink_status(outDir / ".lightmap-cache", ec))) {
        fs::create_directories(cacheDir, ec);
        for (const fs::directory_entry& e : fs::directory_iterator(outDir / ".lightmap-cache", ec))
            if (e.is_regular_file(ec) && !e.is_symlink(ec))
                fs::copy_file(e.path(), cacheDir / e.path().filename(), ec);
    }

    authoring::baker::BakeOptions bake;  // the demo's quality settings
    bake.cacheDir = cacheDir.string();
    if (draft) {
        bake.shadowSamples = 8;
        bake.gatherSamples = 16;
    }
    int lastPercent = -1;
    bake.progress = [&](int percent) {
        if (percent != lastPercent)
            progress("bake " + std::to_string(percent) + "%");
        lastPercent = percent;
    };
    std::vector<authoring::MediaEntry> files = imported.textures;
    authoring::InteriorMediaSummary summary;
    const auto bakeStarted = std::chrono::steady_clock::now();
    if (!authoring::writeInteriorMedia(imported.interior, {}, bake, files, summary, error))
        return fail(error);
    const double bakeSeconds = since(bakeStarted);
    addSharedMedia(files);

    progress("write " + outDir.string());
    std::string marker = "An interior imported by velmora-tool from " + fs::path(scenePath).filename().string() +
                         "; velmora-tool import replaces this folder.\n";
    if (!writeBytes(temp.path / kMarker, {marker.begin(), marker.end()}, error))
        return fail(error);
    for (const authoring::MediaEntry& f : files)
        if (!writeBytes(temp.path / f.folder / f.name, f.bytes, error))
            return fail(error);
    if (!swapIn(temp.path, outDir, old, error))
        return fail(error);
    temp.path.clear();

    std::int64_t textureCount = std::int64_t(imported.textures.size());
    progress("done: " + std::to_string(imported.rooms) + " rooms, " + std::to_string(imported.portals) + " portals, " +
             std::to_string(imported.tracks) + " tracks, " + std::to_string(imported.lights) + " lights, " +
             std::to_string(textureCount) + " textures, " + std::to_string(summary.lightmapTexels) +
             " lightmap texels");
    std::cout << JsonObject()
                     .str("out", outDir.string())
                     .num("rooms", imported.rooms)
                     .num("portals", imported.portals)
                     .num("tracks", imported.tracks)
                     .num("lights", imported.lights)
                     .num("models", std::int64_t(imported.interior.models.size()))
                     .num("textures", textureCount)
                     .num("lightmaps", summary.lightmaps)
                     .num("texels", summary.lightmapTexels)
                     .num("sceneTriangles", summary.sceneTriangles)
                     .num("files", std::int64_t(files.size()))
                     .num("readSeconds", readSeconds)
                     .num("bakeSeconds", bakeSeconds)
                     .boolean("lightmapsFromCache", summary.lightmapsFromCache)
                     .num("seconds", since(started))
                     .text()
              << '\n';
    return 0;
}

CommandRegistrar reg{"import", kUsage, runImport};

}  // namespace
}  // namespace velmora::tools
