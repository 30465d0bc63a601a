// The resource table of builds that carry no resources (velmora-tool-boot, which bakes the media, and the test programs).
#include "platform/resources.h"

namespace velmora::platform {
namespace {
const ResourceEntry table[] = {{nullptr, 0, nullptr, nullptr}};
}
extern const ResourceEntry* const kResourceTable = table;
extern const std::size_t kResourceCount = 0;
}  // namespace velmora::platform
