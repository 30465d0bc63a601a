// velmora-tool: inspection, content building and archive tools.
#include <algorithm>
#include <cstdio>
#include <iostream>

#include "tools/command.h"

namespace velmora::tools {

std::vector<Command>& commandTable()
{
    // Built on the first call, so registrars in different source files can add to it during static
    // initialization, whatever order they run in.
    static std::vector<Command> table;
    return table;
}

int fail(const std::string& text)
{
    std::cerr << "velmora-tool: " << text << '\n';
    return 1;
}

}  // namespace velmora::tools

int main(int argc, char** argv)
{
    using namespace velmora::tools;
    auto& table = commandTable();
    // Registration order across source files is unspecified; sorting keeps the help listing
    // predictable.
    std::sort(table.begin(), table.end(), [](const Command& a, const Command& b) { return a.name < b.name; });
    std::string name = argc > 1 ? argv[1] : "";
    if (name.empty() || name == "--help" || name == "help") {
        std::cout << "usage: velmora-tool COMMAND [ARGS]\n";
        for (const Command& c : table)
            std::cout << "  " << c.name << ' ' << c.usage << '\n';
        // Asking for help succeeds, while a missing or empty command name prints the same usage
        // but exits with 1.
        return name.empty() ? 1 : 0;
    }
    // A match implies argc is at least 2, so argv + 2 never passes the end; `velmora-tool NAME a
    // b` hands run {"a", "b"}.
    for (const Command& c : table)
        if (c.name == name)
            return c.run(Args(argv + 2, argv + argc));
    return fail("unknown command '" + name + "' (see velmora-tool --help)");
}
