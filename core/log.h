// The diagnostic log: one line-oriented text stream for the whole process.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>

namespace velmora::core {

struct Log {
    std::ofstream stream;

    // Opens for writing with truncation; an empty name leaves the stream failed, so lines drop.
    void open(const std::string& fileName);
    void close();
    void writeLine(std::string_view text);

    // Writes the pieces as one line, numbers in default stream formatting.
    template <typename... Parts>
    void write(const Parts&... parts)
    {
        std::ostringstream line;
        (line << ... << parts);
        writeLine(line.str());
    }
};

extern Log gLog;

}  // namespace velmora::core
