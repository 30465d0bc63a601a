// Subcommands of velmora-tool register themselves here, one file per area.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace velmora::tools {

using Args = std::vector<std::string>;
using CommandFn = std::function<int(const Args&)>;

struct Command {
    std::string name;
    std::string usage;
    CommandFn run;
};

std::vector<Command>& commandTable();

// Registers a subcommand at start-up: `static CommandRegistrar reg{"name", "usage", fn};`
struct CommandRegistrar {
    CommandRegistrar(std::string name, std::string usage, CommandFn run)
    {
        commandTable().push_back({std::move(name), std::move(usage), std::move(run)});
    }
};

// Writes "velmora-tool: TEXT" to standard error and returns exit status 1.
int fail(const std::string& text);

}  // namespace velmora::tools
