// The compositor probe, the video driver choice and the gamma control, against a small
// compositor of the test's own (libwayland-server) that offers outputs, optionally a seat, and
// the gamma control manager, and records the tables it is handed.
#include "platform/gamma.h"
#include "platform/wayland_gamma.h"
#include "platform/wayland_session.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-server.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <thread>
#include <vector>

#include "wlr-gamma-control-unstable-v1-server-protocol.h"

namespace velmora::platform {
namespace {

namespace fs = std::filesystem;

// Runs a Wayland compositor inside the test process, on its own thread and socket, and drives
// probeWayland and the gamma functions against it. The client side finds it through
// WAYLAND_DISPLAY, so a FakeCompositor has to exist before the call under test. Requests are
// handled on the compositor's thread, which records tables and control counts in the FakeOutput
// entries under mutex_, and the test reads copies of them afterwards. chooseVideoDriver needs no
// compositor and is checked from a table of cases.
struct FakeOutput {
    std::string name;
    std::uint32_t gammaSize = 0;       // 0: the output has no gamma table
    bool refuseTables = false;         // the table is answered with a failure
    std::vector<std::uint16_t> table;  // the last table set
    // Refused controls are counted too, so a client that never destroyed those would leave the two
    // counts unequal.
    int controlsMade = 0;
    int controlsDestroyed = 0;
};

// A compositor on its own thread, in a runtime folder of its own.
class FakeCompositor {
public:
    // All globals are created before the thread starts, because the display is not meant to be
    // used from two threads at once.
    FakeCompositor(std::vector<FakeOutput> outputs, bool seat, bool gammaManager) : outputs_(std::move(outputs))
    {
        // The process id keeps test programs that run side by side apart; compositors of one
        // process reuse the name one after the other.
        runtime_ = fs::temp_directory_path() / ("velmora-wl-" + std::to_string(getpid()));
        fs::create_directories(runtime_);
        // Has to come before the socket is added: libwayland creates the socket in this folder,
        // and the client looks for it there.
        setenv("XDG_RUNTIME_DIR", runtime_.c_str(), 1);
        display_ = wl_display_create();
        const char* socket = wl_display_add_socket_auto(display_);
        setenv("WAYLAND_DISPLAY", socket, 1);
        // The address of each element becomes the global's user data, so outputs_ must not grow or
        // be reassigned from here on.
        for (FakeOutput& output : outputs_)
            wl_global_create(display_, &wl_output_interface, 4, &output, bindOutput);
        if (seat)
            wl_global_create(display_, &wl_seat_interface, 1, nullptr, bindSeat);
        if (gammaManager)
            wl_global_create(display_, &zwlr_gamma_control_manager_v1_interface, 1, this, bindManager);
        thread_ = std::thread([this] { wl_display_run(display_); });
    }

    // The thread is joined before clients and display are destroyed, so that no handler runs on
    // freed objects; the folder goes last, after the socket in it.
    ~FakeCompositor()
    {
        wl_display_terminate(display_);
        thread_.join();
        wl_display_destroy_clients(display_);
        wl_display_destroy(display_);
        unsetenv("WAYLAND_DISPLAY");
        fs::remove_all(runtime_);
    }

    // Read once the client's last round trip has returned: the compositor has handled all of it.
    FakeOutput output(std::size_t i)
    {
        std::lock_guard lock(mutex_);
        return outputs_[i];
    }

private:
    static void bindOutput(wl_client* client, void* data, uint32_t version, uint32_t id)
    {
        wl_resource* resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &kOutputImplementation, data, nullptr);
        // The name event exists from version 4 of wl_output and done from version 2; a client that
        // bound an older version must not be sent them. The gamma code binds version 1 and gets
        // neither.
        if (version >= 4)
            wl_output_send_name(resource, static_cast<FakeOutput*>(data)->name.c_str());
        if (version >= 2)
            wl_output_send_done(resource);
    }

    static void bindSeat(wl_client* client, void*, uint32_t version, uint32_t id)
    {
        // No implementation is set: the seat is there to be seen and bound, and takes no requests.
        wl_resource_create(client, &wl_seat_interface, static_cast<int>(version), id);
    }

    static void bindManager(wl_client* client, void* data, uint32_t version, uint32_t id)
    {
        wl_resource* resource =
            wl_resource_create(client, &zwlr_gamma_control_manager_v1_interface, static_cast<int>(version), id);
        wl_resource_set_implementation(resource, &kManagerImplementation, data, nullptr);
    }

    // Answers a new control at once, with its table size or with a failure, as the protocol asks.
    // The control's user data is the compositor, so the output it belongs to is noted in controls_
    // for the later requests.
    static void getControl(wl_client* client, wl_resource* manager, uint32_t id, wl_resource* outputResource)
    {
        auto* self = static_cast<FakeCompositor*>(wl_resource_get_user_data(manager));
        auto* output = static_cast<FakeOutput*>(wl_resource_get_user_data(outputResource));
        wl_resource* control = wl_resource_create(client, &zwlr_gamma_control_v1_interface, 1, id);
        wl_resource_set_implementation(control, &kControlImplementation, self, nullptr);
        std::lock_guard lock(self->mutex_);
        ++output->controlsMade;
        self->controls_.emplace_back(control, output);
        if (output->gammaSize == 0)
            zwlr_gamma_control_v1_send_failed(control);
        else
            zwlr_gamma_control_v1_send_gamma_size(control, output->gammaSize);
    }

