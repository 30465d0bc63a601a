// Device state rules and playback, through SDL's disk audio driver: what the mixer plays is
// written to a file, which the tests read back and compare with the decoded sound.
#include <gtest/gtest.h>

#include <SDL2/SDL_mixer.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "audio/audio_device.h"
#include "audio/mixer_backend.h"
#include "audio/tests/disk_output.h"
#include "authoring/music/ogg_vorbis_reader.h"
#include "authoring/music/ogg_vorbis_writer.h"
#include "testing/child_process.h"

// A child of the tests below ends through exit() on purpose, and SDL keeps data of its threads
// that only SDL_Quit frees: the leak check is for the tests' own ends.
static bool gExitsOnPurpose = false;
extern "C" int __lsan_is_turned_off() { return gExitsOnPurpose ? 1 : 0; }

namespace velmora::audio {
namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::string>;
using test::onset;
using test::settledFrom;

constexpr std::size_t kClipFrames = 26460;  // 0.6 s

// A clip whose first sample is loud, so the start of playback is easy to find in the output.
std::vector<std::uint8_t> clipOgg()
{
    std::vector<float> pcm(kClipFrames * 2);
    for (std::size_t i = 0; i < kClipFrames; ++i) {
        const double t = static_cast<double>(i) / 44100.0;
        pcm[2 * i] = static_cast<float>(0.45 * std::cos(2 * M_PI * 330 * t) + 0.1 * std::sin(2 * M_PI * 1234 * t));
        pcm[2 * i + 1] = static_cast<float>(0.35 * std::cos(2 * M_PI * 523.25 * t));
    }
    return authoring::encodeOggVorbis(pcm.data(), kClipFrames, authoring::OggVorbisOptions{});
}

authoring::DecodedOgg decode(const std::vector<std::uint8_t>& ogg)
{
    authoring::DecodedOgg d;
    std::string error;
    EXPECT_TRUE(authoring::decodeOggVorbis(ogg, d, error)) << error;
    return d;
}

// Gives each test its own directory and output file and fresh copies of the two globals,
// gAudioDevice and mixer::gDiagnostics, which would otherwise carry state from one test to the
// next.
class AudioTest : public ::testing::Test {
protected:
    fs::path dir;
    fs::path output;

    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a string literal.
        char pattern[] = "/tmp/velmora-audio-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        output = dir / "out.raw";
        // SDL reads these variables when the audio device is opened, so they must be set before
        // startAudio or mixer::init. The final 1 overwrites an existing value, which also undoes
        // the driver name left by FailingDeviceStartLeavesNothingToStop.
        setenv("SDL_AUDIODRIVER", "disk", 1);
        setenv("SDL_DISKAUDIOFILE", output.c_str(), 1);
        setenv("SDL_DISKAUDIODELAY", "2", 1);  // about ten times real time
        gAudioDevice = AudioDevice{};
        mixer::gDiagnostics = mixer::Diagnostics{};
        mixer::gDiagnostics.traceCalls = true;
    }

    void TearDown() override
    {
        // A failed ASSERT leaves a test before its stopAudio, so the device may still be open
        // here. It is closed before its output directory is removed.
        if (mixer::deviceOpen())
            mixer::freeDevice();
        // The master volume outlives the device, so a level left behind would become the next
        // test's saved volume.
        Mix_MasterVolume(MIX_MAX_VOLUME);
        fs::remove_all(dir);
    }

    // Swapping empties the trace, so a check sees just the calls made since the previous
    // takeCalls. Calls the test makes on the mixer itself are traced too, which is why some
    // results are thrown away.
    Calls takeCalls()
    {
        Calls calls;
        calls.swap(mixer::gDiagnostics.calls);
        return calls;
    }

