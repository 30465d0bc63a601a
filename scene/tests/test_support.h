// Test helpers: media served from an in-memory stored archive, and the log captured in a file.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/log.h"
#include "media/media_store.h"
#include "media/rar_writer.h"
#include "scene/vertex_store.h"
#include "scene/static_model.h"
#include "textures/texture_manager.h"

namespace velmora::scenetest {

// Serves entries through the global media store, archives only; textures stay offline.
class MediaFixture {
public:
    explicit MediaFixture(const std::vector<media::RarWriteEntry>& entries)
        : archive_(media::writeStoredRar(entries))
    {
        ::setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);  // messages go to standard error
        media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
        media::gMediaStore.contentDir.clear();
        media::gMediaStore.setArchives(archive_, {});
        textures::gTextureManager.textures.clear();
        textures::gTextureManager.offline = true;
        textures::gTextureManager.nextOfflineName = 1;
        scene::gVertexStore.clear();
        scene::gModelManager.release();
        logPath_ = std::filesystem::temp_directory_path() /
                   ("velmora_scene_test_" + std::to_string(::getpid()) + ".log");
        core::gLog.open(logPath_.string());
    }
    ~MediaFixture()
    {
        core::gLog.close();
        std::filesystem::remove(logPath_);
        media::gMediaStore.setArchives({}, {});
    }
    std::vector<std::string> logLines() const
    {
        std::ifstream in(logPath_);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        return lines;
    }

private:
    std::vector<std::uint8_t> archive_;
    std::filesystem::path logPath_;
};

// A default texture so that texture lookups of missing names end well.
inline std::vector<std::uint8_t> tinyTga()
{
    std::vector<std::uint8_t> t(18, 0);
    t[2] = 2;
    t[12] = 1;
    t[14] = 1;
    t[16] = 24;
    t.insert(t.end(), {10, 20, 30});
    return t;
}

}  // namespace velmora::scenetest
