/*
 * Creates the output folder and writes two stored RAR archives into it, the first with a folder
 * entry and a generated checkerboard texture, the second without entries. The first failed write
 * ends the bake with an error text, leaving earlier files in place.
 */
#include "content/bake.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <vector>

#include "media/rar_writer.h"

namespace velmora::content {
namespace {

// Uncompressed 24-bit TGA, bottom-up rows.
std::vector<std::uint8_t> checkerTga(int size, int cell)
{
    std::vector<std::uint8_t> out(18, 0);
    out[2] = 2;
    // Width and height are stored low byte first: 256 becomes 0, 1.
    out[12] = size & 0xFF;
    out[13] = size >> 8;
    out[14] = size & 0xFF;
    out[15] = size >> 8;
    out[16] = 24;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            // Cells alternate by parity: with cell 32, x = 40, y = 0 gives 1 + 0, a dark pixel.
            bool light = ((x / cell) + (y / cell)) % 2 == 0;
            std::uint8_t bgr[3] = {light ? std::uint8_t(255) : std::uint8_t(40), light ? std::uint8_t(0) : std::uint8_t(40),
                                   light ? std::uint8_t(255) : std::uint8_t(40)};
            out.insert(out.end(), bgr, bgr + 3);
        }
    return out;
}

bool writeFile(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes, std::string& error)
{
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open makes the write fail as well, so one test covers both.
    if (!file) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error)
{
    std::filesystem::path dir(outDir);
    std::error_code ec;
    // The error_code overload does not throw; a folder that could not be made shows up as a failed
    // write below.
    std::filesystem::create_directories(dir, ec);
    std::vector<media::RarWriteEntry> archiveA = {
        {"Textures", {}, true},
        {"Textures\\tex_default.tga", checkerTga(256, 32), false},
    };
    if (!writeFile(dir / "archive_a.rar", media::writeStoredRar(archiveA), error))
        return false;
    if (!writeFile(dir / "archive_b.rar", media::writeStoredRar({}), error))
        return false;
    summary.files = 2;
    return true;
}

}  // namespace velmora::content