    // Waits until the device has written `frames` stereo frames after the first sound (it writes
    // silence until playback starts).
    void waitForSound(std::size_t frames)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (;;) {
            const std::vector<std::int16_t> out = readOutput();
            const std::size_t start = onset(out);
            // onset returns the frame count when all is silent, so the first condition rejects a
            // file with no sound yet before the length is checked.
            if (start < out.size() / 2 && out.size() / 2 >= start + frames)
                return;
            // A failed ASSERT returns from this helper alone; the calling test carries on with
            // whatever was written.
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the disk device wrote too little";
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }

    std::vector<std::int16_t> readOutput() { return test::readRawSamples(output); }
};

// Largest difference between the output from `start` and the reference scaled by the mixer
// volume (the mixer truncates toward zero), over `frames` frames, the reference repeating.
// A short output counts as a large mismatch.
int mismatch(const std::vector<std::int16_t>& out, std::size_t start, const authoring::DecodedOgg& ref,
             std::size_t skip, std::size_t frames, int mixerVolume)
{
    int worst = 0;
    for (std::size_t k = skip; k < frames; ++k) {
        const int e = test::frameError(out, start, ref, mixerVolume, k);
        if (e < 0)
            return 1 << 20;
        worst = std::max(worst, e);
    }
    return worst;
}

TEST(AudioVolume, LinearOnTheMixerScaleAndRoundTrips)
{
    EXPECT_EQ(mixer::toMixerVolume(100), MIX_MAX_VOLUME);
    EXPECT_EQ(mixer::toMixerVolume(50) * 2, mixer::toMixerVolume(100));
    EXPECT_EQ(mixer::toMixerVolume(0), 0);
    // 37 * 128 / 100 is 47.36, giving 47. Going back, 47 * 100 / 128 is 36.72, so plain truncation
    // there would give 36 and break the round trip below.
    EXPECT_EQ(mixer::toMixerVolume(37), 47);
    for (int v = 0; v <= 100; ++v)
        EXPECT_EQ(mixer::fromMixerVolume(mixer::toMixerVolume(v)), v) << v;
    EXPECT_EQ(outputVolumeFromMaster(37.9f), 37);
    EXPECT_EQ(outputVolumeFromMaster(100.0f), 100);
    EXPECT_EQ(outputVolumeFromMaster(-3.0f), 0);
    EXPECT_EQ(outputVolumeFromMaster(250.0f), 100);
    // NaN fails every ordered comparison, so a simple clamp can let it through to the integer
    // conversion, where the result is undefined.
    EXPECT_EQ(outputVolumeFromMaster(std::nanf("")), 0);
}

TEST_F(AudioTest, FailingDeviceStartLeavesNothingToStop)
{
    setenv("SDL_AUDIODRIVER", "velmora-no-such-driver", 1);
    startAudio(nullptr);
    EXPECT_FALSE(gAudioDevice.enabled);
    // A driver that cannot start does not count as missing 3-D support, unlike the mono device in
    // DeviceWithoutThreeDStillPlays.
    EXPECT_TRUE(gAudioDevice.use3D);
    EXPECT_EQ(takeCalls(), (Calls{"init", "errorGetCode", "set3DFactors", "apply3D"}));

    playMusic(clipOgg(), 80.0f);
    // A sample that fails to load still takes an index; its loaded flag is what keeps it from
    // being played.
    ASSERT_EQ(gAudioDevice.musicSample, 0);
    EXPECT_FALSE(gAudioDevice.samples[0].loaded);
    EXPECT_EQ(takeCalls(), (Calls{"sampleLoad"})) << "nothing is played and no volume set";
    EXPECT_EQ(gAudioDevice.volume, 100);

    stopAudio();
    EXPECT_TRUE(takeCalls().empty());
    EXPECT_FALSE(mixer::deviceOpen());
    EXPECT_FALSE(fs::exists(output));
}

