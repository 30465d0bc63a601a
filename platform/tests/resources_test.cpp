// The embedded resources are reachable by (type, id) and hold what the build put there.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/resources.h"

using velmora::platform::findResource;

TEST(Resources, ArchivesAreEmbeddedAsRar)
{
    for (int id : {148, 150}) {
        auto bytes = findResource("MediaData", id);
        ASSERT_GE(bytes.size(), 7u) << "MediaData " << id;
        EXPECT_EQ(0, std::memcmp(bytes.data(), "Rar!\x1a\x07\x00", 7)) << "MediaData " << id;
    }
}

TEST(Resources, MissingTypeOrIdGivesEmptySpan)
{
    EXPECT_TRUE(findResource("MediaData", 149).empty());
    EXPECT_TRUE(findResource("mediadata", 148).empty());
    EXPECT_TRUE(findResource("", 0).empty());
}
