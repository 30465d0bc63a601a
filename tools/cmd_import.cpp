// velmora-tool import SCENE.gltf|SCENE.glb OUTDIR|--install NAME [--scale S] [--light-scale F]
// [--draft]: an interior of the user's own, converted, lightmapped by the demo's baker and written
// as a content folder. The folder is built in a temporary folder beside OUTDIR and swapped in at the end, so
// that a failed import leaves OUTDIR as it was; SIGINT, SIGTERM and SIGHUP end an import with its
// temporary folder removed, and each import sweeps what a killed one left.
#include "authoring/art/art_images.h"
#include "authoring/baker/interior_media.h"
#include "authoring/demo_house/demo_media.h"
#include "authoring/importer/gltf_import.h"
#include "core/interiors.h"
#include "media/rar_reader.h"
#include "platform/resources.h"
#include "tools/command.h"
#include "tools/json.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <fstream>
#include <iostream>

namespace velmora::tools {
namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = core::kInteriorMarker;
// Used both in the usage error of runImport and in the registration at the end, so that the two
// texts stay the same.
constexpr const char* kUsage = "SCENE.gltf|SCENE.glb OUTDIR|--install NAME [--scale S] [--light-scale F] [--draft]";

// Writes to standard error, because standard output carries the JSON result. std::endl flushes, so
// each line is visible while a long bake is still running.
void progress(const std::string& line) { std::cerr << "import: " << line << std::endl; }

// Writes a new file of the temporary folder; a failure names the file and the system's reason
// (a full disk, a quota, a file-size limit).
bool writeBytes(const fs::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    int reason = fd < 0 ? errno : 0;
    for (std::size_t done = 0; reason == 0 && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            reason = n < 0 ? errno : ENOSPC;
        else
            done += std::size_t(n);
    }
    if (fd >= 0 && ::close(fd) != 0 && reason == 0)
        reason = errno;
    if (reason != 0) {
        error = "cannot write " + path.string() + ": " + std::strerror(reason);
        return false;
    }
    return true;
}

// Removes the temporary folder on every way out unless it was moved into place.
struct TempFolder {
    // Empty means that there is nothing to delete. runImport clears it once the folder has been
    // moved, and swapIn sets it on a second object to have the earlier import deleted.
    fs::path path;
    ~TempFolder()
    {
        if (!path.empty()) {
            // With an error code remove_all reports a failure instead of throwing it; an exception
            // that leaves a destructor would end the program.
            std::error_code ec;
            fs::remove_all(path, ec);
        }
    }
};

// The temporary folders of imports into `target`: .NAME.import-XXXXXX beside it.
std::string tempPrefix(const fs::path& target) { return "." + target.filename().string() + ".import-"; }

// A new, empty folder beside `target`, created exclusively (mkdtemp) and locked for as long as
// this process (or a child that shares the lock) lives, so that a sweep leaves it alone.
bool makeTempBeside(const fs::path& target, fs::path& out, std::string& error)
{
    std::string pattern = (target.parent_path() / (tempPrefix(target) + "XXXXXX")).string();
    if (!::mkdtemp(pattern.data())) {
        error = "cannot create a temporary folder beside " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    out = pattern;
    const int fd = ::open(out.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        error = "cannot lock " + out.string() + ": " + std::strerror(errno);
        return false;
    }  // the descriptor stays open: the lock is held until the process ends
    // mkdtemp makes the folder private; the import gets the usual permissions.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    fs::permissions(out, static_cast<fs::perms>(0777 & ~mask), fs::perm_options::replace);
    return true;
}

// Removes the temporary folders of earlier imports into `target` that no live import holds
// (one killed, or ended by a crash): folders of this user of exactly that pattern, never a link.
void sweepStaleTempFolders(const fs::path& target)
{
    const std::string prefix = tempPrefix(target);
    const fs::path parent = target.parent_path();
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(parent, ec)) {
        const std::string name = entry.path().filename().string();
        if (name.size() != prefix.size() + 6 || name.compare(0, prefix.size(), prefix) != 0)
            continue;
        struct stat info {};
        if (::lstat(entry.path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid())
            continue;
        const int fd = ::open(entry.path().c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            std::error_code removeEc;
            fs::remove_all(entry.path(), removeEc);
        }
        ::close(fd);
    }
}

volatile sig_atomic_t gStopSignal = 0;
extern "C" void onStopSignal(int signal) { gStopSignal = signal; }

// Whether the folder at `target` is no longer the one found before the import (`had`, `before`):
// the import has been put in its place.
bool replacedSince(const fs::path& target, bool had, const struct stat& before)
{
    struct stat now {};
    if (::lstat(target.c_str(), &now) != 0)
        return false;
    return !had || now.st_dev != before.st_dev || now.st_ino != before.st_ino;
}

// Runs `work` in a child process. SIGINT, SIGTERM or SIGHUP end it: the child is killed, its
// temporary folder beside `target` removed (the earlier OUTDIR stays as it was), and this
// process then ends by the same signal. A signal that comes once the import is in place (the
// child only removes the earlier one and reports) ends nothing: the import is complete, and
// saying it was stopped would be wrong. Otherwise the child's status is returned.
int runStoppable(const fs::path& target, const std::function<int()>& work)
{
    struct stat before {};
    const bool had = ::lstat(target.c_str(), &before) == 0;
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    sigset_t block, old;
    sigemptyset(&block);
    for (int signal : signals)
        sigaddset(&block, signal);
    ::sigprocmask(SIG_BLOCK, &block, &old);
    std::cout.flush();
    std::cerr.flush();
    const pid_t child = ::fork();
    if (child == 0) {
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        const int status = work();
        std::cout.flush();
        std::cerr.flush();
        std::fflush(nullptr);
        std::_Exit(status);
    }
    if (child < 0) {
        ::sigprocmask(SIG_SETMASK, &old, nullptr);
        return fail(std::string("cannot start the import: ") + std::strerror(errno));
    }
    struct sigaction action {}, previous[3];
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    for (int i = 0; i < 3; ++i)
        ::sigaction(signals[i], &action, &previous[i]);
    ::sigprocmask(SIG_SETMASK, &old, nullptr);
    int status = 0;
    bool published = false;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR)
            break;
        if (gStopSignal && !published) {
            published = replacedSince(target, had, before);
            if (!published)
                ::kill(child, SIGKILL);
        }
    }
    for (int i = 0; i < 3; ++i)
        ::sigaction(signals[i], &previous[i], nullptr);
    if (gStopSignal && (published || replacedSince(target, had, before))) {
        // Killed between the swap and its end, the earlier import is left in the temporary folder.
        sweepStaleTempFolders(target);
        if (WIFEXITED(status))
            return WEXITSTATUS(status);
        progress("the import was in place when the signal came; it is kept");
        return 0;
    }
    if (gStopSignal) {
        sweepStaleTempFolders(target);
        progress("stopped; the temporary folder is removed");
        ::signal(gStopSignal, SIG_DFL);
        ::raise(gStopSignal);
        return 128 + gStopSignal;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    // Killed from outside by another signal: its folder goes too.
    sweepStaleTempFolders(target);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

// Puts `fresh` in the place of `target`: atomically exchanged with an earlier import, or moved
// into a place where nothing is.
bool swapIn(const fs::path& fresh, const fs::path& target, TempFolder& old, std::string& error)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so a dangling link counts as something that exists.
    if (!fs::exists(fs::symlink_status(target, ec))) {
        // RENAME_NOREPLACE closes the gap between the check above and the move: if something has
        // appeared at target meanwhile, the call fails instead of replacing it.
        if (::renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
            return true;
        error = "cannot move the import into " + target.string() + ": " + std::strerror(errno);
        return false;
    }
    // The two names change places in one step, so target is never missing, and a failure leaves
    // both folders where they were.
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

int importInto(const std::string& scenePath, const fs::path& outDir, const authoring::ImportOptions& options, bool draft);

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

    // An existing OUTDIR is replaced only when it is empty or an earlier import.
    std::error_code ec;
    if (fs::exists(fs::symlink_status(outDir, ec))) {
        if (!fs::is_directory(fs::symlink_status(outDir, ec)))
            return fail(outDir.string() + " exists and is not a folder");
        if (!fs::is_empty(outDir, ec) && !fs::exists(outDir / kMarker, ec))
            return fail(outDir.string() + " exists and holds other files than an imported interior; "
                        "choose a new or empty folder");
    }
    fs::create_directories(outDir.parent_path(), ec);
    sweepStaleTempFolders(outDir);
    return runStoppable(outDir, [&] { return importInto(scenePath, outDir, options, draft); });
}

// The import proper, in the child process of runStoppable.
int importInto(const std::string& scenePath, const fs::path& outDir, const authoring::ImportOptions& options, bool draft)
{
    const auto started = std::chrono::steady_clock::now();
    auto since = [&](std::chrono::steady_clock::time_point t) {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
    };
    std::error_code ec;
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

    TempFolder temp, old;
    if (!makeTempBeside(outDir, temp.path, error))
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
    bake.unitsPerMetre = options.scale;  // the lamps' candela are per square metre
    // Light beside a lamp is brighter than white, as a path tracer shows it: stored at half, drawn
    // doubled.
    bake.doubled = true;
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
    for (const std::string& room : summary.clippedRooms) {
        auto shown = imported.roomNames.find(room);
        progress("note: room \"" + (shown == imported.roomNames.end() ? room : shown->second) +
                 "\": over 3 % of its lightmap is at full white; its lamps are too strong for the picture "
                 "(--light-scale below 1 dims them)");
    }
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
