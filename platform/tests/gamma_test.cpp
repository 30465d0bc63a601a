// Gamma ramp entries and the estimate of a ramp's exponent.
#include "platform/gamma.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::platform {
namespace {

GammaRamp rampOf(int multiplier)
{
    GammaRamp ramp{};
    for (int c = 0; c < 3; ++c)
        for (int j = 0; j < 256; ++j)
            ramp[c * 256 + j] = static_cast<std::uint16_t>(std::min(65535, j * multiplier));
    return ramp;
}

TEST(GammaRamp, EntriesFollowThePowerCurveWithDivisor256)
{
    const GammaRamp linear = buildGammaRamp(1.0);
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(linear[i], i * 256) << i;
        EXPECT_EQ(linear[256 + i], linear[i]);
        EXPECT_EQ(linear[512 + i], linear[i]);
    }
    EXPECT_EQ(linear[255], 65280);

    const GammaRamp dark = buildGammaRamp(4.0);
    EXPECT_EQ(dark[128], 4096);
    EXPECT_EQ(dark[0], 0);

    const GammaRamp bright = buildGammaRamp(0.5);
    EXPECT_EQ(bright[64], static_cast<std::uint16_t>(std::sqrt(0.25) * 65536.0));
}

TEST(GammaRamp, ZeroAndNegativeExponentsSaturateEveryEntry)
{
    for (double exponent : {0.0, -0.5, -3.0}) {
        const GammaRamp ramp = buildGammaRamp(exponent);
        for (int i = 0; i < 768; ++i)
            ASSERT_EQ(ramp[i], 65535) << "exponent " << exponent << " entry " << i;
    }
}

TEST(GammaEstimate, LinearRamps)
{
    EXPECT_DOUBLE_EQ(estimateRampGamma(rampOf(256)), 1.0);
    EXPECT_NEAR(estimateRampGamma(rampOf(257)), 0.978, 0.001);
}

TEST(GammaEstimate, RoundTripOfBuiltRamps)
{
    for (double g = 0.5; g <= 3.0001; g += 0.125)
        EXPECT_NEAR(estimateRampGamma(buildGammaRamp(g)), g, 0.002) << g;
}

TEST(GammaEstimate, RampWithoutUsableEntryIsNeutral)
{
    // An unreadable ramp stays zero-filled: every entry is skipped and no exponent is defined.
    const double estimate = estimateRampGamma(GammaRamp{});
    EXPECT_FALSE(std::isnan(estimate));
    EXPECT_DOUBLE_EQ(estimate, 1.0);

    // One usable channel keeps its estimate; the empty ones count as linear.
    GammaRamp partial{};
    const GammaRamp two = buildGammaRamp(2.0);
    std::copy(two.begin(), two.begin() + 256, partial.begin());
    EXPECT_NEAR(estimateRampGamma(partial), (2.0 + 1.0 + 1.0) / 3.0, 0.002);
}

TEST(GammaEstimate, NonZeroFirstEntryCountsButAddsNothing)
{
    GammaRamp ramp = rampOf(256);
    for (int c = 0; c < 3; ++c)
        ramp[c * 256] = 1000;
    // 255 entries give 1.0 each, entry 0 adds 0 but counts: 255 / 256.
    EXPECT_NEAR(estimateRampGamma(ramp), 255.0 / 256.0, 1e-12);
}

}  // namespace
}  // namespace velmora::platform
