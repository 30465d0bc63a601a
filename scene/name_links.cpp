// Loop and expansion bounds for links made by name.
#include "scene/name_links.h"

namespace velmora::scene {

// Walks depth first with an explicit stack, erasing links in place; onPath marks just the nodes
// now on the stack, so a node shared by two parents is walked and counted once per path.
bool pruneNameLinks(std::vector<std::vector<std::int32_t>>& children, std::span<const std::int32_t> roots,
                    std::size_t budget)
{
    struct Frame {
        std::int32_t node;
        std::size_t next;  // the next link of node to take
    };
    std::vector<std::uint8_t> onPath(children.size(), 0);
    std::vector<Frame> path;
    std::size_t visits = 0;
    bool pruned = false;
    for (const std::int32_t root : roots) {
        if (onPath[std::size_t(root)] || visits >= budget)
            continue;
        ++visits;
        onPath[std::size_t(root)] = 1;
        path.push_back({root, 0});
        while (!path.empty()) {
            Frame& frame = path.back();
            std::vector<std::int32_t>& links = children[std::size_t(frame.node)];
            if (frame.next == links.size()) {
                onPath[std::size_t(frame.node)] = 0;
                path.pop_back();
                continue;
            }
            const std::int32_t child = links[frame.next];
            // With a budget of 3, a root linking to leaves 1, 2 and 3 keeps 1 and 2 and loses 3,
            // since the root counts too.
            if (onPath[std::size_t(child)] || visits >= budget) {
                // next stays put: the erase moves the following link into this index.
                links.erase(links.begin() + std::ptrdiff_t(frame.next));
                pruned = true;
                continue;
            }
            // Must precede the push_back, which may reallocate path and leave frame dangling.
            ++frame.next;
            ++visits;
            onPath[std::size_t(child)] = 1;
            path.push_back({child, 0});
        }
    }
    return pruned;
}

}  // namespace velmora::scene
