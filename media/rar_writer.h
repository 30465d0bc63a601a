// Writer of RAR archives (block format 1.5-4.x) whose entries are stored, not packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace velmora::media {

struct RarWriteEntry {
    std::string name;                 // as stored, e.g. "Textures\\tex_default.tga"
    std::vector<std::uint8_t> bytes;
    bool directory = false;
};

// The archive's bytes: marker, main header, one file header plus data per entry, end block.
std::vector<std::uint8_t> writeStoredRar(const std::vector<RarWriteEntry>& entries);

}  // namespace velmora::media
