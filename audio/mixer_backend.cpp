// SDL2_mixer back end. A sample is a Mix_Chunk decoded once from memory; each sample owns one
// mixer channel (one playback at a time). Playback always runs as an endless SDL_mixer loop, and
// a small effect on the channel counts the bytes played: with the loop flag off it silences the
// rest after one pass and marks the playback ended. So the loop flag can change while the sample
// plays, and looping is sample-exact with no gap at the seam.
#include "audio/mixer_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <memory>

namespace velmora::audio::mixer {

Diagnostics gDiagnostics;

namespace {

struct Playback {
    std::atomic<bool> loop{false};
    std::atomic<bool> ended{false};
    std::uint64_t position = 0;  // bytes into the current pass; audio thread only while playing
    std::uint32_t passBytes = 0;
};

struct SampleSlot {
    Mix_Chunk* chunk = nullptr;
    std::uint32_t flags = 0;
    int mixChannel = -1;
    std::uint32_t channel = 0;  // handle of its current channel, 0 before the first
    std::uint32_t channelFlags = 0;
    std::unique_ptr<Playback> playback = std::make_unique<Playback>();
};

struct DeviceState {
    bool open = false;
    bool mixInit = false;
    bool no3D = false;
    bool paused = false;
    int error = kErrorOk;
    std::vector<SampleSlot> samples;  // handle = index + 1
    std::uint32_t nextChannel = 0x10000;
};

DeviceState gState;

void trace(const char* name)
{
    if (gDiagnostics.traceCalls)
        gDiagnostics.calls.emplace_back(name);
}

bool fail(int code)
{
    gState.error = code;
    return false;
}

std::uint32_t failHandle(int code)
{
    gState.error = code;
    return 0;
}

SampleSlot* findSample(std::uint32_t handle)
{
    if (!gState.open || handle == 0 || handle > gState.samples.size())
        return nullptr;
    SampleSlot& slot = gState.samples[handle - 1];
    return slot.chunk ? &slot : nullptr;
}

SampleSlot* findChannel(std::uint32_t channel)
{
    if (!gState.open || channel == 0)
        return nullptr;
    for (SampleSlot& slot : gState.samples)
        if (slot.chunk && slot.channel == channel)
            return &slot;
    return nullptr;
}

// Runs on the audio thread for every piece of the chunk that is mixed, in order.
void SDLCALL passEffect(int, void* stream, int len, void* udata)
{
    auto* playback = static_cast<Playback*>(udata);
    auto* bytes = static_cast<std::uint8_t*>(stream);
    if (len <= 0 || playback->passBytes == 0)
        return;
    if (playback->ended.load(std::memory_order_relaxed)) {
        std::memset(bytes, 0, static_cast<std::size_t>(len));
        return;
    }
    const std::uint64_t end = playback->position + static_cast<std::uint64_t>(len);
    if (!playback->loop.load(std::memory_order_relaxed) && end >= playback->passBytes) {
        const auto keep = static_cast<std::size_t>(playback->passBytes - playback->position);
        std::memset(bytes + keep, 0, static_cast<std::size_t>(len) - keep);
        playback->ended.store(true, std::memory_order_relaxed);
    }
    playback->position = end % playback->passBytes;
}

bool playing(const SampleSlot& slot)
{
    return Mix_Playing(slot.mixChannel) != 0 && !slot.playback->ended.load();
}

void halt(SampleSlot& slot)
{
    Mix_HaltChannel(slot.mixChannel);
    Mix_UnregisterEffect(slot.mixChannel, passEffect);
}

}  // namespace

int toMixerVolume(int volume)
{
    return (std::clamp(volume, 0, 100) * kMixerMaxVolume + 50) / 100;
}

int fromMixerVolume(int mixerVolume)
{
    return (std::clamp(mixerVolume, 0, kMixerMaxVolume) * 100 + kMixerMaxVolume / 2) / kMixerMaxVolume;
}

namespace {

void ignoreAlsaMessage(const char*, int, const char*, int, const char*, ...) {}

// SDL loads ALSA's library when it probes its drivers, and on a machine without a sound card
// ALSA prints a screen of errors to standard error (a daemon's log). Its message handler is
// set beforehand in the same library, which SDL's later load shares; the failure itself still
// reaches the caller through SDL's error text.
void quietAlsa()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    void* library = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return;  // kept loaded: the handler stays in force for SDL's use of the library
    if (auto setHandler = reinterpret_cast<int (*)(Handler)>(dlsym(library, "snd_lib_error_set_handler")))
        setHandler(ignoreAlsaMessage);
}

}  // namespace

