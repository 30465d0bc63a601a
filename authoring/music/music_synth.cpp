// Table-lookup additive synthesis: plucked and struck timbres are sums of exponentially decaying
// partials, sustained ones a single-cycle wavetable with vibrato; strikes and breath add high
// noise from a fixed generator. All arithmetic is plain float and double, so the same score gives
// the same samples.
#include "authoring/music/music_synth.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

namespace velmora::authoring::synth {

namespace {

constexpr int kTableBits = 12;
constexpr int kTableSize = 1 << kTableBits;
constexpr int kFracBits = 32 - kTableBits;
constexpr float kFracScale = 1.0f / static_cast<float>(1u << kFracBits);

using Table = std::array<float, kTableSize + 1>;

// A single-cycle wave: harmonic n has amplitude amps[n-1].
Table makeTable(const std::vector<double>& amps)
{
    Table t{};
    for (int i = 0; i <= kTableSize; ++i) {
        const double x = 2.0 * std::numbers::pi * i / kTableSize;
        double v = 0.0;
        for (std::size_t n = 0; n < amps.size(); ++n)
            v += amps[n] * std::sin(x * static_cast<double>(n + 1));
        t[i] = static_cast<float>(v);
    }
    return t;
}

const Table& sineTable()
{
    static const Table t = makeTable({1.0});
    return t;
}

inline float lookup(const Table& t, std::uint32_t phase)
{
    const std::uint32_t i = phase >> kFracBits;
    const float frac = static_cast<float>(phase & ((1u << kFracBits) - 1)) * kFracScale;
    return t[i] + (t[i + 1] - t[i]) * frac;
}

inline std::uint32_t phaseIncrement(double frequency, int sampleRate)
{
    return static_cast<std::uint32_t>(std::llround(frequency / sampleRate * 4294967296.0));
}

struct Partial {
    double ratio;
    double amp;
    double tauScale;  // decay time relative to the fundamental's
};

// Raised-cosine attack: no click, no ramp corner.
inline float attackGain(std::size_t i, std::size_t attackFrames)
{
    if (i >= attackFrames)
        return 1.0f;
    return 0.5f - 0.5f * std::cos(static_cast<float>(std::numbers::pi) * static_cast<float>(i) / attackFrames);
}

struct Placement {
    std::size_t start;
    float gainLeft, gainRight;
};

Placement place(const LoopBuffer& buffer, const Note& note, int sampleRate)
{
    const double p = std::clamp(static_cast<double>(note.pan), 0.0, 1.0) * std::numbers::pi / 2.0;
    double t = std::fmod(note.time, static_cast<double>(buffer.frames) / sampleRate);
    if (t < 0)
        t += static_cast<double>(buffer.frames) / sampleRate;
    const auto start = static_cast<std::size_t>(std::llround(t * sampleRate)) % buffer.frames;
    return {start, static_cast<float>(std::cos(p)), static_cast<float>(std::sin(p))};
}

// Deterministic white noise in -1..1 (the same samples on every run).
struct Noise {
    std::uint32_t state;
    float next()
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<std::int32_t>(state)) * (1.0f / 2147483648.0f);
    }
};

// The bright, noisy part of a sound: noise through a two-pole high-pass at 6 kHz, so that only
// the top octaves get it.
struct AirFilter {
    float b0, b1, b2, a1, a2, x1 = 0, x2 = 0, y1 = 0, y2 = 0;
    explicit AirFilter(int sampleRate)
    {
        const double w = 2.0 * std::numbers::pi * 6000.0 / sampleRate, alpha = std::sin(w) / std::sqrt(2.0),
                     c = std::cos(w);
        b0 = static_cast<float>((1 + c) / 2 / (1 + alpha));
        b1 = static_cast<float>(-(1 + c) / (1 + alpha));
        b2 = b0;
        a1 = static_cast<float>(-2 * c / (1 + alpha));
        a2 = static_cast<float>((1 - alpha) / (1 + alpha));
    }
    float operator()(float x)
    {
        const float y = b0 * x + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
        x2 = x1, x1 = x, y2 = y1, y1 = y;
        return y;
    }
};

// The strike of a hammer, pluck or tine: high noise that dies within `seconds`.
void addStrikeNoise(std::vector<float>& line, const Note& note, int sampleRate, double level, double seconds)
{
    Noise noise{0x9e3779b9u ^ static_cast<std::uint32_t>(note.pitch * 7919 + std::llround(note.time * 1000.0))};
    AirFilter air(sampleRate);
    const double decay = std::exp(-1.0 / (seconds * sampleRate));
    double env = level * note.velocity;
    const auto frames = std::min(line.size(), static_cast<std::size_t>(seconds * 7.0 * sampleRate));
    for (std::size_t i = 0; i < frames; ++i) {
        line[i] += air(noise.next()) * static_cast<float>(env);
        env *= decay;
    }
}

