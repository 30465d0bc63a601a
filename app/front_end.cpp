#include "app/front_end.h"

namespace velmora::app {

FrontEndOptions gFrontEnd;

}  // namespace velmora::app
