// The global vertex store.
#include "scene/vertex_store.h"

namespace velmora::scene {

VertexStore gVertexStore;

}  // namespace velmora::scene
