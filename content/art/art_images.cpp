#include "content/art/art_images.h"

namespace velmora::content::art {

const std::vector<std::string>& textureNames()
{
    static const std::vector<std::string> names;
    return names;
}
std::vector<std::uint8_t> makeTexture(const std::string&) { return {}; }
const std::vector<std::string>& spriteNames()
{
    static const std::vector<std::string> names;
    return names;
}
std::vector<std::uint8_t> makeSprite(const std::string&) { return {}; }
const std::vector<std::string>& glyphNames()
{
    static const std::vector<std::string> names;
    return names;
}
std::vector<std::uint8_t> makeGlyph(const std::string&) { return {}; }
std::vector<ResourcePicture> makeResourcePictures() { return {}; }

}  // namespace velmora::content::art
