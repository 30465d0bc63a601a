// Fragment counters for measuring the frame: fragments the rasteriser shaded (the pipeline-
// statistics query) and samples that passed the depth test in the node pass (a samples-passed
// query), per frame, summed over the run. Results are read one frame late, after the buffer
// swap has finished the frame, so counting never waits on the frame being drawn.
#pragma once

#include <cstdint>
#include <vector>

namespace velmora::render {

struct FragmentCounters {
    bool enabled = false;
    std::uint32_t shadedQuery = 0;
    bool shadedPending = false;
    bool frameOpen = false;   // between beginFrameCount and endFrameCount
    bool passedOpen = false;  // a node pass's query has begun
    std::vector<std::uint32_t> passedPending;  // node passes of the last frame
    std::vector<std::uint32_t> passedFree;
    std::uint64_t shaded = 0, passed = 0, pixels = 0;
    std::uint64_t pendingPixels = 0;
    long frames = 0;
    double maxShadedPerPixel = 0.0;
};

extern FragmentCounters gFragmentCounters;

// Turns counting on; false (and off) when the context has no pipeline-statistics or
// samples-passed queries.
bool startFragmentCounters(bool pipelineStatistics, bool occlusionQueries);

// Around one whole frame of width x height pixels. The begin reads the previous frame's counts.
void beginFrameCount();
void endFrameCount(int width, int height);

// Around one node pass of a counted frame: the samples passing the depth test. Never inside
// another samples-passed query (the portal queries are issued after the node pass).
void beginPassedCount();
void endPassedCount();

// Reads what is still pending (waiting for it) and deletes the queries.
void finishFragmentCounts();

}  // namespace velmora::render
