/*
 * Builds the interior once and requires at least six meshes in it.
 */
#include <gtest/gtest.h>

#include "content/interior.h"

namespace velmora::content {
namespace {

TEST(Interior, Builds)
{
    Interior in = buildInterior();
    EXPECT_GE(in.meshes.size(), 6u);
}

}  // namespace
}  // namespace velmora::content
