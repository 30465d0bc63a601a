// Room rectangles from the portals, and the scissor that keeps each room inside its own.
#include "render/room_scissor.h"

#include "render/camera.h"
#include "render/visibility.h"

#include "platform/gl_api.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

namespace velmora::render {

namespace {

constexpr ScreenRect kWholeScreen{-1.0f, -1.0f, 1.0f, 1.0f};

struct RoomRects {
    std::unordered_map<const scene::SceneNode*, std::size_t> index;  // room -> slot
    std::vector<ScreenRect> rects;
    const std::vector<scene::SceneNode*>* rooms = nullptr;
    std::size_t roomCount = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    bool scissorOn = false;
    ScreenRect applied;
};

RoomRects gRects;

ScreenRect intersect(const ScreenRect& a, const ScreenRect& b)
{
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

ScreenRect unite(const ScreenRect& a, const ScreenRect& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Clip-space transform of the current camera: projection * model-view (column-major).
struct ClipTransform {
    float m[16];
};

ClipTransform cameraClipTransform(const scene::Scene& scene)
{
    applyCamera(activeCamera(scene));
    float p[16], v[16];
    glGetFloatv(GL_PROJECTION_MATRIX, p);
    glGetFloatv(GL_MODELVIEW_MATRIX, v);
    ClipTransform t;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += p[k * 4 + r] * v[c * 4 + k];
            t.m[c * 4 + r] = sum;
        }
    return t;
}

// How far the two rooms' boxes overlap along the portal's normal: the depth of the doorway
// through which geometry of the room behind can reach toward the viewer.
float overlapDepth(const scene::SceneNode& a, const scene::SceneNode& b, const math::Vec3& n)
{
    const float dx = std::max(0.0f, std::min(a.boxMax.x, b.boxMax.x) - std::max(a.boxMin.x, b.boxMin.x));
    const float dy = std::max(0.0f, std::min(a.boxMax.y, b.boxMax.y) - std::max(a.boxMin.y, b.boxMin.y));
    const float dz = std::max(0.0f, std::min(a.boxMax.z, b.boxMax.z) - std::max(a.boxMin.z, b.boxMin.z));
    return std::fabs(n.x) * dx + std::fabs(n.y) * dy + std::fabs(n.z) * dz;
}

// Screen rectangle of a portal's outline swept by +-depth along its normal; the whole screen
// when any of it lies at or behind the eye's plane (no rectangle bounds it there).
ScreenRect portalRect(const ClipTransform& t, const scene::Portal& portal, float depth)
{
    const float length = std::sqrt(portal.normal.x * portal.normal.x + portal.normal.y * portal.normal.y +
                                   portal.normal.z * portal.normal.z);
    const math::Vec3 n = length > 0.0f ? math::Vec3{portal.normal.x / length, portal.normal.y / length,
                                                    portal.normal.z / length}
                                       : math::Vec3{0, 0, 0};
    ScreenRect r{2.0f, 2.0f, -2.0f, -2.0f};
    const float* m = t.m;
    for (const math::Vec3& p : portal.points)
        for (float s : {-depth, depth}) {
            const float x = p.x + n.x * s, y = p.y + n.y * s, z = p.z + n.z * s;
            const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
            const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
            const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
            if (!(cw > kNearPlane * 0.5f))
                return kWholeScreen;
            r.x0 = std::min(r.x0, cx / cw);
            r.x1 = std::max(r.x1, cx / cw);
            r.y0 = std::min(r.y0, cy / cw);
            r.y1 = std::max(r.y1, cy / cw);
        }
    return r;
}

void indexRooms(const scene::Scene& scene)
{
    if (gRects.rooms == &scene.rooms && gRects.roomCount == scene.rooms.size())
        return;
    gRects.index.clear();
    for (std::size_t i = 0; i < scene.rooms.size(); ++i)
        gRects.index.emplace(scene.rooms[i], i);
    gRects.rooms = &scene.rooms;
    gRects.roomCount = scene.rooms.size();
}

const scene::SceneNode* roomOf(const scene::SceneNode& node)
{
    const scene::SceneNode* n = &node;
    for (int depth = 0; n && depth < 8; ++depth, n = n->parent)
        if (n->isRoom)
            return n;
    return nullptr;
}

}  // namespace

void computeRoomRects(scene::Scene& scene)
{
    indexRooms(scene);
    std::vector<ScreenRect>& rects = gRects.rects;
    rects.assign(scene.rooms.size(), ScreenRect{});
    const math::Vec3 eye = activeCamera(scene).position;
    for (std::size_t i = 0; i < scene.rooms.size(); ++i)
        if (scene.rooms[i]->visible && insideBox(*scene.rooms[i], eye))
            rects[i] = kWholeScreen;
    const ClipTransform clip = cameraClipTransform(scene);
    // Rectangles only grow, and each is bounded by the screen: spread until nothing changes.
    for (std::size_t pass = 0; pass <= scene.rooms.size(); ++pass) {
        bool grew = false;
        for (std::size_t i = 0; i < scene.rooms.size(); ++i) {
            const scene::SceneNode& room = *scene.rooms[i];
            if (!room.visible || rects[i].empty())
                continue;
            for (const scene::Portal* portal : room.portals) {
                if (!portal->target || !portal->target->visible)
                    continue;
                const auto at = gRects.index.find(portal->target);
                if (at == gRects.index.end())
                    continue;
                ScreenRect& target = rects[at->second];
                const ScreenRect seen =
                    intersect(rects[i], portalRect(clip, *portal, overlapDepth(room, *portal->target, portal->normal)));
                if (seen.empty())
                    continue;
                const ScreenRect grown = unite(target, seen);
                if (grown.x0 != target.x0 || grown.y0 != target.y0 || grown.x1 != target.x1 || grown.y1 != target.y1) {
                    target = grown;
                    grew = true;
                }
            }
        }
        if (!grew)
            break;
    }
}

ScreenRect roomRectOf(const scene::SceneNode& node)
{
    const scene::SceneNode* room = roomOf(node);
    if (!room)
        return kWholeScreen;
    const auto at = gRects.index.find(room);
    if (at == gRects.index.end() || at->second >= gRects.rects.size())
        return kWholeScreen;
    return gRects.rects[at->second];
}

void beginRoomScissor()
{
    glGetIntegerv(GL_VIEWPORT, gRects.viewport);
    gRects.scissorOn = false;
}

void applyRoomScissor(const scene::SceneNode& node)
{
    const ScreenRect r = roomRectOf(node);
    const bool whole = r.x0 <= -1.0f && r.y0 <= -1.0f && r.x1 >= 1.0f && r.y1 >= 1.0f;
    if (whole) {
        if (gRects.scissorOn)
            glDisable(GL_SCISSOR_TEST);
        gRects.scissorOn = false;
        return;
    }
    // Whole pixels around the rectangle, one more on each side for the rasteriser's rounding.
    const GLint* v = gRects.viewport;
    auto px = [](float ndc, GLint origin, GLint size) { return float(origin) + (ndc * 0.5f + 0.5f) * float(size); };
    GLint x0 = GLint(std::floor(px(std::max(r.x0, -1.0f), v[0], v[2]))) - 1;
    GLint y0 = GLint(std::floor(px(std::max(r.y0, -1.0f), v[1], v[3]))) - 1;
    GLint x1 = GLint(std::ceil(px(std::min(r.x1, 1.0f), v[0], v[2]))) + 1;
    GLint y1 = GLint(std::ceil(px(std::min(r.y1, 1.0f), v[1], v[3]))) + 1;
    if (r.empty())
        x1 = x0, y1 = y0;
    glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0));
    if (!gRects.scissorOn)
        glEnable(GL_SCISSOR_TEST);
    gRects.scissorOn = true;
}

void endRoomScissor()
{
    if (gRects.scissorOn)
        glDisable(GL_SCISSOR_TEST);
    gRects.scissorOn = false;
}

}  // namespace velmora::render
