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

// How much a portal's outline is grown in its plane, as a share of each corner's distance from
// its centre (the demo's doorways: their frames and reveals reach some 30 units past outlines
// of 360 x 460).
constexpr float kOutlineMargin = 0.12f;

struct RoomRects {
    std::unordered_map<const scene::SceneNode*, std::size_t> index;  // room -> slot
    std::vector<ScreenRect> rects;
    const std::vector<scene::SceneNode*>* rooms = nullptr;
    std::size_t roomCount = 0;
    GLint viewport[4] = {0, 0, 0, 0};
    bool scissorOn = false;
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

// Grows r by the screen position of world point p; false when p lies at or behind the eye's
// plane, where no rectangle bounds what is drawn.
bool addPoint(ScreenRect& r, const ClipTransform& t, float x, float y, float z)
{
    const float* m = t.m;
    const float cx = m[0] * x + m[4] * y + m[8] * z + m[12];
    const float cy = m[1] * x + m[5] * y + m[9] * z + m[13];
    const float cw = m[3] * x + m[7] * y + m[11] * z + m[15];
    if (!(cw > kNearPlane * 0.5f))
        return false;
    r.x0 = std::min(r.x0, cx / cw);
    r.x1 = std::max(r.x1, cx / cw);
    r.y0 = std::min(r.y0, cy / cw);
    r.y1 = std::max(r.y1, cy / cw);
    return true;
}

// Where the room behind a portal can show: through the portal's outline, and in front of it as
// far as the room's box reaches toward the room the portal leads out of (the side its normal
// points to: door frames, a floor strip under the doorway), which is the outline swept by that
// depth. The whole screen when any of it lies at or behind the eye's plane.
ScreenRect portalRect(const ClipTransform& t, const scene::Portal& portal, const scene::SceneNode& behind)
{
    ScreenRect r{2.0f, 2.0f, -2.0f, -2.0f};
    if (portal.points.empty())
        return r;
    const float length = std::sqrt(portal.normal.x * portal.normal.x + portal.normal.y * portal.normal.y +
                                   portal.normal.z * portal.normal.z);
    if (!(length > 0.0f))
        return kWholeScreen;
    const math::Vec3 n{portal.normal.x / length, portal.normal.y / length, portal.normal.z / length};
    const math::Vec3& o = portal.points[0];
    // The farthest the box reaches in front of the plane.
    float depth = 0.0f;
    for (int i = 0; i < 8; ++i) {
        const float x = (i & 1) ? behind.boxMax.x : behind.boxMin.x;
        const float y = (i & 2) ? behind.boxMax.y : behind.boxMin.y;
        const float z = (i & 4) ? behind.boxMax.z : behind.boxMin.z;
        depth = std::max(depth, (x - o.x) * n.x + (y - o.y) * n.y + (z - o.z) * n.z);
    }
    // The outline grown in its plane by a share of its size: an opening is cut, framed and
    // revealed around the outline its author drew, a little wider than it.
    math::Vec3 c{0, 0, 0};
    for (const math::Vec3& p : portal.points)
        c = c + p;
    c = c * (1.0f / float(portal.points.size()));
    for (math::Vec3 p : portal.points) {
        math::Vec3 away = p - c;
        away = away - n * (away.x * n.x + away.y * n.y + away.z * n.z);
        const float reach = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
        if (reach > 0.0f)
            p = p + away * kOutlineMargin;
        if (!addPoint(r, t, p.x, p.y, p.z) || !addPoint(r, t, p.x + n.x * depth, p.y + n.y * depth, p.z + n.z * depth))
            return kWholeScreen;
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
                const ScreenRect seen = intersect(rects[i], portalRect(clip, *portal, *portal->target));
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
