/*
 * Leaves both lists as they were and returns no resource pictures.
 */
#include "content/art/art_internal.h"
#include "content/art/art_images.h"
namespace velmora::content::art {
void addSprites(std::vector<ArtEntry>&) {}
void addGlyphs(std::vector<ArtEntry>&) {}
std::vector<ResourcePicture> makeResourcePictures() { return {}; }
}
