// Xwayland detection through RandR output names, and rootless mode through the server
// process's command line (the X connection's peer).
#include "platform/xwayland.h"

#include <sys/socket.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

// X11 last: its macros (None, Status) clash with ordinary names.
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

namespace velmora::platform {

namespace {

namespace fs = std::filesystem;

struct XwaylandFacts {
    bool asked = false;
    bool xwayland = false;
    bool rootless = false;
} gFacts;

bool hasXwaylandOutputs(Display* display)
{
    int eventBase = 0, errorBase = 0;
    if (!XRRQueryExtension(display, &eventBase, &errorBase))
        return false;
    XRRScreenResources* resources = XRRGetScreenResourcesCurrent(display, DefaultRootWindow(display));
    bool found = false;
    for (int i = 0; resources && i < resources->noutput && !found; ++i) {
        XRROutputInfo* output = XRRGetOutputInfo(display, resources, resources->outputs[i]);
        if (output && output->name)
            found = isXwaylandOutputName(std::string(output->name, output->nameLen));
        if (output)
            XRRFreeOutputInfo(output);
    }
    if (resources)
        XRRFreeScreenResources(resources);
    return found;
}

// The server's arguments, from the process at the other end of a local connection; empty
// where that cannot be seen (a remote server, another process namespace).
std::vector<std::string> serverArguments(Display* display)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.pid <= 0)
        return {};
    std::ifstream file("/proc/" + std::to_string(peer.pid) + "/cmdline", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)), {});
    std::vector<std::string> arguments;
    std::string::size_type start = 0;
    while (start < text.size()) {
        const std::string::size_type end = text.find('\0', start);
        arguments.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    return arguments;
}

void ask()
{
    if (gFacts.asked)
        return;
    gFacts.asked = true;
    const char* name = std::getenv("DISPLAY");
    Display* display = name && *name ? XOpenDisplay(nullptr) : nullptr;
    if (!display)
        return;
    gFacts.xwayland = hasXwaylandOutputs(display);
    if (gFacts.xwayland) {
        // Compositors start it rootless, on sockets they listen on themselves (so the peer is
        // the compositor); a rootful Xwayland started by hand listens itself and is the peer,
        // without -rootless. Where the peer cannot be seen, rootless is the guess.
        const std::vector<std::string> arguments = serverArguments(display);
        const bool peerIsXwayland =
            !arguments.empty() && fs::path(arguments.front()).filename().string() == "Xwayland";
        bool rootless = !peerIsXwayland;
        for (const std::string& argument : arguments)
            rootless = rootless || argument == "-rootless";
        gFacts.rootless = rootless;
    }
    XCloseDisplay(display);
}

}  // namespace

bool isXwaylandOutputName(const std::string& name)
{
    return name.rfind("XWAYLAND", 0) == 0;
}

bool runsOnXwayland()
{
    ask();
    return gFacts.xwayland;
}

bool xwaylandRootless()
{
    ask();
    return gFacts.xwayland && gFacts.rootless;
}

}  // namespace velmora::platform
