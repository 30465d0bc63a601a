// An interior written as media files: its lightmaps baked, its scene file, its static models.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "authoring/baker/lightmap_baker.h"

namespace velmora::authoring {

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
    // Room shells (parent "Scene Root") whose lightmap clips in more than 3 % of its texels: the
    // light is too strong for the picture to hold.
    std::vector<std::string> clippedRooms;
};

// Bakes the lightmaps of an interior (its scene meshes, with the placed static models as
// occluders) and appends its scene file, static model files and lightmaps to `out`. The texture
// names the interior uses are written as `storedNames` maps them (a name it lacks stays as it is).
// With jpegLightmaps, lightmaps of 256 x 256 texels and more are stored as JPEG ("lm_NAME.jpg").
bool writeInteriorMedia(const Interior& interior, const std::map<std::string, std::string>& storedNames,
                        const baker::BakeOptions& options, std::vector<MediaEntry>& out, InteriorMediaSummary& summary,
                        std::string& error, bool jpegLightmaps = false);

}  // namespace velmora::authoring
