// Whole-file replacement: the bytes land, planted links are replaced rather than followed,
// the permissions hold, and a failure leaves nothing behind.
#include "platform/file_replace.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace fs = std::filesystem;

namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::span<const std::uint8_t> bytesOf(const std::string& text)
{
    return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

TEST(ReplaceFile, WritesWholeFilesAndNeverFollowsWhatIsPlanted)
{
    std::string pattern = (fs::temp_directory_path() / "velmora-replace-XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const fs::path out = dir / "out.rar";
    const fs::path victim = dir / "victim";
    std::ofstream(victim) << "keep";
    // Links planted at the target and at the names older writers used.
    fs::create_symlink(victim, out);
    fs::create_symlink(victim, dir / "out.rar.tmp");
    std::string error;
    ASSERT_TRUE(velmora::platform::replaceFile(out.string(), bytesOf("new bytes"), error, {.durable = true})) << error;
    EXPECT_EQ(readText(victim), "keep");
    EXPECT_FALSE(fs::is_symlink(out));
    EXPECT_EQ(readText(out), "new bytes");

    ASSERT_TRUE(velmora::platform::replaceFile(out.string(), bytesOf("private"), error, {.mode = 0600})) << error;
    struct stat st {};
    ASSERT_EQ(stat(out.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A folder that is not there: a reason, and no temporary file anywhere.
    EXPECT_FALSE(velmora::platform::replaceFile((dir / "missing" / "x").string(), bytesOf("x"), error));
    EXPECT_NE(error.find("cannot create a temporary file in"), std::string::npos) << error;
    int entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(dir))
        ++entries;
    EXPECT_EQ(entries, 3);  // victim, out.rar, out.rar.tmp
    fs::remove_all(dir);
}

}  // namespace
