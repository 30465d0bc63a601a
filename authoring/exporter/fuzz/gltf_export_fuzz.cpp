// The glTF exporter on arbitrary media: the bytes serve as the scene file and as every model and
// animated-model file it names, so that the index checks of each are tried; a clear error or a
// file, never a crash, a hang or an allocation driven by an unchecked count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/exporter/gltf_export.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::vector<std::uint8_t> bytes(data, data + size);
    const velmora::authoring::MediaReader read =
        [&](const std::string& name) -> std::optional<std::vector<std::uint8_t>> {
        if (name.rfind("Models/", 0) == 0)
            return bytes;
        return std::nullopt;
    };
    std::vector<std::uint8_t> glb;
    velmora::authoring::ExportSummary summary;
    std::string error;
    velmora::authoring::exportInteriorGlb(read, {}, glb, summary, error);
    return 0;
}
