// The load's heap: while it is set up, large blocks come from the heap inside the range that
// is advised for huge pages and are reused after a free; afterwards the freed pages go back.
#include "platform/heap.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Under AddressSanitizer its own allocator serves malloc, and glibc's settings do not apply.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitizerAllocator = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitizerAllocator = true;
#else
constexpr bool kSanitizerAllocator = false;
#endif
#else
constexpr bool kSanitizerAllocator = false;
#endif

struct Mapping {
    std::uintptr_t start = 0, end = 0;
    std::string name, flags;
    std::size_t rssKb = 0;
};

// The mapping of /proc/self/smaps that holds address, with its VmFlags and resident size.
Mapping mappingOf(std::uintptr_t at)
{
    std::ifstream smaps("/proc/self/smaps");
    std::string line;
    Mapping found, current;
    bool inside = false;
    while (std::getline(smaps, line)) {
        unsigned long long a = 0, b = 0;
        char dash = 0;
        std::istringstream head(line);
        if (head >> std::hex >> a >> dash >> b && dash == '-') {
            if (inside)
                return found;
            current = {static_cast<std::uintptr_t>(a), static_cast<std::uintptr_t>(b), "", "", 0};
            std::string field;
            for (int i = 0; i < 4 && head >> field; ++i) {
            }
            std::getline(head >> std::ws, current.name);
            inside = at >= current.start && at < current.end;
            found = current;
            continue;
        }
        if (!inside)
            continue;
        if (line.rfind("VmFlags:", 0) == 0)
            found.flags = line.substr(8);
        else if (line.rfind("Rss:", 0) == 0)
            found.rssKb = std::strtoull(line.c_str() + 4, nullptr, 10);
    }
    return inside ? found : Mapping{};
}

bool advisedForHugePages(const Mapping& mapping)
{
    return (" " + mapping.flags + " ").find(" hg ") != std::string::npos;
}

TEST(LoadingHeap, LargeBlocksComeFromTheAdvisedHeapAndTheirPagesGoBackAfterTheLoad)
{
    if (kSanitizerAllocator)
        GTEST_SKIP() << "the sanitizer's allocator replaces glibc's: the load's heap set-up does not apply";
    constexpr std::size_t kReserve = std::size_t(64) << 20;
    constexpr std::size_t kBlock = std::size_t(8) << 20;
    const std::size_t advised = velmora::platform::beginLoadingHeap(kReserve);
    ASSERT_GE(advised, kReserve - (std::size_t(4) << 20));

    // Two blocks larger than the usual mapping threshold: heap memory, advised, and the
    // second reuses the first's pages once it is freed.
    auto* first = static_cast<char*>(std::malloc(kBlock));
    ASSERT_NE(first, nullptr);
    std::memset(first, 1, kBlock);
    const auto middle = reinterpret_cast<std::uintptr_t>(first) + kBlock / 2;
    const Mapping heap = mappingOf(middle);
    EXPECT_EQ(heap.name, "[heap]");
    EXPECT_TRUE(advisedForHugePages(heap)) << heap.flags;
    std::free(first);
    auto* second = static_cast<char*>(std::malloc(kBlock));
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(second) + kBlock / 2, middle);
    std::memset(second, 2, kBlock);

    std::free(second);

    // Afterwards the freed block's pages are no longer resident, and nothing there is advised
    // for huge pages any more (they would be filled in again).
    velmora::platform::endLoadingHeap();
    const Mapping heapAfter = mappingOf(middle);
    EXPECT_FALSE(advisedForHugePages(heapAfter)) << heapAfter.flags;
    EXPECT_LT(heapAfter.rssKb + kBlock / 2048, heap.rssKb) << heapAfter.rssKb << " kB after, " << heap.rssKb << " kB before";
}

}  // namespace
