// Frame-time statistics in fixed space: exact for short runs, within the bucket width for long ones.
#include "app/frame_statistics.h"

#include <gtest/gtest.h>

#include <memory>

namespace velmora::app {
namespace {

TEST(FrameTimeRecord, ShortRunsAreExact)
{
    auto r = std::make_unique<FrameTimeRecord>();
    EXPECT_EQ(r->statistics().frames, 0);
    for (double ms : {4.0, 1.0, 3.0, 2.0})
        r->record(ms);
    FrameStatistics s = r->statistics();
    EXPECT_EQ(s.frames, 4);
    EXPECT_DOUBLE_EQ(s.meanMs, 2.5);
    EXPECT_DOUBLE_EQ(s.medianMs, 2.5);
    EXPECT_DOUBLE_EQ(s.p99Ms, 4.0);
    EXPECT_DOUBLE_EQ(s.minMs, 1.0);
    EXPECT_DOUBLE_EQ(s.maxMs, 4.0);
    r->clear();
    r->record(7.0);
    s = r->statistics();
    EXPECT_EQ(s.frames, 1);
    EXPECT_DOUBLE_EQ(s.medianMs, 7.0);
    EXPECT_DOUBLE_EQ(s.minMs, 7.0);
}

TEST(FrameTimeRecord, LongRunsKeepTheirPercentilesInFixedSpace)
{
    // A day at 60 fps: 99 frames of 16 ms for every one of 40 ms, and a few strays outside
    // the buckets' range.
    auto r = std::make_unique<FrameTimeRecord>();
    const long frames = 5'184'000;
    for (long i = 0; i < frames; ++i)
        r->record(i == 10 ? 0.0 : i == 11 ? 1e9 : i % 100 == 99 ? 40.0 : 16.0);
    const FrameStatistics s = r->statistics();
    EXPECT_EQ(s.frames, frames);
    EXPECT_NEAR(s.medianMs, 16.0, 16.0 * 0.005);
    // The two strays replace 16 ms frames, so the rank of 99 % falls on the first 40 ms frame.
    EXPECT_NEAR(s.p99Ms, 40.0, 40.0 * 0.005);
    EXPECT_DOUBLE_EQ(s.minMs, 0.0);
    EXPECT_DOUBLE_EQ(s.maxMs, 1e9);
    EXPECT_NEAR(s.meanMs, (1e9 + 16.0 * 0.99 * double(frames) + 40.0 * 0.01 * double(frames)) / double(frames), 0.1);
    r->clear();
    for (int i = 0; i < 10000; ++i)
        r->record(i < 9890 ? 10.0 : 25.0);
    EXPECT_NEAR(r->statistics().p99Ms, 25.0, 25.0 * 0.005);
}

}  // namespace
}  // namespace velmora::app
