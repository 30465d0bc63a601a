// Faces that z-fight: touching faces are no overlap, faces in one plane that overlap are one.
#include <gtest/gtest.h>

#include "authoring/interior/coplanar.h"

namespace velmora::authoring {

TEST(CoplanarOverlaps, FindsFacesInOnePlaneThatOverlap)
{
    // Two boxes side by side touch but share no face; a third whose end lies in the plane of the
    // second's end overlaps it there (a lintel flush with its jambs); a box resting on the floor
    // under another shares only a hidden bottom face.
    Interior in;
    for (const char* name : {"a", "b", "c"}) {
        SceneMeshDef m;
        m.name = name;
        m.addMaterial({"tex_default.tga"});
        in.meshes.push_back(m);
    }
    in.meshes[0].runs[0].box({0, 0, 0}, {10, 10, 10}, 0.1f);
    in.meshes[1].runs[0].box({10, 0, 0}, {20, 10, 10}, 0.1f);
    in.meshes[2].runs[0].box({2, 2, 0}, {8, 8, 4}, 0.1f);
    EXPECT_TRUE(coplanarOverlaps(in).empty());
    in.meshes[2].runs[0].box({-5, 2, 5}, {20, 8, 12}, 0.1f);
    auto found = coplanarOverlaps(in);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].rfind("b / c: ", 0), 0u) << found[0];
}

}  // namespace velmora::authoring
