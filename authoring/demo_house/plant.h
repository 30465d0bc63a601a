// The living plant: a skinned fern-like plant of six stems of four bones each under one root
// bone, with leaf cards on both sides, and a 300-frame clip in which it sways and loops
// without a jump.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "scene/bsa_writer.h"

namespace velmora::authoring {

// Where the leaf texture is solid enough to draw on: texture windows (lower-left corner,
// side `window`) that are mostly leaf, and one point inside a leaf for the stems.
struct LeafAtlas {
    float window = 0.25f;
    std::vector<std::pair<float, float>> windows;
    float stemU = 0.5f, stemV = 0.5f;
};

// Analyses a 32-bit TGA (the leaf texture); an unreadable picture gives the whole texture as
// one window.
LeafAtlas analyseLeafTexture(std::span<const std::uint8_t> tga);

struct PlantFiles {
    scene::BsaMeshFile mesh;
    scene::BsaClipFile clip;
};

constexpr int kPlantClipFrames = 300;

PlantFiles buildLivingPlant(const LeafAtlas& atlas);

}  // namespace velmora::authoring
