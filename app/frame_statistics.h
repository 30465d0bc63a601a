// Frame-time statistics of a run in fixed space: running count, minimum, maximum and sum, the
// first frames exactly, and a histogram of logarithmic buckets for the percentiles of any
// longer run. Recording a frame never allocates.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace velmora::app {

struct FrameStatistics {
    long frames = 0;
    double meanMs = 0.0;
    double medianMs = 0.0;
    double p99Ms = 0.0;
    double minMs = 0.0;
    double maxMs = 0.0;
};

struct FrameTimeRecord {
    // Runs up to this many frames get exact percentiles.
    static constexpr std::size_t kExactFrames = 4096;
    // Buckets from kLowestMs up, each kBucketRatio wider than the last (0.5 % steps, 0.01 ms to
    // beyond a minute); times below the first or above the last bucket fall into it.
    static constexpr std::size_t kBuckets = 3200;
    static constexpr double kLowestMs = 0.01;
    static constexpr double kBucketRatio = 1.005;

    long frames = 0;
    double minMs = 0.0, maxMs = 0.0, sumMs = 0.0;
    std::array<double, kExactFrames> firstMs{};
    std::array<std::uint32_t, kBuckets> buckets{};

    void clear();
    void record(double ms);
    FrameStatistics statistics() const;
};

}  // namespace velmora::app
