// Instruments and reverb of the music generator. Everything renders into a circular stereo
// buffer whose length is one loop period, so sound that rings past the end continues at the start.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace velmora::authoring::synth {

struct LoopBuffer {
    std::size_t frames = 0;
    std::vector<float> left, right;
    explicit LoopBuffer(std::size_t n) : frames(n), left(n, 0.0f), right(n, 0.0f) {}
};

enum class Timbre {
    MusicBox,  // comb tine: bright attack, a faint inharmonic shimmer, long natural decay
    Celesta,   // struck bar over a resonator: round, bell-like
    Harp,      // plucked string, harmonics dying faster than the fundamental
    Bass,      // plucked low string, darker and longer than the harp
    Flute,     // soft sustained lead with delayed vibrato
    Strings,   // slow-attack string pad, two detuned players
};

struct Note {
    double time = 0.0;    // seconds from the loop start
    double length = 0.0;  // seconds the note is held (plucked notes ring on after it)
    int pitch = 69;       // MIDI note number
    float velocity = 1.0f;
    Timbre timbre = Timbre::MusicBox;
    float pan = 0.5f;     // 0 left .. 1 right
};

// Adds one note to the buffer.
void renderNote(LoopBuffer& buffer, const Note& note, int sampleRate);

struct ReverbParams {
    float roomSize = 0.8f;  // 0..1, longer tail when larger
    float damping = 0.45f;  // 0..1, darker tail when larger
    float wet = 0.3f;
    float width = 0.9f;
};

// Freeverb-style room added onto the buffer; the tail wraps round the loop: the reverb runs over
// two periods and keeps the second, whose state has settled into the periodic one.
void applyReverb(LoopBuffer& buffer, const ReverbParams& params);

double pitchToFrequency(int pitch);

}  // namespace velmora::authoring::synth
