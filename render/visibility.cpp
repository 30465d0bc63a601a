// Room-and-portal visibility, the emitters in view, the query names and the vertex-buffer upload.
#include "render/visibility.h"

#include "render/camera.h"
#include "render/frame_passes.h"
#include "render/fragment_counters.h"
#include "render/room_scissor.h"
#include "render/view_frustum.h"

#include "math/frustum.h"
#include "platform/gl_api.h"
#include "scene/vertex_store.h"
#include "textures/texture_manager.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace velmora::render {

namespace {

const math::Vec3& cameraPosition(const scene::Scene& scene)
{
    return activeCamera(scene).position;
}

// Narrowed 30-degree view from the camera toward a distant portal, in the horizontal plane.
void applyNarrowedView(const scene::CameraTrack& camera, const math::Vec3& toward)
{
    const float dx = toward.x - camera.position.x;
    const float dy = toward.y - camera.position.y;
    const float length = std::sqrt(dx * dx + dy * dy);
    const float nx = length > 0.0f ? dx / length : 0.0f;
    const float ny = length > 0.0f ? dy / length : 0.0f;
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    gluPerspective(kNarrowFov, screenAspect(kNarrowAspect), kNearPlane, kFarPlane);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    gluLookAt(camera.position.x, camera.position.y, camera.position.z, camera.position.x + nx,
              camera.position.y + ny, camera.position.z, camera.up.x, camera.up.y, camera.up.z);
}

// Result of the query issued last frame; a query never issued counts as 0.
GLuint queryResult(GLuint query)
{
    if (query == 0 || !glIsQuery(query))
        return 0;
    GLuint samples = 0;
    glGetQueryObjectuiv(query, GL_QUERY_RESULT, &samples);
    return samples;
}

// The portal walks keep their rooms on an explicit stack (each room with its next portal),
// reused from frame to frame, so that no chain of rooms a file describes can exhaust the call
// stack; the rooms and portals are taken in the order a recursive walk takes them.
struct WalkFrame {
    scene::SceneNode* room;
    std::size_t next;
};

std::vector<WalkFrame>& walkStorage()
{
    static thread_local std::vector<WalkFrame> frames;
    return frames;
}

std::vector<WalkFrame>& walkFrames()
{
    std::vector<WalkFrame>& frames = walkStorage();
    frames.clear();
    return frames;
}

// Walks from room: enter(room) opens a room (false: nothing to walk there), open(room, portal)
// tests one portal and gives the room behind it to walk next, or null.
template <typename Enter, typename Open>
void walkRooms(scene::SceneNode& room, Enter enter, Open open)
{
    if (!enter(room))
        return;
    std::vector<WalkFrame>& stack = walkFrames();
    stack.push_back({&room, 0});
    while (!stack.empty()) {
        WalkFrame& top = stack.back();
        if (top.next == top.room->portals.size()) {
            stack.pop_back();
            continue;
        }
        scene::Portal& portal = *top.room->portals[top.next++];
        scene::SceneNode* target = open(*top.room, portal);
        if (target && enter(*target))
            stack.push_back({target, 0});
    }
}

// Entering a room in the query walk: done from now on; its members turn visible when it is.
bool enterRoomByQuery(scene::SceneNode& room)
{
    room.unprocessed = 0;
    if (!room.visible)
        return false;
    if (room.isRoom)
        for (std::uint8_t* member : room.members)
            *member = 1;
    return true;
}

// A room is walked when it first turns visible, whichever portal reaches it: a portal whose
// query saw nothing leads nowhere, so it can never mark the room behind as done unwalked.
void walkRoomByQuery(scene::SceneNode& room)
{
    walkRooms(room, enterRoomByQuery, [](scene::SceneNode&, scene::Portal& portal) -> scene::SceneNode* {
        if (!portal.targetVisible || queryResult(portal.query) == 0)
            return nullptr;
        *portal.targetVisible = 1;
        return portal.target && portal.target->unprocessed ? portal.target : nullptr;
    });
}

// Distance from an instance's query box within which the near plane could cut into a face.
constexpr float kQueryBoxEyeMargin = 4.0f * kNearPlane;

// Corner index of a portal triangle, or -1 when it lies outside the outline.
int portalCorner(const scene::Portal& portal, float stored)
{
    if (!(stored >= 0.0f) || stored >= float(portal.points.size()))
        return -1;
    return static_cast<int>(stored);
}

void drawPortalTriangles(const scene::Portal& portal)
{
    glBegin(GL_TRIANGLES);
    for (const math::Vec3& tri : portal.triangles) {
        const int a = portalCorner(portal, tri.x), b = portalCorner(portal, tri.y),
                  c = portalCorner(portal, tri.z);
        if (a < 0 || b < 0 || c < 0)
            continue;
        for (int i : {a, b, c}) {
            const math::Vec3& p = portal.points[std::size_t(i)];
            glVertex3f(p.x, p.y, p.z);
        }
    }
    glEnd();
}

// Solid axis-aligned box centred on the origin with full extents (sx, sy, sz).
void drawSolidBox(float sx, float sy, float sz)
{
    const float x = sx * 0.5f, y = sy * 0.5f, z = sz * 0.5f;
    glBegin(GL_QUADS);
    // +X, -X
    glNormal3f(1, 0, 0);  glVertex3f(x, -y, -z); glVertex3f(x, y, -z); glVertex3f(x, y, z); glVertex3f(x, -y, z);
    glNormal3f(-1, 0, 0); glVertex3f(-x, -y, -z); glVertex3f(-x, -y, z); glVertex3f(-x, y, z); glVertex3f(-x, y, -z);
    // +Y, -Y
    glNormal3f(0, 1, 0);  glVertex3f(-x, y, -z); glVertex3f(-x, y, z); glVertex3f(x, y, z); glVertex3f(x, y, -z);
    glNormal3f(0, -1, 0); glVertex3f(-x, -y, -z); glVertex3f(x, -y, -z); glVertex3f(x, -y, z); glVertex3f(-x, -y, z);
    // +Z, -Z
    glNormal3f(0, 0, 1);  glVertex3f(-x, -y, z); glVertex3f(x, -y, z); glVertex3f(x, y, z); glVertex3f(-x, y, z);
    glNormal3f(0, 0, -1); glVertex3f(-x, -y, -z); glVertex3f(-x, y, -z); glVertex3f(x, y, -z); glVertex3f(x, -y, -z);
    glEnd();
}

// A query that saw samples, of something still inside the view, is issued again only every
// kQueryHoldFrames frames; in between its last result stands. What was in view is then drawn
// for at most that many frames after something in front hides it, which changes no pixel (the
// depth test hides it), while a query that saw nothing, or of something that has left the
// view, is issued every frame, so what comes into view is drawn one frame later, as before.
// True when the result is held this frame.
constexpr std::uint8_t kQueryHoldFrames = 4;

bool holdResult(GLuint query, std::uint8_t& held, bool inView)
{
    if (inView && held + 1 < kQueryHoldFrames && queryResult(query) > 0) {
        ++held;
        return true;
    }
    held = 0;
    return false;
}

bool portalInView(const scene::Portal& portal)
{
    if (portal.points.empty())
        return false;
    math::Vec3 lo = portal.points[0], hi = lo;
    for (const math::Vec3& p : portal.points) {
        lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
        hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
    }
    return math::boxInFrustum(gViewFrustum, lo, hi);
}

void issueQueries(scene::Scene& scene)
{
    // State: the query geometry adds nothing to the image.
    glDisable(GL_LIGHTING);
    glDisable(GL_TEXTURE_2D);
    glColor4f(0.0f, 0.0f, 0.0f, 1.0f);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE);
    glDisable(GL_FOG);
    glEnable(GL_CULL_FACE);
    glDepthMask(GL_FALSE);
    // The query geometry adds nothing to the image, so its colour writes are masked too:
    // the picture is the same, the rasteriser skips the blending.
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    // A result not kept up last frame is stale: asked again when its room is next in view.
    for (scene::SceneNode* room : scene.rooms)
        if (!room->visible)
            for (scene::Portal* portal : room->portals)
                portal->queryHeld = kQueryHoldFrames;
    for (scene::SceneNode* node : scene.objects)
        if (!node->parentVisible || !*node->parentVisible) {
            node->queryHeld = kQueryHoldFrames;
            node->seenWithoutQuery = 0;
        }
    // Portals of the visible rooms, each room's inside its rectangle.
    beginRoomScissor();
    for (scene::SceneNode* room : scene.rooms) {
        if (!room->visible)
            continue;
        applyRoomScissor(*room);
        for (scene::Portal* portal : room->portals) {
            if (portal->query == 0 || holdResult(portal->query, portal->queryHeld, portalInView(*portal)))
                continue;
            glBeginQuery(GL_SAMPLES_PASSED, portal->query);
            drawPortalTriangles(*portal);
            glEndQuery(GL_SAMPLES_PASSED);
        }
    }
    // Boxes of the instances whose room is visible. Seen from outside, a box's front faces cover
    // all of it that can be seen, so the back faces are culled and not rasterised. With the eye
    // inside the box, or near enough for the near plane to cut a face, the model counts as
    // visible without a query: its box would fill the view around the eye, shading the whole
    // screen to learn what is as good as certain.
    const math::Vec3 eye = cameraPosition(scene);
    glEnable(GL_CULL_FACE);
    for (scene::SceneNode* node : scene.objects) {
        if (!node->isInstance || !node->parentVisible || !*node->parentVisible || node->occlusionQuery == 0)
            continue;
        const float mx = node->size.x * 0.5f + kQueryBoxEyeMargin, my = node->size.y * 0.5f + kQueryBoxEyeMargin,
                    mz = node->size.z * 0.5f + kQueryBoxEyeMargin;
        const bool outside = std::fabs(eye.x - node->position.x) > mx || std::fabs(eye.y - node->position.y) > my ||
                             std::fabs(eye.z - node->position.z) > mz;
        node->seenWithoutQuery = outside ? 0 : 1;
        if (!outside) {
            node->queryHeld = kQueryHoldFrames;
            continue;
        }
        if (holdResult(node->occlusionQuery, node->queryHeld,
                       math::cubeInFrustum(gViewFrustum, node->position, node->radius)))
            continue;
        applyRoomScissor(*node);
        glBeginQuery(GL_SAMPLES_PASSED, node->occlusionQuery);
        glTranslatef(node->position.x, node->position.y, node->position.z);
        drawSolidBox(node->size.x, node->size.y, node->size.z);
        glTranslatef(-node->position.x, -node->position.y, -node->position.z);
        glEndQuery(GL_SAMPLES_PASSED);
    }
    // Restore.
    endRoomScissor();
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glEnable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glDepthMask(GL_TRUE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
}

void releaseHeldQueries(scene::Scene& scene)
{
    for (scene::Portal* portal : scene.portals)
        portal->queryHeld = kQueryHoldFrames;
    for (scene::SceneNode* node : scene.objects) {
        node->queryHeld = kQueryHoldFrames;
        node->seenWithoutQuery = 0;
    }
}

}  // namespace

