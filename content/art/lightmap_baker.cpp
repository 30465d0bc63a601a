/*
 * Ignores its inputs: a bake returns a result with just its error text set, the hash is 0 for
 * every input, and a lightmap's image has no bytes.
 */
#include "content/art/lightmap_baker.h"

namespace velmora::content::art {

std::vector<std::uint8_t> BakedLightmap::tga() const { return {}; }

BakeResult bakeLightmaps(const std::vector<BakeMesh>& meshes, const std::vector<BakeLight>&,
                         const std::vector<BakeWindow>&, const BakeOptions&)
{
    BakeResult result;
    result.error = "lightmap baker not built yet";
    return result;
}

std::uint64_t bakeInputHash(const std::vector<BakeMesh>&, const std::vector<BakeLight>&,
                            const std::vector<BakeWindow>&, const BakeOptions&)
{
    return 0;
}

}  // namespace velmora::content::art
