// Parent links made by name (a model's nodes, an animated model's bones): a name may repeat, so
// one node can hang under several parents, and names may form loops. The links are pruned once
// so that a walk from the roots that follows every link ends, and visits at most a bound.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace velmora::scene {

// Removes from `children` each link that leads to a node already on the walk's path (a loop)
// and, once `budget` nodes have been visited, every link the walk would take next. The walk
// starts at each root in turn and takes the links in list order, depth first. Returns true
// when any link was removed.
bool pruneNameLinks(std::vector<std::vector<std::int32_t>>& children, std::span<const std::int32_t> roots,
                    std::size_t budget);

}  // namespace velmora::scene
