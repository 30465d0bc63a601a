// Interiors of the user's own: a glTF 2.0 scene (.gltf with its files, or .glb) turned into the
// interior data the demo bake writes, by the naming conventions of docs/authoring.md (rooms,
// portals, animated cameras, punctual lights, placement dummies, materials).
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "authoring/baker/interior_media.h"
#include "authoring/interior/interior.h"

namespace velmora::authoring {

struct ImportOptions {
    float scale = 100;      // saver units per metre
    float lightScale = 1;   // multiplies every light's intensity
};

struct ImportedInterior {
    Interior interior;
    std::vector<MediaEntry> textures;  // folder "Textures", names as the meshes and models name them
    int rooms = 0, portals = 0, tracks = 0, lights = 0;
    std::vector<std::string> warnings;  // parts of the file left out, faults to look at, one line each
    // Room names as the file gives them, by internal name (the mesh, portal, light and placement
    // names use the internal one: ASCII, unique ignoring case): for messages that name a room.
    std::map<std::string, std::string> roomNames;
};

// Reads and converts the file; false with one message in `error` when the file cannot serve.
bool importGltfFile(const std::string& path, const ImportOptions& options, ImportedInterior& out, std::string& error);

// The same from bytes in memory: a .glb, or .gltf JSON text. External files (buffers, images)
// are read relative to baseDir; with baseDir empty, only embedded data is accepted.
bool importGltfBytes(std::span<const std::uint8_t> bytes, const std::string& baseDir, const ImportOptions& options,
                     ImportedInterior& out, std::string& error);

}  // namespace velmora::authoring
