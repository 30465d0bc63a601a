// Opening the product web site: xdg-open with the address as its only argument, no shell.
#include <spawn.h>
#include <sys/types.h>

#include "settings/config_dialog.h"

extern char** environ;

namespace velmora::settings {

int openWebAddress(const std::string& url)
{
    // Only web addresses, and nothing xdg-open could take for an option.
    const bool web = url.rfind("http://", 0) == 0 || url.rfind("https://", 0) == 0;
    if (!web || url.find_first_of(" \t\r\n") != std::string::npos)
        return -1;
    std::string program = "xdg-open";
    std::string argument = url;
    char* argv[] = {program.data(), argument.data(), nullptr};
    pid_t pid = -1;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0)
        return -1;
    return static_cast<int>(pid);
}

}  // namespace velmora::settings
