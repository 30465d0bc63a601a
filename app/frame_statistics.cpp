// Frame-time statistics in fixed space (see the header).
#include "app/frame_statistics.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::app {

namespace {

// A time of 1.0 ms gives ln(100) / ln(1.005) = 923.3, so bucket 923, whose middle reads back as
// about 1.0008 ms.
std::size_t bucketOf(double ms)
{
    // Written as a negation so that NaN also lands in bucket 0 instead of reaching the cast below.
    if (!(ms > FrameTimeRecord::kLowestMs))
        return 0;
    const double index = std::log(ms / FrameTimeRecord::kLowestMs) / std::log(FrameTimeRecord::kBucketRatio);
    return index >= double(FrameTimeRecord::kBuckets - 1) ? FrameTimeRecord::kBuckets - 1 : std::size_t(index);
}

// The middle of a bucket on the logarithmic scale.
double bucketValue(std::size_t bucket)
{
    return FrameTimeRecord::kLowestMs * std::pow(FrameTimeRecord::kBucketRatio, double(bucket) + 0.5);
}

// The value of nearest rank `rank` (1-based) counted through the buckets.
double rankedValue(const FrameTimeRecord& r, long rank)
{
    long seen = 0;
    for (std::size_t b = 0; b < r.buckets.size(); ++b) {
        seen += long(r.buckets[b]);
        // The clamp keeps a bucket's middle from lying outside the times really recorded.
        if (seen >= rank)
            return std::clamp(bucketValue(b), r.minMs, r.maxMs);
    }
    // Reached when saturated buckets add up to less than the rank.
    return r.maxMs;
}

}  // namespace

// firstMs keeps its old values: statistics() reads only the first `frames` entries, which record()
// has overwritten by then.
void FrameTimeRecord::clear()
{
    frames = 0;
    minMs = maxMs = sumMs = 0.0;
    buckets.fill(0);
}

void FrameTimeRecord::record(double ms)
{
    if (frames == 0 || ms < minMs)
        minMs = ms;
    if (frames == 0 || ms > maxMs)
        maxMs = ms;
    sumMs += ms;
    if (std::size_t(frames) < kExactFrames)
        firstMs[std::size_t(frames)] = ms;
    std::uint32_t& bucket = buckets[bucketOf(ms)];
    // A full bucket stays at its maximum, as wrapping to 0 would drop its whole count.
    if (bucket < UINT32_MAX)
        ++bucket;
    ++frames;
}

FrameStatistics FrameTimeRecord::statistics() const
{
    FrameStatistics stats;
    stats.frames = frames;
    if (frames == 0)
        return stats;
    const std::size_t n = std::size_t(frames);
    stats.meanMs = sumMs / double(n);
    stats.minMs = minMs;
    stats.maxMs = maxMs;
    // Nearest-rank 99th percentile.
    const auto rank99 = std::clamp<std::size_t>(std::size_t(std::ceil(0.99 * double(n))), 1, n);
    if (n <= kExactFrames) {
        std::vector<double> sorted(firstMs.begin(), firstMs.begin() + long(n));
        std::sort(sorted.begin(), sorted.end());
        stats.medianMs = n % 2 ? sorted[n / 2] : 0.5 * (sorted[n / 2 - 1] + sorted[n / 2]);
        // Ranks are 1-based: 50 frames give rank 50, so sorted[49], the longest.
        stats.p99Ms = sorted[rank99 - 1];
    } else {
        // For an even count this takes the lower middle rank, without averaging: 5000 frames give
        // rank 2500.
        stats.medianMs = rankedValue(*this, long((n + 1) / 2));
        stats.p99Ms = rankedValue(*this, long(rank99));
    }
    return stats;
}

}  // namespace velmora::app
