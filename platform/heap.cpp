// glibc's allocator tuned for the load, then put back.
#include "platform/heap.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace velmora::platform {

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;

// The largest block that still comes from the heap during the load (glibc's upper bound).
constexpr int kLoadMmapThreshold = 32 << 20;

// glibc's own defaults, restored afterwards.
constexpr int kDefaultMmapThreshold = 128 << 10;
constexpr int kDefaultTrimThreshold = 128 << 10;
constexpr int kDefaultTopPad = 128 << 10;

std::uintptr_t alignUp(std::uintptr_t value, std::size_t to) { return (value + to - 1) & ~(to - 1); }

// The range advised for huge pages, until the load ends.
std::uintptr_t gAdvisedStart = 0;
std::size_t gAdvisedBytes = 0;

}  // namespace

std::size_t beginLoadingHeap(std::size_t reserveBytes)
{
    mallopt(M_ARENA_MAX, 1);
    mallopt(M_MMAP_THRESHOLD, kLoadMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(2 * reserveBytes));
    mallopt(M_TOP_PAD, static_cast<int>(reserveBytes));
    // A block larger than the heap's free top makes it grow now, by the block and the pad
    // (volatile: the compiler would drop a malloc freed at once).
    const std::uintptr_t before = reinterpret_cast<std::uintptr_t>(sbrk(0));
    void* volatile probe = std::malloc(mallinfo2().keepcost + 4096);
    std::free(probe);
    const std::uintptr_t after = reinterpret_cast<std::uintptr_t>(sbrk(0));
    // Later growth is ordinary: the pad is only for the one step.
    mallopt(M_TOP_PAD, kDefaultTopPad);
    const std::uintptr_t start = alignUp(before, kHugePage);
    const std::uintptr_t end = after & ~(kHugePage - 1);
    if (before == std::uintptr_t(-1) || end <= start)
        return 0;
    if (madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) != 0)
        return 0;
    gAdvisedStart = start;
    gAdvisedBytes = end - start;
    return gAdvisedBytes;
}

void endLoadingHeap()
{
    mallopt(M_MMAP_THRESHOLD, kDefaultMmapThreshold);
    mallopt(M_TRIM_THRESHOLD, kDefaultTrimThreshold);
    // No more huge pages there: the system would otherwise fill the pages given back below into
    // whole huge pages again while the run goes on.
    if (gAdvisedBytes > 0)
        madvise(reinterpret_cast<void*>(gAdvisedStart), gAdvisedBytes, MADV_NOHUGEPAGE);
    gAdvisedStart = 0;
    gAdvisedBytes = 0;
    malloc_trim(0);
}

}  // namespace velmora::platform
