// The glTF importer on arbitrary bytes (.glb or JSON text, nothing read from outside): a clear
// error or an interior, never a crash, a hang or an allocation driven by an unchecked count.
#include <cstddef>
#include <cstdint>
#include <string>

#include "content/gltf_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    velmora::content::ImportedInterior out;
    std::string error;
    velmora::content::importGltfBytes({data, size}, "", {}, out, error);
    return 0;
}
