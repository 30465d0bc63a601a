// The real program run headless with SDL's disk audio driver: the music plays at the chosen
// volume (half the amplitude of full volume at 50), carries on round its loop without a gap, and
// with the music off no audio device is opened at all; one run of the user at a time plays, and a
// device that cannot open gives one line and no driver noise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <atomic>
#include <thread>
#include <vector>

#include "audio/tests/disk_output.h"
#include "authoring/music/compose_music.h"
#include "authoring/music/ogg_vorbis_reader.h"
#include "testing/child_process.h"
#include "testing/programs.h"

namespace fs = std::filesystem;
using velmora::audio::test::frameError;
using velmora::audio::test::onset;
using velmora::audio::test::settledFrom;

namespace {

// Runs the program and returns its standard output; empty when it fails.
std::vector<std::uint8_t> capture(const std::vector<std::string>& argv)
{
    const velmora::test::ChildOutput run = velmora::test::runChildCaptured({argv, {}, {}, {}});
    if (run.status != 0)
        return {};
    return std::vector<std::uint8_t>(run.out.begin(), run.out.end());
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
    int status = -1;  // exit status, 128 + signal, or -1 when the run had to be killed
    std::vector<std::int16_t> samples;  // what the disk device wrote, stereo interleaved
    bool wroteFile = false;
};

class MusicRun : public ::testing::Test {
protected:
    std::string program;
    fs::path dir;
    std::string audioDriver = "disk";
    bool realTime = false;         // the disk device writes at the pace of a sound card
    bool runtimeDir = true;        // XDG_RUNTIME_DIR is set (to dir/runtime)
    std::optional<cpu_set_t> cpus;  // the run is held to these cores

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
        fs::create_directories(dir / "tmp");
    }

    void TearDown() override
    {
        if (!dir.empty())
            fs::remove_all(dir);
    }

    // Starts the saver headless with the disk audio driver; its log goes to NAME.log.
    pid_t start(const std::vector<std::string>& options, const std::string& name)
    {
        const fs::path raw = dir / (name + ".raw");
        velmora::test::ChildLaunch launch;
        launch.argv = {program, "--headless", "--size", "96x72", "--no-exit-on-mouse-move", "--log",
                     (dir / (name + ".log")).string()};
        launch.argv.insert(launch.argv.end(), options.begin(), options.end());
        launch.argv.push_back("/s");
        launch.environment = {"XDG_CONFIG_HOME=" + (dir / "config").string(), "VELMORA_NO_MESSAGE_BOX=1",
                            "SDL_AUDIODRIVER=" + audioDriver, "SDL_DISKAUDIOFILE=" + raw.string(),
                            realTime ? "SDL_DISKAUDIODELAY" : "SDL_DISKAUDIODELAY=0", "DISPLAY", "WAYLAND_DISPLAY"};
        if (runtimeDir) {
            launch.environment.push_back("XDG_RUNTIME_DIR=" + (dir / "runtime").string());
        } else {
            launch.environment.push_back("XDG_RUNTIME_DIR");
            launch.environment.push_back("TMPDIR=" + (dir / "tmp").string());
        }
        launch.cpus = cpus;
        launch.output = "/dev/null";
        launch.errors = (dir / (name + ".err")).string();
        const pid_t pid = velmora::test::startChild(launch);
        return pid;
    }

