/*
 * Passes unconditionally, so all it shows is that compose_music.h compiles.
 */
#include <gtest/gtest.h>
#include "content/music/compose_music.h"
TEST(Music, Placeholder) { EXPECT_TRUE(true); }