// Decaying partials with a short attack; the note rings until `ringSeconds`, then a short
// fade ends it (a damper, so the buffer work stays bounded). `strike` is the level of the strike's
// noise, `strikeSeconds` how fast it dies.
void renderStruck(LoopBuffer& buffer, const Note& note, int sampleRate, const std::vector<Partial>& partials,
                  double tau, double attackSeconds, double ringSeconds, double level, double strike = 0.0,
                  double strikeSeconds = 0.01)
{
    const Placement at = place(buffer, note, sampleRate);
    const double f0 = pitchToFrequency(note.pitch);
    const auto attack = static_cast<std::size_t>(attackSeconds * sampleRate);
    const auto fade = static_cast<std::size_t>(0.25 * sampleRate);
    const Table& sine = sineTable();
    // The partials sum into one mono line, placed in the stereo loop once at the end.
    thread_local std::vector<float> line;
    line.assign(std::min(static_cast<std::size_t>(ringSeconds * sampleRate) + fade, buffer.frames), 0.0f);
    for (const Partial& partial : partials) {
        const double f = f0 * partial.ratio;
        if (f > 0.42 * sampleRate)
            continue;
        const double partialTau = tau * partial.tauScale;
        // Stop where the partial has died to -66 dB or the damper ends it.
        const double life = std::min(ringSeconds, partialTau * 7.6);
        const auto frames = std::min(static_cast<std::size_t>(life * sampleRate) + fade, line.size());
        const auto fadeStart = frames > fade ? frames - fade : 0;
        const double decay = std::exp(-1.0 / (partialTau * sampleRate));
        const std::uint32_t inc = phaseIncrement(f, sampleRate);
        std::uint32_t phase = 0;
        double env = partial.amp * level * note.velocity;
        // Three stretches without per-sample branching: attack, ring, damper fade.
        const auto emit = [&](std::size_t from, std::size_t to, auto shape) {
            for (std::size_t i = from; i < to; ++i) {
                line[i] += lookup(sine, phase) * static_cast<float>(env) * shape(i);
                phase += inc;
                env *= decay;
            }
        };
        const std::size_t ringStart = std::min(attack, fadeStart);
        emit(0, ringStart, [&](std::size_t i) { return attackGain(i, attack); });
        emit(ringStart, fadeStart, [](std::size_t) { return 1.0f; });
        emit(fadeStart, frames, [&](std::size_t i) {
            return attackGain(i, attack) * static_cast<float>(frames - i) / static_cast<float>(fade);
        });
    }
    if (strike > 0.0)
        addStrikeNoise(line, note, sampleRate, strike * level, strikeSeconds);
    std::size_t pos = at.start;
    for (const float s : line) {
        buffer.left[pos] += s * at.gainLeft;
        buffer.right[pos] += s * at.gainRight;
        if (++pos == buffer.frames)
            pos = 0;
    }
}

struct Sustained {
    const Table* table;
    double attack, release;  // seconds
    double sag;              // level lost over a held second (bowed or blown notes relax)
    double vibratoRate, vibratoDepth, vibratoDelay;
    double detuneCents;      // 0: one player; otherwise two players at +/- this
    double breath = 0.0;     // level of the air noise that goes with the tone (a flute's breath)
};

// Raised-cosine attack and release around a hold that sags a little, at frame i.
float envelopeAt(const Sustained& v, std::size_t i, std::size_t attack, std::size_t held, std::size_t release,
                 int sampleRate)
{
    double env = i < attack ? 0.5 - 0.5 * std::cos(std::numbers::pi * static_cast<double>(i) / attack) : 1.0;
    const double heldSeconds = static_cast<double>(std::min(i, held)) / sampleRate;
    env *= 1.0 - v.sag * std::min(heldSeconds, 1.5) / 1.5;
    if (i >= held)
        env *= i - held >= release ? 0.0 : 0.5 + 0.5 * std::cos(std::numbers::pi * static_cast<double>(i - held) / release);
    return static_cast<float>(env);
}

