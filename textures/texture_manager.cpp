// The texture cache and its loading rules: extension probing, the default texture, and the
// end of the run for an image that exists but cannot be decoded.
#include "textures/texture_manager.h"

#include "platform/gl_api.h"
#include "platform/graphics_context.h"
#include "platform/input.h"

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <string_view>
#include <vector>

#include "core/log.h"
#include "textures/image_prefetch.h"
#include "media/media_store.h"
#include "platform/message_box.h"

namespace velmora::textures {

TextureManager gTextureManager;

namespace {

const char* const kDefaultTexture = "Textures/tex_default.tga";

// The run ends with status 1: an image it needs cannot be shown.
void endRun(TextureManager& manager)
{
    if (manager.fatalExit)
        manager.fatalExit(1);
    else
        std::exit(1);  // the display and gamma are put back by the platform's exit handler
}

// Decodes name as kind and stores a new texture in entry; ends the run when it cannot.
void createTexture(TextureManager& manager, std::uint32_t& entry, const std::string& name, ImageKind kind,
                   int source)
{
    if (manager.offline && manager.probeOnly) {
        entry = manager.nextOfflineName++;
        return;
    }
    // An archive image may already be decoded by the worker that loads ahead.
    std::optional<DecodedImage> image;
    if (source == kMediaSource && kind != ImageKind::Bmp)
        image = takePrefetchedImage(name, kind);
    if (!image) {
        switch (kind) {
        case ImageKind::Tga: image = loadTgaImage(name, source); break;
        case ImageKind::Jpeg: image = loadJpegImage(name, source); break;
        case ImageKind::Bmp: image = loadBmpImage(name); break;
        }
    }
    if (!image) {
        if (kind == ImageKind::Tga)
            platform::showMessageBox("Unable open " + name, "Error");
        else
            std::cerr << "velmora: " << name << ": the image cannot be decoded\n";
        endRun(manager);
        return;
    }
    const bool sky = kind != ImageKind::Bmp && isSkyStrip(name, *image) &&
                     (manager.offline || image->height <= platform::gGraphics.maxCubeMapSize);
    if (manager.offline)
        entry = manager.nextOfflineName++;
    else
        entry = sky ? uploadCubeMap(*image) : uploadTexture(*image, kind);
    if (entry >= manager.opaque.size() && entry < (1u << 20)) {
        manager.opaque.resize(std::size_t(entry) + 1, 0);
        manager.cubeMaps.resize(std::size_t(entry) + 1, 0);
    }
    if (entry < manager.opaque.size()) {
        manager.opaque[entry] = imageIsOpaque(*image, kind) ? 1 : 0;
        manager.cubeMaps[entry] = sky ? 1 : 0;
    }
}

bool mediaHolds(const std::string& name) { return media::gMediaStore.holds(name); }


bool isPowerOfTwo(int n) { return n > 0 && (n & (n - 1)) == 0; }

bool hasWholeLevel0(const DecodedImage& image)
{
    return image.pixels.size() >= static_cast<std::size_t>(image.width) * image.height * image.components;
}

// Bytes of levels 1.. of a w x h image of c components.
std::size_t chainBytes(int w, int h, int c)
{
    std::size_t bytes = 0;
    while (w > 1 || h > 1) {
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
        bytes += static_cast<std::size_t>(w) * h * c;
    }
    return bytes;
}

}  // namespace

void halveImage(const std::uint8_t* in, int width, int height, int components, std::uint8_t* out)
{
    const std::size_t c = static_cast<std::size_t>(components);
    if (width > 1 && height > 1) {
        const std::size_t row = static_cast<std::size_t>(width) * c;
        for (int y = 0; y < height / 2; ++y) {
            const std::uint8_t* a = in + static_cast<std::size_t>(2 * y) * row;
            const std::uint8_t* b = a + row;
            for (int x = 0; x < width / 2; ++x, a += 2 * c, b += 2 * c)
                for (std::size_t k = 0; k < c; ++k)
                    *out++ = static_cast<std::uint8_t>((a[k] + a[k + c] + b[k] + b[k + c] + 2) / 4);
        }
        return;
    }
    // One row or one column: its texels lie next to each other either way.
    const int pairs = std::max(width, height) / 2;
    for (int i = 0; i < pairs; ++i, in += 2 * c)
        for (std::size_t k = 0; k < c; ++k)
            *out++ = static_cast<std::uint8_t>((in[k] + in[k + c]) / 2);
}

namespace {

constexpr int kCubeFaces = 6;

bool isFaceStrip(const DecodedImage& image)
{
    return isPowerOfTwo(image.height) && image.width == kCubeFaces * image.height && image.components >= 1 &&
           hasWholeLevel0(image);
}

// Face f of a strip, packed into out (side x side texels).
void copyFace(const DecodedImage& image, int face, std::uint8_t* out)
{
    const std::size_t side = static_cast<std::size_t>(image.height), c = static_cast<std::size_t>(image.components);
    const std::size_t row = side * c, stripRow = row * kCubeFaces;
    for (std::size_t y = 0; y < side; ++y)
        std::copy_n(image.pixels.data() + y * stripRow + std::size_t(face) * row, row, out + y * row);
}

// Levels 1.. of one face, from its packed level 0 into out (chainBytes of the face).
void halveChain(const std::uint8_t* level0, int side, int c, std::uint8_t* out)
{
    const std::uint8_t* from = level0;
    for (int s = side; s > 1; s /= 2) {
        halveImage(from, s, s, c, out);
        from = out;
        out += static_cast<std::size_t>(s / 2) * (s / 2) * c;
    }
}

}  // namespace

bool isSkyStrip(const std::string& name, const DecodedImage& image)
{
    const std::size_t slash = name.find_last_of("/\\");
    const std::string_view file = std::string_view(name).substr(slash == std::string::npos ? 0 : slash + 1);
    return file.starts_with("sky_") && isFaceStrip(image);
}

void buildMipLevels(DecodedImage& image)
{
    const int w = image.width, h = image.height, c = image.components;
    image.levels.clear();
    if (isFaceStrip(image)) {
        const std::size_t faceChain = chainBytes(h, h, c);
        image.levels.resize(faceChain * kCubeFaces);
        std::vector<std::uint8_t> face(static_cast<std::size_t>(h) * h * c);
        for (int f = 0; f < kCubeFaces; ++f) {
            copyFace(image, f, face.data());
            halveChain(face.data(), h, c, image.levels.data() + faceChain * std::size_t(f));
        }
        return;
    }
    if (!isPowerOfTwo(w) || !isPowerOfTwo(h) || c < 1 || !hasWholeLevel0(image))
        return;
    image.levels.resize(chainBytes(w, h, c));
    const std::uint8_t* from = image.pixels.data();
    std::uint8_t* to = image.levels.data();
    for (int lw = w, lh = h; lw > 1 || lh > 1;) {
        halveImage(from, lw, lh, c, to);
        lw = std::max(lw / 2, 1);
        lh = std::max(lh / 2, 1);
        from = to;
        to += static_cast<std::size_t>(lw) * lh * c;
    }
}

std::uint32_t uploadTexture(const DecodedImage& image, ImageKind kind)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    GLint internalComponents = image.components;
    GLenum format = image.components == 4 ? GL_RGBA : GL_RGB;
    if (kind == ImageKind::Bmp) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // stays 1 for the rest of the run
        internalComponents = 4;
        format = GL_RGB;
    }
    static GLint maxSize = 0;
    if (maxSize == 0)
        glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    const int w = image.width, h = image.height, c = image.components;
    const bool ownLevels = isPowerOfTwo(w) && isPowerOfTwo(h) && w <= maxSize && h <= maxSize && hasWholeLevel0(image);
    if (!ownLevels) {
        // Sizes that must be rescaled to powers of two first. The decoded rows are packed,
        // whatever their length.
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
        gluBuild2DMipmaps(GL_TEXTURE_2D, internalComponents, w, h, format, GL_UNSIGNED_BYTE, image.pixels.data());
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    } else {
        // Every level by halving the one before: made ahead with the image, or here, in one
        // scratch buffer kept between textures (fresh memory for each level would cost a page
        // fault per 4 KB).
        static std::vector<std::uint8_t> scratch;
        const bool madeAhead = image.levels.size() == chainBytes(w, h, c);
        GLint alignment = 4;
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // the rows are packed
        // The whole chain is declared before the first level, so the driver allocates its
        // storage once instead of a single level that the second upload copies and replaces.
        int lastLevel = 0;
        for (int size = std::max(w, h); size > 1; size /= 2)
            ++lastLevel;
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, lastLevel);
        glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
        glTexImage2D(GL_TEXTURE_2D, 0, internalComponents, w, h, 0, format, GL_UNSIGNED_BYTE, image.pixels.data());
        const std::size_t half = static_cast<std::size_t>(std::max(w / 2, 1)) * std::max(h / 2, 1) * c;
        if (!madeAhead && scratch.size() < 2 * half)
            scratch.resize(2 * half);
        const std::uint8_t* from = image.pixels.data();
        const std::uint8_t* ahead = image.levels.data();
        std::uint8_t* to = scratch.data();
        for (int level = 1, lw = w, lh = h; lw > 1 || lh > 1; ++level) {
            const int nw = std::max(lw / 2, 1), nh = std::max(lh / 2, 1);
            const std::uint8_t* pixels = ahead;
            if (madeAhead) {
                ahead += static_cast<std::size_t>(nw) * nh * c;
            } else {
                halveImage(from, lw, lh, c, to);
                pixels = from = to;
                to = to == scratch.data() ? scratch.data() + half : scratch.data();
            }
            lw = nw;
            lh = nh;
            glTexImage2D(GL_TEXTURE_2D, level, internalComponents, lw, lh, 0, format, GL_UNSIGNED_BYTE, pixels);
        }
        glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    // Surfaces seen at a grazing angle (floors, walls along a gallery, book spines) stay sharp
    // where the driver filters anisotropically.
    if (platform::gGraphics.textureAnisotropy > 1.0f)
        glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY, platform::gGraphics.textureAnisotropy);
    return texture;
}

