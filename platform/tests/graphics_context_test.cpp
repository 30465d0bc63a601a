// Pure parts of the context set-up and the clock seam: pixel formats, snapshot sizes, the
// deterministic counter and the fixed time of day.
#include "platform/clock.h"
#include "platform/gl_api.h"
#include "platform/graphics_context.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace velmora::platform {
namespace {

// Each row names a colour depth and the whole format expected for it. The colour sizes add up to
// that depth, 5+6+5+0 = 16 and 8+8+8+8 = 32, so the 16-bit mode leaves nothing for alpha.
TEST(PixelFormat, DepthOfTheVideoModeChoosesTheSizes)
{
    struct Case {
        int bits;
        PixelFormat format;
    };
    for (const Case& c : {Case{16, {5, 6, 5, 0, 16, 8}}, Case{32, {8, 8, 8, 8, 24, 8}}}) {
        const PixelFormat f = pixelFormatFor(c.bits);
        EXPECT_EQ(f.red, c.format.red) << c.bits;
        EXPECT_EQ(f.green, c.format.green) << c.bits;
        EXPECT_EQ(f.blue, c.format.blue) << c.bits;
        EXPECT_EQ(f.alpha, c.format.alpha) << c.bits;
        EXPECT_EQ(f.depth, c.format.depth) << c.bits;
        EXPECT_EQ(f.stencil, c.format.stencil) << c.bits;
    }
}

TEST(SnapshotSize, FollowsTheVideoModeHeight)
{
    struct Case {
        int height, size;
    };
    // The rows sit on both sides of each step: 512 gives 512 but 511 drops to 256, and 1200 gives
    // 1024 because sizes round down to a power of two. A height of 0 still gives 256, the floor.
    for (const Case& c : {Case{768, 512}, Case{600, 512}, Case{512, 512}, Case{1024, 1024}, Case{1200, 1024},
                          Case{511, 256}, Case{480, 256}, Case{0, 256}})
        EXPECT_EQ(snapshotSizeFor(c.height), c.size) << c.height;
}

TEST(Clock, FixedStepAdvancesTheCounterAndTheMillisecondsByOneStepPerRead)
{
    // The first member is the fixed step in ticks. The override outlives the test, so the last
    // line puts the real clock back for the tests that follow.
    configureClock(ClockOverride{2.0f, {}, {}, {}});
    const std::int64_t frequency = readCounterFrequency();
    std::int64_t first = 0, second = 0;
    ASSERT_TRUE(readCounter(first));
    ASSERT_TRUE(readCounter(second));
    // Raw step = ticks * 50 * 1.1 / frequency.
    EXPECT_NEAR(static_cast<double>(second - first) * 55.0 / static_cast<double>(frequency), 2.0, 1e-9);

    // The count restarts from zero here, so the two counter reads above cannot add to the total.
    restartMillisecondClock();
    std::uint32_t last = 0;
    // One step is 2/55 s, about 36.36 ms. Cutting each step to whole milliseconds would end at 55
    // * 36 = 1980, so 2000 shows that the fractions are kept.
    for (int i = 1; i <= 55; ++i)
        last = readMillisecondClock();
    EXPECT_EQ(last, 2000u);  // 55 steps of 2 ticks of 1/55 s
    configureClock(ClockOverride{});
}

TEST(Clock, FixedTimeOfDayReplacesOnlyTheTime)
{
    // The step stays unset and just hour, minute and second are given. The date still comes from
    // the system, hence the loose lower bound on the year.
    configureClock(ClockOverride{{}, 7, 8, 9});
    const LocalTime fixed = readLocalTime();
    EXPECT_EQ(fixed.hour, 7);
    EXPECT_EQ(fixed.minute, 8);
    EXPECT_EQ(fixed.second, 9);
    EXPECT_EQ(fixed.millisecond, 0);
    EXPECT_GE(fixed.year, 2024);
    configureClock(ClockOverride{});
    const LocalTime real = readLocalTime();
    EXPECT_GE(real.month, 1);
    EXPECT_LE(real.month, 12);
    EXPECT_LE(real.dayOfWeek, 6);
}

TEST(Clock, RealMillisecondClockStartsNearZeroAndRises)
{
    configureClock(ClockOverride{});
    restartMillisecondClock();
    const std::uint32_t start = readMillisecondClock();
    EXPECT_LT(start, 1000u);
    std::int64_t a = 0, b = 0;
    ASSERT_TRUE(readCounter(a));
    ASSERT_TRUE(readCounter(b));
    // Two reads may fall on the same tick, so equal values are allowed.
    EXPECT_GE(b, a);
    EXPECT_GT(readCounterFrequency(), 0);
}

// A driver whose entry points are named in `gOffered` (core or ARB); each resolves to its own
// address in the table, so a test sees which name a pointer came from.
std::vector<std::string> gOffered;
// The loop takes references because the result must be the address of the element in gOffered, not
// of a copy. The pointers serve as identities and are not called.
void* offeredOnly(const char* name)
{
    for (std::string& offered : gOffered)
        if (offered == name)
            return &offered;
    return nullptr;
}
// Compares addresses, not text, so it works just while gOffered is unchanged since the lookup. A
// null pointer matches no element and gives "(none)".
const char* nameOf(const void* pointer)
{
    for (const std::string& offered : gOffered)
        if (pointer == &offered)
            return offered.c_str();
    return "(none)";
}

TEST(GlEntryPoints, TheCallsAreWhatTheProbeSaw)
{
    const std::vector<std::string> core = {"glGenBuffers", "glDeleteBuffers", "glBindBuffer", "glBufferData",
                                           "glGenQueries", "glDeleteQueries", "glIsQuery", "glBeginQuery",
                                           "glEndQuery", "glGetQueryiv", "glGetQueryObjectuiv"};
    std::vector<std::string> arb;
    for (const std::string& name : core)
        arb.push_back(name + "ARB");
    const char* arbExtensions = "GL_ARB_multitexture GL_ARB_vertex_buffer_object GL_ARB_occlusion_query";
    struct Case {
        const char* what;
        int version;
        const char* extensions;
        std::vector<std::string> offered;
        bool usable;
        const char* bindBuffer;
    };
    // The fourth row lists a name with an extra "s": a plain substring search would take it for
    // the real extension.
    const Case cases[] = {
        {"core 1.5", 15, "", core, true, "glBindBuffer"},
        {"1.4 with the ARB extensions only", 14, arbExtensions, arb, true, "glBindBufferARB"},
        {"core 2.1 whose core names are missing", 21, arbExtensions, arb, true, "glBindBufferARB"},
        {"1.4 without the extensions", 14, "GL_ARB_vertex_buffer_objects", arb, false, "(none)"},
        {"ARB names listed but not resolvable", 14, arbExtensions, {}, false, "(none)"},
        {"no version", 0, arbExtensions, arb, false, "(none)"},
    };
    for (const Case& c : cases) {
        // Must come before the choice, which looks names up in this list. Assigning it also ends
        // the use of pointers from the row before.
        gOffered = c.offered;
        const gl::Features f = gl::chooseEntryPoints(c.version, c.extensions, offeredOnly);
        EXPECT_EQ(f.vertexBuffers, c.usable) << c.what;
        EXPECT_EQ(f.occlusionQueries, c.usable) << c.what;
        // Checked for unusable rows too: the entry must be null there, even after a row that had
        // filled it.
        EXPECT_STREQ(nameOf(reinterpret_cast<const void*>(gl::gEntry.bindBuffer)), c.bindBuffer) << c.what;
        if (c.usable) {
            EXPECT_NE(gl::gEntry.getQueryObjectuiv, nullptr) << c.what;
        }
    }
    // Major times ten plus minor: 4 * 10 + 5 = 45, with the text behind it ignored.
    EXPECT_EQ(gl::versionNumber("4.5 (Compatibility Profile) Mesa 22.3.6"), 45);
    EXPECT_EQ(gl::versionNumber("1.4"), 14);
    EXPECT_EQ(gl::versionNumber(nullptr), 0);
    EXPECT_EQ(gl::versionNumber("OpenGL ES 3.2"), 0);
}

}  // namespace
}  // namespace velmora::platform