bool init(int device, std::uint32_t frequency, std::uint32_t flags, SDL_Window*)
{
    trace("init");
    if (gState.open)
        return fail(kErrorAlready);
    if (device != 1 && device != -1)
        return fail(kErrorDevice);
    if (frequency == 0 || frequency > 384000)
        return fail(kErrorIllegalParam);
    quietAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0)
        return fail(kErrorDriver);
    gState.mixInit = (Mix_Init(MIX_INIT_OGG) & MIX_INIT_OGG) != 0;
    // The mixer keeps the asked rate and SDL resamples its output stream for the device: a
    // sample resampled on its own would get filter edges at its ends, and a click at the loop.
    if (Mix_OpenAudioDevice(static_cast<int>(frequency), AUDIO_S16SYS, gDiagnostics.outputChannels,
                            gDiagnostics.chunkFrames, nullptr, SDL_AUDIO_ALLOW_CHANNELS_CHANGE) != 0) {
        if (gState.mixInit)
            Mix_Quit();
        gState.mixInit = false;
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        return fail(kErrorDevice);
    }
    gState.open = true;
    gState.paused = false;
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    gState.no3D = channels < 2;
    if ((flags & kInitFlag3D) && gState.no3D)
        return fail(kErrorNo3D);  // the device plays on, without placing sound in space
    gState.error = kErrorOk;
    return true;
}

int errorGetCode()
{
    trace("errorGetCode");
    return gState.error;
}

bool start()
{
    trace("start");
    if (!gState.open)
        return fail(kErrorInit);
    Mix_Resume(-1);
    gState.paused = false;
    gState.error = kErrorOk;
    return true;
}

int getVolume()
{
    trace("getVolume");
    if (!gState.open) {
        fail(kErrorInit);
        return -1;
    }
    gState.error = kErrorOk;
    return fromMixerVolume(Mix_MasterVolume(-1));
}

bool setVolume(int volume)
{
    trace("setVolume");
    if (!gState.open)
        return fail(kErrorInit);
    if (volume < 0 || volume > 100)
        return fail(kErrorIllegalParam);
    Mix_MasterVolume(toMixerVolume(volume));
    gState.error = kErrorOk;
    return true;
}

bool set3DFactors(float, float, float)
{
    trace("set3DFactors");
    if (!gState.open)
        return fail(kErrorInit);
    if (gState.no3D)
        return fail(kErrorNo3D);
    // Nothing is placed in space, so there are no distance, roll-off or Doppler factors to keep.
    gState.error = kErrorOk;
    return true;
}

bool apply3D()
{
    trace("apply3D");
    if (!gState.open)
        return fail(kErrorInit);
    if (gState.no3D)
        return fail(kErrorNo3D);
    gState.error = kErrorOk;
    return true;
}

std::uint32_t sampleLoad(const void* bytes, std::uint64_t offset, std::uint32_t length,
                         std::uint32_t maxPlaybacks, std::uint32_t flags)
{
    trace("sampleLoad");
    if (!gState.open)
        return failHandle(kErrorInit);
    if (!bytes || length == 0 || length > INT_MAX || maxPlaybacks != 1)
        return failHandle(kErrorIllegalParam);
    SDL_RWops* rw = SDL_RWFromConstMem(static_cast<const std::uint8_t*>(bytes) + offset, static_cast<int>(length));
    if (!rw)
        return failHandle(kErrorMemory);
    Mix_Chunk* chunk = Mix_LoadWAV_RW(rw, 1);
    if (!chunk)
        return failHandle(kErrorFileFormat);
    if (chunk->alen == 0) {  // nothing to play, and an empty chunk cannot loop
        Mix_FreeChunk(chunk);
        SDL_SetError("the sound holds no samples");
        return failHandle(kErrorFileFormat);
    }
    const int index = static_cast<int>(gState.samples.size());
    if (Mix_AllocateChannels(-1) <= index)
        Mix_AllocateChannels(index + 1);
    SampleSlot slot;
    slot.chunk = chunk;
    slot.flags = flags;
    slot.mixChannel = index;
    gState.samples.push_back(std::move(slot));
    gState.error = kErrorOk;
    return static_cast<std::uint32_t>(index + 1);
}

