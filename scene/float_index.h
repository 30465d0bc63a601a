// Indices stored as floats: truncated toward zero and checked against their array.
#pragma once

#include <cstddef>
#include <cstdint>

namespace velmora::scene {

// True with out = trunc(f) when that is a valid index below count; NaN, infinities and values
// outside the array are refused.
inline bool floatIndex(float f, std::size_t count, std::uint32_t& out)
{
    if (!(f > -1.0f) || !(f < 4294967296.0f))
        return false;
    std::uint64_t i = static_cast<std::uint64_t>(static_cast<double>(f) < 0 ? 0.0 : static_cast<double>(f));
    if (i >= count)
        return false;
    out = static_cast<std::uint32_t>(i);
    return true;
}

}  // namespace velmora::scene
