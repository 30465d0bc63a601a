// Floats from files turned into integers: truncated toward zero, saturated to the int range,
// and NaN mapped to a stated value, so that no stored value makes the conversion undefined.
#pragma once

#include <climits>

namespace velmora::math {

inline int truncToInt(float f, int nanValue = 0)
{
    if (f != f)
        return nanValue;
    if (f >= 2147483648.0f)  // 2^31; the largest float below it is an int
        return INT_MAX;
    if (f <= -2147483648.0f)
        return INT_MIN;
    return static_cast<int>(f);
}

}  // namespace velmora::math
