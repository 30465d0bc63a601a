// Camera tracks of the tour: each a smooth spline for the eye and one for the point looked at,
// sampled at 300 keys with an eased start and end, and a slow change of the field of view.
#include <algorithm>
#include <cmath>

#include "content/interior.h"

namespace velmora::content {
namespace {

// Dividing by kKeys - 1 below puts the first key exactly at the start of a track and the last
// exactly at its end.
constexpr int kKeys = 300;
// The renderer turns a stored field of view into degrees with this factor (half the angle).
constexpr float kFovToDegrees = 28.648735f;

// Eye and target are separate splines over the same parameter, so their point counts may differ,
// but each needs at least one point.
struct TrackPlan {
    std::string room, subject;
    std::vector<V3> eye, target;
    float fovStart, fovEnd;  // vertical field of view in degrees
};

// Uniform Catmull-Rom spline through every control point, with u from 0 to 1 spread evenly over
// the segments rather than by distance. With four points, u = 0.5 gives f = 1.5: segment 1,
// halfway between p[1] and p[2].
V3 catmullRom(const std::vector<V3>& p, float u)
{
    if (p.size() == 1)
        return p[0];
    float f = u * float(p.size() - 1);
    // The cap keeps u = 1 inside the last segment: four points give f = 3, so i = 2 and t = 1,
    // which lands exactly on p[3].
    int i = std::min(int(f), int(p.size()) - 2);
    float t = f - float(i);
    // The end points stand in for their missing neighbours, so the first and last segments need no
    // special case.
    auto at = [&](int k) { return p[size_t(std::clamp(k, 0, int(p.size()) - 1))]; };
    V3 p0 = at(i - 1), p1 = at(i), p2 = at(i + 1), p3 = at(i + 2);
    float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

// The stored rotation for a camera at eye looking at target with +Z up.
Q4 lookRotation(V3 eye, V3 target)
{
    V3 d = unit(target - eye);
    // The cross product vanishes when the view is straight up or down, so a track must keep its
    // target off the vertical through the eye.
    V3 right = unit(cross(d, V3{0, 0, 1}));
    V3 up = cross(right, d);
    // The camera looks along its negative third axis, hence the negated direction. `up` needs no
    // normalizing, being the cross product of two perpendicular unit vectors.
    Q4 view = quatFromAxes(right, up, d * -1.0f);
    // The axes quaternion turns camera space into world space; for a unit quaternion the conjugate
    // is the inverse, so the stored rotation goes from world to camera.
    return conjugate(view);
}

// Each row gives room, subject, eye points, target points, and the field of view at start and end.
// A repeated last target, as in the clock track, lets the gaze settle while the eye still moves.
std::vector<TrackPlan> trackPlans()
{
    return {
        {"hall", "the clock",
         {{180, 120, 200}, {300, 260, 225}, {410, 360, 236}, {455, 400, 238}},
         {{470, 560, 200}, {540, 550, 225}, {560, 546, 236}, {560, 546, 236}}, 52, 44},
        {"hall", "the staircase and the stained glass",
         {{450, 200, 200}, {150, 0, 260}, {-100, -120, 330}, {-180, -20, 400}},
         {{-400, -600, 560}, {0, -600, 560}, {-690, -150, 250}, {-720, 460, 520}}, 56, 54},
        {"library", "the shelves",
         {{1000, -330, 200}, {1400, -320, 240}, {1850, -330, 230}, {2230, -310, 200}},
         {{1250, -576, 330}, {1650, -576, 300}, {2100, -576, 260}, {2420, -470, 240}}, 50, 50},
        {"library", "the reading table, the globe and the window",
         {{1250, -380, 260}, {1550, -440, 230}, {1950, -400, 210}, {2150, -200, 200}},
         {{1640, 0, 100}, {1650, 0, 100}, {1800, 0, 130}, {2440, 280, 420}}, 54, 48},
        {"study", "the fireplace",
         {{-1300, -300, 200}, {-1420, -150, 170}, {-1540, 40, 150}, {-1600, 150, 140}},
         {{-2000, -40, 100}, {-2010, 0, 90}, {-2010, 20, 80}, {-2010, 30, 75}}, 54, 46},
        {"study", "the desk, the teapot and the candelabra",
         {{-1160, -320, 170}, {-1300, -380, 150}, {-1480, -390, 145}, {-1700, -300, 200}},
         {{-1400, -565, 110}, {-1500, -560, 100}, {-1600, -520, 110}, {-2000, -110, 200}}, 48, 50},
        {"observatory", "the orrery",
         {{-240, 1560, 230}, {-260, 1800, 210}, {-125, 2020, 195}, {125, 2010, 185}, {250, 1800, 178}},
         {{0, 1780, 140}, {0, 1780, 145}, {0, 1780, 150}, {0, 1780, 150}, {0, 1780, 148}}, 46, 40},
        {"observatory", "the night window and the star chart",
         {{-380, 1400, 250}, {-250, 1600, 300}, {-100, 1800, 330}, {0, 1900, 300}},
         {{-100, 2480, 520}, {0, 2480, 650}, {0, 2350, 1000}, {0, 2300, 1150}}, 58, 52},
        {"conservatory", "the living plants",
         {{1000, 1300, 180}, {1400, 1380, 200}, {1900, 1350, 190}, {2250, 1420, 170}},
         {{1180, 1560, 110}, {1500, 1800, 140}, {1900, 1800, 140}, {2120, 1560, 120}}, 54, 50},
        {"conservatory", "the moonlit windows",
         {{2300, 1420, 160}, {1900, 1500, 170}, {1400, 1650, 200}, {1000, 1700, 220}},
         {{2100, 2480, 500}, {1640, 2480, 520}, {1300, 2480, 480}, {1180, 2480, 450}}, 58, 56},
        {"gallery_w", "the paintings and busts",
         {{-1880, 880, 190}, {-1400, 860, 200}, {-900, 880, 200}, {-300, 860, 190}},
         {{-1500, 760, 260}, {-1000, 660, 320}, {-600, 650, 330}, {400, 700, 250}}, 54, 54},
        {"gallery_e", "the east gallery",
         {{2350, 900, 180}, {2000, 860, 200}, {1500, 880, 200}, {1000, 860, 190}},
         {{2000, 680, 250}, {1500, 640, 320}, {1150, 660, 330}, {500, 840, 200}}, 54, 52},
    };
}

}  // namespace

// Appends one camera per plan, in table order, after any cameras already in the interior.
void addCameraTracks(Interior& interior)
{
    for (const TrackPlan& plan : trackPlans()) {
        CameraDef cam;
        cam.room = plan.room;
        cam.subject = plan.subject;
        for (int i = 0; i < kKeys; ++i) {
            float s = float(i) / float(kKeys - 1);
            // The cosine makes the speed zero at both ends: a quarter of the way through the keys,
            // only about 0.146 of the path is covered.
            float eased = 0.5f - 0.5f * std::cos(kPi * s);
            V3 eye = catmullRom(plan.eye, eased);
            V3 target = catmullRom(plan.target, eased);
            float fov = plan.fovStart + (plan.fovEnd - plan.fovStart) * eased;
            // The clock track starts at 52 degrees, stored as about 1.815, and ends at 44, stored
            // as about 1.536.
            cam.keys.push_back({eye, lookRotation(eye, target), fov / kFovToDegrees});
        }
        interior.cameras.push_back(std::move(cam));
    }
}

}  // namespace velmora::content
