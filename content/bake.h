// The demo interior generator: writes every baked media and resource file into a folder.
#pragma once

#include <cstddef>
#include <string>

namespace velmora::content {

struct BakeSummary {
    int files = 0;               // loose media and resource files written
    int sceneTriangles = 0;
    std::size_t archiveBytes = 0;  // both archives together
    double lightmapSeconds = 0;
    bool lightmapsFromCache = false;
    double seconds = 0;
};

// Writes archive_a.rar, archive_b.rar, the same media as loose files (Models/, Textures/, ...)
// and the resource pictures into outDir.
bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error);

}  // namespace velmora::content
