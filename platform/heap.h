// The allocator's set-up around the load: the decoded images and the driver's texture storage
// with every level (about 90 MB for the demo interior) come from one heap whose memory is
// advised for huge pages, so they take a few hundred page faults instead of tens of thousands.
#pragma once

#include <cstddef>

namespace velmora::platform {

// Before the load, and before a second thread allocates: one arena for every thread (a decoded
// image freed after its upload leaves room for the next texture's storage), large blocks from
// the heap instead of a mapping each, no trimming of the heap's top, and the heap grown once by
// reserveBytes advised for transparent huge pages. Returns the bytes advised (0 when the heap
// could not grow; the load then runs on ordinary pages).
std::size_t beginLoadingHeap(std::size_t reserveBytes);

// After the load: the allocator's usual thresholds again, ordinary pages from then on, and the
// heap's free pages (the decoded images' and other buffers freed by then) go back to the system.
void endLoadingHeap();

}  // namespace velmora::platform
