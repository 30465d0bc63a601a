// An interior's media (the scene file, its static models, textures, the living plant) written as
// one binary glTF 2.0 file by the naming conventions the importer reads (docs/authoring.md):
// rooms with their detail meshes, portals, animated cameras, punctual lights, placed models,
// particle emitters, the living plant (skinned, with its sway), and the pictures embedded.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velmora::authoring {

// The bytes of a media file ("Models/test.BSS", "Textures/tex_brick.jpg"), or nothing when it
// is absent.
using MediaReader = std::function<std::optional<std::vector<std::uint8_t>>(const std::string& name)>;

struct ExportOptions {
    float scale = 100;      // saver units per metre, as the import's --scale
    float lightScale = 1;   // multiplies every light's intensity in the file
};

struct ExportSummary {
    int rooms = 0, meshes = 0, portals = 0, tracks = 0, lights = 0, instances = 0, models = 0, emitters = 0,
        animatedModels = 0, textures = 0, triangles = 0;
    std::vector<std::string> warnings;  // what was left out, one line each
};

// Writes the interior the media hold as a .glb into `glb`; false with one message in `error`
// when the scene file is missing or malformed.
bool exportInteriorGlb(const MediaReader& read, const ExportOptions& options, std::vector<std::uint8_t>& glb,
                       ExportSummary& summary, std::string& error);

// The glTF light intensity (candela) the importer turns into a saver light of this intensity
// (the rule is authoring/interior/lamp_light.h), for scene files that do not keep the bake's own.
double candelaOfSaverLight(float intensity);

}  // namespace velmora::authoring
