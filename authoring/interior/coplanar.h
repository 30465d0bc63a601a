// Faces that z-fight: pairs of faces of different meshes or instance parts of an interior that
// lie in one plane, face the same way and overlap.
#pragma once

#include <string>
#include <vector>

#include "authoring/interior/interior.h"

namespace velmora::authoring {

// One line per pair of owners. Give it an interior whose every placed piece is still an instance
// of its own (the demo house before its furniture is merged: buildHouse).
std::vector<std::string> coplanarOverlaps(const Interior& interior);

}  // namespace velmora::authoring
