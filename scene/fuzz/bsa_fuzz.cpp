// Fuzz target: the animated-model mesh and clip readers, then updates of what they built.
// The first input byte picks the role; the rest is the mesh (and, after a split, the clip).
#include <cstddef>
#include <cstdint>
#include <span>

#include "scene/animated_model.h"

using namespace velmora;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 3)
        return 0;
    // Bytes 1 and 2: where the clip starts within the rest.
    const std::size_t split = std::min<std::size_t>(size - 3, std::size_t(data[1]) | std::size_t(data[2]) << 8);
    std::span<const std::uint8_t> rest(data + 3, size - 3);
    std::span<const std::uint8_t> mesh = rest.first(rest.size() - split), clip = rest.last(split);
    scene::AnimatedModel model;
    std::string texture;
    model.parseMesh(mesh, "fuzz.BSA", texture);
    model.prepareBindPose();
    auto parsed = std::make_unique<scene::AnimationClip>();
    if (model.parseClip(clip, "fuzz_anim.BSA", *parsed))
        model.clips.push_back(std::move(parsed));
    model.startPlayback();
    const float deltas[] = {1.0f, 12.0f, 0.0f, 1e9f, 3.0f};
    for (float delta : deltas)
        model.update(data[0] & 1 ? delta : 1.0f);
    return 0;
}
