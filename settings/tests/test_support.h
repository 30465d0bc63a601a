// Helpers of the settings tests: a private XDG_CONFIG_HOME, the shipped resource texts.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace velmora::settings::testsupport {

// Reads and writes whole files for the settings tests and gives a test a store folder of its own.
// A ConfigHome has to be constructed before the tested code looks for its store, because it works
// by changing an environment variable of the process.
inline std::vector<std::uint8_t> readBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::string readText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void writeText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    // The unnamed stream closes at the end of the statement, so the text is in the file before the
    // caller goes on.
    std::ofstream(path, std::ios::binary) << text;
}

// A resource text of the source tree (resources/NAME).
inline std::vector<std::uint8_t> shippedResource(const char* name)
{
    const char* source = std::getenv("VELMORA_SOURCE_DIR");
    std::filesystem::path path = std::filesystem::path(source ? source : ".") / "resources" / name;
    std::vector<std::uint8_t> bytes = readBytes(path);
    // The expectation marks the test as failed but does not stop it, so the caller still receives
    // the empty bytes.
    EXPECT_FALSE(bytes.empty()) << "missing " << path;
    return bytes;
}

// Points XDG_CONFIG_HOME at a fresh empty folder for the lifetime of the object.
class ConfigHome {
public:
    ConfigHome()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "velmora-config-XXXXXX").string();
        // mkdtemp writes the final name over the X characters, so it needs the writable buffer of
        // pattern.
        dir_ = mkdtemp(pattern.data());
        setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    }
    ~ConfigHome()
    {
        std::error_code ec;
        // A test may have made the folder read-only, which would stop its removal. The error code
        // keeps the destructor from throwing.
        std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(dir_, ec);
    }
    const std::filesystem::path& dir() const { return dir_; }
    std::filesystem::path storeFile() const
    {
        return dir_ / "Ondrik Studio" / "Velmora 3D Screensaver.conf";
    }

private:
    std::filesystem::path dir_;
};

}  // namespace velmora::settings::testsupport
