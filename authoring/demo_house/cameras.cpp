// Camera tracks of the tour: each a smooth spline for the eye and one for the point looked at,
// sampled at 300 keys. The eye moves along its path at an even pace that eases in at the start,
// out at the end and slows where a plan asks (corners, doorways, a close look).
#include <algorithm>
#include <cmath>

#include "authoring/demo_house/house.h"

namespace velmora::authoring {
namespace {

constexpr int kKeys = 300;
// The renderer turns a stored field of view into degrees with this factor (half the angle).
constexpr float kFovToDegrees = 28.648735f;
// Share of the track spent speeding up at the start and slowing down at the end.
constexpr float kEase = 0.16f;
constexpr int kSamplesPerSpan = 200;

struct Waypoint {
    V3 eye, target;
    float pace = 1;  // relative speed of the eye here
};

struct TrackPlan {
    std::vector<std::string> rooms;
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

// Share of the way covered at share s of the time: speed rises along a half cosine over the
// first kEase of the time, holds, and falls the same way over the last kEase.
float easedProgress(float s)
{
    const float a = kEase, full = 1 - a;  // the distance covered at unit top speed
    auto ramp = [&](float x) { return 0.5f * x - a / (2 * kPi) * std::sin(kPi * x / a); };
    if (s < a)
        return ramp(s) / full;
    if (s > 1 - a)
        return 1 - ramp(1 - s) / full;
    return (s - a / 2) / full;
}

// The spline parameters of the eye at each key: equal steps of time, where the time to cross
// a piece of the path is its length over the local pace.
std::vector<float> keyParameters(const std::vector<V3>& eye, const std::vector<float>& pace)
{
    const int samples = kSamplesPerSpan * int(eye.size() - 1);
    std::vector<float> param(size_t(samples) + 1), time(size_t(samples) + 1, 0.0f);
    V3 prev = eye.front();
    for (int i = 0; i <= samples; ++i) {
        float u = float(i) / float(samples);
        param[size_t(i)] = u;
        V3 p = catmullRom(eye, u);
        if (i > 0) {
            float f = u * float(pace.size() - 1);
            int j = std::min(int(f), int(pace.size()) - 2);
            float t = f - float(j), smooth = t * t * (3 - 2 * t);
            float localPace = pace[size_t(j)] + (pace[size_t(j) + 1] - pace[size_t(j)]) * smooth;
            time[size_t(i)] = time[size_t(i) - 1] + length(p - prev) / localPace;
        }
        prev = p;
    }
    std::vector<float> keys;
    std::size_t j = 0;
    for (int k = 0; k < kKeys; ++k) {
        float want = easedProgress(float(k) / float(kKeys - 1)) * time.back();
        while (j + 2 < time.size() && time[j + 1] < want)
            ++j;
        float span = time[j + 1] - time[j];
        float t = span > 0 ? std::clamp((want - time[j]) / span, 0.0f, 1.0f) : 0.0f;
        keys.push_back(param[j] + (param[j + 1] - param[j]) * t);
    }
    return keys;
}

std::vector<TrackPlan> trackPlans()
{
    return {
        {{"hall"}, "across the hall to the pendulum clock, close enough to read",
         {{{-350, -250, 250}, {560, 555, 240}},
          {{0, -80, 240}, {560, 555, 236}},
          {{300, 120, 236}, {560, 555, 234}},
          {{480, 230, 234}, {560, 560, 233}, 0.5f},
          {{550, 285, 234}, {560, 560, 233}, 0.35f}},
         {560, 545, 232}, 52, 44},
        {{"observatory", "gallery_w", "hall"}, "from the observatory through the gallery into the hall, to the stained glass",
         {{{350, 2130, 240}, {0, 800, 260}},
          {{300, 1800, 230}, {0, 300, 280}},
          {{110, 1450, 225}, {0, 0, 300}},
          {{0, 1200, 215}, {0, 0, 320}},
          {{0, 1060, 205}, {0, -200, 360}, 0.7f},
          {{0, 840, 200}, {0, -400, 420}, 0.8f},
          {{0, 620, 210}, {0, -600, 480}, 0.7f},
          {{-40, 330, 240}, {0, -600, 520}},
          {{-80, 100, 265}, {0, -600, 540}, 0.5f}},
         {0, -600, 560}, 54, 56},
        {{"hall"}, "up the staircase to the landing, the chandelier below",
         {{{-690, -540, 200}, {-690, 300, 320}},
          {{-690, -380, 215}, {-600, 400, 360}},
          {{-690, -50, 420}, {-200, 500, 480}},
          {{-690, 200, 570}, {200, 300, 520}},
          {{-690, 380, 595}, {200, 0, 620}, 0.6f},
          {{-650, 480, 595}, {0, 0, 820}, 0.4f}},
         {0, 0, 850}, 54, 50},
        {{"hall", "library"}, "through the east door to the reading table and the globe",
         {{{-450, -330, 230}, {820, 0, 220}},
          {{100, -140, 215}, {900, 0, 210}},
          {{650, 0, 200}, {1100, 0, 190}, 0.8f},
          {{830, 0, 200}, {1640, 0, 100}, 0.6f},
          {{1150, -150, 210}, {1640, 0, 100}},
          {{1600, -300, 210}, {2250, -330, 100}},
          {{1950, -250, 190}, {2250, -330, 90}, 0.5f}},
         {2250, -330, 90}, 54, 48},
        {{"library"}, "along the tall bookcases to the armchair and lamp by the window",
         {{{980, -300, 200}, {1250, -576, 330}},
          {{1400, -320, 240}, {1700, -576, 300}},
          {{1800, -330, 230}, {2150, -560, 260}},
          {{2000, -300, 220}, {2400, -150, 220}, 0.5f},
          {{2050, -220, 215}, {2300, 250, 180}, 0.4f},
          {{2060, -120, 210}, {2200, 330, 130}, 0.4f}},
         {2220, 350, 100}, 50, 50},
        {{"library", "gallery_e", "conservatory"}, "north from the library, across the east gallery, to the plants",
         {{{2150, -250, 210}, {1640, 0, 100}},
          {{1700, 250, 200}, {1640, 1000, 200}, 0.7f},
          {{1640, 440, 200}, {1640, 1200, 200}, 0.6f},
          {{1640, 620, 200}, {1640, 1500, 180}, 0.6f},
          {{1640, 840, 200}, {1660, 1960, 130}},
          {{1640, 1060, 200}, {1660, 1960, 130}, 0.6f},
          {{1600, 1450, 210}, {1660, 1960, 140}},
          {{1560, 1620, 200}, {1660, 1960, 130}, 0.5f}},
         {1660, 1960, 120}, 54, 50},
        {{"study"}, "the fireplace, its fire and candelabra",
         {{{-1150, 350, 230}, {-2010, 50, 120}},
          {{-1400, 150, 200}, {-2010, 0, 100}},
          {{-1580, -30, 170}, {-2010, 0, 80}, 0.5f},
          {{-1650, -20, 150}, {-2010, 0, 70}, 0.35f}},
         {-1990, 0, 60}, 54, 46},
        {{"study", "gallery_w", "observatory"}, "from the study out along the west gallery to the orrery",
         {{{-1250, -350, 210}, {-1700, 0, 120}},
          {{-1400, 150, 200}, {-1450, 900, 220}},
          {{-1450, 620, 200}, {-1000, 1000, 240}, 0.45f},
          {{-1300, 860, 200}, {-300, 880, 250}, 0.45f},
          {{-700, 860, 200}, {200, 1000, 240}},
          {{-150, 860, 200}, {100, 1400, 210}, 0.4f},
          {{0, 1060, 200}, {0, 1780, 120}, 0.6f},
          {{0, 1300, 225}, {0, 1780, 115}, 0.5f},
          {{0, 1430, 235}, {0, 1780, 110}, 0.4f}},
         {0, 1780, 100}, 50, 46},
        {{"observatory"}, "a flight round the orrery",
         {{{-250, 1480, 260}, {0, 1780, 130}},
          {{-300, 1780, 220}, {0, 1780, 140}},
          {{-150, 2060, 200}, {0, 1780, 145}},
          {{150, 2060, 190}, {0, 1780, 145}},
          {{300, 1780, 185}, {0, 1780, 140}, 0.7f}},
         {0, 1780, 110}, 46, 40},
        {{"observatory"}, "under the star chart to the night window",
         {{{350, 1300, 280}, {0, 1800, 1200}},
          {{250, 1600, 300}, {0, 2100, 1150}},
          {{50, 1950, 320}, {0, 2450, 950}},
          {{-50, 2080, 320}, {0, 2480, 800}, 0.5f}},
         {0, 2510, 700}, 58, 52},
        {{"observatory", "conservatory"}, "over the orrery through the side door to the moonlit windows",
         {{{-620, 1520, 250}, {820, 1700, 230}},
          {{-300, 1640, 240}, {820, 1760, 230}},
          {{350, 1770, 220}, {1300, 1790, 250}},
          {{820, 1780, 210}, {1640, 2000, 400}, 0.6f},
          {{1150, 1800, 230}, {1640, 2480, 500}},
          {{1400, 1700, 250}, {1640, 2480, 520}, 0.6f}},
         {1640, 2510, 470}, 56, 56},
        {{"gallery_w", "gallery_e"}, "the paintings and busts of both galleries, to the east window",
         {{{-1700, 840, 190}, {-1000, 640, 330}},
          {{-1000, 860, 200}, {-620, 640, 330}},
          {{-300, 840, 200}, {480, 1040, 330}},
          {{400, 840, 200}, {1150, 1040, 330}},
          {{820, 840, 200}, {1600, 800, 250}, 0.8f},
          {{1300, 850, 200}, {2440, 800, 330}},
          {{1550, 860, 195}, {2440, 840, 350}, 0.5f}},
         {2440, 840, 360}, 54, 50},
        {{"study"}, "across the study to the desk by lamplight, the teapot and its steam",
         {{{-1000, 250, 220}, {-1460, -550, 110}},
          {{-1150, 20, 200}, {-1480, -550, 100}},
          {{-1290, -230, 175}, {-1515, -548, 95}, 0.6f},
          {{-1370, -320, 158}, {-1528, -546, 92}, 0.4f},
          {{-1400, -345, 152}, {-1530, -545, 90}, 0.3f}},
         {-1530, -545, 90}, 50, 38},
    };
}

}  // namespace

void addCameraTracks(Interior& interior)
{
    for (const TrackPlan& plan : trackPlans()) {
        CameraDef cam;
        cam.rooms = plan.rooms;
        cam.subject = plan.subject;
        cam.ending = plan.ending;
        std::vector<V3> eye, target;
        std::vector<float> pace;
        for (const Waypoint& w : plan.path) {
            eye.push_back(w.eye);
            target.push_back(w.target);
            pace.push_back(w.pace);
        }
        const std::vector<float> at = keyParameters(eye, pace);
        for (int i = 0; i < kKeys; ++i) {
            V3 e = catmullRom(eye, at[size_t(i)]), t = catmullRom(target, at[size_t(i)]);
            float fov = plan.fovStart + (plan.fovEnd - plan.fovStart) * easedProgress(float(i) / float(kKeys - 1));
            cam.keys.push_back({e, lookRotation(e, t), fov / kFovToDegrees});
        }
        interior.cameras.push_back(std::move(cam));
    }
}

}  // namespace velmora::authoring