std::uint32_t uploadCubeMap(const DecodedImage& image)
{
    const int side = image.height, c = image.components;
    const GLenum format = c == 4 ? GL_RGBA : GL_RGB;
    const std::size_t faceChain = chainBytes(side, side, c);
    const bool madeAhead = image.levels.size() == faceChain * kCubeFaces;
    GLuint texture = 0;
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_CUBE_MAP, texture);
    int lastLevel = 0;
    for (int s = side; s > 1; s /= 2)
        ++lastLevel;
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAX_LEVEL, lastLevel);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    // Clamped, so that no face's edge filters in texels of its opposite edge.
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_CUBE_MAP, GL_TEXTURE_WRAP_R, GL_CLAMP_TO_EDGE);
    GLint alignment = 4;
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    std::vector<std::uint8_t> face(static_cast<std::size_t>(side) * side * c);
    std::vector<std::uint8_t> chain(madeAhead ? 0 : faceChain);
    for (int f = 0; f < kCubeFaces; ++f) {
        const GLenum target = GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + f);
        copyFace(image, f, face.data());
        glTexImage2D(target, 0, c, side, side, 0, format, GL_UNSIGNED_BYTE, face.data());
        // The face's levels as made ahead, or halved here (no offset into an empty chain).
        const std::uint8_t* level = chain.data();
        if (madeAhead)
            level = image.levels.data() + faceChain * std::size_t(f);
        else
            halveChain(face.data(), side, c, chain.data());
        for (int l = 1, s = side / 2; s >= 1; ++l, s /= 2) {
            glTexImage2D(target, l, c, s, s, 0, format, GL_UNSIGNED_BYTE, level);
            level += static_cast<std::size_t>(s) * s * c;
        }
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_CUBE_MAP, 0);
    return texture;
}

