// The glTF importer on arbitrary bytes (.glb or JSON text, nothing read from outside): a clear
// error or an interior, never a crash, a hang or an allocation driven by an unchecked count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "authoring/importer/gltf_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::authoring::ImportedInterior out;
    std::string error;
    velmora::authoring::importGltfBytes({data, size}, "", {}, out, error);
    return 0;
}
