// "Lamplight Waltz": the score and its rendering. F major, 3/4, 72 beats a minute, 128 bars
// (320 s) in two halves over the same harmony. First: theme on the music box; the theme
// ornamented with a celesta counter-line; a D-minor episode for flute over music-box arpeggios; a
// development through B-flat with harp arpeggios; the theme in B-flat on the flute and an
// answering phrase that turns back to F; the theme with flute and strings; a quiet coda. Second, a
// variation: the theme high on the celesta over plucked harp; flute and music box in dialogue; the
// episode on the celesta; the development on the flute; the B-flat theme on the music box an octave
// up; the full reprise, the loudest passage; the coda again, ending on the dominant that leads back
// to bar 1. Every phrase swells and settles, and the sections rise and fall around a quiet start.
#include "authoring/music/compose_music.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iterator>
#include <numbers>
#include <sstream>
#include <string>
#include <utility>

#include "authoring/music/music_synth.h"
#include "authoring/music/ogg_vorbis_writer.h"

namespace velmora::authoring {

namespace {

using synth::Note;
using synth::Timbre;

constexpr double kBeatsPerMinute = 72.0;
constexpr double kBeatSeconds = 60.0 / kBeatsPerMinute;
constexpr int kBeatsPerBar = 3;
constexpr int kBars = 128;
constexpr int kHalfBars = kBars / 2;
constexpr std::size_t kBeatFrames = 36750;  // kBeatSeconds at 44100 Hz, exact
static_assert(kBeatFrames * 72 == 60 * kMusicSampleRate);

// Note names such as "C5", "Bb4", "C#5" (MIDI: C4 = 60); "r" is a rest (0).
int parsePitch(const std::string& name)
{
    if (name.empty() || name[0] < 'A' || name[0] > 'G')
        return 0;  // "r", or anything that is not a note, rests
    static constexpr int kSteps[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
    int pitch = kSteps[name[0] - 'A'];
    std::size_t i = 1;
    for (; i < name.size() && (name[i] == 'b' || name[i] == '#'); ++i)
        pitch += name[i] == 'b' ? -1 : 1;
    const int octave = std::atoi(name.c_str() + i);
    return pitch + 12 * (octave + 1);
}

struct Step {
    int pitch;
    double beats;
};

// "C5:1 F5:1 A5:1 | Bb5:2 ..." (bar lines are only for the reader).
std::vector<Step> parseLine(const std::string& text)
{
    std::vector<Step> steps;
    std::string spaced = text;
    std::replace(spaced.begin(), spaced.end(), '|', ' ');
    std::istringstream in(spaced);
    std::string token;
    while (in >> token) {
        const auto colon = token.find(':');
        steps.push_back({parsePitch(token.substr(0, colon)), std::atof(token.c_str() + colon + 1)});
    }
    return steps;
}

struct Chord {
    double beat;    // from the loop start
    double beats;
    int root;       // pitch class
    std::vector<int> intervals;
};

Chord makeChord(const std::string& name, double beat, double beats)
{
    std::string root = name.substr(0, name.size() > 1 && (name[1] == 'b' || name[1] == '#') ? 2 : 1);
    const std::string kind = name.substr(root.size());
    const int pc = ((parsePitch(root + "4") % 12) + 12) % 12;
    std::vector<int> intervals = {0, 4, 7};
    if (kind == "m")
        intervals = {0, 3, 7};
    else if (kind == "7")
        intervals = {0, 4, 7, 10};
    else if (kind == "m7")
        intervals = {0, 3, 7, 10};
    return {beat, beats, pc, intervals};
}

// One chord name per bar, or "Gm:1 C7:2" for a bar that changes on a beat.
std::vector<Chord> parseChords(const std::string& text)
{
    std::vector<Chord> chords;
    std::istringstream in(text);
    std::string bar;
    double beat = 0.0;
    while (std::getline(in, bar, '|')) {
        std::istringstream parts(bar);
        std::string part;
        double barBeat = 0.0;
        while (parts >> part) {
            const auto colon = part.find(':');
            const double beats = colon == std::string::npos ? kBeatsPerBar - barBeat : std::atof(part.c_str() + colon + 1);
            chords.push_back(makeChord(part.substr(0, colon), beat + barBeat, beats));
            barBeat += beats;
        }
        beat += kBeatsPerBar;
    }
    return chords;
}

// The chord tone pitches placed in [low, low + 12).
std::vector<int> voicing(const Chord& chord, int low)
{
    std::vector<int> pitches;
    for (int interval : chord.intervals) {
        int p = chord.root + interval;
        p = low + (((p - low) % 12) + 12) % 12;
        pitches.push_back(p);
    }
    std::sort(pitches.begin(), pitches.end());
    return pitches;
}

int rootIn(const Chord& chord, int low)
{
    return low + (((chord.root - low) % 12) + 12) % 12;
}

// Small deterministic variations of touch and timing, as a player gives.
struct Humanizer {
    std::uint32_t state = 0x2545f491u;
    double next()  // -1..1
    {
        state = state * 1664525u + 1013904223u;
        return static_cast<double>(state >> 8) / static_cast<double>(1u << 23) - 1.0;
    }
};

// The level of the whole ensemble through the piece: (bar, level) points, straight between them,
// from a hushed opening to the full reprise of the second half and back down for the loop.
float sectionLevel(double beat)
{
    static constexpr std::pair<double, float> kCurve[] = {
        {1, 0.5f},    {8, 0.62f},   {9, 0.7f},    {16, 0.85f},  {17, 0.62f},  {24, 0.72f},
        {25, 0.7f},   {32, 1.0f},   {33, 0.92f},  {40, 0.95f},  {41, 0.8f},   {48, 1.0f},
        {49, 0.95f},  {56, 1.05f},  {57, 0.7f},   {64, 0.5f},   {65, 0.45f},  {72, 0.6f},
        {73, 0.66f},  {80, 0.78f},  {81, 0.55f},  {88, 0.7f},   {89, 0.72f},  {96, 1.05f},
        {97, 0.95f},  {104, 1.05f}, {105, 0.85f}, {112, 1.12f}, {113, 1.12f}, {120, 1.2f},
        {121, 0.72f}, {127, 0.58f}, {129, 0.68f},
    };
    const double bar = beat / kBeatsPerBar + 1.0;
    for (std::size_t i = 0; i + 1 < std::size(kCurve); ++i)
        if (bar < kCurve[i + 1].first) {
            const double t = std::clamp((bar - kCurve[i].first) / (kCurve[i + 1].first - kCurve[i].first), 0.0, 1.0);
            return static_cast<float>(kCurve[i].second + (kCurve[i + 1].second - kCurve[i].second) * t);
        }
    return kCurve[std::size(kCurve) - 1].second;
}

class Score {
public:
    std::vector<Note> notes;
    Humanizer human;

    void add(double beat, double beats, int pitch, float velocity, Timbre timbre, float pan, double timing = 0.004)
    {
        if (pitch <= 0)
            return;
        Note n;
        n.time = beat * kBeatSeconds + timing * human.next();
        n.length = beats * kBeatSeconds;
        n.pitch = pitch;
        n.velocity = velocity * sectionLevel(beat) * static_cast<float>(1.0 + 0.07 * human.next());
        n.timbre = timbre;
        n.pan = pan;
        notes.push_back(n);
    }

    // Lays a melody out from a bar (1-based). Each four-bar phrase rises to its third bar and
    // falls away at its end; downbeats lean, off-beat eighths are lighter.
    void line(int bar, const std::string& text, float velocity, Timbre timbre, float pan, int transpose = 0)
    {
        const double first = (bar - 1) * kBeatsPerBar;
        double beat = first;
        for (const Step& s : parseLine(text)) {
            const double within = std::fmod(beat, kBeatsPerBar);
            const float accent = within < 0.01 ? 1.0f : (std::fmod(within, 1.0) > 0.01 ? 0.8f : 0.9f);
            const double phrase = std::fmod((beat - first) / (4.0 * kBeatsPerBar), 1.0);
            const auto arch = static_cast<float>(0.72 + 0.42 * std::sin(std::numbers::pi * std::pow(phrase, 0.8)));
            add(beat, s.beats, s.pitch > 0 ? s.pitch + transpose : 0, velocity * accent * arch, timbre, pan);
            beat += s.beats;
        }
    }
};

// The bars of each section and what plays in them.
const char* const kHarmony =
    // A: bars 1-8, A2: 9-16
    "F | Bb | F | C | F | Dm | Gm:1 C7:2 | F |"
    "F | Bb | F | C | F | Dm | Gm:1 C7:2 | F |"
    // B: 17-24, in D minor
    "Dm | Gm | C7 | F | Bb | Gm | A7 | Dm |"
    // C: 25-32, through B-flat back to the dominant
    "Bb | Gm | Dm | Am | Bb | C | Gm7 | C7 |"
    // D: 33-40, the theme's harmony in B-flat; 41-48 the way back to F
    "Bb | Eb | Bb | F | Bb | Gm | Cm:1 F7:2 | Bb |"
    "Eb | Bb | Cm | Gm | Eb | Dm | Gm7 | C7 |"
    // A3: 49-56, coda: 57-64 with a borrowed B-flat minor
    "F | Bb | F | C | F | Dm | Gm:1 C7:2 | F |"
    "F | Bb | Dm | Gm | F | Bbm | F | C7 |";

const char* const kThemeA =
    "C5:1 F5:1 A5:1 | Bb5:2 A5:.5 G5:.5 | A5:1.5 G5:.5 F5:1 | G5:3 |"
    "C5:1 F5:1 A5:1 | D6:2 C6:.5 Bb5:.5 | Bb5:1 G5:1 E5:1 | F5:3";
const char* const kThemeOrnamented =
    "C5:.5 D5:.5 F5:1 A5:1 | Bb5:1 D6:1 A5:.5 G5:.5 | A5:1 C6:.5 A5:.5 F5:1 | G5:2 E5:.5 G5:.5 |"
    "C6:1 A5:1 F5:1 | D6:1.5 C6:.5 D6:1 | Bb5:1 A5:.5 G5:.5 E5:1 | F5:2 r:1";
const char* const kCounterLine =
    "A4:3 | Bb4:2 D5:1 | C5:3 | C5:1.5 Bb4:1.5 | A4:3 | F4:1.5 A4:1.5 | D5:1 C5:2 | A4:3";
const char* const kEpisodeFlute =
    "F5:1 A5:1 D6:1 | D6:1.5 C6:.5 Bb5:1 | Bb5:1 A5:1 G5:1 | A5:3 |"
    "D6:1 C6:1 Bb5:1 | Bb5:1.5 A5:.5 G5:1 | G5:1 E5:1 C#5:1 | D5:3";
const char* const kDevelopment =
    "F5:1 D6:1 C6:.5 Bb5:.5 | Bb5:1.5 A5:.5 G5:1 | A5:1 F5:1 D5:1 | E5:1.5 A5:.5 C6:1 |"
    "D6:2 C6:.5 Bb5:.5 | C6:1 G5:1 E5:1 | Bb5:1 A5:.5 G5:.5 F5:1 | E5:1 G5:1 Bb5:1";
const char* const kDevelopmentFlute =
    "D5:3 | D5:1.5 E5:1.5 | F5:3 | E5:3 | F5:3 | E5:3 | D5:3 | C5:3";
const char* const kAnswer =
    "G5:1.5 F5:.5 Eb5:1 | D5:1 F5:1 Bb5:1 | C6:1.5 Bb5:.5 G5:1 | Bb5:2 A5:.5 G5:.5 |"
    "G5:1 Bb5:1 Eb6:1 | D6:2 A5:1 | Bb5:1 A5:.5 G5:.5 F5:1 | E5:1 G5:1 Bb5:1";
const char* const kCoda =
    "C5:1 F5:1 A5:1 | Bb5:3 | A5:1 F5:2 | G5:3 |"
    "C6:1.5 A5:.5 F5:1 | F5:1 Db5:1 F5:1 | A5:1.5 G5:.5 F5:1 | G5:2 r:1";
const char* const kCodaEcho =
    "r:3 | r:1 D5:1 F5:1 | r:3 | r:1 Bb4:1 D5:1 | r:3 | r:1 Bb4:1 Db5:1 | r:3 | r:1 E5:2";

// The players sit apart, as a small ensemble on a stage: music box left of centre, celesta and
// harp right, the flute near the middle, the bass in it.
constexpr float kPanMusicBox = 0.2f, kPanCelesta = 0.8f, kPanHarp = 0.74f, kPanFlute = 0.38f,
                kPanBass = 0.5f, kPanStrings = 0.5f;

Score writeScore()
{
    Score s;
    // Both halves over the same harmony.
    const std::vector<Chord> chords = parseChords(std::string(kHarmony) + kHarmony);

    // Melodies.
    s.line(1, kThemeA, 0.9f, Timbre::MusicBox, kPanMusicBox);
    s.line(9, kThemeOrnamented, 0.85f, Timbre::MusicBox, kPanMusicBox);
    s.line(9, kCounterLine, 0.75f, Timbre::Celesta, kPanCelesta);
    s.line(17, kEpisodeFlute, 0.9f, Timbre::Flute, kPanFlute);
    s.line(25, kDevelopment, 0.85f, Timbre::MusicBox, kPanMusicBox);
    s.line(25, kDevelopmentFlute, 0.45f, Timbre::Flute, 0.56f);
    s.line(33, kThemeA, 0.85f, Timbre::Flute, kPanFlute, -7);
    s.line(33, kCounterLine, 0.6f, Timbre::Celesta, kPanCelesta, -7);
    s.line(41, kAnswer, 0.85f, Timbre::MusicBox, kPanMusicBox);
    s.line(49, kThemeOrnamented, 0.9f, Timbre::MusicBox, kPanMusicBox);
    s.line(49, kCounterLine, 0.6f, Timbre::Flute, 0.54f);
    s.line(57, kCoda, 0.72f, Timbre::MusicBox, kPanMusicBox);
    s.line(57, kCodaEcho, 0.55f, Timbre::Celesta, kPanCelesta);

    // The variation.
    const int v = kHalfBars;
    s.line(v + 1, kThemeA, 0.8f, Timbre::Celesta, kPanCelesta, 12);
    s.line(v + 9, kThemeOrnamented, 0.8f, Timbre::Flute, kPanFlute);
    s.line(v + 9, kCounterLine, 0.7f, Timbre::MusicBox, kPanMusicBox, 12);
    s.line(v + 17, kEpisodeFlute, 0.85f, Timbre::Celesta, kPanCelesta, 12);
    s.line(v + 25, kDevelopment, 0.8f, Timbre::Flute, kPanFlute);
    s.line(v + 25, kDevelopmentFlute, 0.6f, Timbre::Celesta, kPanCelesta, 12);
    s.line(v + 33, kThemeA, 0.85f, Timbre::MusicBox, kPanMusicBox, 5);
    s.line(v + 33, kCounterLine, 0.55f, Timbre::Flute, 0.54f, 5);
    s.line(v + 41, kAnswer, 0.8f, Timbre::Celesta, kPanCelesta, 12);
    s.line(v + 41, kAnswer, 0.5f, Timbre::Flute, kPanFlute);
    s.line(v + 49, kThemeOrnamented, 0.9f, Timbre::MusicBox, kPanMusicBox);
    s.line(v + 49, kThemeA, 0.55f, Timbre::Celesta, kPanCelesta, 12);
    s.line(v + 49, kCounterLine, 0.65f, Timbre::Flute, 0.54f);
    s.line(v + 57, kCoda, 0.72f, Timbre::MusicBox, kPanMusicBox);
    s.line(v + 57, kCodaEcho, 0.55f, Timbre::Celesta, kPanCelesta, 12);

    for (const Chord& c : chords) {
        // Where the chord falls in its half: both halves share one plan of sections.
        const int bar = static_cast<int>(c.beat / kBeatsPerBar) + 1;
        const bool variation = bar > kHalfBars;
        const int sectionBar = variation ? bar - kHalfBars : bar;
        const auto in = [&](int first, int last) { return sectionBar >= first && sectionBar <= last; };

        // Bass on the first beat of every chord; a held low root under the last bar.
        const bool lastBar = bar == kBars;
        const float bassLevel = in(1, 8) ? 0.7f : in(57, 64) ? 0.65f : 0.85f;
        s.add(c.beat, lastBar ? 3.0 : c.beats, rootIn(c, 41), bassLevel, Timbre::Bass, kPanBass);

        // Waltz accompaniment: soft harp chords on the second and third beats; in the last bar
        // they lead back into the first, so the loop goes round without a drop.
        if ((in(1, 16) && !(variation && in(1, 8))) || in(33, 40) || in(49, 60) || lastBar) {
            const std::vector<int> chordTones = voicing(c, 57);
            for (double beat = 0.0; beat < c.beats; beat += 1.0) {
                const double at = c.beat + beat;
                if (std::fmod(at, kBeatsPerBar) < 0.5)
                    continue;  // never on the downbeat, which the bass takes
                // Spread across the harp's place, low strings to the left of it, high to the right.
                for (std::size_t i = 0; i < chordTones.size(); ++i)
                    s.add(at + 0.012 * i, 0.8, chordTones[i], 0.42f, Timbre::Harp,
                          kPanHarp - 0.12f + 0.08f * static_cast<float>(i), 0.003);
            }
        }

        // Episode, and the opening of the variation: broken-chord eighths, on the music box in
        // the first half, plucked high on the harp in the variation.
        if (in(17, 24) || (variation && in(1, 8))) {
            const int base = rootIn(c, 55);
            const int third = c.intervals[1];
            const int seventh = c.intervals.size() > 3 ? c.intervals[3] : 7;
            const int pattern[6] = {0, 7, 12 + third, 7, 12, seventh == 7 ? 7 : seventh};
            const Timbre voice = variation && in(1, 8) ? Timbre::Harp : Timbre::MusicBox;
            const float level = voice == Timbre::Harp ? 1.2f : 1.0f;
            for (int i = 0; i < static_cast<int>(c.beats * 2); ++i)
                s.add(c.beat + 0.5 * i, 0.5, base + pattern[i % 6], (i == 0 ? 0.55f : 0.4f) * level, voice, 0.36f);
        }

        // Development and the way back: rising harp arpeggios.
        if (in(25, 32) || in(41, 48)) {
            const int base = rootIn(c, 48);
            const int third = c.intervals[1];
            const int pattern[6] = {0, 7, 12, 12 + third, 19, 12 + third};
            for (int i = 0; i < static_cast<int>(c.beats * 2); ++i)
                s.add(c.beat + 0.5 * i, 1.0, base + pattern[i % 6], i == 0 ? 0.6f : 0.48f, Timbre::Harp, kPanHarp);
        }

        // String pad from the second statement on, lighter under the statements of the theme.
        if (!in(1, 8)) {
            const float level = in(9, 16) ? 0.55f : in(33, 40) ? 0.6f : in(49, 56) ? 0.8f : 1.0f;
            for (int p : voicing(c, 55))
                s.add(c.beat, c.beats + 0.15, p, level, Timbre::Strings, kPanStrings, 0.0);
        }
    }
    return s;
}

}  // namespace

MusicPcm renderMusicPcm()
{
    const std::size_t frames = kBeatFrames * kBeatsPerBar * kBars;
    synth::LoopBuffer buffer(frames);
    for (const Note& note : writeScore().notes)
        synth::renderNote(buffer, note, kMusicSampleRate);
    synth::applyReverb(buffer, synth::ReverbParams{0.82f, 0.18f, 0.56f, 1.0f});

    // Peak at -4 dBFS: headroom for the encoder, the same level on every run.
    float peak = 0.0f;
    for (std::size_t i = 0; i < frames; ++i)
        peak = std::max({peak, std::fabs(buffer.left[i]), std::fabs(buffer.right[i])});
    const float gain = peak > 0.0f ? 0.63f / peak : 1.0f;

    MusicPcm pcm;
    pcm.frames = frames;
    pcm.samples.resize(frames * 2);
    for (std::size_t i = 0; i < frames; ++i) {
        pcm.samples[2 * i] = buffer.left[i] * gain;
        pcm.samples[2 * i + 1] = buffer.right[i] * gain;
    }
    return pcm;
}

std::vector<std::uint8_t> composeMusicOgg()
{
    return encodeMusicOgg(renderMusicPcm());
}

std::vector<std::uint8_t> encodeMusicOgg(const MusicPcm& pcm)
{
    OggVorbisOptions options;
    options.channels = 2;
    options.sampleRate = pcm.sampleRate;
    options.quality = 0.5f;  // about 68 kbit/s: clean music-box attacks
    options.tags = {{"TITLE", "Lamplight Waltz"}, {"ALBUM", "Velmora 3D Screensaver"}};
    return encodeOggVorbis(pcm.samples.data(), pcm.frames, options);
}

}  // namespace velmora::authoring
