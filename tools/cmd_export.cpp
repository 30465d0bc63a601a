// velmora-tool export OUT.glb [--content DIR] [--scale S] [--light-scale F]: the interior the saver
// would show (its embedded archives, or a content folder of loose media) written as one binary
// glTF file by the conventions velmora-tool import reads, for a Blender user to start from.
#include "authoring/exporter/gltf_export.h"
#include "media/media_store.h"
#include "platform/file_replace.h"
#include "tools/command.h"
#include "tools/json.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <iostream>

namespace velmora::tools {
namespace {

// The command reads the interior through the global media store, has it converted to a glTF binary
// in memory, and writes that to disk in one step at the end. Messages for people go to standard
// error and the JSON summary to standard output. This text serves both the registrar and the usage
// error in runExport, so the two cannot drift apart.
constexpr const char* kUsage = "OUT.glb [--content DIR] [--scale S] [--light-scale F]";

int runExport(const Args& args)
{
    const std::string usage = "usage: export " + std::string(kUsage);
    std::string outPath;
    media::MediaFolders folders;
    authoring::ExportOptions options;
    auto positive = [](const std::string& v, float& out) {
        // The whole text has to be the number: "2.5" passes, but "2.5m" stops at the m and is
        // refused, as are "0", "inf" and "1e7", which is above the limit. out may already be
        // changed when this returns false, so callers have to give up then.
        auto r = std::from_chars(v.data(), v.data() + v.size(), out);
        return r.ec == std::errc() && r.ptr == v.data() + v.size() && std::isfinite(out) && out > 0 && out <= 1e6f;
    };
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that comes last, without its value, fails this test and its like below, and
        // ends in the usage message through the leading dash.
        if (a == "--content" && i + 1 < args.size()) {
            folders.contentDir = args[++i];
        } else if (a == "--scale" && i + 1 < args.size()) {
            if (!positive(args[++i], options.scale))
                return fail("--scale needs a positive number (units per metre), not '" + args[i] + "'");
        } else if (a == "--light-scale" && i + 1 < args.size()) {
            if (!positive(args[++i], options.lightScale))
                return fail("--light-scale needs a positive number, not '" + args[i] + "'");
        } else if (!a.empty() && a[0] == '-') {
            return fail(usage);
        } else if (outPath.empty()) {
            outPath = a;
        } else {
            return fail(usage);
        }
    }
    if (outPath.empty())
        return fail(usage);
    const auto started = std::chrono::steady_clock::now();

    // Only the archives or the content folder answer: no loose files from the working folder.
    media::MediaStore& store = media::gMediaStore;
    store.setMode(media::MediaLookupMode::ArchivesOnly);
    store.openArchives(folders);
    // Asked only after openArchives, which was given the folder.
    if (std::string problem = store.contentDirProblem(); !problem.empty())
        return fail(problem);
    // Without a content folder the embedded archives are the only source, so an empty first
    // archive means there is nothing to export.
    if (folders.contentDir.empty() && store.archiveA.size == 0)
        return fail("this build carries no media archives; name a content folder with --content DIR");
    // The exporter knows nothing of the store: it asks through this function by media name, and
    // nullopt stands for a name that was not found. The store is captured by reference, which
    // holds because it is a global.
    const authoring::MediaReader read = [&store](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        media::MediaFile file = store.getFile(name);
        if (!file.found)
            return std::nullopt;
        // The move has to be spelled out: a member of a local object is not moved by a plain
        // return and would be copied.
        return std::move(file.bytes);
    };

    std::vector<std::uint8_t> glb;
    authoring::ExportSummary summary;
    std::string error;
    if (!authoring::exportInteriorGlb(read, options, glb, summary, error))
        return fail((folders.contentDir.empty() ? "" : folders.contentDir + ": ") + error);
    // Warnings do not change the exit status; the JSON below gives just their number.
    for (const std::string& w : summary.warnings)
        std::cerr << "export: note: " << w << '\n';
    // Reached only with the complete file in memory, so a failed conversion leaves an earlier file
    // at outPath untouched.
    if (!platform::replaceFile(outPath, glb, error))
        return fail(error);
    std::cerr << "export: " << summary.rooms << " rooms, " << summary.portals << " portals, " << summary.tracks
              << " camera tracks, " << summary.lights << " lights, " << summary.instances << " instances, "
              << summary.emitters << " emitters, " << summary.textures << " textures written to " << outPath << '\n';
    // Taken after the file is written, so the time covers opening the store, converting and
    // writing.
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    std::cout << JsonObject()
                     .str("out", outPath)
                     .num("rooms", summary.rooms)
                     .num("meshes", summary.meshes)
                     .num("portals", summary.portals)
                     .num("tracks", summary.tracks)
                     .num("lights", summary.lights)
                     .num("instances", summary.instances)
                     .num("models", summary.models)
                     .num("emitters", summary.emitters)
                     .num("animatedModels", summary.animatedModels)
                     .num("textures", summary.textures)
                     .num("triangles", summary.triangles)
                     .num("bytes", std::int64_t(glb.size()))
                     .num("warnings", std::int64_t(summary.warnings.size()))
                     .num("seconds", seconds)
                     .text()
              << '\n';
    return 0;
}

CommandRegistrar reg{"export", kUsage, runExport};

}  // namespace
}  // namespace velmora::tools
