// Gamma ramp entries and the estimate of a ramp's exponent.
#include "platform/gamma.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::platform {
namespace {

// Checks gamma ramps as plain tables of numbers: a ramp holds 768 entries of 16 bits, three
// channels of 256 laid end to end, so channel c begins at c * 256. rampOf makes straight ramps of
// a chosen slope, which go to estimateRampGamma beside the curves of buildGammaRamp. The last test
// bends found channels of 256 and 1024 entries with composeChannel and compares them with a
// reference worked out in the test itself.
GammaRamp rampOf(int multiplier)
{
    GammaRamp ramp{};
    // The cap keeps the narrowing to 16 bits from wrapping; slope 257 just fits, as 255 * 257 is
    // 65535.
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
    // The top entry stays short of 65535 because the divisor is 256: 255 / 256 * 65536 = 65280.
    EXPECT_EQ(linear[255], 65280);

    const GammaRamp dark = buildGammaRamp(4.0);
    // (128 / 256)^4 is 1/16, and 65536 / 16 = 4096.
    EXPECT_EQ(dark[128], 4096);
    EXPECT_EQ(dark[0], 0);

    const GammaRamp bright = buildGammaRamp(0.5);
    EXPECT_EQ(bright[64], static_cast<std::uint16_t>(std::sqrt(0.25) * 65536.0));
}

TEST(GammaRamp, ZeroAndNegativeExponentsSaturateEveryEntry)
{
    // Exponent 0 puts the curve at 65536, one past 16 bits, and negative ones go higher still; a
    // plain narrowing would wrap, so the cap is what is expected.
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
    // Steps of 0.125 are exact in binary, so g lands on 3.0 itself and the loop makes 21 rounds.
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

TEST(GammaCompose, TheExponentGoesBeforeTheRampFound)
{
    struct Case {
        const char* what;
        std::vector<std::uint16_t> found;
        double exponent;
    } cases[] = {
        {"linear, 256 entries", {}, 2.0},
        {"a calibration at half strength, 1024 entries", {}, 0.5},
        {"a night-light curve, 256 entries", {}, 3.0},
    };
    for (int k = 0; k < 256; ++k)
        cases[0].found.push_back(static_cast<std::uint16_t>(k * 257));
    for (int k = 0; k < 1024; ++k)
        cases[1].found.push_back(static_cast<std::uint16_t>(k * 65535.0 / 1023 * 0.5));
    for (int k = 0; k < 256; ++k)
        cases[2].found.push_back(static_cast<std::uint16_t>(std::pow(k / 255.0, 1.4) * 65535.0));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::uint16_t> composed = composeChannel(c.found, c.exponent);
        ASSERT_EQ(composed.size(), c.found.size());
        const int size = static_cast<int>(c.found.size());
        // Both ends are included: k = 0 must not read below the table, nor the last k beyond it.
        for (int k : {0, size / 4, size / 2, size - 1}) {
            // The power curve's value at k, then the found ramp read there.
            const double curve = std::min(65535.0, std::pow(static_cast<double>(k) / (size - 1) * 255.0 / 256.0,
                                                            c.exponent) * 65536.0);
            // For the linear case at exponent 2 and k = 128, curve is 0.25 * 65536 = 16384 and
            // position 63.75, so three quarters of entry 64 mix with one quarter of entry 63.
            const double position = curve / 65535.0 * (size - 1);
            const int below = static_cast<int>(position);
            const double t = position - below;
            const double expected = c.found[below] * (1 - t) + c.found[std::min(below + 1, size - 1)] * t;
            EXPECT_NEAR(composed[k], expected, 0.01 * 65535) << k;
        }
        for (int k = 1; k < size; ++k)
            ASSERT_GE(composed[k], composed[k - 1]) << "a rising ramp stays rising at " << k;
    }
    EXPECT_TRUE(isNeutralExponent(1.0));
    EXPECT_TRUE(isNeutralExponent(4.0 - 3.0f));
    EXPECT_FALSE(isNeutralExponent(1.01));
}

}  // namespace
}  // namespace velmora::platform