TEST_F(AudioTest, MusicAtTruncatedVolumeAndSavedVolumeRestored)
{
    // The level the output had before the run.
    ASSERT_TRUE(mixer::init(1, 44100, 0, nullptr));
    // This level survives freeDevice, which is how startAudio can find 80 below.
    ASSERT_TRUE(mixer::setVolume(80));
    ASSERT_TRUE(mixer::freeDevice());
    takeCalls();

    startAudio(nullptr);
    EXPECT_TRUE(gAudioDevice.enabled);
    EXPECT_TRUE(gAudioDevice.use3D);
    EXPECT_EQ(gAudioDevice.savedVolume, 80);
    // getVolume has to come before setVolume: the other way round, the saved level would be the
    // start-up 100 and not 80.
    EXPECT_EQ(takeCalls(), (Calls{"init", "start", "getVolume", "setVolume", "set3DFactors", "apply3D"}));
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME) << "volume 100 while the music loads";

    playMusic(clipOgg(), 37.9f);
    // Playback starts before the volume is set, so the first frames come out at the start-up
    // level. HalfVolumeIsHalfTheAmplitudeOfFullVolume allows for this.
    EXPECT_EQ(takeCalls(), (Calls{"sampleLoad", "channelIsActive", "sampleGetChannel", "channelPlay",
                                  "channelSetFlags", "setVolume"}));
    EXPECT_EQ(gAudioDevice.volume, 37);
    EXPECT_EQ(mixer::getVolume(), 37);
    EXPECT_EQ(Mix_MasterVolume(-1), 47);
    EXPECT_EQ(mixer::channelIsActive(gAudioDevice.samples[gAudioDevice.musicSample].channel), mixer::kActivePlaying);
    takeCalls();

    stopAudio();
    // The saved level is put back while the device is still open, and the sample is stopped and
    // freed before the device goes.
    EXPECT_EQ(takeCalls(), (Calls{"setVolume", "sampleStop", "sampleFree", "stop", "freeDevice"}));
    EXPECT_EQ(gAudioDevice.volume, 80);
    EXPECT_EQ(Mix_MasterVolume(-1), mixer::toMixerVolume(80));
    EXPECT_FALSE(gAudioDevice.enabled);
    EXPECT_FALSE(mixer::deviceOpen());
    stopAudio();  // a second release has nothing left to do
    EXPECT_TRUE(takeCalls().empty());
}

TEST_F(AudioTest, SecondPlayWhilePlayingChangesNothingAndTheLoopIsSeamless)
{
    const std::vector<std::uint8_t> ogg = clipOgg();
    const authoring::DecodedOgg ref = decode(ogg);
    ASSERT_EQ(ref.frames(), kClipFrames);

    startAudio(nullptr);
    playMusic(ogg, 100.0f);
    const std::uint32_t channel = gAudioDevice.samples[gAudioDevice.musicSample].channel;
    ASSERT_NE(channel, 0u);
    waitForSound(kClipFrames / 2);  // well into the first pass
    takeCalls();
    playSample(gAudioDevice.musicSample, true);
    EXPECT_EQ(takeCalls(), (Calls{"channelIsActive"}));
    EXPECT_EQ(gAudioDevice.samples[gAudioDevice.musicSample].channel, channel);

    waitForSound(3 * kClipFrames);
    stopAudio();
    const std::vector<std::int16_t> out = readOutput();
    const std::size_t start = onset(out);
    // One unbroken playback, round the loop twice: every sample where it belongs, no restart in
    // the first pass and no gap or repeat at either seam.
    EXPECT_LE(mismatch(out, start, ref, 0, 5 * kClipFrames / 2, MIX_MAX_VOLUME), 1);
}

