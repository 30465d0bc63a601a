// Device start and release, the sample list and looped music playback.
#include "audio/audio_device.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <limits>

#include "core/log.h"
#include "audio/mixer_backend.h"

namespace velmora::audio {

AudioDevice gAudioDevice;

namespace {

constexpr std::uint32_t kFrequency = 44100;

// The music's bytes, owned here so they stay alive and unmoved while the sample exists.
std::vector<std::uint8_t> gMusicBytes;

}  // namespace

void startAudio(SDL_Window* window)
{
    AudioDevice& device = gAudioDevice;
    if (mixer::init(1, kFrequency, mixer::kInitFlag3D, window)) {
        mixer::start();
        device.savedVolume = static_cast<std::uint8_t>(mixer::getVolume() & 0xff);
        if (device.enabled)
            mixer::setVolume(device.volume);
    } else if (mixer::errorGetCode() == mixer::kErrorNo3D) {
        device.use3D = false;  // plays on, without 3-D
    } else {
        // No sound on this machine: one line, and the run goes on silent.
        const std::string line = "No audio device, the run goes on without sound: " + mixer::lastErrorText();
        core::gLog.writeLine(line);
        std::cerr << "velmora: " << line << '\n';
        device.enabled = false;
    }
    mixer::set3DFactors(-1.0f, 1.0f, -1.0f);
    mixer::apply3D();
}

int loadSampleFromMemory(const void* bytes, std::uint32_t size, std::uint32_t flags)
{
    SoundSample sample;
    sample.handle = mixer::sampleLoad(bytes, 0, size, 1, flags);
    sample.name = "Sample";
    sample.loaded = sample.handle != 0;
    gAudioDevice.samples.push_back(sample);
    return static_cast<int>(gAudioDevice.samples.size()) - 1;
}

void playSample(int index, bool loop)
{
    if (index < 0 || index >= static_cast<int>(gAudioDevice.samples.size()))
        return;
    SoundSample& sample = gAudioDevice.samples[index];
    if (!sample.loaded)
        return;
    if (mixer::channelIsActive(sample.channel) != mixer::kActiveStopped)
        return;  // already playing
    sample.channel = mixer::sampleGetChannel(sample.handle, false);
    mixer::channelPlay(sample.channel, true);
    mixer::channelSetFlags(sample.channel, loop ? mixer::kSampleLoop : 0);
}

void setOutputVolume(int volume)
{
    gAudioDevice.volume = static_cast<std::uint8_t>(std::clamp(volume, 0, 100));
    mixer::setVolume(gAudioDevice.volume);
}

void stopAudio()
{
    AudioDevice& device = gAudioDevice;
    if (!device.enabled)
        return;
    device.volume = device.savedVolume;
    mixer::setVolume(device.savedVolume);
    for (const SoundSample& sample : gAudioDevice.samples) {
        mixer::sampleStop(sample.handle);
        mixer::sampleFree(sample.handle);
    }
    mixer::stop();
    mixer::freeDevice();
    gAudioDevice.samples.clear();
    gAudioDevice.musicSample = -1;
    gMusicBytes = {};  // the sample that read them is gone
    device.enabled = false;
}

int outputVolumeFromMaster(float masterVolume)
{
    if (std::isnan(masterVolume))
        return 0;
    return static_cast<int>(std::clamp(masterVolume, 0.0f, 100.0f));
}

void playMusic(std::vector<std::uint8_t> bytes, float masterVolume)
{
    const bool hasBytes = !bytes.empty();
    // A sample is decoded from these bytes; they stay here, unmoved, until stopAudio frees it.
    gMusicBytes = std::move(bytes);
    const auto size = gMusicBytes.size() <= std::numeric_limits<std::uint32_t>::max()
                          ? static_cast<std::uint32_t>(gMusicBytes.size()) : 0u;
    gAudioDevice.musicSample = loadSampleFromMemory(gMusicBytes.data(), size, 0);
    if (hasBytes && gAudioDevice.enabled && !gAudioDevice.samples[gAudioDevice.musicSample].loaded)
        std::cerr << kMusicName << ": cannot be played (" << mixer::lastErrorText() << ")\n";
    playSample(gAudioDevice.musicSample, true);
    if (gAudioDevice.enabled)
        setOutputVolume(outputVolumeFromMaster(masterVolume));
}

}  // namespace velmora::audio
