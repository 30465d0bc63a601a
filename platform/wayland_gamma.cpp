// wlr gamma control: one control per output; the table goes to the compositor as a memory file.
#include "platform/wayland_gamma.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/gamma.h"
#include "wlr-gamma-control-unstable-v1-client-protocol.h"

namespace velmora::platform {

namespace {

// Holds the gamma controls of a compositor's outputs in one state for the whole process, without a
// lock, so the calls belong on one thread. takeWaylandGamma connects, gathers the outputs and asks
// for a control on each, setWaylandGamma sends every held output a table of its own size, and
// releaseWaylandGamma gives everything up. Answers are delivered inside the round trips, where the
// listeners only note them; the calls act on them afterwards. An output counts as held while its
// control is not null.
struct OutputGamma {
    wl_output* output = nullptr;
    zwlr_gamma_control_v1* control = nullptr;
    std::uint32_t size = 0;
    bool failed = false;
};

struct WaylandGamma {
    wl_display* display = nullptr;
    wl_registry* registry = nullptr;
    zwlr_gamma_control_manager_v1* manager = nullptr;
    // Held by pointer because the address of each entry is its listener's data and must not move
    // when the vector grows.
    std::vector<std::unique_ptr<OutputGamma>> outputs;
} gWaylandGamma;

void gammaSize(void* data, zwlr_gamma_control_v1*, uint32_t size)
{
    static_cast<OutputGamma*>(data)->size = size;
}

void gammaFailed(void* data, zwlr_gamma_control_v1*)
{
    static_cast<OutputGamma*>(data)->failed = true;
}

const zwlr_gamma_control_v1_listener kControlListener = {gammaSize, gammaFailed};

// Runs once for each global during the first round trip. The first manager is kept, and outputs
// are only collected, since the manager may be announced after them.
void global(void*, wl_registry* registry, uint32_t name, const char* interface, uint32_t)
{
    auto& gamma = gWaylandGamma;
    if (std::strcmp(interface, zwlr_gamma_control_manager_v1_interface.name) == 0 && !gamma.manager) {
        gamma.manager = static_cast<zwlr_gamma_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_gamma_control_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto output = std::make_unique<OutputGamma>();
        output->output = static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 1));
        gamma.outputs.push_back(std::move(output));
    }
}

void globalRemove(void*, wl_registry*, uint32_t) {}

const wl_registry_listener kRegistryListener = {global, globalRemove};

// Destroying the control is what makes the compositor put the output's own table back. The null
// left behind marks the output as not held, so a second call does nothing.
void dropControl(OutputGamma& output)
{
    if (output.control)
        zwlr_gamma_control_v1_destroy(output.control);
    output.control = nullptr;
}

// Writes the three channels into an anonymous memory file; -1 when that fails.
int tableFile(const std::vector<std::uint16_t>& table)
{
    const int fd = memfd_create("velmora-gamma", MFD_CLOEXEC);
    if (fd < 0)
        return -1;
    const auto* bytes = reinterpret_cast<const char*>(table.data());
    std::size_t left = table.size() * sizeof(std::uint16_t);
    // write may take only part of the data or be interrupted by a signal, so it goes on until
    // nothing is left.
    while (left > 0) {
        const ssize_t written = write(fd, bytes, left);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            close(fd);
            return -1;
        }
        bytes += written;
        left -= static_cast<std::size_t>(written);
    }
    // The descriptor the compositor receives shares this position; without the rewind a plain read
    // there would start at the end.
    lseek(fd, 0, SEEK_SET);
    return fd;
}

}  // namespace

bool takeWaylandGamma(std::string& why)
{
    // Starts from an empty state, so taking twice does not leave the first connection open.
    releaseWaylandGamma();
    auto& gamma = gWaylandGamma;
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // The variable is checked first because wl_display_connect would fall back to a default socket
    // name when it is unset.
    if (!name || !*name || !(gamma.display = wl_display_connect(nullptr))) {
        why = "no Wayland compositor";
        releaseWaylandGamma();
        return false;
    }
    gamma.registry = wl_display_get_registry(gamma.display);
    wl_registry_add_listener(gamma.registry, &kRegistryListener, nullptr);
    // The globals arrive during this round trip; before it, manager is null even where the
    // compositor offers one.
    if (wl_display_roundtrip(gamma.display) < 0 || !gamma.manager) {
        why = "the compositor offers no gamma control";
        releaseWaylandGamma();
        return false;
    }
    for (auto& output : gamma.outputs) {
        output->control = zwlr_gamma_control_manager_v1_get_gamma_control(gamma.manager, output->output);
        zwlr_gamma_control_v1_add_listener(output->control, &kControlListener, output.get());
    }
    // The sizes, or the refusals (an output without a table, or one another client holds).
    wl_display_roundtrip(gamma.display);
    for (auto& output : gamma.outputs)
        if (output->failed || output->size == 0)
            dropControl(*output);
    if (waylandGammaOutputs() == 0) {
        why = "no output of the compositor has a gamma table";
        releaseWaylandGamma();
        return false;
    }
    return true;
}

bool setWaylandGamma(double exponent)
{
    auto& gamma = gWaylandGamma;
    if (!gamma.display)
        return false;
    const GammaRamp ramp = buildGammaRamp(exponent);
    for (auto& output : gamma.outputs) {
        if (!output->control)
            continue;
        std::vector<std::uint16_t> table;
        table.reserve(std::size_t(output->size) * 3);
        for (int c = 0; c < 3; ++c) {
            const std::vector<std::uint16_t> channel =
                resampleChannel(ramp.data() + c * 256, 256, static_cast<int>(output->size));
            table.insert(table.end(), channel.begin(), channel.end());
        }
        const int fd = tableFile(table);
        // Without a file this output is given up, and the others still get their tables.
        if (fd < 0) {
            dropControl(*output);
            continue;
        }
        zwlr_gamma_control_v1_set_gamma(output->control, fd);
        // libwayland duplicates the descriptor when the request is queued, so this copy can go
        // before anything is sent.
        close(fd);
    }
    // A table the compositor refuses comes back as a failure of its control.
    wl_display_roundtrip(gamma.display);
    for (auto& output : gamma.outputs)
        if (output->failed)
            dropControl(*output);
    // One output that took its table is enough for success.
    return waylandGammaOutputs() > 0;
}

int waylandGammaOutputs()
{
    int count = 0;
    for (const auto& output : gWaylandGamma.outputs)
        count += output->control != nullptr;
    return count;
}

// Also clears up after a take that stopped halfway, so each pointer is checked. Controls go before
// their outputs and the manager, and the display last, since the others live on its connection.
void releaseWaylandGamma()
{
    auto& gamma = gWaylandGamma;
    for (auto& output : gamma.outputs) {
        dropControl(*output);
        if (output->output)
            wl_output_destroy(output->output);
    }
    gamma.outputs.clear();
    if (gamma.manager)
        zwlr_gamma_control_manager_v1_destroy(gamma.manager);
    if (gamma.registry)
        wl_registry_destroy(gamma.registry);
    if (gamma.display) {
        // Sends the destroy requests and waits until the compositor has handled them;
        // disconnecting alone could lose those still queued.
        wl_display_roundtrip(gamma.display);
        wl_display_disconnect(gamma.display);
    }
    // Nulls the pointers, so that another release finds nothing to do and setWaylandGamma returns
    // false.
    gamma = {};
}

}  // namespace velmora::platform
