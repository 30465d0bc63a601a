// Both visibility variants over the demo interior, frame by frame along the whole tour of every
// track: the rooms the occlusion queries open are walked like the frustum walk's, and they are
// rooms the frustum walk shows too (allowing for the queries' one-frame lag); and once the
// queries have caught up with a view, they draw the same picture as the frustum walk.
#include "render/camera.h"
#include "render/frame.h"
#include "render/frame_passes.h"
#include "render/visibility.h"

#include "core/frame_clock.h"
#include "core/random.h"
#include "media/media_store.h"
#include "platform/clock.h"
#include "platform/graphics_context.h"
#include "render/tests/gl_test_context.h"
#include "scene/scene.h"
#include "scene/static_model.h"
#include "textures/texture_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace velmora::render {
namespace {

// What one variant shows in a frame: visible rooms, and per room its visible member meshes
// (instances are left out: each variant culls them with its own test).
struct Seen {
    std::set<const scene::SceneNode*> rooms;
    std::map<const scene::SceneNode*, std::set<const scene::SceneNode*>> members;
};

class VisibilityTour : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!gl.ok())
            GTEST_SKIP() << "no offscreen OpenGL context: " << gl.error;
        auto& graphics = platform::gGraphics;
        graphics.width = 160;
        graphics.height = 120;
        graphics.hasVertexBuffers = true;
        graphics.hasOcclusionQueries = true;
        media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
        media::gMediaStore.openArchives();
        scene::SceneLoadOptions options;
        options.showMessages = false;
        scene::loadScene(scene, options);
        core::seedRandom(platform::readMillisecondClock());
        prepareScene(scene, {true, true}, std::nullopt);
        if (scene.cameras.empty() || scene.rooms.empty())
            GTEST_SKIP() << "the demo interior is not embedded in this build";
        for (scene::SceneNode* node : scene.nodes)
            nodeOfFlag[&node->visible] = node;
        for (const scene::SceneNode* room : scene.rooms)
            for (std::uint8_t* flag : room->members) {
                auto it = nodeOfFlag.find(flag);
                allMembers[room];
                if (it != nodeOfFlag.end() && !it->second->isInstance)
                    allMembers[room].insert(it->second);
            }
    }
    void TearDown() override
    {
        textures::gTextureManager.releaseAll();
        scene::gModelManager.release();
    }

    Seen record() const
    {
        Seen seen;
        for (const scene::SceneNode* room : scene.rooms) {
            if (!room->visible)
                continue;
            seen.rooms.insert(room);
            auto& members = seen.members[room];
            for (std::uint8_t* flag : room->members) {
                auto it = nodeOfFlag.find(flag);
                if (it != nodeOfFlag.end() && !it->second->isInstance && *flag)
                    members.insert(it->second);
            }
        }
        return seen;
    }

    Seen frame(bool queries)
    {
        scene.useOcclusionQueries = queries;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        resetVisibility(scene);
        applyCamera(activeCamera(scene));
        if (queries) {
            visibilityWithQueries(scene);
        } else {
            // Only the walk counts here; an empty scissor spares drawing its picture.
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 0, 0);
            visibilityWithFrustum(scene);
            glDisable(GL_SCISSOR_TEST);
        }
        return record();
    }

    std::string name(const scene::SceneNode* node) const { return node->name; }

    // The key stride that samples the whole tour in about `views` views (at least `least`).
    int strideFor(int views, int least) const
    {
        int keys = 0;
        for (const scene::CameraTrack* camera : scene.cameras)
            keys += camera->keyCount;
        return std::max(least, (keys + views - 1) / views);
    }

    // The picture the visible nodes make (the walks draw them), as RGB rows.
    std::vector<std::uint8_t> picture() const
    {
        std::vector<std::uint8_t> rgb(std::size_t(kWidth) * kHeight * 3);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, kWidth, kHeight, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
        return rgb;
    }

    // One view drawn by the frustum walk and by the queries, these repeated until the rooms they
    // open settle (a room behind two doorways opens a frame after the room before it, when the
    // queries of its doorway have been drawn): the share of pixels that differ.
    double pictureDifference()
    {
        scene.useOcclusionQueries = false;
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        resetVisibility(scene);
        applyCamera(activeCamera(scene));
        visibilityWithFrustum(scene);
        const std::vector<std::uint8_t> frustum = picture();
        std::set<const scene::SceneNode*> rooms;
        for (int settle = 0; settle < 6; ++settle) {
            const Seen seen = frame(true);
            if (seen.rooms == rooms && settle > 0)
                break;
            rooms = seen.rooms;
        }
        const std::vector<std::uint8_t> byQuery = picture();
        std::size_t differing = 0;
        for (std::size_t i = 0; i < frustum.size(); i += 3) {
            int d = 0;
            for (std::size_t c = 0; c < 3; ++c)
                d += std::abs(int(frustum[i + c]) - int(byQuery[i + c]));
            differing += d > 24;
        }
        return double(differing) / double(kWidth * kHeight);
    }

    static constexpr int kWidth = 160, kHeight = 120;

    test::GlTestContext gl{160, 120};
    scene::Scene scene;
    std::map<const std::uint8_t*, const scene::SceneNode*> nodeOfFlag;
    std::map<const scene::SceneNode*, std::set<const scene::SceneNode*>> allMembers;
};

