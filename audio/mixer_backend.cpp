// SDL2_mixer back end. Each sample owns one mixer channel (one playback at a time) and its
// decoded sound. The channel plays a short silent carrier chunk as an endless SDL_mixer loop, and
// an effect on the channel writes the sound into what is mixed, counting the bytes played: with
// the loop flag off it silences the rest after one pass and marks the playback ended. So the
// loop flag can change while the sample plays, looping is sample-exact with no gap at the seam,
// and an Ogg Vorbis sample can decode on a worker thread while the run goes on: its playback
// starts, silent, at once and sounds from the first sample once the whole sound is there.
#include "audio/mixer_backend.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_mixer.h>

#include <dlfcn.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>
#include <system_error>
#include <thread>

#include "audio/ogg_decoder.h"

namespace velmora::audio::mixer {

Diagnostics gDiagnostics;

namespace {

enum class SoundState { Decoding, Ready, Failed };

// A sample's sound in the mixer's format. The bytes are written by the decoding worker alone
// until `state` turns Ready (release), and only read after that (acquire).
struct SoundData {
    std::unique_ptr<std::uint8_t[]> pcm;
    std::size_t capacity = 0;
    std::size_t length = 0;  // bytes of sound once Ready
    std::atomic<SoundState> state{SoundState::Decoding};
    std::atomic<bool> cancel{false};
    std::thread worker;

    // Stops a decode under way after its current piece and waits for the worker.
    void stop()
    {
        cancel.store(true);
        if (worker.joinable())
            worker.join();
    }
    ~SoundData() { stop(); }
};

struct Playback {
    std::atomic<bool> loop{false};
    std::atomic<bool> ended{false};
    std::size_t position = 0;  // bytes into the current pass; audio thread only while playing
    const SoundData* sound = nullptr;
};

struct SampleSlot {
    Mix_Chunk* chunk = nullptr;  // the silent carrier; null once freed
    std::unique_ptr<SoundData> sound;
    std::uint32_t flags = 0;
    int mixChannel = -1;
    std::uint32_t channel = 0;  // handle of its current channel, 0 before the first
    std::uint32_t channelFlags = 0;
    std::unique_ptr<Playback> playback = std::make_unique<Playback>();
};

// What the carrier chunks play: a whole number of frames for every channel count up to 8.
alignas(16) std::uint8_t gSilence[12288] = {};

struct DeviceState {
    // A run that ends through exit() with the device open (a fatal error deep in a frame) stops
    // the mixer's thread and the decode here, before the samples it reads are destroyed.
    DeviceState() = default;
    DeviceState& operator=(DeviceState&&) = default;
    ~DeviceState();

