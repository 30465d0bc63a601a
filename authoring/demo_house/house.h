// The demo house as an interior: its static model library, the house with its placements,
// lights and windows, the camera tracks of the tour, and the static furniture merged into rooms.
#pragma once

#include <vector>

#include "authoring/interior/interior.h"

namespace velmora::authoring {

// Static model library (models.cpp).
std::vector<ModelDef> buildModels();

// The house: rooms, detail meshes, portals, placements, lights and windows (house.cpp), then
// the camera tracks (cameras.cpp).
Interior buildInterior();
void addCameraTracks(Interior& interior);

// Static furniture (furniture.cpp): every placed model that never moves, except the clock, the
// orrery and the chandeliers, becomes part of its room's lightmapped "<room>_furniture" mesh
// (glowing shades: "<room>_shades"); its emitters become scene emitters.
bool isStaticFurniture(const DummyDef& d);
void mergeStaticFurniture(Interior& interior);

// The house with its models and every placement as an instance: buildInterior before the
// furniture is merged and the camera tracks are added.
Interior buildHouse();

}  // namespace velmora::authoring
