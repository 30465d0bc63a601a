// Whether an X window can be seen: mapped and not fully covered. Runs draw nothing while their
// window cannot be seen.
#pragma once

#include <cstdint>

namespace velmora::platform {

// Starts following the X window `xid` on a connection of its own (the events of other
// connections, SDL's or the daemon window's, stay theirs). Without a display it does nothing.
void watchWindowVisibility(std::uint64_t xid);

// False while the watched window is unmapped or fully obscured; true when nothing is watched.
bool windowVisible();

void stopWatchingWindowVisibility();

}  // namespace velmora::platform
