// Registry of the procedural pictures and the shell's resource pictures.
#include "content/art/art_images.h"

#include <algorithm>

#include "content/art/art_internal.h"

namespace velmora::content::art {
namespace {

// Entries are gathered once, in the order of the add calls, and each name list is copied from its
// finished entry list, so index i means the same picture in both.
struct Registry {
    std::vector<ArtEntry> textures, sprites, glyphs;
    std::vector<std::string> textureNames, spriteNames, glyphNames;
    Registry()
    {
        addMaterialTextures(textures);
        addPictureTextures(textures);
        addSprites(sprites);
        addGlyphs(glyphs);
        for (auto& e : textures)
            textureNames.push_back(e.name);
        for (auto& e : sprites)
            spriteNames.push_back(e.name);
        for (auto& e : glyphs)
            glyphNames.push_back(e.name);
    }
};

// The static is built on the first call and lives until exit, so the name lists handed out by
// reference stay valid.
const Registry& registry()
{
    static const Registry r;
    return r;
}

// The first entry with a matching name wins, and an unknown name gives an empty vector. Pictures
// are drawn afresh on each call.
std::vector<std::uint8_t> draw(const std::vector<ArtEntry>& list, const std::string& name)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const ArtEntry& e) { return e.name == name; });
    if (it == list.end())
        return {};
    Canvas c = it->draw();
    // A 1024-pixel canvas with shrink 4 comes out 256 wide; a shrink of 1 or less keeps the drawn
    // size.
    if (it->shrink > 1)
        c = resample(c, c.width / it->shrink, c.height / it->shrink);
    return toTga(c, it->alpha);
}

}  // namespace

const std::vector<std::string>& textureNames() { return registry().textureNames; }
std::vector<std::uint8_t> makeTexture(const std::string& name) { return draw(registry().textures, name); }
const std::vector<std::string>& spriteNames() { return registry().spriteNames; }
std::vector<std::uint8_t> makeSprite(const std::string& name) { return draw(registry().sprites, name); }
const std::vector<std::string>& glyphNames() { return registry().glyphNames; }
std::vector<std::uint8_t> makeGlyph(const std::string& name) { return draw(registry().glyphs, name); }

}  // namespace velmora::content::art