std::uint32_t channelIsActive(std::uint32_t channel)
{
    trace("channelIsActive");
    SampleSlot* slot = findChannel(channel);
    if (!slot) {
        fail(kErrorHandle);
        return kActiveStopped;
    }
    gState.error = kErrorOk;
    if (slot->playback->ended.load()) {
        halt(*slot);  // one pass played out
        return kActiveStopped;
    }
    if (Mix_Playing(slot->mixChannel) == 0)
        return kActiveStopped;
    return Mix_Paused(slot->mixChannel) ? kActivePaused : kActivePlaying;
}

std::uint32_t sampleGetChannel(std::uint32_t sample, bool onlyNew)
{
    trace("sampleGetChannel");
    SampleSlot* slot = findSample(sample);
    if (!slot)
        return failHandle(kErrorHandle);
    if (playing(*slot)) {
        if (onlyNew)
            return failHandle(kErrorNoChannel);
        halt(*slot);  // the one playback is taken over by the new channel
    }
    slot->channel = gState.nextChannel++;
    if (gState.nextChannel == 0)
        gState.nextChannel = 0x10000;
    slot->channelFlags = slot->flags;
    gState.error = kErrorOk;
    return slot->channel;
}

bool channelPlay(std::uint32_t channel, bool restart)
{
    trace("channelPlay");
    SampleSlot* slot = findChannel(channel);
    if (!slot)
        return fail(kErrorHandle);
    if (playing(*slot) && !restart) {
        Mix_Resume(slot->mixChannel);
        gState.error = kErrorOk;
        return true;
    }
    halt(*slot);
    Playback& playback = *slot->playback;
    playback.position = 0;
    playback.passBytes = slot->chunk->alen;
    playback.ended = false;
    playback.loop = (slot->channelFlags & kSampleLoop) != 0;
    if (Mix_RegisterEffect(slot->mixChannel, passEffect, nullptr, &playback) == 0)
        return fail(kErrorMemory);
    if (Mix_PlayChannel(slot->mixChannel, slot->chunk, -1) < 0) {
        Mix_UnregisterEffect(slot->mixChannel, passEffect);
        return fail(kErrorNoChannel);
    }
    if (gState.paused)
        Mix_Pause(slot->mixChannel);  // output is stopped: it starts with the next start()
    gState.error = kErrorOk;
    return true;
}

std::uint32_t channelSetFlags(std::uint32_t channel, std::uint32_t flags)
{
    trace("channelSetFlags");
    SampleSlot* slot = findChannel(channel);
    if (!slot) {
        fail(kErrorHandle);
        return 0xffffffffu;
    }
    slot->channelFlags = flags;
    slot->playback->loop = (flags & kSampleLoop) != 0;
    gState.error = kErrorOk;
    return flags;
}

bool sampleStop(std::uint32_t sample)
{
    trace("sampleStop");
    SampleSlot* slot = findSample(sample);
    if (!slot)
        return fail(kErrorHandle);
    halt(*slot);
    gState.error = kErrorOk;
    return true;
}

bool sampleFree(std::uint32_t sample)
{
    trace("sampleFree");
    SampleSlot* slot = findSample(sample);
    if (!slot)
        return fail(kErrorHandle);
    halt(*slot);
    Mix_FreeChunk(slot->chunk);
    slot->chunk = nullptr;
    slot->channel = 0;
    gState.error = kErrorOk;
    return true;
}

bool stop()
{
    trace("stop");
    if (!gState.open)
        return fail(kErrorInit);
    Mix_Pause(-1);
    gState.paused = true;
    gState.error = kErrorOk;
    return true;
}

bool freeDevice()
{
    trace("freeDevice");
    if (!gState.open)
        return fail(kErrorInit);
    for (SampleSlot& slot : gState.samples)
        if (slot.chunk) {
            halt(slot);
            Mix_FreeChunk(slot.chunk);
            slot.chunk = nullptr;
        }
    Mix_CloseAudio();
    if (gState.mixInit)
        Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gState = DeviceState{};
    return true;
}

bool deviceOpen()
{
    return gState.open;
}

std::string lastErrorText()
{
    return SDL_GetError();
}

}  // namespace velmora::audio::mixer