// Wavetable voice with a smooth attack and release and vibrato that fades in after a delay.
void renderSustained(LoopBuffer& buffer, const Note& note, int sampleRate, const Sustained& v, double level)
{
    const Placement at = place(buffer, note, sampleRate);
    const double f0 = pitchToFrequency(note.pitch);
    const auto attack = std::max<std::size_t>(1, static_cast<std::size_t>(v.attack * sampleRate));
    const auto held = std::max(static_cast<std::size_t>(note.length * sampleRate), attack);
    const auto release = static_cast<std::size_t>(v.release * sampleRate);
    const std::size_t frames = std::min(held + release, buffer.frames);
    const int players = v.detuneCents > 0.0 ? 2 : 1;
    constexpr std::size_t kBlock = 32;
    for (int player = 0; player < players; ++player) {
        const double detune = players == 1 ? 1.0 : std::pow(2.0, (player == 0 ? -v.detuneCents : v.detuneCents) / 1200.0);
        const double rate = v.vibratoRate * (player == 0 ? 1.0 : 1.13);
        // The two players sit either side of the note's place in the stereo field.
        const float spread = players == 1 ? 0.0f : (player == 0 ? -0.4f : 0.4f);
        const double p = std::clamp(static_cast<double>(note.pan + spread), 0.0, 1.0) * std::numbers::pi / 2.0;
        const auto gl = static_cast<float>(std::cos(p) / players), gr = static_cast<float>(std::sin(p) / players);
        std::uint32_t phase = player == 0 ? 0u : 0x40000000u;
        Noise noise{0x85ebca6bu ^ static_cast<std::uint32_t>(note.pitch * 31 + player + std::llround(note.time * 1000.0))};
        AirFilter air(sampleRate);
        const float breath = static_cast<float>(v.breath);
        std::size_t pos = at.start;
        for (std::size_t b = 0; b < frames; b += kBlock) {
            const double t = static_cast<double>(b) / sampleRate;
            const double depthRamp = std::clamp((t - v.vibratoDelay) / 0.5, 0.0, 1.0);
            const double vib = 1.0 + v.vibratoDepth * depthRamp * std::sin(2.0 * std::numbers::pi * rate * t + player);
            const std::uint32_t inc = phaseIncrement(f0 * detune * vib, sampleRate);
            const std::size_t end = std::min(b + kBlock, frames);
            // The envelope is smooth: exact at the block's ends, straight between them.
            const float envStart = envelopeAt(v, b, attack, held, release, sampleRate);
            const float envEnd = envelopeAt(v, end, attack, held, release, sampleRate);
            const float envStep = (envEnd - envStart) / static_cast<float>(end - b);
            const float gain = static_cast<float>(level * note.velocity);
            float env = envStart;
            for (std::size_t i = b; i < end; ++i) {
                float s = lookup(*v.table, phase);
                if (breath > 0.0f)
                    s += air(noise.next()) * breath;
                s *= env * gain;
                buffer.left[pos] += s * gl;
                buffer.right[pos] += s * gr;
                phase += inc;
                env += envStep;
                if (++pos == buffer.frames)
                    pos = 0;
            }
        }
    }
}

// Damped comb and allpass stages of the Freeverb design.
struct Comb {
    std::vector<float> line;
    std::size_t index = 0;
    float store = 0.0f;
    float process(float input, float feedback, float damp1, float damp2)
    {
        const float out = line[index];
        store = out * damp2 + store * damp1;
        line[index] = input + store * feedback;
        if (++index == line.size())
            index = 0;
        return out;
    }
};

struct Allpass {
    std::vector<float> line;
    std::size_t index = 0;
    float process(float input)
    {
        const float delayed = line[index];
        line[index] = input + delayed * 0.5f;
        if (++index == line.size())
            index = 0;
        return delayed - input;
    }
};

}  // namespace

double pitchToFrequency(int pitch)
{
    return 440.0 * std::pow(2.0, (pitch - 69) / 12.0);
}