bool insideBox(const scene::SceneNode& node, const math::Vec3& p)
{
    return p.x > node.boxMin.x && p.x < node.boxMax.x && p.y > node.boxMin.y && p.y < node.boxMax.y &&
           p.z > node.boxMin.z && p.z < node.boxMax.z;
}

namespace {

// Entering a room in the frustum walk: a visible room's members turn visible and it is done.
// False for a node that is not a visible room: it has nothing to open, and stopping here keeps
// the walk from revisiting a target that never clears its unprocessed byte.
bool enterRoom(scene::SceneNode& room)
{
    if (!room.isRoom || !room.visible)
        return false;
    for (std::uint8_t* member : room.members)
        *member = 1;
    room.unprocessed = 0;
    return true;
}

// The portal test: marks the room behind visible when the opening is in view, narrows the view
// toward a distant one, and gives the room to walk next (null when there is none).
scene::SceneNode* portalTarget(scene::Scene& scene, scene::Portal& portal)
{
    if (!portal.targetVisible)
        return nullptr;
    const scene::CameraTrack& camera = activeCamera(scene);
    const math::Vec3& eye = camera.position;
    if (!*portal.targetVisible && !portal.points.empty()) {
        const math::Vec3& first = portal.points[0];
        const float side = (eye.x - first.x) * portal.normal.x + (eye.y - first.y) * portal.normal.y +
                           (eye.z - first.z) * portal.normal.z;
        if (side > 0.0f) {
            bool seen = false;
            for (const math::Vec3& point : portal.points)
                seen = seen || math::sphereInFrustum(gViewFrustum, point, kPortalPointRadius);
            seen = seen || math::cubeInFrustum(gViewFrustum, portal.centre, kPortalCubeHalfSize);
            if (seen)
                *portal.targetVisible = 1;
        }
    }
    if (*portal.targetVisible && portal.target) {
        const float dx = portal.centre.x - eye.x, dy = portal.centre.y - eye.y;
        if (std::sqrt(dx * dx + dy * dy) > kPortalNarrowDistance)
            applyNarrowedView(camera, portal.centre);
        else
            applyCamera(camera);
        refreshViewFrustum();
        if (portal.target->unprocessed)
            return portal.target;
    }
    return nullptr;
}

}  // namespace

