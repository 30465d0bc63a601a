// The demo interior generator: writes every baked media and resource file into a folder.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/baker/lightmap_baker.h"

namespace velmora::authoring {

struct BakeSummary {
    int files = 0;               // loose media and resource files written
    int sceneTriangles = 0;
    std::size_t archiveBytes = 0;  // both archives together
    double lightmapSeconds = 0;
    bool lightmapsFromCache = false;
    double seconds = 0;
};

struct Interior;

// One media file: its top-level folder ("Models", "Textures", ...) and its name in that folder.
struct MediaEntry {
    std::string folder, name;
    std::vector<std::uint8_t> bytes;
};

struct InteriorMediaSummary {
    int sceneTriangles = 0;
    int lightmaps = 0;
    std::int64_t lightmapTexels = 0;
    double lightmapSeconds = 0;
    bool lightmapsFromCache = false;
};

// Bakes the lightmaps of an interior (its scene meshes, with the placed static models as
// occluders) and appends its scene file, static model files and lightmaps to `out`. The texture
// names the interior uses are written as `storedNames` maps them (a name it lacks stays as it is).
// With jpegLightmaps, lightmaps of 256 x 256 texels and more are stored as JPEG ("lm_NAME.jpg").
bool writeInteriorMedia(const Interior& interior, const std::map<std::string, std::string>& storedNames,
                        const baker::BakeOptions& options, std::vector<MediaEntry>& out, InteriorMediaSummary& summary,
                        std::string& error, bool jpegLightmaps = false);

// The media every interior shares with the demo: the living plant, the particle effects and
// their sprites, the music (archive A) and the overlay glyphs (archive B).
void addSharedMedia(std::vector<MediaEntry>& archiveA, std::vector<MediaEntry>& archiveB);

// Writes archive_a.rar, archive_b.rar, the same media as loose files (Models/, Textures/, ...)
// and the resource pictures into outDir.
bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error);

}  // namespace velmora::authoring
