// A lamp's candela and the GL light it gives placed models (LightDef::intensity): the light a
// surface facing the lamp 2 m away gets from the bake, gamma encoded as the lightmaps are, is
// what the GL light gives it there (the material's ambient 0.2 of the light's 1.6 and its
// diffuse 0.8, halved by the attenuation the importer sets). The importer and the exporter share it.
#pragma once

#include <algorithm>
#include <cmath>

namespace velmora::authoring {

inline float dynamicIntensityOfCandela(double candela)
{
    const double atTwoMetres = std::pow(std::max(0.0, candela) / 683.0 / 3.14159265358979 / 4.0, 1 / 2.2);
    return float(std::clamp(atTwoMetres * 2.0 / (0.2 * 1.6 + 0.8), 0.0, 4.0));
}

inline double candelaOfDynamicIntensity(float intensity)
{
    const double atTwoMetres = std::clamp(double(intensity), 0.0, 4.0) * (0.2 * 1.6 + 0.8) / 2.0;
    return std::pow(atTwoMetres, 2.2) * 683.0 * 3.14159265358979 * 4.0;
}

}  // namespace velmora::authoring
