// Camera-order generator: a linear congruential generator with the classic
// 15-bit output range, so every seed gives the same tour on every machine.
#include "render/camera_random.h"

#include "core/front_end.h"

#include "platform/clock.h"

namespace velmora::render {

namespace {
std::uint32_t gCameraRandomState = 1;
}

void seedCameraRandom(std::uint32_t seed)
{
    gCameraRandomState = seed;
}

void reseedCameraRandom()
{
    if (core::gFrontEnd.seed)
        seedCameraRandom(*core::gFrontEnd.seed);
    else
        seedCameraRandom(platform::readMillisecondClock());
}

int cameraRandom()
{
    gCameraRandomState = gCameraRandomState * 214013u + 2531011u;
    return static_cast<int>((gCameraRandomState >> 16) & 0x7fffu);
}

std::int32_t pickFromCameraBag(std::vector<std::int32_t>& bag, std::size_t cameraCount)
{
    if (bag.empty())
        return 0;
    const std::size_t m = bag.size();
    const std::size_t r = (m - 1 == 0) ? 0 : static_cast<std::size_t>(cameraRandom()) % (m - 1);
    std::int32_t picked = bag[r];
    bag.erase(bag.begin() + static_cast<std::ptrdiff_t>(r));
    if (picked < 0 || static_cast<std::size_t>(picked) >= cameraCount)
        picked = 0;
    return picked;
}

}  // namespace velmora::render