TEST_F(AudioTest, OneShotPlaybackEndsAfterOnePass)
{
    const std::vector<std::uint8_t> ogg = clipOgg();
    const authoring::DecodedOgg ref = decode(ogg);
    startAudio(nullptr);
    const int index = loadSampleFromMemory(ogg.data(), static_cast<std::uint32_t>(ogg.size()), 0);
    ASSERT_TRUE(gAudioDevice.samples[index].loaded);
    playSample(index, false);
    waitForSound(2 * kClipFrames + 4096);
    EXPECT_EQ(mixer::channelIsActive(gAudioDevice.samples[index].channel), mixer::kActiveStopped);
    stopAudio();

    const std::vector<std::int16_t> out = readOutput();
    const std::size_t start = onset(out);
    EXPECT_LE(mismatch(out, start, ref, 0, kClipFrames, MIX_MAX_VOLUME), 1);
    int after = 0;
    for (std::size_t i = (start + kClipFrames) * 2; i < std::min(out.size(), (start + 2 * kClipFrames) * 2); ++i)
        after = std::max(after, std::abs(static_cast<int>(out[i])));
    EXPECT_EQ(after, 0) << "played on after its one pass";
}

TEST_F(AudioTest, HalfVolumeIsHalfTheAmplitudeOfFullVolume)
{
    const std::vector<std::uint8_t> ogg = clipOgg();
    const authoring::DecodedOgg ref = decode(ogg);
    std::vector<std::int16_t> outputs[2];
    const float volumes[2] = {100.0f, 50.0f};
    for (int run = 0; run < 2; ++run) {
        gAudioDevice = AudioDevice{};
        gAudioDevice.samples.clear();
        startAudio(nullptr);
        playMusic(ogg, volumes[run]);
        waitForSound(2 * kClipFrames);
        stopAudio();
        outputs[run] = readOutput();
        fs::remove(output);
    }
    // The volume is set just after playback starts: the half run plays its first frames at the
    // start-up volume 100, then at 50 to the end.
    const std::size_t frames = 2 * kClipFrames - 1024;
    const std::size_t settled = settledFrom(outputs[1], onset(outputs[1]), ref, frames, MIX_MAX_VOLUME / 2);
    EXPECT_LT(settled, kClipFrames / 2) << "the volume took effect late";
    EXPECT_LE(mismatch(outputs[1], onset(outputs[1]), ref, 0, settled, MIX_MAX_VOLUME), 1);
    EXPECT_LE(mismatch(outputs[0], onset(outputs[0]), ref, 0, frames, MIX_MAX_VOLUME), 1);
    const std::size_t skip = kClipFrames / 2;
    double sum[2] = {0, 0};
    for (int run = 0; run < 2; ++run)
        for (std::size_t k = skip; k < kClipFrames; ++k)
            sum[run] += std::abs(outputs[run][(onset(outputs[run]) + k) * 2]);
    EXPECT_NEAR(sum[1] / sum[0], 0.5, 0.002);
}

TEST_F(AudioTest, DeviceWithoutThreeDStillPlays)
{
    // With one output channel, init reports kErrorNo3D but leaves the device open. The output is
    // not compared here, since the helpers read the file as stereo frames.
    mixer::gDiagnostics.outputChannels = 1;
    startAudio(nullptr);
    EXPECT_TRUE(gAudioDevice.enabled);
    EXPECT_FALSE(gAudioDevice.use3D);
    EXPECT_EQ(takeCalls(), (Calls{"init", "errorGetCode", "set3DFactors", "apply3D"}));
    playMusic(clipOgg(), 60.0f);
    EXPECT_EQ(gAudioDevice.volume, 60);
    EXPECT_EQ(mixer::channelIsActive(gAudioDevice.samples[gAudioDevice.musicSample].channel), mixer::kActivePlaying);
    stopAudio();
    EXPECT_FALSE(mixer::deviceOpen());
    EXPECT_EQ(Mix_MasterVolume(-1), MIX_MAX_VOLUME) << "back to the level it had";
}

