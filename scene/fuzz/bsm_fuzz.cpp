// Fuzz target: .BSM records and the model built from them (textures resolved by name only).
#include <cstddef>
#include <cstdint>

#include "media/media_store.h"
#include "scene/bsm_writer.h"
#include "scene/static_model.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    textures::gTextureManager.offline = true;
    textures::gTextureManager.probeOnly = true;
    std::span<const std::uint8_t> bytes(data, size);
    scene::BsmFile file;
    std::string error;
    if (scene::readBsmRecords(bytes, file, error)) {
        // What was read writes and reads back to the same records and bytes.
        std::vector<std::uint8_t> once = scene::writeBsm(file);
        scene::BsmFile again;
        if (!scene::readBsmRecords(once, again, error) || scene::writeBsm(again) != once)
            __builtin_trap();
    }
    scene::StaticModel model;
    scene::parseModelBytes(model, bytes, "fuzz.BSM");
    scene::appendModelVertices(model);
    scene::gVertexStore.clear();
    textures::gTextureManager.textures.clear();
    return 0;
}
