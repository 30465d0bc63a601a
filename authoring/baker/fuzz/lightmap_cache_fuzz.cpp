// The lightmap cache reader never trusts the counts and sizes in a cache file.
#include <cstdint>
#include <cstring>
#include <vector>

#include "authoring/baker/lightmap_baker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::vector<std::uint8_t> bytes(data, data + size);
    // Take the hash from the file itself so the reader gets past its first check.
    std::uint64_t hash = 0;
    if (size >= 12)
        for (int i = 0; i < 8; ++i)
            hash |= static_cast<std::uint64_t>(data[4 + i]) << (8 * i);
    std::vector<velmora::authoring::baker::BakeMesh> meshes(3);
    meshes[1].triangles.resize(1);
    meshes[2].triangles.resize(2);
    std::vector<velmora::authoring::baker::BakedLightmap> out;
    if (velmora::authoring::baker::decodeLightmapCache(bytes, hash, meshes, out)) {
        for (std::size_t i = 0; i < out.size(); ++i) {
            if (out[i].rgb.size() != static_cast<std::size_t>(out[i].width) * out[i].height * 3)
                __builtin_trap();
            if (!out[i].uv.empty() && out[i].uv.size() != meshes[i].triangles.size() * 6)
                __builtin_trap();
        }
    }
    return 0;
}