    // Finds the output of a control and hands the compositor back through self. The callers use
    // the result unchecked, which holds because getControl lists each control before a request on
    // it can arrive. controls_ is touched on the compositor's thread alone, so the search takes no
    // lock.
    static FakeOutput* outputOf(wl_resource* control, FakeCompositor*& self)
    {
        self = static_cast<FakeCompositor*>(wl_resource_get_user_data(control));
        for (auto& [resource, output] : self->controls_)
            if (resource == control)
                return output;
        return nullptr;
    }

    static void setGamma(wl_client*, wl_resource* control, int32_t fd)
    {
        FakeCompositor* self = nullptr;
        FakeOutput* output = outputOf(control, self);
        std::lock_guard lock(self->mutex_);
        // Three channels in one block: a size of 256 makes 768 values, or 1536 bytes.
        std::vector<std::uint16_t> table(std::size_t(output->gammaSize) * 3);
        // Reads from offset 0 whatever the position of the descriptor, which is shared with the
        // client that wrote the file.
        const ssize_t bytes = pread(fd, table.data(), table.size() * 2, 0);
        // The received descriptor belongs to this handler, so it is closed before either way out.
        close(fd);
        if (bytes != static_cast<ssize_t>(table.size() * 2) || output->refuseTables) {
            zwlr_gamma_control_v1_send_failed(control);
            return;
        }
        output->table = std::move(table);
    }

    static void destroyControl(wl_client*, wl_resource* control)
    {
        FakeCompositor* self = nullptr;
        FakeOutput* output = outputOf(control, self);
        {
            std::lock_guard lock(self->mutex_);
            ++output->controlsDestroyed;
        }
        // For a destroy request the server library leaves it to the handler to free the resource.
        wl_resource_destroy(control);
    }

    static void destroyManager(wl_client*, wl_resource* manager) { wl_resource_destroy(manager); }
    static void releaseOutput(wl_client*, wl_resource* output) { wl_resource_destroy(output); }

    // The entries of these tables are matched by position to the protocol's requests, so their
    // order must stay that of the protocol file.
    static constexpr struct wl_output_interface kOutputImplementation = {releaseOutput};
    static constexpr struct zwlr_gamma_control_manager_v1_interface kManagerImplementation = {getControl,
                                                                                              destroyManager};
    static constexpr struct zwlr_gamma_control_v1_interface kControlImplementation = {setGamma, destroyControl};

