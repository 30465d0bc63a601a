/*
 * Contributes no entries, so the caller's texture list stays unchanged.
 */
#include "content/art/art_internal.h"
namespace velmora::content::art {
void addPictureTextures(std::vector<ArtEntry>&) {}
}
