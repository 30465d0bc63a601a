// Internal registry of the procedural pictures: each generator file adds its entries.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "authoring/art/art_canvas.h"

namespace velmora::authoring::art {

struct ArtEntry {
    std::string name;
    std::function<Canvas()> draw;
    bool alpha = false;  // 32-bit TGA
    int shrink = 1;      // drawn this many times larger, then box-filtered down (sharper detail)
};

void addMaterialTextures(std::vector<ArtEntry>& out);  // art_materials.cpp: tiling surfaces
void addPictureTextures(std::vector<ArtEntry>& out);   // art_pictures.cpp: whole pictures
void addSkyTextures(std::vector<ArtEntry>& out);       // art_sky.cpp: the sky behind the windows
void addSprites(std::vector<ArtEntry>& out);           // art_sprites.cpp
void addGlyphs(std::vector<ArtEntry>& out);            // art_sprites.cpp

// The picture of that name drawn afresh on the calling thread, bypassing the shared cache that
// makeTexture, makeSprite and makeGlyph fill on all cores (for tests).
std::vector<std::uint8_t> drawUncached(const std::string& name);

// Shared motifs.
void drawEmblem(Canvas& c, float cx, float cy, float r, float strength = 1);  // gold orrery emblem
Canvas drawTitleCard(int size);                                                 // the loading picture
Canvas drawBookRow(int width, int height, std::uint32_t seed, int palette);

// A bright star as the sky has it: right ascension in hours, declination in degrees.
struct SkyStar {
    float ra, dec;
};

// A constellation: its bright stars and the lines drawn between them (pairs of indices into the
// stars). Fifteen of the northern sky, shared by the star chart and the night sky.
struct Constellation {
    const char* name;
    std::vector<SkyStar> stars;
    std::vector<std::pair<int, int>> lines;
};
const std::vector<Constellation>& constellations();

// Wood grain (0 = early wood, 1 = dark late-wood line) at a point; along = along the grain.
// With periods > 0 the pattern repeats every period units in both directions.
struct WoodTone {
    Colour light, dark;
};
// `figure` sets how far the growth rings swirl (about 1 for quarter-sawn panels, 3 for flat-sawn).
Colour woodAt(float along, float across, const WoodTone& tone, std::uint32_t seed, int periodAlong = 0,
              int periodAcross = 0, float ringScale = 1, float figure = 3.2f);

}  // namespace velmora::authoring::art
