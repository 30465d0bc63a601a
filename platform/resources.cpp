// Lookup of the embedded resources by (type, id).
#include "platform/resources.h"

namespace velmora::platform {

std::span<const std::uint8_t> findResource(std::string_view type, int id)
{
    for (std::size_t i = 0; i < kResourceCount; ++i) {
        const ResourceEntry& entry = kResourceTable[i];
        if (entry.id == id && type == entry.type)
            return {reinterpret_cast<const std::uint8_t*>(entry.begin),
                    static_cast<std::size_t>(entry.end - entry.begin)};
    }
    return {};
}

}  // namespace velmora::platform
