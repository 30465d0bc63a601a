// velmora-tool bake OUTDIR: the demo interior as loose media and resource files.
#include "authoring/demo_house/demo_media.h"
#include "tools/command.h"
#include "tools/json.h"

#include <iostream>

namespace velmora::tools {
namespace {

// Hands the output folder to authoring::bakeAll, which does all the work and fills the summary
// printed here as one JSON line. The single argument is taken as the folder whatever it looks
// like, since the command has no options. A failed bake prints no JSON, only its error.
int runBake(const Args& args)
{
    if (args.size() != 1)
        return fail("usage: bake OUTDIR");
    std::string error;
    authoring::BakeSummary summary;
    if (!authoring::bakeAll(args[0], summary, error))
        return fail(error);
    std::cout << JsonObject()
                     .str("out", args[0])
                     .num("files", summary.files)
                     .num("sceneTriangles", summary.sceneTriangles)
                     .num("archiveBytes", summary.archiveBytes)
                     .num("lightmapSeconds", summary.lightmapSeconds)
                     .boolean("lightmapsFromCache", summary.lightmapsFromCache)
                     .num("seconds", summary.seconds)
                     .text()
              << '\n';
    return 0;
}

CommandRegistrar reg{"bake", "OUTDIR", runBake};

}  // namespace
}  // namespace velmora::tools
