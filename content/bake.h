// The demo interior generator: writes every baked media and resource file into a folder.
#pragma once

#include <string>

namespace velmora::content {

struct BakeSummary {
    int files = 0;
};

// Writes archive_a.rar, archive_b.rar and the resource files into outDir.
bool bakeAll(const std::string& outDir, BakeSummary& summary, std::string& error);

}  // namespace velmora::content
