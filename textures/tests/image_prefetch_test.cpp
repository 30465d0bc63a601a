// The decode-ahead worker over archives in memory: which entries it decodes, the media store's
// archive order and name matching, each image handed out once with its mip levels, and
// nothing after the stop.
#include "textures/image_prefetch.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "media/rar_writer.h"
#include "textures/texture_manager.h"
#include "textures/tga_writer.h"

using namespace velmora;

namespace {

std::vector<std::uint8_t> solid(std::uint8_t level, int width = 4)
{
    return textures::encodeTga(width, 2, 3, std::vector<std::uint8_t>(std::size_t(width) * 2 * 3, level));
}

TEST(ImagePrefetch, HandsOutEachArchiveImageOnceInTheStoresOrder)
{
    const std::vector<std::uint8_t> a = media::writePackedRar({{"Textures\\A.tga", solid(10)},
                                                               {"Textures\\b.tga", solid(20, 8)},
                                                               {"Textures\\broken.tga", {1, 2, 3}},
                                                               {"Models\\x.bsm", solid(30)}});
    const std::vector<std::uint8_t> b = media::writeStoredRar({{"Textures\\a.tga", solid(40)},
                                                               {"Textures\\c.tga", solid(50)}});
    textures::startImagePrefetch(a, b);
    struct Case {
        const char* name;
        textures::ImageKind kind;
        int level;  // of the pixels handed out, -1 for nothing
        int width = 4;
    };
    const Case cases[] = {
        {"textures/a.TGA", textures::ImageKind::Tga, 10},     // archive A comes first, any case
        {"Textures\\A.tga", textures::ImageKind::Tga, -1},    // handed out already
        {"Textures/c.tga", textures::ImageKind::Tga, 50},     // only in B
        {"Textures/b.tga", textures::ImageKind::Jpeg, -1},    // asked as another kind: the caller decodes
        {"Textures/b.tga", textures::ImageKind::Tga, -1},     // and it is gone
        {"Textures/broken.tga", textures::ImageKind::Tga, -1},
        {"Models/x.bsm", textures::ImageKind::Tga, -1},
        {"Textures/none.tga", textures::ImageKind::Tga, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<textures::DecodedImage> image = textures::takePrefetchedImage(c.name, c.kind);
        ASSERT_EQ(image.has_value(), c.level >= 0);
        if (!image)
            continue;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->pixels, textures::decodeTga(solid(std::uint8_t(c.level), c.width))->pixels);
        // The mip levels come made: 2 x 1 and 1 x 1 of the same colour.
        EXPECT_EQ(image->levels, std::vector<std::uint8_t>((2 + 1) * 3, std::uint8_t(c.level)));
    }
    textures::stopImagePrefetch();
    textures::startImagePrefetch(a, b);
    textures::stopImagePrefetch();
    EXPECT_FALSE(textures::takePrefetchedImage("Textures/c.tga", textures::ImageKind::Tga)) << "stopped";
}

TEST(ImagePrefetch, HandsOutTheImagesOfAContentFolderByTheirPathInside)
{
    namespace fs = std::filesystem;
    const fs::path dir = fs::temp_directory_path() / ("velmora-prefetch-" + std::to_string(getpid()));
    fs::create_directories(dir / "Textures" / "Deep");
    const auto write = [&](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(dir / path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                          std::streamsize(bytes.size()));
    };
    write("Textures/A.tga", solid(10));
    write("Textures/Deep/b.TGA", solid(20, 8));
    write("Textures/twice.tga", solid(30));
    write("Textures/TWICE.tga", solid(40));
    write("Textures/broken.tga", {1, 2, 3});
    write("Textures/empty.tga", {});
    textures::startFolderImagePrefetch(dir.string());
    struct Case {
        const char* name;
        int level;  // -1 for nothing
        int width = 4;
    };
    const Case cases[] = {
        {"textures\\a.TGA", 10},           // any case, either slash
        {"Textures/A.tga", -1},            // handed out already
        {"Textures/deep/B.tga", 20, 8},    // in a subfolder
        {"Textures/twice.tga", -1},        // two files but for case: the store chooses
        {"Textures/broken.tga", -1},
        {"Textures/empty.tga", -1},
        {"../Textures/A.tga", -1},         // only paths inside the folder
        {"Textures/none.tga", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<textures::DecodedImage> image = textures::takePrefetchedImage(c.name, textures::ImageKind::Tga);
        ASSERT_EQ(image.has_value(), c.level >= 0);
        if (!image)
            continue;
        EXPECT_EQ(image->width, c.width);
        EXPECT_EQ(image->pixels, textures::decodeTga(solid(std::uint8_t(c.level), c.width))->pixels);
        EXPECT_FALSE(image->levels.empty());
    }
    textures::stopImagePrefetch();
    fs::remove_all(dir);
}

}  // namespace
