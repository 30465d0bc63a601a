// The still picture shown once while the scene loads.
#pragma once

#include <array>
#include <string_view>

namespace velmora::overlay {

struct LoadingImage {
    std::string_view name;  // texture-manager key only; the bytes come from the resource
    int resourceId;
    float x, y, halfWidth, halfHeight;
};

// The picture and the four corner images, in drawing order, for a screen of width x height pixels.
std::array<LoadingImage, 5> loadingScreenLayout(float width, float height);

// Clears, draws the picture and the corner images, and presents the frame.
void drawLoadingScreen();

}  // namespace velmora::overlay
