// The real program run headless with SDL's disk audio driver: the music plays at the chosen
// volume (half the amplitude of full volume at 50), carries on round its loop without a gap, and
// with the music off no audio device is opened at all; one run of the user at a time plays, and a
// device that cannot open gives one line and no driver noise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/tests/disk_output.h"
#include "authoring/music/compose_music.h"
#include "authoring/music/ogg_vorbis_reader.h"
#include "testing/programs.h"

namespace fs = std::filesystem;
using velmora::audio::test::frameError;
using velmora::audio::test::onset;
using velmora::audio::test::settledFrom;

namespace {

// Runs `command` and returns its standard output; empty when it fails.
std::vector<std::uint8_t> capture(const std::string& command)
{
    std::vector<std::uint8_t> out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe)
        return out;
    std::uint8_t buffer[65536];
    std::size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.insert(out.end(), buffer, buffer + n);
    if (::pclose(pipe) != 0)
        out.clear();
    return out;
}

// The first frame with sound in a raw output file, if there is one yet.
std::optional<std::size_t> firstSoundFrame(const fs::path& raw)
{
    std::ifstream in(raw, std::ios::binary);
    std::vector<std::int16_t> block(65536);
    std::size_t frame = 0;
    while (in.read(reinterpret_cast<char*>(block.data()), static_cast<std::streamsize>(block.size() * 2)) ||
           in.gcount() > 0) {
        const auto count = static_cast<std::size_t>(in.gcount()) / 2;
        for (std::size_t i = 0; i < count; ++i)
            if (block[i] != 0)
                return frame + i / 2;
        frame += count / 2;
    }
    return std::nullopt;
}

struct RunResult {
    int status = -1;
    std::vector<std::int16_t> samples;  // what the disk device wrote, stereo interleaved
    bool wroteFile = false;
};

class MusicRun : public ::testing::Test {
protected:
    std::string program;
    fs::path dir;
    std::string audioDriver = "disk";

    void SetUp() override
    {
        program = velmora::test::saverProgram();
        if (program.empty())
            GTEST_SKIP() << "the program is not built in this configuration";
        dir = fs::temp_directory_path() / ("velmora-music-" + std::to_string(::getpid()) + "-" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir / "config");
        fs::create_directories(dir / "runtime");
    }

    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts the saver headless with the disk audio driver writing as fast as it can; stops it
    // with SIGTERM (the normal end of a run) once `frames` frames have been written after the
    // music began (the device writes silence until then), or runs `--frames` when frames is 0.
    RunResult run(const std::vector<std::string>& options, std::size_t frames, const std::string& name)
    {
        const fs::path raw = dir / (name + ".raw");
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
            ::setenv("VELMORA_NO_MESSAGE_BOX", "1", 1);
            ::setenv("SDL_AUDIODRIVER", audioDriver.c_str(), 1);
            if (!std::freopen((dir / (name + ".err")).c_str(), "w", stderr))
                ::_exit(126);
            ::setenv("SDL_DISKAUDIOFILE", raw.c_str(), 1);
            ::setenv("SDL_DISKAUDIODELAY", "0", 1);
            ::setenv("XDG_RUNTIME_DIR", (dir / "runtime").c_str(), 1);
            ::unsetenv("DISPLAY");
            ::unsetenv("WAYLAND_DISPLAY");
            if (!std::freopen("/dev/null", "w", stdout))
                ::_exit(126);
            std::vector<std::string> args = {program, "--headless", "--size", "96x72", "--no-exit-on-mouse-move",
                                             "--log", (dir / (name + ".log")).string()};
            args.insert(args.end(), options.begin(), options.end());
            args.push_back("/s");
            std::vector<char*> argv;
            for (auto& a : args)
                argv.push_back(a.data());
            argv.push_back(nullptr);
            ::execv(program.c_str(), argv.data());
            ::_exit(127);
        }
        RunResult result;
        std::optional<std::size_t> musicStart;
        int status = 0;
        bool exited = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline) {
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                exited = true;
                break;
            }
            std::error_code ec;
            const std::uintmax_t size = fs::file_size(raw, ec);
            if (frames > 0 && !ec) {
                if (!musicStart)
                    musicStart = firstSoundFrame(raw);
                if (musicStart && size >= (*musicStart + frames) * 4)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (!exited) {
            ::kill(pid, SIGTERM);
            const auto stopBy = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (!exited && std::chrono::steady_clock::now() < stopBy) {
                exited = ::waitpid(pid, &status, WNOHANG) == pid;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (!exited) {
                ::kill(pid, SIGKILL);
                ::waitpid(pid, &status, 0);
                ADD_FAILURE() << name << ": the run did not end on SIGTERM";
            }
        }
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        result.wroteFile = fs::exists(raw);
        if (result.wroteFile)
            result.samples = velmora::audio::test::readRawSamples(raw);
        return result;
    }
};

// Largest frameError over frames [from, to) counted from the onset; -1 when the output is too short.
int mismatch(const std::vector<std::int16_t>& out, const velmora::authoring::DecodedOgg& ref, int mixerVolume,
             std::size_t from, std::size_t to)
{
    const std::size_t start = onset(out);
    int worst = 0;
    for (std::size_t k = from; k < to; ++k) {
        const int e = frameError(out, start, ref, mixerVolume, k);
        if (e < 0)
            return -1;
        worst = std::max(worst, e);
    }
    return worst;
}

double rms(const std::vector<std::int16_t>& out, std::size_t from, std::size_t to)
{
    const std::size_t start = onset(out);
    double sum = 0.0;
    for (std::size_t i = (start + from) * 2; i < (start + to) * 2 && i < out.size(); ++i)
        sum += static_cast<double>(out[i]) * out[i];
    return std::sqrt(sum / static_cast<double>((to - from) * 2)) / 32768.0;
}

}  // namespace