    // Runs the saver with the disk audio driver writing as fast as it can; stops it with SIGTERM
    // (the normal end of a run) once `frames` frames have been written after the music began (the
    // device writes silence until then), or runs `--frames` when frames is 0.
    RunResult run(const std::vector<std::string>& options, std::size_t frames, const std::string& name)
    {
        const fs::path raw = dir / (name + ".raw");
        const pid_t pid = start(options, name);
        RunResult result;
        std::optional<std::size_t> musicStart;
        std::optional<int> status;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (std::chrono::steady_clock::now() < deadline && !(status = velmora::test::pollChild(pid))) {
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
        if (!status) {
            // The end is not timed here: on busy cores a first frame still drawing can hold it
            // back for seconds. The grace outlasts the program's own release watchdog.
            status = velmora::test::stopChild(pid, std::chrono::seconds(30));
            if (!status)
                ADD_FAILURE() << name << ": the run did not end on SIGTERM";
        }
        result.status = status.value_or(-1);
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

std::string readText(const fs::path& path)
{
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Two threads that keep two cores busy for as long as they live.
struct BusyCores {
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;

    explicit BusyCores(const cpu_set_t& cpus)
    {
        for (int cpu = 0, started = 0; cpu < CPU_SETSIZE && started < 2; ++cpu) {
            if (!CPU_ISSET(cpu, &cpus))
                continue;
            ++started;
            threads.emplace_back([this, cpu] {
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                volatile std::uint64_t spin = 0;
                while (!stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~BusyCores()
    {
        stop = true;
        for (std::thread& t : threads)
            t.join();
    }
};

// Two of the cores this process may use.
std::optional<cpu_set_t> twoCores()
{
    cpu_set_t mine;
    if (::sched_getaffinity(0, sizeof mine, &mine) != 0)
        return std::nullopt;
    cpu_set_t two;
    CPU_ZERO(&two);
    int found = 0;
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0 && found < 2; --cpu)
        if (CPU_ISSET(cpu, &mine)) {
            CPU_SET(cpu, &two);
            ++found;
        }
    if (found < 2)
        return std::nullopt;
    return two;
}

}  // namespace

namespace velmora {

// A signal that ends a run (TERM from a daemon, INT and QUIT from a terminal, HUP when the
// session goes) ends it through the release sequence within half a second, whatever the run is
// doing: loading, starting the music, playing it; here on two cores that other work keeps busy.
TEST_F(MusicRun, EndingSignalsEndARunWithMusicWithinHalfASecondOnBusyCores)
{
    cpus = twoCores();
    if (!cpus)
        GTEST_SKIP() << "fewer than two cores";
    realTime = true;
    struct Moment {
        int signal;
        const char* marker;  // the log line after which it is sent
        int afterMs;
    };
    const Moment moments[] = {
        {SIGTERM, "Loading data...", 0},
        {SIGTERM, "OpenGL initialized", 0},
        {SIGINT, "OpenGL initialized", 150},
        {SIGHUP, "OpenGL initialized", 400},
        {SIGQUIT, "OpenGL initialized", 1000},
    };
    const BusyCores busy(*cpus);
    int index = 0;
    // A scheduler stall on shared cores can stretch one end past the bound; a slow path (a decode
    // before the first frame, a join that waits for it) misses it on every try. Each moment gets
    // two tries, and one must end within the bound.
    for (const Moment& moment : moments) {
        for (int attempt = 0; attempt < 2; ++attempt) {
            const std::string name = "signal" + std::to_string(index++);
            const pid_t pid = start({"--music"}, name);
            const fs::path log = dir / (name + ".log");
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            while (readText(log).find(moment.marker) == std::string::npos && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            std::this_thread::sleep_for(std::chrono::milliseconds(moment.afterMs));
            const auto sent = std::chrono::steady_clock::now();
            ::kill(pid, moment.signal);
            const int status = velmora::test::waitChild(pid);
            const auto took = std::chrono::steady_clock::now() - sent;
            const std::string what = std::string(strsignal(moment.signal)) + " after \"" + moment.marker + "\" + " +
                                     std::to_string(moment.afterMs) + " ms";
            ASSERT_LT(status, 128) << what << ": the run died of signal " << status - 128;
            EXPECT_EQ(status, 0) << what;
            const std::string text = readText(log);
            EXPECT_NE(text.find("Max fps: "), std::string::npos) << what << ": no release sequence\n" << text;
            EXPECT_NE(text.find("\nFps: "), std::string::npos) << what << ": no release sequence\n" << text;
            if (took < std::chrono::milliseconds(500))
                break;
            if (attempt == 1)
                ADD_FAILURE() << what << ": ended after " << std::chrono::duration<double>(took).count() << " s";
        }
    }
}

TEST_F(MusicRun, PlaysTheMusicAtHalfAmplitudeAndLoopsPastItsEnd)
{
    // The music the saver carries; the tool reads it from the embedded archives.
    const std::string tool = velmora::test::toolProgram();
    ASSERT_FALSE(tool.empty()) << "velmora-tool is not built";
    const std::vector<std::uint8_t> ogg = capture({tool, "media", "cat", "Music/music.ogg"});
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
    // The lock lives in the runtime folder, or without one (root shells, su sessions) in a file
    // of the user's own in the temporary folder.
    for (const bool withRuntimeDir : {true, false}) {
        SCOPED_TRACE(withRuntimeDir ? "with XDG_RUNTIME_DIR" : "without XDG_RUNTIME_DIR");
        runtimeDir = withRuntimeDir;
        // Another run of the same user holds the music's lock.
        const fs::path lock = withRuntimeDir ? dir / "runtime" / "velmora-music.lock"
                                             : dir / "tmp" / ("velmora-music.lock." + std::to_string(::geteuid()));
        const int fd = ::open(lock.c_str(), O_RDWR | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::flock(fd, LOCK_EX | LOCK_NB), 0);
        const RunResult second = run({"--music", "--frames", "3"}, 0, "second");
        EXPECT_EQ(second.status, 0);
        EXPECT_FALSE(second.wroteFile) << "a second run played the music too";
        EXPECT_NE(readText(dir / "second.log").find("Music: another run plays it already\n"), std::string::npos)
            << readText(dir / "second.log");

        // Once that run has ended, the next one plays.
        ::close(fd);
        const RunResult next = run({"--music", "--frames", "3"}, 0, "next");
        EXPECT_EQ(next.status, 0);
        EXPECT_TRUE(next.wroteFile);
        fs::remove(dir / "second.raw");
        fs::remove(dir / "next.raw");
    }
}

}  // namespace velmora
