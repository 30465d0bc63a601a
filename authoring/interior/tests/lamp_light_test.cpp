// The GL light of moving placed models against the bake's light it stands in for: what a surface
// facing the lamp shows, gamma encoded, at the distances models are seen from.
#include "authoring/interior/lamp_light.h"

#include <gtest/gtest.h>

#include <cmath>

namespace velmora::authoring {
namespace {

// The fixed-function light on a surface facing the lamp d metres away: (ambient 0.2 x 1.6 +
// diffuse 0.8) x intensity / (1 + range x 2e-6 x d in units).
double glLight(float intensity, float range, double metres, double unitsPerMetre)
{
    return (0.2 * 1.6 + 0.8) * intensity / (1 + range * 2e-6 * metres * unitsPerMetre);
}

// The bake's light there, gamma encoded as the lightmaps (before it clips at white).
double bakeLight(double candela, double metres)
{
    return std::pow(candela / 683.0 / 3.14159265358979 / (metres * metres), 1 / 2.2);
}

TEST(LampLight, GlLightFallsAsTheBakedLightShowsWhateverTheLampsPower)
{
    for (double unitsPerMetre : {100.0, 1.0}) {
        const float range = dynamicRange(unitsPerMetre);
        for (double candela : {200.0, 5435.0, 40000.0}) {
            const float intensity = dynamicIntensityOfCandela(candela);
            for (double d : {0.3, 0.5, 1.0, 2.0, 3.0, 5.0, 8.0}) {
                const double ratio = glLight(intensity, range, d, unitsPerMetre) / bakeLight(candela, d);
                EXPECT_NEAR(ratio, 1.0, 0.1) << candela << " cd at " << d << " m, " << unitsPerMetre << " units/m";
            }
            // The export's way back gives the same lamp.
            EXPECT_NEAR(candelaOfDynamicIntensity(intensity), candela, 1e-3 * candela);
        }
    }
    EXPECT_EQ(dynamicIntensityOfCandela(0), 0.0f);
    EXPECT_EQ(dynamicIntensityOfCandela(-5), 0.0f);
}

}  // namespace
}  // namespace velmora::authoring