void walkRoom(scene::Scene& scene, scene::SceneNode& room)
{
    walkRooms(room, enterRoom, [&scene](scene::SceneNode& from, scene::Portal& portal) {
        const scene::CameraTrack& camera = activeCamera(scene);
        if (insideBox(from, camera.position))
            applyCamera(camera);
        return portalTarget(scene, portal);
    });
}

void emitterStep(scene::Scene& scene)
{
    for (scene::ModelDummy* dummy : scene.dummies) {
        if (dummy->visible && dummy->kind == scene::kEmitterDummy &&
            math::sphereInFrustum(gViewFrustum, dummy->worldPosition, kEmitterRadius))
            noteEmitterInView(*dummy);
        dummy->visible = 0;
    }
}

const scene::SceneNode* roomOf(const scene::SceneNode& node)
{
    const scene::SceneNode* n = &node;
    for (int depth = 0; n && depth < 8; ++depth, n = n->parent)
        if (n->isRoom)
            return n;
    return nullptr;
}

namespace {

// Whether a node is drawn opaque all through: scene meshes whose batches all have opaque,
// non-additive bases. Only those may move in the draw order; what blends over the frame
// buffer, instances and animated models keep theirs.
bool drawsOpaque(const scene::SceneNode& node)
{
    if (node.isInstance || node.isAnimatedModel)
        return false;
    for (const scene::Material* m : node.materials)
        if (m->additive || !textures::gTextureManager.isOpaque(m->baseTexture))
            return false;
    return true;
}

float squaredDistanceToBox(const math::Vec3& p, const scene::SceneNode& box)
{
    auto gap = [](float e, float lo, float hi) { return e < lo ? lo - e : (e > hi ? e - hi : 0.0f); };
    const float dx = gap(p.x, box.boxMin.x, box.boxMax.x);
    const float dy = gap(p.y, box.boxMin.y, box.boxMax.y);
    const float dz = gap(p.z, box.boxMin.z, box.boxMax.z);
    return dx * dx + dy * dy + dz * dz;
}

// Within each stretch of consecutive opaque meshes of the list: room by room, nearest room
// first (the camera's own at distance 0), each room's meshes in their order and its shell (the
// room's own mesh: walls, floor, ceiling) after them. Nearer surfaces then fill the depth buffer
// before farther ones are shaded, so the rasteriser rejects hidden fragments before it
// textures them: the walls behind the furniture, the rooms behind the walls. The picture
// stays: whatever blends, and any node without a room, keeps its place, so nothing that blends
// sees a different frame buffer; the meshes laid on a room's surfaces stand off them (the
// interiors are checked for surfaces that fight), so the depth test, not the order, decides
// between them and the shell.
void orderNearRoomsFirst(std::vector<scene::SceneNode*>& list, const math::Vec3& eye)
{
    struct Key {
        float distance;
        bool shell;
        std::size_t index;
        scene::SceneNode* node;
    };
    static std::vector<Key> keys;
    keys.reserve(list.capacity());
    auto byDistance = [](const Key& a, const Key& b) {
        if (a.distance != b.distance)
            return a.distance < b.distance;
        return a.shell != b.shell ? b.shell : a.index < b.index;
    };
    std::size_t start = 0;
    auto sortStretch = [&](std::size_t end) {
        std::sort(keys.begin(), keys.end(), byDistance);
        for (std::size_t k = 0; k < keys.size(); ++k)
            list[start + k] = keys[k].node;
        keys.clear();
        start = end + 1;
    };
    for (std::size_t i = 0; i < list.size(); ++i) {
        const scene::SceneNode* room = drawsOpaque(*list[i]) ? roomOf(*list[i]) : nullptr;
        if (room)
            keys.push_back({squaredDistanceToBox(eye, *room), room == list[i], i, list[i]});
        else
            sortStretch(i);
    }
    sortStretch(list.size());
}

}  // namespace

