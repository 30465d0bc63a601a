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
constexpr float kSideways = 11, kForward = 11, kTurn = 0.135f, kStartJerk = 50;
// The renderer turns a stored field of view into degrees with this factor (half the angle).
constexpr float kFovToDegrees = 28.648735f;
// Share of the track over which the field of view eases from its start to its end value.
constexpr float kEase = 0.16f;
constexpr int kSamplesPerSpan = 200;

struct Waypoint {
    V3 eye, target;
    float pace = 1.1f;   // speed of the eye here, in kWalk
    bool ahead = false;  // looks along the way instead of at target
};
// A walker looking along the way looks at the path this far on, a little below eye height.
constexpr float kAhead = 1200, kAheadDrop = 30;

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
    // Even samples, and finer ones towards both ends, where the walk starts from rest and the
    // first keys move a fraction of a unit.
    const std::size_t even = kSamplesPerSpan * (eye.size() - 1);
    std::vector<float> param;
    for (std::size_t i = 0; i <= even; ++i)
        param.push_back(float(i) / float(even));
    for (int k = 1; k <= 10; ++k) {
        const float u = std::ldexp(1.0f / float(even), -k);
        param.push_back(u);
        param.push_back(1 - u);
    }
    std::sort(param.begin(), param.end());
    const std::size_t n = param.size() - 1;
    std::vector<float> ds(n + 1, 0.0f), speed(n + 1), time(n + 1, 0.0f);
    std::vector<V3> p(n + 1), look(n + 1);
    for (std::size_t i = 0; i <= n; ++i) {
        const float u = param[i];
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
    // From rest the acceleration itself rises gently (at kStartJerk units/s^3), and falls so at the end.
    std::vector<float> from(n + 1, 0.0f);
    for (std::size_t i = 1; i <= n; ++i)
        from[i] = from[i - 1] + ds[i];
    auto fromRest = [](float way) { return kStartJerk / 2 * std::pow(6 * way / kStartJerk, 2.0f / 3); };
    for (std::size_t i = 0; i <= n; ++i)
        speed[i] = std::min({speed[i], fromRest(from[i]), fromRest(from[n] - from[i])});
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

// A path built leg by leg: a leg walks straight to a point in steps of at most kLeg, looking
// at one target all the way, so that the eye bends and the view turns only where legs meet.
constexpr float kLeg = 420;

struct Route {
    std::vector<Waypoint> path;
    Route(V3 eye, V3 target, float pace) { path.push_back({eye, target, pace}); }
    Route(V3 eye, float pace) { path.push_back({eye, {}, pace, true}); }
    Route& to(V3 eye, V3 target, float pace = 1.1f) { return leg(eye, target, pace, false); }
    // A leg looking along the way.
    Route& walk(V3 eye, float pace = 1.1f) { return leg(eye, {}, pace, true); }
    // Through a doorway (its middle on the floor): to a step before it, looking through it, and
    // on to a step after it, looking along its axis into the room beyond.
    Route& through(V3 door, V3 before, V3 after, float pace)
    {
        const V3 a = door + before, b = door + after, axis = unit(V3{b.x - a.x, b.y - a.y, 0});
        leg(a, a + axis * 700 - V3{0, 0, 20}, pace, false);
        return leg(b, b + axis * 900 - V3{0, 0, 25}, pace, false);
    }
    Route& leg(V3 eye, V3 target, float pace, bool ahead)
    {
        // The pace is the one asked at the leg's end; on the way the walk keeps the faster of it
        // and the pace it came with, so that only the last step slows into a doorway.
        const V3 from = path.back().eye;
        const float cruise = std::max(pace, path.back().pace);
        const int steps = std::max(1, int(std::ceil(length(eye - from) / kLeg)));
        for (int i = 1; i <= steps; ++i)
            path.push_back({from + (eye - from) * (float(i) / float(steps)), target, i < steps ? cruise : pace, ahead});
        return *this;
    }
};

std::vector<TrackPlan> trackPlans()
{
    // Doorways, at the middle of their opening.
    const V3 hallLibrary{820, 0, 0}, hallGallery{0, 620, 0}, galleries{820, 840, 0}, studyGallery{-1450, 620, 0},
        galleryObservatory{0, 1060, 0}, libraryGallery{1640, 620, 0}, galleryConservatory{1640, 1060, 0},
        observatoryConservatory{820, 1750, 0};
    auto at = [](V3 door, float dx, float dy, float z) { return V3{door.x + dx, door.y + dy, z}; };
    const V3 clock{560, 545, 232}, clockFace{560, 560, 235}, orrery{0, 1780, 140};
    std::vector<TrackPlan> plans;
    auto add = [&](std::string subject, const Route& r, V3 ending, float fov0, float fov1) {
        plans.push_back({std::move(subject), r.path, ending, fov0, fov1});
    };

    // 0
    add("round the hall to the pendulum clock, close enough to read",
        Route({-440, 380, 235}, 0.6f)
            .walk({-440, -300, 230})
            .walk({-280, -400, 228}, 0.6f)
            .walk({440, -400, 226})
            .walk({520, -240, 226}, 0.6f)
            .to({500, 200, 230}, clockFace, 0.8f)
            .to({530, 320, 233}, clockFace, 0.3f),
        clock, 52, 44);
    // 1
    add("from the observatory through the gallery into the hall, to the painting between the stained glass",
        Route({560, 2250, 240}, {0, 1780, 200}, 0.5f)
            .to({560, 1480, 230}, orrery)
            .to({100, 1460, 225}, {0, 1000, 200}, 0.6f)
            // Coming from the side: the approach looks at the doorway itself, not far through it.
            .to(at(galleryObservatory, 0, 120, 215), {0, 900, 195}, 0.65f)
            .to(at(galleryObservatory, 0, -120, 210), {0, -60, 190}, 0.65f)
            .through(hallGallery, {0, 120, 205}, {0, -120, 210}, 0.65f)
            .to({0, 100, 240}, {0, -600, 540})
            .to({0, -150, 260}, {0, -600, 560}, 0.3f),
        {0, -600, 560}, 54, 56);
    // 2
    add("up the staircase, through the doorway at its top, to the landing's bust and portraits",
        Route({400, -250, 220}, {-690, -200, 400}, 0.6f)
            .to({-300, -380, 215}, {-690, 100, 520})
            .to({-470, -490, 222}, {-690, 250, 600}, 0.5f)
            .to({-580, -515, 236}, {-690, 350, 680}, 0.45f)
            .to({-690, -420, 285}, {-690, 450, 780}, 0.5f)
            .to({-690, -150, 492}, {-700, 550, 900}, 0.8f)
            .to({-690, 150, 722}, {-760, 520, 940}, 0.7f)
            .to({-700, 370, 905}, {-1100, 500, 900}, 0.4f)
            .to({-760, 495, 905}, {-1300, 500, 880}, 0.35f)
            .to({-830, 500, 900}, {-1300, 420, 870}, 0.35f)
            .to({-990, 470, 900}, {-1200, 0, 880}, 0.45f)
            .to({-1080, 330, 898}, {-1160, -60, 890}, 0.4f)
            .to({-1130, 210, 895}, {-1160, -50, 890}, 0.3f),
        {-1160, -50, 890}, 54, 48);
    // 3
    add("through the east door, along the south bookcases, to the globe",
        Route({-400, 300, 230}, 0.6f)
            .walk({450, 20, 215})
            .through(hallLibrary, {-170, 0, 210}, {180, 0, 205}, 0.65f)
            .walk({1200, -260, 210}, 0.7f)
            .to({1900, -280, 205}, {2250, -330, 100})
            .to({2080, -260, 195}, {2250, -330, 90}, 0.3f),
        {2250, -330, 90}, 54, 48);
    // 4
    add("from the east gallery down into the library, along the bookcases to the armchair by the window",
        Route({1150, 840, 210}, {2440, 840, 330}, 0.6f)
            .walk({1450, 840, 210}, 0.7f)
            .through(libraryGallery, {0, 160, 210}, {0, -180, 215}, 0.65f)
            .walk({1700, -250, 220}, 0.7f)
            .walk({2150, -200, 220}, 0.7f)
            .to({2120, 80, 210}, {2220, 350, 100}, 0.45f)
            .to({2080, 140, 205}, {2220, 350, 100}, 0.3f),
        {2220, 350, 100}, 50, 50);
    // 5
    add("north from the library, across the east gallery, round the plants",
        Route({2150, -300, 210}, 0.6f)
            .walk({1800, 250, 205}, 0.8f)
            .through(libraryGallery, {0, -150, 200}, {0, 180, 200}, 0.65f)
            .through(galleryConservatory, {0, -120, 205}, {-60, 110, 205}, 0.65f)
            .to({1420, 1360, 215}, {1180, 1560, 120}, 0.6f)
            .to({1420, 1720, 215}, {1660, 1960, 130}, 0.6f)
            .to({1910, 1740, 210}, {2120, 1560, 130}, 0.6f)
            .to({1900, 1420, 210}, {1660, 1960, 130}, 0.5f)
            .to({1640, 1500, 200}, {1660, 1960, 130}, 0.3f),
        {1660, 1960, 120}, 54, 50);
    // 6
    add("from the west gallery into the study, to the fireplace, its fire and candelabra",
        Route({-300, 840, 210}, 0.6f)
            .walk({-1100, 840, 210})
            .through(studyGallery, {0, 160, 205}, {0, -160, 200}, 0.65f)
            .walk({-1300, 250, 205}, 0.6f)
            .to({-1250, 0, 195}, {-2010, 0, 100}, 0.6f)
            .to({-1580, -20, 165}, {-2010, 0, 70}, 0.4f)
            .to({-1650, -15, 150}, {-2010, 0, 65}, 0.3f),
        {-1990, 0, 60}, 54, 46);
    // 7
    add("from the study out along the west gallery to the orrery",
        Route({-1250, -350, 210}, 0.6f)
            .through(studyGallery, {0, -160, 200}, {0, 160, 200}, 0.65f)
            .walk({-1100, 860, 200}, 0.6f)
            .walk({-350, 860, 200})
            .through(galleryObservatory, {-40, -120, 200}, {0, 120, 215}, 0.65f)
            .to({0, 1400, 235}, {0, 1780, 110}, 0.3f),
        {0, 1780, 100}, 50, 46);
    // 8
    add("a flight round the orrery",
        Route({-480, 1600, 260}, {0, 1780, 130}, 0.4f)
            .to({-420, 2020, 240}, {0, 1780, 140}, 0.55f)
            .to({0, 2260, 225}, {0, 1780, 145}, 0.55f)
            .to({420, 2020, 210}, {0, 1780, 145}, 0.55f)
            .to({480, 1600, 200}, {0, 1780, 145}, 0.55f)
            .to({200, 1330, 195}, {0, 1780, 140}, 0.55f)
            .to({-200, 1330, 200}, {0, 1780, 140}, 0.55f)
            .to({-450, 1700, 205}, {0, 1780, 140}, 0.4f)
            .to({-380, 1800, 200}, {0, 1780, 130}, 0.3f),
        {0, 1780, 110}, 46, 40);
    // 9
    add("from the west gallery under the star chart to the night window",
        Route({-600, 840, 210}, 0.6f)
            .walk({-200, 860, 210})
            .through(galleryObservatory, {0, -130, 215}, {0, 90, 230}, 0.65f)
            .to({350, 1300, 280}, {0, 1800, 1200}, 0.7f)
            .to({450, 1700, 300}, {0, 2100, 1150}, 0.7f)
            .to({250, 2050, 310}, {0, 2450, 950}, 0.5f)
            .to({50, 2100, 320}, {0, 2480, 800}, 0.4f)
            .to({-50, 2120, 320}, {0, 2480, 720}, 0.3f),
        {0, 2510, 700}, 58, 52);
    // 10
    add("past the orrery through the side door to the moonlit windows",
        Route({-620, 1520, 250}, 0.6f)
            .walk({-300, 1560, 240})
            .through(observatoryConservatory, {-200, 0, 220}, {170, 0, 215}, 0.65f)
            .to({1400, 1700, 250}, {1640, 2480, 520}, 0.5f)
            .to({1450, 1680, 250}, {1640, 2480, 510}, 0.3f),
        {1640, 2510, 470}, 56, 56);
    // 11
    add("the paintings and busts of both galleries, to the east window",
        Route({-1700, 840, 190}, {2440, 840, 330}, 0.6f)
            .to({-300, 840, 200}, {2440, 840, 330})
            .through(galleries, {-170, 0, 200}, {170, 0, 200}, 0.65f)
            .to({1550, 860, 195}, {2440, 840, 350})
            .to({1650, 860, 195}, {2440, 840, 355}, 0.3f),
        {2440, 840, 360}, 54, 50);
    // 12
    add("across the study to the desk by lamplight, close to the teapot and its steam",
        Route({-1450, 900, 210}, 0.6f)
            .through(studyGallery, {0, 150, 205}, {0, -150, 200}, 0.65f)
            .walk({-1250, -100, 190}, 0.6f)
            .to({-1380, -320, 175}, {-1528, -546, 92}, 0.4f)
            .to({-1500, -400, 155}, {-1530, -545, 92}, 0.3f)
            .to({-1520, -415, 150}, {-1530, -545, 92}, 0.25f),
        {-1530, -545, 92}, 50, 36);
    // 13
    add("from the clock through the library and the east gallery to the tea table among the plants",
        Route({300, 200, 225}, 0.5f)
            .walk({450, -50, 220})
            .through(hallLibrary, {-170, 0, 215}, {170, 0, 215}, 0.65f)
            .walk({1300, 250, 215})
            .walk({1640, 450, 210}, 0.7f)
            .walk(at(libraryGallery, 0, 160, 210), 0.65f)
            .through(galleryConservatory, {0, -100, 210}, {160, 120, 210}, 0.65f)
            .to({1930, 1330, 190}, {2100, 1240, 85}, 0.45f)
            .to({1975, 1310, 175}, {2100, 1240, 85}, 0.3f),
        {2100, 1240, 85}, 52, 42);
    // 14
    add("from the top of the staircase down into the hall, to the seascape on the east wall",
        Route({-720, 520, 905}, {300, 0, 500}, 0.35f)
            .to({-690, 330, 858}, {0, -100, 450}, 0.45f)
            .to({-690, 200, 755}, {0, -100, 450}, 0.5f)
            .to({-690, -150, 485}, {300, -300, 300}, 0.6f)
            .to({-690, -400, 293}, {500, -500, 250}, 0.5f)
            .to({-580, -505, 224}, {500, -450, 250}, 0.45f)
            .to({-420, -480, 215}, {800, -430, 400}, 0.5f)
            .to({200, -300, 225}, {800, -430, 500})
            .to({380, -260, 240}, {796, -430, 520}, 0.3f),
        {796, -430, 520}, 54, 48);
    // 15
    add("from the conservatory through the observatory and the west gallery to the study's globe",
        Route({2200, 2000, 220}, 0.6f)
            .walk({1400, 1750, 215})
            .through(observatoryConservatory, {170, 0, 215}, {-200, 0, 215}, 0.65f)
            .walk({450, 1500, 220})
            .walk({0, 1300, 215}, 0.7f)
            .through(galleryObservatory, {0, 120, 210}, {0, -120, 210}, 0.65f)
            .walk({-700, 840, 210})
            .walk({-1300, 840, 210})
            .through(studyGallery, {0, 160, 205}, {0, -160, 200}, 0.65f)
            .walk({-1300, 0, 200}, 0.6f)
            .to({-1250, -200, 190}, {-1100, -400, 90}, 0.4f)
            .to({-1230, -260, 185}, {-1100, -400, 90}, 0.3f),
        {-1100, -400, 90}, 52, 46);
    // 16
    add("through both galleries and down into the library, to its night windows",
        Route({300, 860, 205}, 0.6f)
            .through(galleries, {-170, 0, 205}, {170, 0, 205}, 0.65f)
            .walk({1400, 840, 205})
            .through(libraryGallery, {0, 160, 210}, {0, -170, 210}, 0.65f)
            .walk({1950, 250, 215}, 0.7f)
            .to({2130, -20, 220}, {2440, -290, 440}, 0.4f)
            .to({2150, -40, 220}, {2440, -290, 440}, 0.3f),
        {2440, -290, 445}, 54, 50);
    // 17
    add("from the conservatory past the reading table to the observatory's bookcases and its globe",
        Route({1450, 1900, 220}, 0.6f)
            .through(observatoryConservatory, {180, 0, 215}, {-200, 0, 215}, 0.65f)
            .walk({400, 1300, 220})
            .walk({-200, 1450, 225})
            .to({-500, 1700, 225}, {-776, 2000, 300}, 0.6f)
            .to({-450, 2050, 220}, {-560, 2260, 90}, 0.45f)
            .to({-430, 2120, 215}, {-560, 2260, 90}, 0.3f),
        {-560, 2260, 90}, 52, 46);
    // 18
    add("round the conservatory's plants to the armchair in the corner",
        Route({1000, 1200, 220}, 0.6f)
            .walk({1400, 1300, 215})
            .walk({1900, 1350, 215})
            .walk({2250, 1900, 215}, 0.7f)
            .to({1950, 2150, 210}, {2250, 2200, 90}, 0.45f)
            .to({1990, 2130, 205}, {2250, 2200, 90}, 0.3f),
        {2250, 2200, 90}, 52, 46);
    // 19
    add("past the columns and the clock to a bust in the hall",
        Route({450, -430, 225}, 0.6f)
            .walk({560, -50, 222})
            .walk({450, 380, 225}, 0.7f)
            .walk({-100, 400, 225})
            .to({-250, 250, 215}, {-320, 540, 170}, 0.4f)
            .to({-270, 300, 210}, {-320, 540, 170}, 0.3f),
        {-320, 540, 170}, 52, 46);
    // 20
    add("the long way from the study to the library: both galleries, then down to the reading table",
        Route({-1400, 250, 205}, 0.6f)
            .through(studyGallery, {0, -160, 205}, {0, 160, 205}, 0.65f)
            .walk({-1000, 860, 205})
            .walk({450, 860, 205})
            .through(galleries, {-170, 0, 205}, {170, 0, 205}, 0.65f)
            .walk({1400, 840, 205})
            .through(libraryGallery, {0, 150, 210}, {0, -170, 210}, 0.65f)
            .to({1900, 300, 215}, {1640, 0, 100}, 0.6f)
            .to({1950, 180, 205}, {1640, 0, 90}, 0.3f),
        {1640, 0, 90}, 52, 46);
    // 21
    add("from the conservatory back through the galleries to the hall's clock",
        Route({1400, 2150, 220}, 0.6f)
            .walk({1500, 1500, 215})
            .walk({1560, 1180, 212}, 0.5f)
            .walk({1560, 940, 208}, 0.5f)
            .walk({1100, 840, 205})
            .through(galleries, {170, 0, 205}, {-170, 0, 205}, 0.65f)
            .walk({150, 840, 205})
            .through(hallGallery, {0, 150, 210}, {0, -150, 215}, 0.65f)
            .to({300, 250, 225}, clockFace, 0.7f)
            .to({500, 330, 232}, clockFace, 0.3f),
        clock, 52, 44);
    // 22
    add("the study's books and globe, to the armchairs by the fire",
        Route({-1000, 200, 215}, 0.5f)
            .walk({-1100, -200, 210})
            .walk({-1500, -250, 205})
            .to({-1500, 250, 210}, {-1900, 576, 250}, 0.6f)
            .to({-1580, 330, 205}, {-1720, 170, 60}, 0.45f)
            .to({-1590, 340, 200}, {-1720, 170, 60}, 0.3f),
        {-1720, 170, 60}, 52, 46);
    // 23
    add("from the library door across the hall and up the staircase to the landing's books and window",
        Route({560, -100, 220}, 0.6f)
            .walk({-150, -330, 215})
            .to({-470, -490, 222}, {-690, 250, 600}, 0.6f)
            .to({-580, -515, 236}, {-690, 350, 680}, 0.45f)
            .to({-690, -420, 285}, {-690, 450, 780}, 0.5f)
            .to({-690, -150, 492}, {-700, 550, 900}, 0.8f)
            .to({-690, 150, 722}, {-760, 520, 940}, 0.7f)
            .to({-700, 370, 905}, {-1100, 500, 900}, 0.4f)
            .to({-760, 495, 905}, {-1300, 500, 880}, 0.35f)
            .to({-830, 500, 900}, {-1456, 420, 830}, 0.35f)
            .to({-1150, 430, 900}, {-1456, 420, 830}, 0.5f)
            .to({-1180, 330, 895}, {-1160, 600, 980}, 0.4f)
            .to({-1170, 350, 893}, {-1160, 600, 980}, 0.3f),
        {-1160, 600, 985}, 52, 46);
    // 24
    add("round the library's west end to the old map",
        Route({1900, 350, 215}, 0.6f)
            .walk({1150, 350, 215})
            .walk({1060, 0, 215}, 0.6f)
            .walk({1250, -250, 220}, 0.6f)
            .to({1180, -220, 235}, {842, -420, 620}, 0.4f)
            .to({1160, -210, 240}, {842, -420, 620}, 0.3f),
        {842, -420, 620}, 52, 46);
    // 25
    add("from the conservatory through the side door to the telescope",
        Route({1300, 2000, 215}, 0.6f)
            .walk({1200, 1760, 215})
            .through(observatoryConservatory, {170, 0, 215}, {-200, 0, 215}, 0.65f)
            .to({520, 1950, 220}, {220, 2280, 120}, 0.5f)
            .to({480, 1990, 215}, {220, 2280, 120}, 0.3f),
        {220, 2280, 120}, 52, 46);
    // 26
    add("back along both galleries, from the east window to a landscape",
        Route({2280, 840, 205}, 0.6f)
            .walk({1000, 840, 205})
            .through(galleries, {170, 0, 205}, {-170, 0, 205}, 0.65f)
            .walk({-500, 820, 205})
            .to({-760, 780, 215}, {-800, 1037, 330}, 0.45f)
            .to({-790, 770, 215}, {-800, 1037, 330}, 0.3f),
        {-800, 1037, 330}, 52, 48);
    // 27
    add("under the conservatory's moonlit windows to the east panes",
        Route({1000, 2250, 220}, {1640, 2480, 500}, 0.5f)
            .to({1900, 2250, 220}, {2440, 2300, 450})
            .to({2150, 1900, 220}, {2440, 1950, 430}, 0.5f)
            .to({2150, 1860, 220}, {2440, 1950, 430}, 0.3f),
        {2440, 1950, 430}, 54, 48);
    // 28
    add("from the library across the hall to the stained glass by the staircase",
        Route({1350, 150, 215}, 0.6f)
            .through(hallLibrary, {170, 0, 215}, {-170, 0, 215}, 0.65f)
            .walk({100, -100, 220})
            .to({-220, -220, 235}, {-400, -600, 560}, 0.45f)
            .to({-250, -250, 240}, {-400, -600, 560}, 0.3f),
        {-400, -600, 560}, 52, 50);
    // 29
    add("from the observatory window round the orrery to a seascape at the west gallery's end",
        Route({-200, 2200, 230}, 0.6f)
            .walk({-480, 1800, 225})
            .walk({-300, 1300, 220})
            .through(galleryObservatory, {0, 120, 215}, {0, -150, 210}, 0.65f)
            .walk({-400, 820, 205})
            .walk({-1300, 800, 205})
            .to({-1500, 790, 210}, {-1540, 1037, 330}, 0.6f)
            .to({-1520, 790, 210}, {-1540, 1037, 330}, 0.3f),
        {-1540, 1037, 330}, 52, 48);
    // 30
    add("from the tea table among the plants through the east gallery to the library's globe",
        Route({1950, 1350, 200}, 0.5f)
            .walk({1750, 1200, 210})
            .through(galleryConservatory, {60, 0, 210}, {0, -200, 210}, 0.65f)
            .through(libraryGallery, {0, 160, 210}, {0, -170, 210}, 0.65f)
            .walk({1950, 250, 210})
            .to({2120, -120, 200}, {2250, -330, 90}, 0.6f)
            .to({2130, -150, 195}, {2250, -330, 90}, 0.3f),
        {2250, -330, 90}, 52, 46);
    // 31
    add("from the study out along both galleries to the bust by the east window",
        Route({-1300, -100, 210}, 0.6f)
            .through(studyGallery, {0, -160, 205}, {0, 160, 205}, 0.65f)
            .walk({-900, 880, 205})
            .walk({500, 880, 205})
            .through(galleries, {-170, 10, 205}, {170, 10, 205}, 0.65f)
            .walk({1800, 860, 205})
            .to({1950, 860, 200}, {2100, 676, 150}, 0.6f)
            .to({1970, 860, 200}, {2100, 676, 150}, 0.3f),
        {2100, 676, 150}, 52, 46);
    // 32
    add("from the library's armchair through the hall and the west gallery to the orrery",
        Route({2050, 150, 210}, 0.6f)
            .walk({1400, 250, 210})
            .through(hallLibrary, {170, 0, 210}, {-170, 0, 210}, 0.65f)
            .walk({100, 150, 215})
            .through(hallGallery, {0, -150, 210}, {0, 150, 210}, 0.65f)
            .through(galleryObservatory, {0, -120, 210}, {0, 120, 215}, 0.65f)
            .to({0, 1380, 230}, {0, 1780, 110}, 0.6f)
            .to({0, 1400, 232}, {0, 1780, 110}, 0.3f),
        {0, 1780, 100}, 50, 46);
    // 33
    add("from the east gallery through the conservatory and the side door to the observatory window",
        Route({1100, 820, 205}, 0.6f)
            .walk({1640, 800, 205})
            .through(galleryConservatory, {0, -140, 210}, {0, 120, 210}, 0.65f)
            .walk({1350, 1400, 215})
            .walk({1300, 1750, 215})
            .through(observatoryConservatory, {170, 0, 215}, {-200, 0, 220}, 0.65f)
            .to({450, 2050, 240}, {0, 2480, 650})
            .to({250, 2150, 250}, {0, 2480, 650}, 0.3f),
        {0, 2510, 650}, 54, 50);
    return plans;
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
            pace.push_back(w.pace);
        }
        // Looking along the way: at the point kAhead on along the waypoints, and past the last
        // one towards the ending.
        std::vector<V3> way = eye;
        way.push_back(plan.ending);
        std::vector<float> along(way.size(), 0.0f);
        for (std::size_t i = 1; i < way.size(); ++i)
            along[i] = along[i - 1] + length(way[i] - way[i - 1]);
        auto onTheWay = [&](float s) {
            for (std::size_t i = 1; i < way.size(); ++i)
                if (s < along[i])
                    return way[i - 1] + (way[i] - way[i - 1]) * ((s - along[i - 1]) / (along[i] - along[i - 1]));
            return way.back();
        };
        for (std::size_t i = 0; i < plan.path.size(); ++i)
            target.push_back(plan.path[i].ahead ? onTheWay(along[i] + kAhead) - V3{0, 0, kAheadDrop}
                                                : plan.path[i].target);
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
