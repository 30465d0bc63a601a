// TextureManager without a GL context: cache, probing order and its log lines, the default
// texture, resource sources, and the end of the run for undecodable images.
#include <gtest/gtest.h>

#include <algorithm>
#include <unistd.h>
#include <filesystem>
#include <fstream>

#include "core/log.h"
#include "media/media_store.h"
#include "media/rar_writer.h"
#include "textures/texture_manager.h"

using namespace velmora;
using textures::gTextureManager;

namespace {

// Builds a whole 1 x 1 TGA file in memory. The pixel must hold depth / 8 bytes in file order, so
// depth 24 takes blue, green, red.
std::vector<std::uint8_t> tga(int depth, std::vector<std::uint8_t> pixel)
{
    // The 18-byte header, then the one pixel.
    std::vector<std::uint8_t> t(18 + pixel.size(), 0);
    // Type 2 is uncompressed true colour, type 3 greyscale. The decoder refuses greyscale, so
    // depth 8 yields a file that is found but cannot be decoded.
    t[2] = depth == 8 ? 3 : 2;
    t[12] = 1;
    t[14] = 1;
    t[16] = static_cast<std::uint8_t>(depth);
    std::copy(pixel.begin(), pixel.end(), t.begin() + 18);
    return t;
}

}  // namespace

namespace {

class TextureManagerTest : public ::testing::Test {
protected:
    void serve(const std::vector<media::RarWriteEntry>& entries)
    {
        archive_ = media::writeStoredRar(entries);
        media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
        media::gMediaStore.setArchives(archive_, {});
    }
    void SetUp() override
    {
        ::setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);  // messages go to standard error
        gTextureManager.textures.clear();
        gTextureManager.offline = true;
        gTextureManager.nextOfflineName = 1;
        exits_.clear();
        gTextureManager.fatalExit = [this](int code) { exits_.push_back(code); };
        log_ = std::filesystem::temp_directory_path() / ("velmora_tex_" + std::to_string(::getpid()) + ".log");
        core::gLog.open(log_.string());
        serve({{"Textures\\tex_default.tga", tga(24, {1, 2, 3})},
               {"Textures\\tex_firewood_i.tga", tga(24, {4, 5, 6})},
               {"Textures\\A.tga", tga(24, {7, 8, 9})},
               {"Textures\\grey.tga", tga(8, {1})},
               {"Textures\\broken.jpg", {0xFF, 0xD8, 0xFF, 0x00, 0x01}},
               {"Textures\\broken.bmp", {'B', 'M', 0x01, 0x02, 0x03}},
               {"Textures\\picture.png", {1, 2, 3}},
               {"Textures\\only.jpg", {9}}});
    }
    void TearDown() override
    {
        core::gLog.close();
        std::filesystem::remove(log_);
        gTextureManager.fatalExit = nullptr;
        media::gMediaStore.setArchives({}, {});
    }
    std::vector<std::string> lines()
    {
        std::ifstream in(log_);
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);)
            out.push_back(line);
        return out;
    }

    std::vector<std::uint8_t> archive_;
    std::filesystem::path log_;
    std::vector<int> exits_;
};

}  // namespace

// The exact name is looked up first, then the same stem as .bmp, .tga and .jpg, ending at the
// first hit. Here .tga is found, so .jpg is never tried.
TEST_F(TextureManagerTest, BmpNameFoundAsTgaLogsFiveLines)
{
    std::uint32_t t = gTextureManager.getTexture("Textures/tex_firewood_i.bmp");
    EXPECT_NE(t, 0u);
    EXPECT_EQ(lines(), (std::vector<std::string>{"Start load Textures/tex_firewood_i.bmp",
                                                 "Try load original: Textures/tex_firewood_i.bmp",
                                                 "Try load Textures/tex_firewood_i.bmp",
                                                 "Try load Textures/tex_firewood_i.tga",
                                                 "Texture Textures/tex_firewood_i.tga loaded"}));
    // The cache key is the name asked for, not the one found, so a later request for the .tga name
    // would not hit this entry.
    EXPECT_EQ(gTextureManager.textures.at("Textures/tex_firewood_i.bmp"), t);
    EXPECT_EQ(gTextureManager.textures.count("Textures/tex_firewood_i.tga"), 0u);
}

