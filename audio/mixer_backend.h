// The audio back end: the device, sample and channel operations the music relies on, on
// SDL2_mixer. Handles and error codes follow the conventions the player logic expects: 0 is
// "no handle", errorGetCode() explains the last failure, 21 means "no 3-D support".
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct SDL_Window;

namespace velmora::audio::mixer {

// Flags and codes.
constexpr std::uint32_t kInitFlag3D = 4;      // init: ask for 3-D (positional) output
constexpr std::uint32_t kSampleLoop = 4;      // sample/channel flag: repeat from the start
constexpr std::uint32_t kActiveStopped = 0;   // channelIsActive results
constexpr std::uint32_t kActivePlaying = 1;
constexpr std::uint32_t kActivePaused = 3;

constexpr int kErrorOk = 0;
constexpr int kErrorMemory = 1;
constexpr int kErrorDriver = 3;      // no audio driver could be started
constexpr int kErrorHandle = 5;      // not a valid sample or channel handle
constexpr int kErrorFormat = 6;      // the device refused the output format
constexpr int kErrorInit = 8;        // the device is not started
constexpr int kErrorAlready = 14;    // the device is already started
constexpr int kErrorNoChannel = 18;  // no free channel for the sample
constexpr int kErrorIllegalParam = 20;
constexpr int kErrorNo3D = 21;       // the device has no 3-D support
constexpr int kErrorDevice = 23;     // no such device, or it cannot be opened
constexpr int kErrorFileFormat = 41; // the bytes are not a supported sound format

constexpr int kMixerMaxVolume = 128;  // SDL2_mixer's full scale

// Output volume 0..100 onto the mixer's 0..128, linear in amplitude (50 is half of 100), and
// back; the two round-trip exactly for every value 0..100.
int toMixerVolume(int volume);
int fromMixerVolume(int mixerVolume);

// Starts the output device (device 1 = the default output, 0 = no sound). With kInitFlag3D the
// device must be able to place sound in space (two or more output channels); a device that
// cannot stays open and playing but init returns false with kErrorNo3D.
bool init(int device, std::uint32_t frequency, std::uint32_t flags, SDL_Window* window);
int errorGetCode();
bool start();
int getVolume();                 // 0..100, -1 when the device is not started
bool setVolume(int volume);      // 0..100
bool set3DFactors(float distance, float rollOff, float doppler);
bool apply3D();
// A sample decoded from bytes in memory (Ogg Vorbis, WAV, ...); `maxPlaybacks` simultaneous
// playbacks (only 1 is supported); 0 on failure.
std::uint32_t sampleLoad(const void* bytes, std::uint64_t offset, std::uint32_t length,
                         std::uint32_t maxPlaybacks, std::uint32_t flags);
std::uint32_t channelIsActive(std::uint32_t channel);
std::uint32_t sampleGetChannel(std::uint32_t sample, bool onlyNew);
bool channelPlay(std::uint32_t channel, bool restart);
// Returns the channel's new flags, or 0xffffffff for an unknown channel.
std::uint32_t channelSetFlags(std::uint32_t channel, std::uint32_t flags);
bool sampleStop(std::uint32_t sample);
bool sampleFree(std::uint32_t sample);
bool stop();
bool freeDevice();

// For tests and diagnostics.
struct Diagnostics {
    bool traceCalls = false;          // record the name of every operation called
    std::vector<std::string> calls;
    int outputChannels = 2;           // what init asks the device for
    int chunkFrames = 1024;           // mixing buffer
};
extern Diagnostics gDiagnostics;

bool deviceOpen();
int cancelledDecodes();       // decodes that a free or a release stopped before their end
std::string lastErrorText();  // SDL's text for the last failure, for messages

}  // namespace velmora::audio::mixer
