// Fuzz target: loadScene over arbitrary bytes, with no GL and no media (models load empty).
#include <cstddef>
#include <cstdint>

#include "media/media_store.h"
#include "scene/bss_writer.h"
#include "scene/scene.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    textures::gTextureManager.offline = true;
    textures::gTextureManager.probeOnly = true;
    std::span<const std::uint8_t> bytes(data, size);
    scene::BssFile file;
    scene::BssReadResult read = scene::readBssRecords(bytes, file);
    if (read.ok) {
        // What was read writes and reads back to the same records and bytes.
        std::vector<std::uint8_t> once = scene::writeBss(file);
        scene::BssFile again;
        if (!scene::readBssRecords(once, again).ok || scene::writeBss(again) != once)
            __builtin_trap();
    }
    scene::Scene scene;
    scene::SceneLoadOptions options;
    options.showMessages = false;
    options.animatedModels = false;
    scene::loadSceneBytes(scene, bytes, options, "fuzz.BSS");
    scene::gVertexStore.clear();
    scene::gModelManager.release();
    textures::gTextureManager.textures.clear();
    return 0;
}