void renderNote(LoopBuffer& buffer, const Note& note, int sampleRate)
{
    if (buffer.frames == 0)
        return;
    const double f = pitchToFrequency(note.pitch);
    switch (note.timbre) {
    case Timbre::MusicBox: {
        // Second tine a hair sharp: a slow shimmer, as two teeth tuned to one note give. Above
        // the harmonics, the tine's own bending modes ring briefly: the bright "ting" of the
        // strike.
        static const std::vector<Partial> partials = {
            {1.0, 1.0, 1.0},     {1.0016, 0.22, 0.9}, {2.0, 0.3, 0.42},    {3.0, 0.1, 0.25},
            {4.0, 0.05, 0.18},   {5.93, 0.12, 0.08},  {8.87, 0.07, 0.045}, {12.4, 0.045, 0.025},
            {16.6, 0.03, 0.015}};
        const double tau = std::clamp(1.05 * std::pow(880.0 / f, 0.45), 0.45, 2.1);
        renderStruck(buffer, note, sampleRate, partials, tau, 0.003, note.length + 2.2, 0.24, 0.5, 0.012);
        break;
    }
    case Timbre::Celesta: {
        static const std::vector<Partial> partials = {
            {1.0, 1.0, 1.0},      {2.0, 0.12, 0.35},   {2.76, 0.08, 0.18}, {4.0, 0.05, 0.12},
            {5.4, 0.05, 0.06},    {8.93, 0.03, 0.03},  {13.3, 0.015, 0.02}};
        const double tau = std::clamp(1.5 * std::pow(523.0 / f, 0.35), 0.7, 2.4);
        renderStruck(buffer, note, sampleRate, partials, tau, 0.006, note.length + 2.0, 0.2, 0.35, 0.02);
        break;
    }
    case Timbre::Harp: {
        // Plucked near the end of the string: harmonics fall off as sin(n*pi*0.13)/n^0.9.
        static const std::vector<Partial> partials = [] {
            std::vector<Partial> p;
            for (int n = 1; n <= 16; ++n)
                p.push_back({static_cast<double>(n), std::sin(n * std::numbers::pi * 0.13) / std::pow(n, 0.9) / std::sin(std::numbers::pi * 0.13),
                             1.0 / (1.0 + 0.45 * (n - 1))});
            return p;
        }();
        const double tau = std::clamp(1.4 * std::pow(220.0 / f, 0.3), 0.6, 2.2);
        renderStruck(buffer, note, sampleRate, partials, tau, 0.005, note.length + 2.5, 0.11, 0.6, 0.008);
        break;
    }
    case Timbre::Bass: {
        static const std::vector<Partial> partials = {
            {1.0, 1.0, 1.0}, {2.0, 0.38, 0.6}, {3.0, 0.14, 0.4}, {4.0, 0.05, 0.3}, {5.0, 0.02, 0.25}};
        renderStruck(buffer, note, sampleRate, partials, 1.9, 0.008, note.length + 1.2, 0.21);
        break;
    }
    case Timbre::Flute: {
        static const Table table = makeTable({1.0, 0.34, 0.16, 0.08, 0.045, 0.025, 0.014, 0.008});
        static const Sustained voice{&table, 0.09, 0.22, 0.12, 5.0, 0.0035, 0.25, 0.0, 0.12};
        renderSustained(buffer, note, sampleRate, voice, 0.15);
        break;
    }
    case Timbre::Strings: {
        static const Table table = [] {
            std::vector<double> amps;
            for (int n = 1; n <= 24; ++n)
                amps.push_back(std::pow(0.9, n - 1) / n);
            return makeTable(amps);
        }();
        static const Sustained voice{&table, 0.7, 1.2, 0.05, 4.6, 0.002, 0.4, 4.0};
        renderSustained(buffer, note, sampleRate, voice, 0.06);
        break;
    }
    }
}

void applyReverb(LoopBuffer& buffer, const ReverbParams& params)
{
    static constexpr std::array<int, 8> kCombs = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    static constexpr std::array<int, 4> kAllpasses = {556, 441, 341, 225};
    constexpr int kStereoSpread = 23;
    constexpr float kInputGain = 0.015f;
    const float feedback = params.roomSize * 0.28f + 0.7f;
    const float damp1 = params.damping * 0.4f, damp2 = 1.0f - damp1;
    const float wet1 = params.wet * (params.width / 2.0f + 0.5f);
    const float wet2 = params.wet * ((1.0f - params.width) / 2.0f);

    std::array<Comb, 8> combL, combR;
    std::array<Allpass, 4> allL, allR;
    for (std::size_t i = 0; i < kCombs.size(); ++i) {
        combL[i].line.assign(kCombs[i], 0.0f);
        combR[i].line.assign(kCombs[i] + kStereoSpread, 0.0f);
    }
    for (std::size_t i = 0; i < kAllpasses.size(); ++i) {
        allL[i].line.assign(kAllpasses[i], 0.0f);
        allR[i].line.assign(kAllpasses[i] + kStereoSpread, 0.0f);
    }

    const std::size_t n = buffer.frames;
    std::vector<float> outL(n), outR(n);
    // First pass only fills the tail that the second pass carries over its start.
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < n; ++i) {
            const float input = (buffer.left[i] + buffer.right[i]) * kInputGain;
            float l = 0.0f, r = 0.0f;
            for (std::size_t c = 0; c < kCombs.size(); ++c) {
                l += combL[c].process(input, feedback, damp1, damp2);
                r += combR[c].process(input, feedback, damp1, damp2);
            }
            for (std::size_t a = 0; a < kAllpasses.size(); ++a) {
                l = allL[a].process(l);
                r = allR[a].process(r);
            }
            if (pass == 1) {
                outL[i] = l * wet1 + r * wet2;
                outR[i] = r * wet1 + l * wet2;
            }
        }
    }
    for (std::size_t i = 0; i < n; ++i) {
        buffer.left[i] += outL[i];
        buffer.right[i] += outR[i];
    }
}

}  // namespace velmora::authoring::synth
