// Fragment counters: one pipeline-statistics query per frame, one samples-passed query per node
// pass, read after the frame has finished.
#include "render/fragment_counters.h"

#include "platform/gl_api.h"

#include <algorithm>

#ifndef GL_FRAGMENT_SHADER_INVOCATIONS_ARB
#define GL_FRAGMENT_SHADER_INVOCATIONS_ARB 0x82F4
#endif

namespace velmora::render {

FragmentCounters gFragmentCounters;

namespace {

// Asking for GL_QUERY_RESULT blocks until the GPU has the count, so when this is called decides
// whether the caller stalls.
GLuint result(GLuint query)
{
    GLuint value = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &value);
    return value;
}

// Adds the finished frame's counts.
void collect(FragmentCounters& c)
{
    // Nothing is pending before the first frame has ended or once a frame has been collected, so a
    // repeated call adds nothing twice.
    if (!c.shadedPending)
        return;
    c.shadedPending = false;
    const GLuint shaded = result(c.shadedQuery);
    for (GLuint query : c.passedPending) {
        c.passed += result(query);
        // The query name goes back for reuse, so new ones are generated only when a frame has more
        // node passes than those before it.
        c.passedFree.push_back(query);
    }
    c.passedPending.clear();
    c.shaded += shaded;
    c.pixels += c.pendingPixels;
    ++c.frames;
    // A frame of no pixels is left out of the maximum, avoiding a division by zero; 300 fragments
    // over 200 pixels give 1.5.
    if (c.pendingPixels > 0)
        c.maxShadedPerPixel = std::max(c.maxShadedPerPixel, double(shaded) / double(c.pendingPixels));
}

}  // namespace

bool startFragmentCounters(bool pipelineStatistics, bool occlusionQueries)
{
    FragmentCounters& c = gFragmentCounters;
    c = FragmentCounters{};
    if (!pipelineStatistics || !occlusionQueries)
        return false;
    glGenQueries(1, &c.shadedQuery);
    c.enabled = c.shadedQuery != 0;
    return c.enabled;
}

void beginFrameCount()
{
    FragmentCounters& c = gFragmentCounters;
    if (!c.enabled)
        return;
    // Must come before glBeginQuery: the one shaded query serves every frame, and beginning it
    // again discards its previous result.
    collect(c);
    glBeginQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB, c.shadedQuery);
    c.frameOpen = true;
}

void endFrameCount(int width, int height)
{
    FragmentCounters& c = gFragmentCounters;
    if (!c.enabled)
        return;
    glEndQuery(GL_FRAGMENT_SHADER_INVOCATIONS_ARB);
    c.frameOpen = false;
    c.shadedPending = true;
    // Negative sizes become 0 before the unsigned conversion, which would otherwise wrap them to
    // huge values.
    c.pendingPixels = std::uint64_t(std::max(width, 0)) * std::uint64_t(std::max(height, 0));
}

void beginPassedCount()
{
    FragmentCounters& c = gFragmentCounters;
    // Remembered so that endPassedCount ends a query only if one was begun here.
    c.passedOpen = c.enabled && c.frameOpen;
    if (!c.passedOpen)
        return;
    GLuint query = 0;
    if (c.passedFree.empty()) {
        glGenQueries(1, &query);
    } else {
        query = c.passedFree.back();
        c.passedFree.pop_back();
    }
    c.passedPending.push_back(query);
    glBeginQuery(GL_SAMPLES_PASSED, query);
}

void endPassedCount()
{
    FragmentCounters& c = gFragmentCounters;
    if (c.passedOpen)
        glEndQuery(GL_SAMPLES_PASSED);
    c.passedOpen = false;
}

void finishFragmentCounts()
{
    FragmentCounters& c = gFragmentCounters;
    if (!c.enabled)
        return;
    // Moves the last ended frame's pass queries into passedFree, so the loop below deletes them
    // too; the totals stay readable.
    collect(c);
    for (GLuint query : c.passedFree)
        glDeleteQueries(1, &query);
    c.passedFree.clear();
    glDeleteQueries(1, &c.shadedQuery);
    c.shadedQuery = 0;
    c.enabled = false;
}

}  // namespace velmora::render