    bool open = false;
    bool mixInit = false;
    bool no3D = false;
    bool paused = false;
    int error = kErrorOk;
    std::vector<SampleSlot> samples;  // handle = index + 1
    std::uint32_t nextChannel = 0x10000;
};

DeviceState gState;
std::atomic<int> gCancelledDecodes{0};

DeviceState::~DeviceState()
{
    if (!open)
        return;
    Mix_CloseAudio();
    for (SampleSlot& slot : samples)
        if (slot.sound)
            slot.sound->stop();
    if (mixInit)
        Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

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

// Runs on the audio thread for every piece of the carrier that is mixed, in order: writes the
// next bytes of the sound over the carrier's silence.
void SDLCALL passEffect(int, void* stream, int len, void* udata)
{
    auto* playback = static_cast<Playback*>(udata);
    auto* bytes = static_cast<std::uint8_t*>(stream);
    if (len <= 0)
        return;
    const SoundData& sound = *playback->sound;
    const SoundState state = sound.state.load(std::memory_order_acquire);
    if (state == SoundState::Failed)
        playback->ended.store(true, std::memory_order_relaxed);
    if (state != SoundState::Ready || playback->ended.load(std::memory_order_relaxed))
        return;  // still decoding, or played out: the carrier's silence
    const std::size_t pass = sound.length;
    const bool loop = playback->loop.load(std::memory_order_relaxed);
    std::size_t done = 0;
    const auto size = static_cast<std::size_t>(len);
    while (done < size) {
        if (playback->position >= pass) {
            if (!loop)
                break;
            playback->position = 0;
        }
        const std::size_t n = std::min(size - done, pass - playback->position);
        std::memcpy(bytes + done, sound.pcm.get() + playback->position, n);
        done += n;
        playback->position += n;
    }
    if (!loop && playback->position >= pass)
        playback->ended.store(true, std::memory_order_relaxed);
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

// Stops the playback and a decode under way, then frees the carrier and the sound.
void release(SampleSlot& slot)
{
    halt(slot);
    if (slot.sound)
        slot.sound->stop();
    Mix_FreeChunk(slot.chunk);
    slot.chunk = nullptr;
    slot.playback->sound = nullptr;
    slot.sound.reset();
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
    const std::span<const std::uint8_t> input(static_cast<const std::uint8_t*>(bytes) + offset, length);
    int rate = 0, channels = 0;
    Uint16 format = 0;
    Mix_QuerySpec(&rate, &format, &channels);
    auto sound = std::make_unique<SoundData>();
    if (const std::optional<OggLayout> layout = probeOgg(input)) {
        // Ogg Vorbis decodes on a worker thread: the caller, a frame loop, goes on at once.
        sound->capacity = decodedCapacity(*layout, channels, rate);
        sound->pcm.reset(new (std::nothrow) std::uint8_t[sound->capacity]);
        if (!sound->pcm)
            return failHandle(kErrorMemory);
        SoundData* target = sound.get();
        try {
            sound->worker = std::thread([target, input, channels, rate] {
                const std::optional<std::size_t> decoded =
                    decodeOgg(input, channels, rate, {target->pcm.get(), target->capacity}, target->cancel);
                if (!decoded && target->cancel.load())
                    ++gCancelledDecodes;
                target->length = decoded.value_or(0);
                target->state.store(target->length > 0 ? SoundState::Ready : SoundState::Failed,
                                    std::memory_order_release);
            });
        } catch (const std::system_error&) {
            return failHandle(kErrorMemory);
        }
    } else {
        // Other formats SDL_mixer reads (WAV and the like) decode here; they are quick.
        SDL_RWops* rw = SDL_RWFromConstMem(input.data(), static_cast<int>(input.size()));
        if (!rw)
            return failHandle(kErrorMemory);
        Mix_Chunk* decoded = Mix_LoadWAV_RW(rw, 1);
        if (!decoded)
            return failHandle(kErrorFileFormat);
        const std::size_t bytesPerFrame = static_cast<std::size_t>(channels) * 2;
        const std::size_t size = decoded->alen - decoded->alen % bytesPerFrame;
        if (size == 0) {  // nothing to play, and an empty sound cannot loop
            Mix_FreeChunk(decoded);
            SDL_SetError("the sound holds no samples");
            return failHandle(kErrorFileFormat);
        }
        sound->pcm.reset(new (std::nothrow) std::uint8_t[size]);
        if (sound->pcm)
            std::memcpy(sound->pcm.get(), decoded->abuf, size);
        Mix_FreeChunk(decoded);
        if (!sound->pcm)
            return failHandle(kErrorMemory);
        sound->capacity = sound->length = size;
        sound->state.store(SoundState::Ready, std::memory_order_release);
    }
    Mix_Chunk* carrier = Mix_QuickLoad_RAW(gSilence, sizeof gSilence);
    if (!carrier)
        return failHandle(kErrorMemory);
    const int index = static_cast<int>(gState.samples.size());
    if (Mix_AllocateChannels(-1) <= index)
        Mix_AllocateChannels(index + 1);
    SampleSlot slot;
    slot.chunk = carrier;
    slot.sound = std::move(sound);
    slot.playback->sound = slot.sound.get();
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
    release(*slot);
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
        if (slot.chunk)
            release(slot);
    Mix_CloseAudio();
    if (gState.mixInit)
        Mix_Quit();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    gState = DeviceState{};
    return true;
}

int cancelledDecodes()
{
    return gCancelledDecodes.load();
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
