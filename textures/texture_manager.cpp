// The texture cache and its loading rules: extension probing, the default texture, and the
// end of the run for an image that exists but cannot be decoded.
#include "textures/texture_manager.h"

#include "platform/gl_api.h"
#include <cstdlib>

#include "core/log.h"
#include "media/media_store.h"
#include "platform/message_box.h"

namespace velmora::textures {

TextureManager gTextureManager;

namespace {

const char* const kDefaultTexture = "Textures/tex_default.tga";

void endRun(TextureManager& manager)
{
    if (manager.fatalExit)
        manager.fatalExit(0);
    else
        std::exit(0);  // the display and gamma are put back by the platform's exit handler
}

// Decodes name as kind and stores a new texture in entry; ends the run when it cannot.
void createTexture(TextureManager& manager, std::uint32_t& entry, const std::string& name, ImageKind kind,
                   int source)
{
    if (manager.offline && manager.probeOnly) {
        entry = manager.nextOfflineName++;
        return;
    }
    std::optional<DecodedImage> image;
    switch (kind) {
    case ImageKind::Tga: image = loadTgaImage(name, source); break;
    case ImageKind::Jpeg: image = loadJpegImage(name, source); break;
    case ImageKind::Bmp: image = loadBmpImage(name); break;
    }
    if (!image) {
        if (kind == ImageKind::Tga) {
            platform::showMessageBox("Unable open " + name, "Error");
        } else {
            core::gLog.writeLine("Unable decode " + name);
        }
        endRun(manager);
        return;
    }
    if (manager.offline)
        entry = manager.nextOfflineName++;
    else
        entry = uploadTexture(*image, kind);
}

bool mediaHolds(const std::string& name) { return !media::gMediaStore.getFile(name).empty(); }

}  // namespace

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
    gluBuild2DMipmaps(GL_TEXTURE_2D, internalComponents, image.width, image.height, format, GL_UNSIGNED_BYTE,
                      image.pixels.data());
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    return texture;
}

std::uint32_t TextureManager::getTexture(const std::string& name, int source)
{
    std::uint32_t& entry = textures[name];
    if (entry == 0)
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
}

}  // namespace velmora::textures
