// Images decoded from the executable's "CustomData" resources rather than the media store.
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "textures/image_decoder.h"

using namespace velmora;

TEST(ResourceImages, SourceIdsDecodeTheResources)
{
    if (platform::findResource("CustomData", 159).empty())
        GTEST_SKIP() << "this build carries no resource 159";
    auto white = textures::loadTgaImage("Notification/white.tga", 159);
    ASSERT_TRUE(white);
    EXPECT_EQ(white->width, 1);
    EXPECT_EQ(white->height, 1);
    EXPECT_EQ(white->components, 4);
    // Transparent white: drawn over a corner of the loading screen, it must leave it as it is.
    EXPECT_EQ(white->pixels, (std::vector<std::uint8_t>{255, 255, 255, 0}));
    if (!platform::findResource("CustomData", 156).empty()) {
        auto loading = textures::loadJpegImage("Notification/loading.jpg", 156);
        ASSERT_TRUE(loading);
        EXPECT_EQ(loading->components, 3);
        EXPECT_GT(loading->width, 0);
        EXPECT_EQ(loading->pixels.size(), std::size_t(loading->width) * loading->height * 3);
    }
    // The name only serves messages: a name the media store lacks still decodes.
    EXPECT_TRUE(textures::loadTgaImage("no such media name", 159));
}
