// The per-user settings store: "name=value" lines of unsigned 32-bit numbers in
// ${XDG_CONFIG_HOME:-$HOME/.config}/Ondrik Studio/Velmora 3D Screensaver.conf, written atomically.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace velmora::settings {

using StoreValues = std::vector<std::pair<std::string, std::uint32_t>>;

struct StoreParse {
    StoreValues values;      // in file order, one per name (a later line wins)
    int malformedLines = 0;  // lines that are not name=number; they read as missing
};

// Files larger than this are not settings files; they read as missing.
constexpr std::size_t kMaxStoreFileSize = 64 * 1024;

// The store file's path; empty when neither XDG_CONFIG_HOME nor a home folder is known.
std::string storePath();

// Parses the text of a store file. Pure.
StoreParse parseStoreText(std::string_view text);
// The text of a store file holding `values`.
std::string formatStoreText(const StoreValues& values);

// All values of the store; nothing when the file is missing or unreadable. A malformed file is
// reported once on standard error and its good lines are kept.
std::optional<StoreValues> readStore();

// One value: nothing when the store or the value cannot be read.
std::optional<std::uint32_t> readRegistryValue(std::string_view name);
// One value, 0 when it cannot be read.
std::uint32_t readRegistryDword(std::string_view name);

// Sets the values (others in the file are kept) and replaces the file atomically: a temporary
// file in the same folder, fsync, rename. False when nothing could be written.
bool writeRegistryValues(const StoreValues& values);

// Why the first failed save of this process failed (empty when none did). The failure is also
// written once to standard error and the log.
const std::string& lastSaveError();

// Temporary files of a save older than this are left over from a killed save and removed.
constexpr long kStaleTemporarySeconds = 60;
// One value; failures write nothing and are not reported.
void writeRegistryDword(std::string_view name, std::uint32_t value);

}  // namespace velmora::settings
