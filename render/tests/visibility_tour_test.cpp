// Both visibility variants over the demo interior, frame by frame along the whole tour of every
// track: the rooms the occlusion queries open are walked like the frustum walk's, and they are
// rooms the frustum walk shows too (allowing for the queries' one-frame lag).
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

#include <map>
#include <set>
#include <sstream>
#include <string>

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

    test::GlTestContext gl{160, 120};
    scene::Scene scene;
    std::map<const std::uint8_t*, const scene::SceneNode*> nodeOfFlag;
    std::map<const scene::SceneNode*, std::set<const scene::SceneNode*>> allMembers;
};

TEST_F(VisibilityTour, QueriesOpenOnlyWalkedRoomsTheFrustumWalkShows)
{
    // Every second key of every track, start to end: the camera moves two keys between frames.
    core::gFrameClock.frameStep = 0.0f;
    int frames = 0, roomsOpenedByQueries = 0;
    std::ostringstream faults;
    int faultCount = 0;
    for (std::size_t track = 0; track < scene.cameras.size(); ++track) {
        scene.currentCamera = std::int32_t(track);
        scene::CameraTrack& camera = *scene.cameras[track];
        Seen lastFrustum, lastByQuery;
        for (int key = 0; key < camera.keyCount - 2; key += 2) {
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

}  // namespace
}  // namespace velmora::render
