// The texture cache: media name -> OpenGL texture name, loaded once per distinct name, with
// extension probing and the default texture for names nothing holds.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "textures/image_decoder.h"

namespace velmora::textures {

enum class ImageKind { Bmp, Tga, Jpeg };

struct TextureManager {
    std::map<std::string, std::uint32_t> textures;  // exact, case-sensitive keys; 0 = not loaded

    // Without a GL context (velmora-tool, unit tests) everything runs except the GL calls, and
    // each created texture gets the next number from nextOfflineName instead of a GL name.
    bool offline = false;
    std::uint32_t nextOfflineName = 1;
    // Offline only: resolve names (probing and log lines) without decoding the images.
    bool probeOnly = false;

    // Ends the run after an image that exists but cannot be decoded (after the message, if
    // any), with status 1. The entry sets it to its exit sequence; by default the process exits.
    std::function<void(int exitCode)> fatalExit;

    // Per GL name: 1 when every texel of the texture is fully opaque (no alpha channel, or
    // alpha 1 everywhere), so blending and the alpha test cannot change what it draws.
    std::vector<std::uint8_t> opaque;
    bool isOpaque(std::uint32_t texture) const { return texture < opaque.size() && opaque[texture]; }
    // Per GL name: 1 for a sky (a cube map, bound to GL_TEXTURE_CUBE_MAP; see isSkyStrip).
    std::vector<std::uint8_t> cubeMaps;
    bool isCubeMap(std::uint32_t texture) const { return texture < cubeMaps.size() && cubeMaps[texture]; }

    // The texture for name (cached). source: kMediaSource or a "CustomData" resource id.
    std::uint32_t getTexture(const std::string& name, int source = kMediaSource);
    // Probes and creates the texture of name into its map entry, with the log lines.
    void loadTexture(const std::string& name, int source);
    // Deletes every texture and empties the map (GL context current).
    void releaseAll();
};

extern TextureManager gTextureManager;

// Mipmapped upload of a decoded image with the formats of its kind; returns the GL name.
std::uint32_t uploadTexture(const DecodedImage& image, ImageKind kind);

// One mipmap level from the one above: each texel the rounded mean of the 2 x 2 texels it covers
// (of the 2 in a single row or column), as GLU builds them. out holds (width/2) x (height/2).
void halveImage(const std::uint8_t* in, int width, int height, int components, std::uint8_t* out);

// Makes levels 1.. of the mip chain of an image with power-of-two sides into image.levels, by
// halveImage, for an upload that then only copies them; for a strip of six power-of-two
// squares (a sky), each face's chain in turn; other images are left without.
void buildMipLevels(DecodedImage& image);

// A sky: a picture whose file name begins "sky_" and that holds the six faces of a cube side by
// side, each square with a power-of-two side, in the order +X, -X, +Y, -Y, +Z, -Z of the
// world's axes (row 0 of each face is its t = 0 row, as OpenGL lays cube faces out). It is
// loaded as a cube map; any other picture, whatever its name, as an ordinary texture.
bool isSkyStrip(const std::string& name, const DecodedImage& image);

// Mipmapped upload of a sky strip as a cube map; returns the GL name.
std::uint32_t uploadCubeMap(const DecodedImage& image);

// Whether the image as uploaded has alpha 1 in every texel.
bool imageIsOpaque(const DecodedImage& image, ImageKind kind);

}  // namespace velmora::textures
