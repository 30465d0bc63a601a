// The interior's surfaces in world space, for checks that look at what a viewer sees: what the
// camera must keep clear of, and what a view ray meets first.
#pragma once

#include <string>
#include <vector>

#include "authoring/interior/interior.h"

namespace velmora::authoring {

struct WorldTri {
    V3 p[3];
    std::string owner;  // the scene mesh, or the placement dummy of an instance
    bool shell = false;     // a room's own floor, walls and ceiling
    bool additive = false;  // light drawn without depth (cones, beams, glows): nothing solid
};

// Every triangle of the scene meshes and of the placed static models (collision meshes left out).
std::vector<WorldTri> worldTriangles(const Interior& interior);

// Distance from p to the nearest point of the triangle.
float distanceToTriangle(V3 p, const WorldTri& t);

// Distance along the unit direction dir from origin to the triangle, or a negative value.
float rayHit(V3 origin, V3 dir, const WorldTri& t);

}  // namespace velmora::authoring
