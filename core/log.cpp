// The diagnostic log: a file opened once per run, flushed after every line.
#include "core/log.h"

#include <iostream>

namespace velmora::core {

Log gLog;

void Log::open(const std::string& fileName)
{
    if (stream.is_open())
        stream.close();
    // Clears the failure left by an earlier unsuccessful open, which would otherwise make
    // writeLine drop text.
    stream.clear();
    stream.open(fileName, std::ios::out | std::ios::trunc);
}

void Log::close()
{
    if (stream.is_open())
        stream.close();
}

void Log::writeLine(std::string_view text)
{
    if (!stream)
        return;
    stream << text << '\n';
    stream.flush();
}

void Log::problem(std::string_view text)
{
    writeLine(text);
    if (problemsToStderr && problemsShown.emplace(text).second)
        std::cerr << "velmora: " << text << '\n';
}

}  // namespace velmora::core
