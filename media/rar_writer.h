// Writer of RAR archives (block format 1.5-4.x) whose entries are stored, not packed.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "media/rar20_pack.h"

namespace velmora::media {

struct RarWriteEntry {
    std::string name;                 // e.g. "Textures\\tex_default.tga"; "/" is written as "\"
    std::vector<std::uint8_t> bytes;
    bool directory = false;
};

// The archive's bytes: marker, main header, one file header plus data per entry, end block.
// Every top-level folder gets a directory entry of its own, before its first file, unless the
// list already has one. Names with bytes above 0x7F are written as UTF-8 Unicode names.
std::vector<std::uint8_t> writeStoredRar(const std::vector<RarWriteEntry>& entries);

// The same layout with every file packed by the RAR 2.0 method (unpack version 20, method 0x33)
// and the dictionary size of the options in its flags.
std::vector<std::uint8_t> writePackedRar(const std::vector<RarWriteEntry>& entries,
                                         const Rar20PackOptions& options = {});

}  // namespace velmora::media