bool imageIsOpaque(const DecodedImage& image, ImageKind kind)
{
    // A BMP is uploaded with alpha 1 everywhere.
    if (kind == ImageKind::Bmp || image.components != 4)
        return true;
    for (std::size_t i = 3; i < image.pixels.size(); i += 4)
        if (image.pixels[i] != 255)
            return false;
    return true;
}

std::uint32_t TextureManager::getTexture(const std::string& name, int source)
{
    std::uint32_t& entry = textures[name];
    // Once SIGTERM or SIGINT has come, the run is ending: nothing more is decoded or uploaded.
    if (entry == 0 && !platform::quitSignalled())
        loadTexture(name, source);
    return textures[name];
}

void TextureManager::loadTexture(const std::string& name, int source)
{
    core::Log& log = core::gLog;
    std::size_t firstDot = name.find('.');
    std::size_t lastDot = name.rfind('.');
    std::string ext = firstDot == std::string::npos ? "" : name.substr(firstDot + 1);
    std::string base = lastDot == std::string::npos ? name : name.substr(0, lastDot);
    std::uint32_t& entry = textures[name];

    log.writeLine("Start load " + name);
    const std::string candidates[3] = {base + ".bmp", base + ".tga", base + ".jpg"};
    const ImageKind kinds[3] = {ImageKind::Bmp, ImageKind::Tga, ImageKind::Jpeg};
    log.writeLine("Try load original: " + name);

    if (source == kMediaSource && !mediaHolds(name)) {
        for (int i = 0; i < 3; ++i) {
            log.writeLine("Try load " + candidates[i]);
            if (mediaHolds(candidates[i])) {
                createTexture(*this, entry, candidates[i], kinds[i], kMediaSource);
                log.writeLine("Texture " + candidates[i] + " loaded");
                return;
            }
        }
        log.writeLine("--Unable load " + name + "-------------------------");
        log.writeLine("Loading default texture");
        createTexture(*this, entry, kDefaultTexture, ImageKind::Tga, kMediaSource);
        return;
    }

    if (ext == "bmp" || ext == "BMP")
        createTexture(*this, entry, name, ImageKind::Bmp, source);
    else if (ext == "tga" || ext == "TGA")
        createTexture(*this, entry, name, ImageKind::Tga, source);
    else if (ext == "jpg" || ext == "JPG")
        createTexture(*this, entry, name, ImageKind::Jpeg, source);
    log.writeLine("Texture " + name + " loaded");
}

void TextureManager::releaseAll()
{
    for (auto& [name, texture] : textures) {
        GLuint id = texture;
        if (!offline && id != 0)
            glDeleteTextures(1, &id);
    }
    textures.clear();
    opaque.clear();
    cubeMaps.clear();
}

}  // namespace velmora::textures
