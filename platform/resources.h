// Resources embedded in the executable at build time, found by type and id.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace velmora::platform {

struct ResourceEntry {
    const char* type;
    int id;
    const unsigned char* begin;
    const unsigned char* end;
};

// The bytes of resource (type, id); an empty span when there is none.
std::span<const std::uint8_t> findResource(std::string_view type, int id);

// The generated table (resources/); empty in builds that carry no resources.
extern const ResourceEntry* const kResourceTable;
extern const std::size_t kResourceCount;

}  // namespace velmora::platform
