// The audio device state, the sample list and the music of the full-screen run, on the back end
// of audio/mixer_backend.h. All calls come from the main thread; the mixer plays on its own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace velmora::audio {

struct SoundSample {
    std::uint32_t handle = 0;   // back-end sample, 0 when loading failed
    std::string name;           // at most 127 characters; "Sample" when loaded from memory
    bool loaded = false;        // handle != 0
    std::uint32_t channel = 0;  // channel of the last playback, 0 before the first
};

struct AudioDevice {
    bool enabled = true;            // cleared when the device cannot be started; stopAudio then does nothing
    bool use3D = true;              // cleared when the device has no 3-D support
    std::uint8_t volume = 100;      // output volume to apply, 0..100
    std::uint8_t savedVolume = 100; // output volume found at start, restored by stopAudio
    std::vector<SoundSample> samples;  // the sample list
    std::int32_t musicSample = -1;     // index of the music in samples, -1 while none is loaded
};

extern AudioDevice gAudioDevice;

// The media name of the music.
inline constexpr const char* kMusicName = "Music/music.ogg";

// Starts the output device (44100 Hz, asking for 3-D support). A device without 3-D support
// still plays; any other failure disables audio.
void startAudio(SDL_Window* window);

// Loads a sample from bytes that the caller keeps alive and in place while the sample exists.
// Returns its index in the sample list, whether or not loading succeeded.
int loadSampleFromMemory(const void* bytes, std::uint32_t size, std::uint32_t flags);

// Plays a loaded sample from the start, looped or once; nothing when the index is not a loaded
// sample or the sample is already playing.
void playSample(int index, bool loop);

// Output volume 0..100 (clamped), linear in amplitude.
void setOutputVolume(int volume);

// Restores the saved output volume, stops and frees every sample and releases the device;
// nothing when audio is disabled.
void stopAudio();

// The music sequence after startAudio: keeps the music bytes for as long as the sample exists,
// loads them as one sample (flags 0), plays it looped and, when the device came up, sets the
// output volume to masterVolume truncated to a whole number. Empty bytes play nothing.
void playMusic(std::vector<std::uint8_t> bytes, float masterVolume);

// masterVolume as an output volume: truncated toward zero, 0..100 (NaN gives 0).
int outputVolumeFromMaster(float masterVolume);

}  // namespace velmora::audio