void rebuildDrawList(scene::Scene& scene)
{
    scene.drawList.clear();
    scene.drawList.reserve(scene.nodes.size());
    for (scene::SceneNode* node : scene.nodes)
        if (node->visible)
            scene.drawList.push_back(node);
    orderNearRoomsFirst(scene.drawList, cameraPosition(scene));
}

void visibilityWithFrustum(scene::Scene& scene)
{
    const scene::CameraTrack& camera = activeCamera(scene);
    for (scene::SceneNode* node : scene.nodes)
        node->unprocessed = 1;
    applyCamera(camera);
    for (scene::SceneNode* node : scene.nodes) {
        if (node->isRoom && insideBox(*node, camera.position)) {
            node->visible = 1;
            walkRoom(scene, *node);
        }
    }
    applyCamera(camera);
    for (scene::SceneNode* node : scene.objects)
        if (node->isInstance && node->visible)
            node->visible = math::cubeInFrustum(gViewFrustum, node->position, node->radius) ? 1 : 0;
    emitterStep(scene);
    computeRoomRects(scene);
    rebuildDrawList(scene);
    beginPassedCount();
    drawVisibleNodes(scene);
    endPassedCount();
}

void visibilityWithQueries(scene::Scene& scene)
{
    const math::Vec3 eye = cameraPosition(scene);
    // A new camera track sees other rooms: every held result is asked again.
    static std::int32_t lastCamera = -1;
    if (scene.currentCamera != lastCamera) {
        lastCamera = scene.currentCamera;
        releaseHeldQueries(scene);
    }
    for (scene::SceneNode* room : scene.rooms) {
        if (insideBox(*room, eye)) {
            room->visible = 1;
            walkRoomByQuery(*room);
        }
    }
    emitterStep(scene);
    for (scene::SceneNode* node : scene.objects)
        if (node->visible && node->isInstance)
            node->visible = node->seenWithoutQuery || queryResult(node->occlusionQuery) > 0 ? 1 : 0;
    computeRoomRects(scene);
    rebuildDrawList(scene);
    beginPassedCount();
    drawVisibleNodes(scene);
    endPassedCount();
    issueQueries(scene);
}

void nameOcclusionQueries(scene::Scene& scene)
{
    // The portals in file order, then the objects in node order; rooms have none.
    auto generate = [](std::uint32_t& name) {
        GLuint query = 0;
        glGenQueries(1, &query);
        name = query;
    };
    for (scene::Portal* portal : scene.portals)
        generate(portal->query);
    for (scene::SceneNode* node : scene.objects)
        generate(node->occlusionQuery);
}

void reservePortalWalks(const scene::Scene& scene)
{
    // A walk holds at most one frame per portal it has passed, and the room it started in.
    std::vector<WalkFrame>& frames = walkStorage();
    frames.reserve(std::max(frames.capacity(), scene.portals.size() + 1));
}

void uploadVertexStore(scene::Scene& scene)
{
    const auto& vertices = scene::gVertexStore.vertices;
    glGenBuffers(1, &scene.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, scene.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices.size() * sizeof(scene::SceneVertex)),
                 vertices.data(), GL_STATIC_DRAW);
    pointVertexArrays(true);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
}

}  // namespace velmora::render