namespace velmora {

TEST_F(MusicRun, PlaysTheMusicAtHalfAmplitudeAndLoopsPastItsEnd)
{
    // The music the saver carries; the tool reads it from the embedded archives.
    const std::string tool = velmora::test::toolProgram();
    ASSERT_FALSE(tool.empty()) << "velmora-tool is not built";
    const std::vector<std::uint8_t> ogg = capture("'" + tool + "' media cat Music/music.ogg 2>/dev/null");
    ASSERT_FALSE(ogg.empty()) << "\"Music/music.ogg\" is not in the embedded media";
    // The build's bake is the generator's (authoring_music_test renders the piece to check it);
    // without one, the generator renders it here.
    std::vector<std::uint8_t> baked;
    if (const char* dir = std::getenv("VELMORA_BAKED_DIR")) {
        std::ifstream in(std::string(dir) + "/Music/music.ogg", std::ios::binary);
        baked.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    if (baked.empty())
        baked = authoring::composeMusicOgg();
    EXPECT_TRUE(ogg == baked) << "the embedded music is not the generator's";
    authoring::DecodedOgg ref;
    std::string error;
    ASSERT_TRUE(authoring::decodeOggVorbis(ogg, ref, error)) << error;
    const std::size_t n = ref.frames(), second = 44100;
    ASSERT_GT(n, 90 * second);

    // Past the end of the piece by more than five seconds.
    const std::size_t frames = n + 6 * second;
    const RunResult half = run({"--music", "--volume", "50"}, frames, "half");
    const RunResult full = run({"--music", "--volume", "100"}, frames, "full");
    EXPECT_EQ(half.status, 0);
    EXPECT_EQ(full.status, 0);
    ASSERT_TRUE(half.wroteFile && full.wroteFile) << "no audio came out";

    // Not silence, and the piece itself: sample for sample the decoded music, scaled by the
    // volume. The volume is set just after playback starts, so the half run begins at the
    // start-up volume 100 and is at 50 from a moment later to the end.
    EXPECT_GT(rms(full.samples, second, 30 * second), 0.03);
    const int fullError = mismatch(full.samples, ref, 128, 0, n);
    EXPECT_GE(fullError, 0) << "the full-volume run wrote too little";
    EXPECT_LE(fullError, 1);
    const std::size_t settled = settledFrom(half.samples, onset(half.samples), ref, n, 64);
    EXPECT_LT(settled, 10 * second) << "volume 50 took effect late or not at all (frame " << settled << ")";
    const int halfError = mismatch(half.samples, ref, 64, settled, n);
    EXPECT_GE(halfError, 0) << "the half-volume run wrote too little";
    EXPECT_LE(halfError, 1);
    EXPECT_LE(mismatch(half.samples, ref, 128, 0, settled), 1) << "before the volume was set";
    const double ratio = rms(half.samples, 10 * second, 60 * second) / rms(full.samples, 10 * second, 60 * second);
    EXPECT_NEAR(ratio, 0.5, 0.002);

    // The loop: across the end of the piece and five seconds on, the output is the piece again
    // from its first sample, with no gap and nothing repeated.
    const int seamError = mismatch(half.samples, ref, 64, n - 2 * second, n + 5 * second);
    EXPECT_GE(seamError, 0) << "playback stopped at the end of the piece";
    EXPECT_LE(seamError, 1);
}

TEST_F(MusicRun, MusicOffOpensNoAudioDevice)
{
    const RunResult off = run({"--no-music", "--frames", "3"}, 0, "off");
    EXPECT_EQ(off.status, 0);
    EXPECT_FALSE(off.wroteFile) << "an audio device was opened with the music off";
}

TEST_F(MusicRun, ADeviceThatCannotOpenGivesOneLineAndNoDriverNoise)
{
    // ALSA with no sound card prints a screen of errors when its default device is opened.
    audioDriver = "alsa";
    const RunResult run1 = run({"--music", "--frames", "3"}, 0, "alsa");
    EXPECT_EQ(run1.status, 0);
    std::ifstream errors(dir / "alsa.err"), log(dir / "alsa.log");
    const std::string errorText((std::istreambuf_iterator<char>(errors)), {});
    const std::string logText((std::istreambuf_iterator<char>(log)), {});
    if (logText.find("No audio device") == std::string::npos)
        GTEST_SKIP() << "this machine has a sound device ALSA can open";
    EXPECT_EQ(std::count(errorText.begin(), errorText.end(), '\n'), 1) << errorText;
    EXPECT_EQ(errorText.rfind("velmora: No audio device, the run goes on without sound: ", 0), 0u) << errorText;
}

TEST_F(MusicRun, OnlyOneRunAtATimePlaysTheMusic)
{
    // Another run of the same user holds the music's lock.
    const fs::path lock = dir / "runtime" / "velmora-music.lock";
    const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
    const RunResult second = run({"--music", "--frames", "3"}, 0, "second");
    EXPECT_EQ(second.status, 0);
    EXPECT_FALSE(second.wroteFile) << "a second run played the music too";
    std::ifstream log(dir / "second.log");
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    EXPECT_NE(text.find("Music: another run plays it already\n"), std::string::npos) << text;

    // Once that run has ended, the next one plays.
    ::close(fd);
    const RunResult next = run({"--music", "--frames", "3"}, 0, "next");
    EXPECT_EQ(next.status, 0);
    EXPECT_TRUE(next.wroteFile);
}

}  // namespace velmora