    fs::path runtime_;
    wl_display* display_ = nullptr;
    std::thread thread_;
    // Guards what is recorded in outputs_, written by the compositor's thread and read by the
    // test's.
    std::mutex mutex_;
    std::vector<FakeOutput> outputs_;
    std::vector<std::pair<wl_resource*, FakeOutput*>> controls_;
};

// Repeats the steps of setWaylandGamma, so a comparison with it shows that the right table reached
// the right output, but says nothing about the curve itself. A size of 1024 gives 3072 values.
std::vector<std::uint16_t> expectedTable(double exponent, int size)
{
    const GammaRamp ramp = buildGammaRamp(exponent);
    std::vector<std::uint16_t> table;
    for (int c = 0; c < 3; ++c) {
        const std::vector<std::uint16_t> channel = resampleChannel(ramp.data() + c * 256, 256, size);
        table.insert(table.end(), channel.begin(), channel.end());
    }
    return table;
}

TEST(VideoDriverChoice, FollowsTheUserTheSessionAndTheSeat)
{
    WaylandOffer withSeat;
    withSeat.reached = true;
    withSeat.seat = true;
    WaylandOffer noSeat;
    noSeat.reached = true;
    const WaylandOffer unreached;
    struct Case {
        const char* user;
        bool wayland, x11;
        WaylandOffer offer;
        // Empty without a failure means that nothing is imposed: the user's variable or SDL
        // decides.
        const char* hint;
        bool fails;
    };
    // Without a seat, Wayland is struck from the user's list: "wayland,x11" leaves "x11", while
    // "wayland" leaves nothing and fails even though X11 is there.
    const Case cases[] = {
        {nullptr, true, true, withSeat, "wayland,x11", false},  // both named: the compositor's own
        {nullptr, true, false, withSeat, "wayland,x11", false},
        {nullptr, false, true, unreached, "", false},           // X11 alone: SDL's choice
        {nullptr, true, true, unreached, "", false},            // a compositor that does not answer
        {"", true, true, withSeat, "wayland,x11", false},       // an empty variable is no choice
        {"x11", true, true, withSeat, "", false},               // the user's driver wins
        {"wayland", true, true, withSeat, "", false},
        {nullptr, true, true, noSeat, "x11", false},            // no seat: through Xwayland
        {nullptr, true, false, noSeat, "", true},               // no seat and no X11: no run
        {"wayland,x11", true, true, noSeat, "x11", false},      // the user's list less Wayland
        {"wayland", true, true, noSeat, "", true},
        {"x11", true, true, noSeat, "", false},
    };
    for (const Case& c : cases) {
        const VideoDriverChoice choice = chooseVideoDriver(c.user, c.wayland, c.x11, c.offer);
        const std::string label = std::string(c.user ? c.user : "(unset)") + " wayland=" +
                                  std::to_string(c.wayland) + " x11=" + std::to_string(c.x11) +
                                  " reached=" + std::to_string(c.offer.reached) +
                                  " seat=" + std::to_string(c.offer.seat);
        EXPECT_EQ(choice.hint, c.hint) << label;
        EXPECT_EQ(!choice.failure.empty(), c.fails) << label;
        // A route other than the usual one is said in the log.
        if (!c.offer.seat && c.offer.reached && !c.fails && !choice.hint.empty())
            EXPECT_NE(choice.note.find("no input seat"), std::string::npos) << label;
    }
}

TEST(WaylandProbe, ListsSeatGammaControlAndOutputNames)
{
    // Cleared first, so that the session the test is started from is not the one probed.
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(probeWayland().reached);
    {
        // The inner blocks end each compositor before the next begins, as they share the folder's
        // name and the environment variable.
        FakeCompositor compositor({{"HEADLESS-1"}, {"HEADLESS-2"}}, true, true);
        const WaylandOffer offer = probeWayland();
        EXPECT_TRUE(offer.reached);
        EXPECT_TRUE(offer.seat);
        EXPECT_TRUE(offer.gammaControl);
        // The names are expected in the order in which the globals were created.
        EXPECT_EQ(offer.outputs, (std::vector<std::string>{"HEADLESS-1", "HEADLESS-2"}));
    }
    {
        // Headless weston's kind: outputs, no seat.
        FakeCompositor compositor({{"headless"}}, false, false);
        const WaylandOffer offer = probeWayland();
        EXPECT_TRUE(offer.reached);
        EXPECT_FALSE(offer.seat);
        EXPECT_FALSE(offer.gammaControl);
    }
    // A name that no compositor answers to.
    setenv("WAYLAND_DISPLAY", "velmora-nobody-here", 1);
    EXPECT_FALSE(probeWayland().reached);
    unsetenv("WAYLAND_DISPLAY");
}

TEST(WaylandGamma, EveryOutputWithATableGetsTheCurveAndGetsItsOwnBack)
{
    // One size equal to the ramp's own 256 entries, one that has to be stretched, and one that is
    // refused.
    FakeOutput small{"A", 256}, large{"B", 1024}, none{"C", 0};
    FakeCompositor compositor({small, large, none}, true, true);
    std::string why;
    ASSERT_TRUE(takeWaylandGamma(why)) << why;
    EXPECT_EQ(waylandGammaOutputs(), 2);
    ASSERT_TRUE(setWaylandGamma(2.0));
    // Its closing round trip makes the compositor handle the destroy requests before the counts
    // are read below.
    releaseWaylandGamma();
    EXPECT_EQ(waylandGammaOutputs(), 0);

    const FakeOutput a = compositor.output(0), b = compositor.output(1), c = compositor.output(2);
    EXPECT_EQ(a.table, expectedTable(2.0, 256));
    EXPECT_EQ(b.table, expectedTable(2.0, 1024));
    EXPECT_TRUE(c.table.empty());
    // Every control made is destroyed again, the refused one at once: the compositor puts the
    // tables back.
    for (const FakeOutput& output : {a, b, c}) {
        EXPECT_EQ(output.controlsMade, 1) << output.name;
        EXPECT_EQ(output.controlsDestroyed, 1) << output.name;
    }
}

TEST(WaylandGamma, NothingToTakeOrARefusedTableIsSaid)
{
    std::string why;
    {
        FakeCompositor compositor({{"A", 256}}, true, false);
        EXPECT_FALSE(takeWaylandGamma(why));
        EXPECT_NE(why.find("no gamma control"), std::string::npos) << why;
    }
    {
        // Here the manager is offered but the only output refuses, which must give another message
        // than a missing manager.
        FakeCompositor compositor({{"A", 0}}, true, true);
        EXPECT_FALSE(takeWaylandGamma(why));
        EXPECT_NE(why.find("no output"), std::string::npos) << why;
    }
    {
        FakeOutput refusing{"A", 256};
        refusing.refuseTables = true;
        FakeCompositor compositor({refusing}, true, true);
        // Taking still succeeds: the size is sent as usual, and the refusal comes only once a
        // table is handed over.
        ASSERT_TRUE(takeWaylandGamma(why)) << why;
        // The failure arrives in the round trip inside the call, the only control is dropped, and
        // no output is left to report success for.
        EXPECT_FALSE(setWaylandGamma(0.5));
        EXPECT_EQ(waylandGammaOutputs(), 0);
        releaseWaylandGamma();
        // The control went when the table was refused; the release after it must not destroy it a
        // second time.
        EXPECT_EQ(compositor.output(0).controlsDestroyed, 1);
    }
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(takeWaylandGamma(why));
}

}  // namespace
}  // namespace velmora::platform