TEST_F(VisibilityTour, QueriesOpenOnlyWalkedRoomsTheFrustumWalkShows)
{
    // Every second key of every track (or wider apart, for about 2000 frames of the whole tour),
    // start to end: the camera moves that many keys between frames.
    core::gFrameClock.frameStep = 0.0f;
    const int stride = strideFor(2000, 2);
    int frames = 0, roomsOpenedByQueries = 0;
    std::ostringstream faults;
    int faultCount = 0;
    for (std::size_t track = 0; track < scene.cameras.size(); ++track) {
        scene.currentCamera = std::int32_t(track);
        scene::CameraTrack& camera = *scene.cameras[track];
        Seen lastFrustum, lastByQuery;
        for (int key = 0; key < camera.keyCount - 2; key += stride) {
            const bool first = key == 0;
            camera.keyIndex = key;
            gCameraTour.pathFraction = 0.0f;
            bool snapshot = false;
            stepCameraPath(camera, 0.0f, snapshot);
            const Seen frustum = frame(false);
            const Seen byQuery = frame(true);
            ++frames;
            for (const scene::SceneNode* room : byQuery.rooms) {
                const bool inFrustum = frustum.rooms.count(room) || lastFrustum.rooms.count(room);
                // The first frame of a track reads queries drawn from the last track's view, and
                // so does a room that has just come into view: its portals were last queried
                // when it was last seen, maybe tracks ago.
                bool stale = false;
                for (const scene::Portal* portal : scene.portals)
                    if (portal->target == room)
                        for (const scene::SceneNode* from : byQuery.rooms)
                            stale = stale || (from->name == portal->fromRoom && !lastByQuery.rooms.count(from));
                if (!inFrustum && !first && !stale && faultCount++ < 10)
                    faults << "track " << track << " key " << camera.keyIndex << ": " << name(room)
                           << " open by query, not in the frustum\n";
                // A room shown is a room walked: its member meshes are all drawn.
                if (byQuery.members.at(room) != allMembers.at(room) && faultCount++ < 10)
                    faults << "track " << track << " key " << camera.keyIndex << ": " << name(room) << " shows "
                           << byQuery.members.at(room).size() << " of its " << allMembers.at(room).size()
                           << " meshes\n";
                if (!insideBox(*room, camera.position))
                    ++roomsOpenedByQueries;
            }
            lastFrustum = frustum;
            lastByQuery = byQuery;
        }
    }
    EXPECT_EQ(faultCount, 0) << faults.str();
    // The tour looks through doorways: the queries open rooms beyond the camera's own.
    EXPECT_GT(frames, 1000);
    EXPECT_GT(roomsOpenedByQueries, frames / 4);
}

TEST_F(VisibilityTour, QueriesDrawWhatTheFrustumWalkDrawsOnceCaughtUp)
{
    // Every third key of every track (or wider apart, for about 1400 views of the whole tour):
    // a room the queries leave shut while part of it is on
    // screen (a doorway seen at the edge, a portal the camera stands in) shows as pixels the
    // frustum walk draws and the queries leave black. Differences of a few pixels (edges
    // rasterised from other batches) are allowed; a room lost is hundreds at this size.
    core::gFrameClock.frameStep = 0.0f;
    std::ostringstream faults;
    int faultCount = 0, views = 0;
    double worst = 0.0;
    const int stride = strideFor(1400, 3);
    for (std::size_t track = 0; track < scene.cameras.size(); ++track) {
        scene.currentCamera = std::int32_t(track);
        scene::CameraTrack& camera = *scene.cameras[track];
        for (int key = 0; key < camera.keyCount - 2; key += stride) {
            camera.keyIndex = key;
            gCameraTour.pathFraction = 0.0f;
            bool snapshot = false;
            stepCameraPath(camera, 0.0f, snapshot);
            const double difference = pictureDifference();
            ++views;
            worst = std::max(worst, difference);
            if (difference > 0.004 && faultCount++ < 10)
                faults << "track " << track << " key " << key << ": " << difference * 100
                       << " % of the pixels differ\n";
        }
    }
    EXPECT_EQ(faultCount, 0) << faults.str();
    EXPECT_GT(views, 1000);
    std::cout << views << " views, at most " << worst * 100 << " % of the pixels differ\n";
}

}  // namespace
}  // namespace velmora::render