TEST_F(TextureManagerTest, CachedByExactNameAndCaseMakesTwoKeys)
{
    std::uint32_t a = gTextureManager.getTexture("Textures/tex_default.tga");
    std::size_t logged = lines().size();
    EXPECT_EQ(logged, 3u);  // Start load, Try load original, Texture ... loaded
    EXPECT_EQ(gTextureManager.getTexture("Textures/tex_default.tga"), a);
    EXPECT_EQ(lines().size(), logged);  // the second request logs nothing
    // The archive holds one A.tga and its lookup ignores case, but the cache compares names
    // exactly, so the two spellings get a texture each.
    std::uint32_t upper = gTextureManager.getTexture("Textures/A.tga");
    std::uint32_t lower = gTextureManager.getTexture("Textures/a.tga");
    EXPECT_NE(upper, lower);
    EXPECT_NE(lower, 0u);
}

TEST_F(TextureManagerTest, MissingNamesGetDefaultTexturesOfTheirOwn)
{
    std::uint32_t first = gTextureManager.getTexture("Textures/nothing.tga");
    std::uint32_t second = gTextureManager.getTexture("Textures/nothing_either.tga");
    EXPECT_NE(first, 0u);
    EXPECT_NE(second, 0u);
    EXPECT_NE(first, second);
    std::vector<std::string> l = lines();
    // Seven lines for each of the two names: the default texture is loaded again for the second
    // one, not shared.
    ASSERT_EQ(l.size(), 14u);
    EXPECT_EQ(std::vector<std::string>(l.begin(), l.begin() + 7),
              (std::vector<std::string>{"Start load Textures/nothing.tga", "Try load original: Textures/nothing.tga",
                                        "Try load Textures/nothing.bmp", "Try load Textures/nothing.tga",
                                        "Try load Textures/nothing.jpg",
                                        "--Unable load Textures/nothing.tga-------------------------",
                                        "Loading default texture"}));
    EXPECT_TRUE(exits_.empty());
}

TEST_F(TextureManagerTest, UnknownExtensionsMakeNoTexture)
{
    // An existing name with another extension makes no texture, logs "loaded", and is tried again.
    EXPECT_EQ(gTextureManager.getTexture("Textures/picture.png"), 0u);
    // "loaded" only says that the name was found; no image was made from it.
    EXPECT_EQ(lines().back(), "Texture Textures/picture.png loaded");
    std::size_t n = lines().size();
    EXPECT_EQ(gTextureManager.getTexture("Textures/picture.png"), 0u);
    // The result 0 does not count as cached, so the second request logs the same three lines
    // again: start, original, loaded.
    EXPECT_EQ(lines().size(), n + 3);
}

TEST_F(TextureManagerTest, UndecodableImagesEndTheRun)
{
    ::testing::internal::CaptureStderr();
    gTextureManager.getTexture("Textures/grey.tga");
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: Unable open Textures/grey.tga\n");
    EXPECT_EQ(exits_, (std::vector<int>{1})) << "a run that cannot show its picture ends with status 1";
    // A resource that does not exist is an image that cannot be decoded (this test has none),
    // even when the media store holds the name.
    ::testing::internal::CaptureStderr();
    gTextureManager.getTexture("Notification/loading.tga", 161);
    gTextureManager.getTexture("Textures/A.tga", 158);
    err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "Error: Unable open Notification/loading.tga\nError: Unable open Textures/A.tga\n");
    // A corrupt JPEG ends the run without a message box, with one line naming it on standard
    // error and none in the log.
    ::testing::internal::CaptureStderr();
    gTextureManager.getTexture("Textures/broken.jpg");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velmora: Textures/broken.jpg: the image cannot be decoded\n");
    EXPECT_EQ(exits_, (std::vector<int>{1, 1, 1, 1}));
    // So does a BMP the reader rejects (it once ended the run with status 0 and said nothing).
    ::testing::internal::CaptureStderr();
    gTextureManager.getTexture("Textures/broken.bmp");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "velmora: Textures/broken.bmp: the image cannot be decoded\n");
    EXPECT_EQ(exits_, (std::vector<int>{1, 1, 1, 1, 1}));
    const std::vector<std::string> l = lines();
    EXPECT_TRUE(std::none_of(l.begin(), l.end(), [](const std::string& line) { return line.find("Unable decode") != std::string::npos; }));
    // Without the default texture, a missing name ends the run with its message.
    serve({});
    ::testing::internal::CaptureStderr();
    gTextureManager.getTexture("Textures/gone.tga");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Error: Unable open Textures/tex_default.tga\n");
    EXPECT_EQ(exits_.size(), 6u);
}
