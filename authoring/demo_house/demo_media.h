// The demo's media: the house and the media every interior shares, written into a folder as the
// two archives, the same files loose, and the shell's resource pictures.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "authoring/baker/interior_media.h"

namespace velmora::authoring {

struct BakeSummary {
    int files = 0;               // loose media and resource files written
    int sceneTriangles = 0;
    std::size_t archiveBytes = 0;  // both archives together
    double lightmapSeconds = 0;
    bool lightmapsFromCache = false;
    double seconds = 0;
};

// The media every interior shares with the demo: the living plant, the particle effects and
// their sprites, the music (archive A) and the overlay glyphs (archive B).
void addSharedMedia(std::vector<MediaEntry>& archiveA, std::vector<MediaEntry>& archiveB);

// Writes archive_a.rar, archive_b.rar, the same media as loose files (Models/, Textures/, ...)
// and the resource pictures into outDir.
bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error);

}  // namespace velmora::authoring