TEST_F(AudioTest, ExitWhileTheMusicPlaysStopsTheMixerBeforeItsStateGoes)
{
    // A run that ends through exit() while the music plays (a fatal error in a frame). The
    // device mixes without pause in small pieces, so its thread is in the middle of the
    // playback's effect whenever the statics are destroyed; the sanitizers see any read of
    // freed state, and say so on standard error.
    const std::vector<std::uint8_t> ogg = clipOgg();
    const fs::path errors = dir / "errors.txt";
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        gExitsOnPurpose = true;
        if (!std::freopen(errors.c_str(), "w", stderr))
            ::_exit(126);
        setenv("SDL_DISKAUDIODELAY", "0", 1);
        mixer::gDiagnostics.chunkFrames = 64;
        startAudio(nullptr);
        playMusic(ogg, 100.0f);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (onset(readOutput()) >= readOutput().size() / 2 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::exit(3);
    }
    const int status = velmora::test::waitChild(pid);
    ASSERT_LT(status, 128) << "the process died of signal " << status - 128;
    EXPECT_EQ(status, 3) << "the exit did not end cleanly";
    std::ifstream in(errors);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text.find("Sanitizer"), std::string::npos) << text;
}

TEST_F(AudioTest, FreeingASampleWhileItDecodesReturnsAtOnce)
{
    // Half a minute of sound, and the time its whole decode takes here.
    std::vector<float> pcm(44100 * 30 * 2);
    std::uint32_t seed = 7;
    for (std::size_t i = 0; i < pcm.size(); ++i)
        pcm[i] = static_cast<float>(0.3 * std::sin(0.013 * static_cast<double>(i))) +
                 0.05f * static_cast<float>((seed = seed * 1103515245u + 12345u) >> 16) / 65536.0f;
    const std::vector<std::uint8_t> ogg = authoring::encodeOggVorbis(pcm.data(), pcm.size() / 2, {});
    const auto decodeBegan = std::chrono::steady_clock::now();
    decode(ogg);
    const auto decodeTime = std::chrono::steady_clock::now() - decodeBegan;

    // The frame loop that starts the music goes on at once, and a free stops the decode under
    // way instead of waiting for its end.
    startAudio(nullptr);
    const int cancelledBefore = mixer::cancelledDecodes();
    const auto began = std::chrono::steady_clock::now();
    playMusic(ogg, 100.0f);
    const auto played = std::chrono::steady_clock::now();
    const SoundSample& music = gAudioDevice.samples[gAudioDevice.musicSample];
    EXPECT_TRUE(music.loaded);
    EXPECT_TRUE(mixer::sampleFree(music.handle));
    EXPECT_LT(played - began, decodeTime / 2) << "the music decoded before playMusic returned";
    EXPECT_EQ(mixer::cancelledDecodes(), cancelledBefore + 1) << "the free waited for the decode's end";
    stopAudio();
    EXPECT_FALSE(mixer::deviceOpen());
}

TEST_F(AudioTest, BadIndexOrUnloadableSamplePlaysNothing)
{
    startAudio(nullptr);
    takeCalls();
    playSample(-1, true);
    playSample(3, true);
    // Both indexes are turned away before any mixer operation, even the channelIsActive probe.
    EXPECT_TRUE(takeCalls().empty());

    const std::vector<std::uint8_t> junk(2000, 0x41);
    testing::internal::CaptureStderr();
    playMusic(junk, 100.0f);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(gAudioDevice.samples[gAudioDevice.musicSample].loaded);
    EXPECT_NE(err.find("Music/music.ogg: cannot be played"), std::string::npos) << err;
    // The volume is still set although nothing plays, because the device is running; after a
    // failed device start, sampleLoad was the lone call.
    EXPECT_EQ(takeCalls(), (Calls{"sampleLoad", "setVolume"}));

    // No music in the media at all: nothing to report, nothing played.
    testing::internal::CaptureStderr();
    playMusic({}, 100.0f);
    EXPECT_TRUE(testing::internal::GetCapturedStderr().empty());
    EXPECT_FALSE(gAudioDevice.samples[gAudioDevice.musicSample].loaded);
    stopAudio();
    EXPECT_FALSE(mixer::deviceOpen());
}

}  // namespace
}  // namespace velmora::audio
