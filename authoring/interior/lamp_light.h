// A lamp's candela and the GL light it gives moving placed models (LightDef::intensity and
// range). The bake's light falls with the square of the distance and is gamma encoded for the
// picture, so what a surface shows of it falls as d^(-2/2.2) = d^-0.91; the fixed-function light
// falls as 1 / (1 + k d) with k = range * 2e-6 per unit. A steep k of 10 per metre makes that
// 1 / (1 + 10 d) ~ 1 / (10 d): within 10 % of the bake's shape from 0.3 m to 8 m, whatever the
// lamp's power (a stronger lamp gets more intensity, never a stronger falloff). The intensity
// then gives a surface facing the lamp 2 m away what the bake gives it (the material's ambient
// 0.2 of the light's 1.6 and its diffuse 0.8). The importer and the exporter share it.
#pragma once

#include <algorithm>
#include <cmath>

namespace velmora::authoring {

inline constexpr double kGlFalloffPerMetre = 10;
inline constexpr double kGlLightAtTwoMetres = (0.2 * 1.6 + 0.8) / (1 + kGlFalloffPerMetre * 2);
inline constexpr float kGlIntensityMost = 64;

// The range (linear attenuation / 2e-6 per unit) of every lamp's GL light.
inline float dynamicRange(double unitsPerMetre)
{
    return float(kGlFalloffPerMetre / (std::max(unitsPerMetre, 1e-6) * 2e-6));
}

inline float dynamicIntensityOfCandela(double candela)
{
    const double atTwoMetres = std::pow(std::max(0.0, candela) / 683.0 / 3.14159265358979 / 4.0, 1 / 2.2);
    return float(std::clamp(atTwoMetres / kGlLightAtTwoMetres, 0.0, double(kGlIntensityMost)));
}

inline double candelaOfDynamicIntensity(float intensity)
{
    const double atTwoMetres = std::clamp(double(intensity), 0.0, double(kGlIntensityMost)) * kGlLightAtTwoMetres;
    return std::pow(atTwoMetres, 2.2) * 683.0 * 3.14159265358979 * 4.0;
}

}  // namespace velmora::authoring
