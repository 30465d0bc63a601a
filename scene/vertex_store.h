// SceneVertex and the VertexStore: the one array of 40-byte vertices that all static geometry
// (scene meshes and model sub-meshes) is drawn from. Uploading it is the renderer's job.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "math/vec3.h"

namespace velmora::scene {

struct SceneVertex {
    math::Vec3 position;
    math::Vec3 normal;
    float u = 0.0f, v = 0.0f;                  // texture coordinates
    float lightmapU = 0.0f, lightmapV = 0.0f;  // lightmap coordinates (scene meshes only)
};
static_assert(sizeof(SceneVertex) == 40, "SceneVertex is 40 bytes");
static_assert(offsetof(SceneVertex, normal) == 12 && offsetof(SceneVertex, u) == 24 &&
              offsetof(SceneVertex, lightmapU) == 32, "SceneVertex layout");

struct VertexStore {
    std::vector<SceneVertex> vertices;  // appended while loading; nothing is removed

    std::uint32_t size() const { return static_cast<std::uint32_t>(vertices.size()); }
    const SceneVertex* data() const { return vertices.data(); }
    void clear() { vertices.clear(); }
    // Room for n more vertices, growing geometrically so that appends stay linear overall.
    void reserveMore(std::size_t n)
    {
        std::size_t needed = vertices.size() + n;
        if (needed > vertices.capacity())
            vertices.reserve(needed > 2 * vertices.capacity() ? needed : 2 * vertices.capacity());
    }
};

extern VertexStore gVertexStore;

}  // namespace velmora::scene
