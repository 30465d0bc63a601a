// Camera tracks of the tour: each a smooth spline for the eye and one for the point looked at,
// sampled at the rate the tour plays keys. The eye walks its path at the pace the plan asks
// (a walk where the view is open, slower at doorways and on the subject), slowed further where
// the path bends or the view turns, and speeds up and slows down gently; a track has as many
// keys as its walk takes.
#include <algorithm>
#include <cmath>

#include "authoring/demo_house/house.h"

namespace velmora::authoring {
namespace {

// The tour plays 4.125 keys a second at any frame rate (render/camera.cpp: 0.075 keys per unit
// of frame step, 55 units a second).
constexpr float kKeysPerSecond = 4.125f;
// The eye's speed at pace 1, in units (centimetres) a second: an unhurried walk.
constexpr float kWalk = 100;
// Limits of the walk: sideways and forward acceleration (units/s^2) and the view's turn (rad/s).
constexpr float kSideways = 11, kForward = 5, kTurn = 0.125f;
// The renderer turns a stored field of view into degrees with this factor (half the angle).
constexpr float kFovToDegrees = 28.648735f;
// Share of the track over which the field of view eases from its start to its end value.
constexpr float kEase = 0.16f;
constexpr int kSamplesPerSpan = 200;

struct Waypoint {
    V3 eye, target;
    float pace = 1;  // speed of the eye here, in kWalk
};

struct TrackPlan {
    std::string subject;
    std::vector<Waypoint> path;
    V3 ending;              // what the last view frames
    float fovStart, fovEnd;  // vertical field of view in degrees
};

V3 catmullRom(const std::vector<V3>& p, float u)
{
    if (p.size() == 1)
        return p[0];
    float f = u * float(p.size() - 1);
    int i = std::min(int(f), int(p.size()) - 2);
    float t = f - float(i);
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
    V3 right = unit(cross(d, V3{0, 0, 1}));
    V3 up = cross(right, d);
    Q4 view = quatFromAxes(right, up, d * -1.0f);
    return conjugate(view);
}

// Share of the change done at share s of the track: a half cosine over the first kEase, a
// straight rise, and the same half cosine over the last kEase.
float easedProgress(float s)
{
    const float a = kEase, full = 1 - a;
    auto ramp = [&](float x) { return 0.5f * x - a / (2 * kPi) * std::sin(kPi * x / a); };
    if (s < a)
        return ramp(s) / full;
    if (s > 1 - a)
        return 1 - ramp(1 - s) / full;
    return (s - a / 2) / full;
}

float angleBetween(V3 a, V3 b)
{
    const float la = length(a), lb = length(b);
    if (la <= 0 || lb <= 0)
        return 0;
    return std::acos(std::clamp(dot(a, b) / (la * lb), -1.0f, 1.0f));
}

// The spline parameters of the eye at each key. The speed along the path is the plan's pace,
// held under what the bend of the path (sideways acceleration) and the turn of the view allow,
// then limited in how fast it may rise or fall, from rest at the start to rest at the end.
// Keys are equal steps of the time that walk takes.
std::vector<float> keyParameters(const std::vector<V3>& eye, const std::vector<V3>& target,
                                 const std::vector<float>& pace)
{
    const std::size_t n = kSamplesPerSpan * (eye.size() - 1);
    std::vector<float> param(n + 1), ds(n + 1, 0.0f), speed(n + 1), time(n + 1, 0.0f);
    std::vector<V3> p(n + 1), look(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const float u = float(i) / float(n);
        param[i] = u;
        p[i] = catmullRom(eye, u);
        look[i] = catmullRom(target, u) - p[i];
        const float f = u * float(pace.size() - 1);
        const std::size_t j = std::min(std::size_t(f), pace.size() - 2);
        const float t = f - float(j), smooth = t * t * (3 - 2 * t);
        speed[i] = (pace[j] + (pace[j + 1] - pace[j]) * smooth) * kWalk;
        if (i > 0)
            ds[i] = length(p[i] - p[i - 1]);
    }
    for (std::size_t i = 1; i < n; ++i) {
        const float around = ds[i] + ds[i + 1];
        if (around <= 0)
            continue;
        const float bend = angleBetween(p[i] - p[i - 1], p[i + 1] - p[i]) * 2 / around;  // 1 / radius
        if (bend > 0)
            speed[i] = std::min(speed[i], std::sqrt(kSideways / bend));
        const float turn = angleBetween(look[i - 1], look[i + 1]) / around;  // radians a unit
        if (turn > 0)
            speed[i] = std::min(speed[i], kTurn / turn);
    }
    speed[0] = speed[n] = 0;
    for (std::size_t i = 1; i <= n; ++i)
        speed[i] = std::min(speed[i], std::sqrt(speed[i - 1] * speed[i - 1] + 2 * kForward * ds[i]));
    for (std::size_t i = n; i-- > 0;)
        speed[i] = std::min(speed[i], std::sqrt(speed[i + 1] * speed[i + 1] + 2 * kForward * ds[i + 1]));
    for (std::size_t i = 1; i <= n; ++i) {
        const float mean = (speed[i] + speed[i - 1]) / 2;
        time[i] = time[i - 1] + (mean > 0 ? ds[i] / mean : 0.0f);
    }
    const std::size_t count = std::max<std::size_t>(16, std::size_t(std::lround(time.back() * kKeysPerSecond)) + 1);
    std::vector<float> keys;
    std::size_t j = 0;
    for (std::size_t k = 0; k < count; ++k) {
        const float want = time.back() * float(k) / float(count - 1);
        while (j + 2 < time.size() && time[j + 1] < want)
            ++j;
        // Within a sample the speed changes at an even rate: the way covered grows with the square
        // of the time where it starts from rest.
        const float span = time[j + 1] - time[j], tau = std::clamp(want - time[j], 0.0f, span);
        const float v0 = speed[j], accel = ds[j + 1] > 0 ? (speed[j + 1] * speed[j + 1] - v0 * v0) / (2 * ds[j + 1]) : 0;
        const float t = ds[j + 1] > 0 ? std::clamp((v0 * tau + accel * tau * tau / 2) / ds[j + 1], 0.0f, 1.0f) : 0.0f;
        keys.push_back(param[j] + (param[j + 1] - param[j]) * t);
    }
    return keys;
}

std::vector<TrackPlan> trackPlans()
{
    return {
        {"across the hall to the pendulum clock, close enough to read",
         {{{-450, -350, 240}, {560, 555, 240}, 0.8f},
          {{-100, -420, 230}, {300, 300, 300}},
          {{300, -380, 225}, {620, 250, 270}},
          {{500, -120, 222}, {560, 555, 240}, 0.8f},
          {{430, 150, 226}, {560, 560, 234}, 0.55f},
          {{490, 290, 230}, {560, 560, 233}, 0.4f},
          {{550, 330, 234}, {560, 560, 233}, 0.3f}},
         {560, 545, 232}, 52, 44},
        {"from the observatory through the gallery into the hall, to the stained glass",
         {{{-550, 1950, 240}, {0, 1780, 150}, 0.7f},
          {{-380, 2200, 235}, {0, 2480, 620}},
          {{0, 2210, 230}, {0, 2480, 680}, 0.7f},
          {{380, 2060, 225}, {0, 1780, 180}},
          {{430, 1700, 220}, {0, 1500, 220}},
          {{260, 1380, 225}, {0, 900, 280}},
          {{60, 1220, 220}, {0, 0, 300}, 0.7f},
          {{0, 1060, 210}, {0, -200, 360}, 0.5f},
          {{0, 840, 200}, {0, -400, 420}, 0.7f},
          {{0, 620, 210}, {0, -600, 480}, 0.5f},
          {{-40, 330, 240}, {0, -600, 520}, 0.8f},
          {{-80, 100, 265}, {0, -600, 540}, 0.45f},
          {{-90, -20, 270}, {0, -600, 560}, 0.3f}},
         {0, -600, 560}, 54, 56},
        {"up the staircase, through the doorway at its top, to the landing's bust and portraits",
         {{{-300, -380, 215}, {-690, 100, 520}, 0.6f},
          {{-470, -490, 222}, {-690, 250, 600}, 0.5f},
          {{-580, -515, 236}, {-690, 350, 680}, 0.45f},
          {{-690, -420, 285}, {-690, 450, 780}, 0.5f},
          {{-690, -150, 492}, {-700, 550, 900}, 0.7f},
          {{-690, 150, 722}, {-900, 520, 910}, 0.6f},
          {{-700, 370, 905}, {-1100, 500, 900}, 0.4f},
          {{-760, 495, 905}, {-1300, 500, 880}, 0.35f},
          {{-830, 500, 900}, {-1300, 420, 870}, 0.35f},
          {{-990, 470, 900}, {-1200, 0, 880}, 0.45f},
          {{-1080, 330, 898}, {-1160, -60, 890}, 0.4f},
          {{-1130, 210, 895}, {-1160, -50, 890}, 0.3f}},
         {-1160, -50, 890}, 54, 48},
        {"through the east door, round the reading table, to the globe",
         {{{-450, 300, 230}, {820, 0, 220}, 0.8f},
          {{100, 150, 220}, {900, 0, 210}},
          {{560, 40, 210}, {1100, 0, 200}, 0.6f},
          {{820, 0, 205}, {1640, 0, 100}, 0.45f},
          {{1150, -250, 210}, {1640, -576, 300}, 0.8f},
          {{1700, -330, 215}, {2200, -576, 260}},
          {{2150, -100, 210}, {2440, 0, 300}, 0.7f},
          {{2100, 200, 210}, {2200, 330, 100}, 0.6f},
          {{1900, 250, 205}, {1640, 0, 100}, 0.7f},
          {{1950, -80, 200}, {2250, -330, 90}, 0.45f},
          {{2080, -190, 190}, {2250, -330, 90}, 0.3f}},
         {2250, -330, 90}, 54, 48},
        {"along the tall bookcases to the armchair and lamp by the window",
         {{{1000, -150, 220}, {1250, -576, 330}, 0.8f},
          {{1300, -330, 240}, {1700, -576, 320}},
          {{1750, -360, 240}, {2150, -560, 280}},
          {{2150, -280, 225}, {2440, -300, 350}, 0.7f},
          {{2250, -50, 220}, {2440, 300, 400}, 0.55f},
          {{2080, 100, 215}, {2300, 330, 150}, 0.45f},
          {{2060, 160, 205}, {2220, 350, 100}, 0.3f}},
         {2220, 350, 100}, 50, 50},
        {"north from the library, across the east gallery, round the plants",
         {{{2150, -250, 210}, {1640, 0, 100}, 0.8f},
          {{1800, 250, 205}, {1640, 1000, 200}, 0.7f},
          {{1640, 460, 200}, {1640, 1200, 200}, 0.5f},
          {{1640, 620, 200}, {1700, 1500, 180}, 0.45f},
          {{1700, 840, 205}, {2440, 860, 300}, 0.6f},
          {{1640, 1060, 205}, {1660, 1960, 130}, 0.45f},
          {{1450, 1350, 215}, {1180, 1560, 120}, 0.7f},
          {{1420, 1720, 215}, {1660, 1960, 130}, 0.7f},
          {{1910, 1740, 210}, {2120, 1560, 130}, 0.6f},
          {{1900, 1400, 210}, {1660, 1960, 130}, 0.5f},
          {{1640, 1500, 200}, {1660, 1960, 130}, 0.3f}},
         {1660, 1960, 120}, 54, 50},
        {"from the west gallery into the study, to the fireplace, its fire and candelabra",
         {{{-1100, 840, 210}, {-1450, 620, 200}, 0.8f},
          {{-1400, 800, 205}, {-1450, 0, 180}, 0.6f},
          {{-1450, 620, 200}, {-1450, -200, 160}, 0.45f},
          {{-1350, 380, 205}, {-2010, 50, 120}, 0.6f},
          {{-1200, 150, 200}, {-2010, 0, 100}, 0.6f},
          {{-1400, -20, 180}, {-2010, 0, 80}, 0.45f},
          {{-1580, -20, 165}, {-2010, 0, 70}, 0.35f},
          {{-1650, -15, 150}, {-2010, 0, 65}, 0.3f}},
         {-1990, 0, 60}, 54, 46},
        {"from the study out along the west gallery to the orrery",
         {{{-1250, -350, 210}, {-1700, 0, 120}, 0.6f},
          {{-1400, 150, 200}, {-1450, 900, 220}, 0.8f},
          {{-1450, 620, 200}, {-1000, 1000, 240}, 0.45f},
          {{-1300, 860, 200}, {-300, 880, 250}, 0.45f},
          {{-700, 860, 200}, {200, 1000, 240}},
          {{-150, 860, 200}, {100, 1400, 210}, 0.45f},
          {{0, 1060, 200}, {0, 1780, 120}, 0.45f},
          {{0, 1300, 225}, {0, 1780, 115}, 0.45f},
          {{0, 1400, 235}, {0, 1780, 110}, 0.3f}},
         {0, 1780, 100}, 50, 46},
        {"a flight round the orrery",
         {{{-480, 1600, 260}, {0, 1780, 130}, 0.5f},
          {{-420, 2020, 240}, {0, 1780, 140}, 0.55f},
          {{0, 2260, 225}, {0, 1780, 145}, 0.55f},
          {{420, 2020, 210}, {0, 1780, 145}, 0.55f},
          {{480, 1600, 200}, {0, 1780, 145}, 0.55f},
          {{200, 1330, 195}, {0, 1780, 140}, 0.55f},
          {{-200, 1330, 200}, {0, 1780, 140}, 0.55f},
          {{-450, 1700, 205}, {0, 1780, 140}, 0.4f},
          {{-380, 1800, 200}, {0, 1780, 130}, 0.3f}},
         {0, 1780, 110}, 46, 40},
        {"under the star chart to the night window",
         {{{0, 1150, 230}, {0, 1700, 900}, 0.6f},
          {{350, 1300, 280}, {0, 1800, 1200}, 0.7f},
          {{450, 1700, 300}, {0, 2100, 1150}, 0.7f},
          {{250, 2050, 310}, {0, 2450, 950}, 0.5f},
          {{50, 2100, 320}, {0, 2480, 800}, 0.4f},
          {{-50, 2120, 320}, {0, 2480, 720}, 0.3f}},
         {0, 2510, 700}, 58, 52},
        {"over the orrery through the side door to the moonlit windows",
         {{{-620, 1520, 250}, {820, 1700, 230}, 0.7f},
          {{-300, 1640, 240}, {820, 1760, 230}},
          {{350, 1770, 220}, {1300, 1790, 250}, 0.7f},
          {{820, 1780, 210}, {1640, 2000, 400}, 0.45f},
          {{1150, 1800, 230}, {1640, 2480, 500}, 0.7f},
          {{1400, 1700, 250}, {1640, 2480, 520}, 0.45f},
          {{1450, 1680, 250}, {1640, 2480, 510}, 0.3f}},
         {1640, 2510, 470}, 56, 56},
        {"the paintings and busts of both galleries, to the east window",
         {{{-1700, 840, 190}, {-1000, 640, 330}, 0.7f},
          {{-1000, 860, 200}, {-620, 640, 330}},
          {{-300, 840, 200}, {480, 1040, 330}},
          {{400, 840, 200}, {1150, 1040, 330}},
          {{820, 840, 200}, {1600, 800, 250}, 0.55f},
          {{1300, 850, 200}, {2440, 800, 330}},
          {{1550, 860, 195}, {2440, 840, 350}, 0.45f},
          {{1650, 860, 195}, {2440, 840, 355}, 0.3f}},
         {2440, 840, 360}, 54, 50},
        {"across the study to the desk by lamplight, close to the teapot and its steam",
         {{{-1450, 820, 210}, {-1450, 300, 180}, 0.7f},
          {{-1450, 620, 205}, {-1450, 0, 170}, 0.45f},
          {{-1300, 300, 200}, {-1500, -500, 120}, 0.7f},
          {{-1250, -100, 190}, {-1520, -545, 100}, 0.6f},
          {{-1380, -320, 175}, {-1528, -546, 92}, 0.4f},
          {{-1500, -400, 155}, {-1530, -545, 92}, 0.3f},
          {{-1520, -415, 150}, {-1530, -545, 92}, 0.25f}},
         {-1530, -545, 92}, 50, 36},
    };
}

}  // namespace

void addCameraTracks(Interior& interior)
{
    struct Box {
        V3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
        bool strictlyInside(V3 p, float margin) const
        {
            return p.x > lo.x + margin && p.x < hi.x - margin && p.y > lo.y + margin && p.y < hi.y - margin &&
                   p.z > lo.z + margin && p.z < hi.z - margin;
        }
    };
    std::vector<std::pair<std::string, Box>> rooms;
    for (const SceneMeshDef& m : interior.meshes)
        if (m.parent == "Scene Root") {
            Box b;
            for (const TriList& run : m.runs)
                for (const Tri& t : run.tris)
                    for (V3 p : t.p) {
                        b.lo = {std::min(b.lo.x, p.x), std::min(b.lo.y, p.y), std::min(b.lo.z, p.z)};
                        b.hi = {std::max(b.hi.x, p.x), std::max(b.hi.y, p.y), std::max(b.hi.z, p.z)};
                    }
            rooms.push_back({m.name, b});
        }
    for (const TrackPlan& plan : trackPlans()) {
        CameraDef cam;
        cam.subject = plan.subject;
        cam.ending = plan.ending;
        std::vector<V3> eye, target;
        std::vector<float> pace;
        for (const Waypoint& w : plan.path) {
            eye.push_back(w.eye);
            target.push_back(w.target);
            pace.push_back(w.pace);
        }
        const std::vector<float> at = keyParameters(eye, target, pace);
        const std::size_t count = at.size();
        for (std::size_t i = 0; i < count; ++i) {
            V3 e = catmullRom(eye, at[i]), t = catmullRom(target, at[i]);
            float fov = plan.fovStart + (plan.fovEnd - plan.fovStart) * easedProgress(float(i) / float(count - 1));
            cam.keys.push_back({e, lookRotation(e, t), fov / kFovToDegrees});
            // The rooms walked through, in order: those whose box holds the eye.
            for (const auto& [name, box] : rooms)
                if (box.strictlyInside(e, 0) &&
                    std::find(cam.rooms.begin(), cam.rooms.end(), name) == cam.rooms.end())
                    cam.rooms.push_back(name);
        }
        interior.cameras.push_back(std::move(cam));
    }
}

}  // namespace velmora::authoring
