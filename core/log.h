// The diagnostic log: one line-oriented text stream for the whole process.
#pragma once

#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <string_view>

namespace velmora::core {

struct Log {
    std::ofstream stream;
    // The saver sets it: a damaged file's line goes to standard error too ("velmora: LINE"),
    // once, so that a run without --log still says what it left out. The tool reports itself.
    bool problemsToStderr = false;
    std::set<std::string> problemsShown;

    // Opens for writing with truncation; an empty name leaves the stream failed, so lines drop.
    void open(const std::string& fileName);
    void close();
    void writeLine(std::string_view text);
    // A line about a damaged or refused file: the log line, and standard error when asked.
    void problem(std::string_view text);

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
