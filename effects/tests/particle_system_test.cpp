// Particle ticks, bursts and effect files, without a GL context.
#include <gtest/gtest.h>

#include <GL/gl.h>

#include <cmath>

#include "effects/particle_system.h"
#include "effects/particle_writer.h"
#include "core/random.h"

namespace velmora::effects {
namespace {

// Drives the particle code on plain memory and checks the state it leaves behind. The burst tests
// wrap one layer in an effect, spawn it into a local ParticleSystem, advance that with
// updateParticles and read back its batches, particles and vertices. The file tests send effects
// through writeParticleEffect, sometimes damage the bytes, and hand them to parseEffect. Spawning
// comes before updating in each simulated frame, because the system's accumulator and vertex count
// from the last update decide whether a spawn is let through.
const math::Quat kNoRotation{0.0f, 0.0f, 0.0f, 1.0f};

// Alphas and fade speed are in hundredths: base 50 starts a particle at 0.5. The peak lies above
// the base, so tests that need an immediate fade-out must lower it.
ParticleLayer sprayLayer(int count)
{
    ParticleLayer layer;
    layer.spriteName = "glow.tga";
    layer.particleCount = count;
    layer.sizeBase = {10.0f, 0.0f, 0.0f};
    layer.alphaBase = 50.0f;
    layer.alphaPeak = 100.0f;
    layer.fadeSpeed = 1.0f;
    layer.blendSource = GL_SRC_ALPHA;
    layer.blendDest = GL_ONE;
    layer.texture = 7;
    return layer;
}

ParticleEffect effectOf(const ParticleLayer& layer)
{
    ParticleEffect effect;
    effect.layerCount = 1;
    effect.layers[0] = layer;
    return effect;
}

// Counts the stored bursts themselves, not the batches, since a batch stays in the list after its
// last burst has gone.
std::size_t burstCount(const ParticleSystem& system)
{
    std::size_t n = 0;
    for (const ParticleBatch& batch : system.batches)
        n += batch.bursts.size();
    return n;
}

// Spawns before each update, as the frame does; returns which frames spawned and ticked.
struct Schedule {
    std::vector<bool> spawned, ticked;
};

// Compares the burst count around each spawn call to see whether it was let through. With a fade
// speed of 0 no burst dies, so the count can only grow.
Schedule runFrames(float frameStep, int frames)
{
    ParticleSystem system;
    ParticleEffect effect = effectOf(sprayLayer(1));
    effect.layers[0].fadeSpeed = 0.0f;  // particles live for ever
    Schedule schedule;
    for (int f = 0; f < frames; ++f) {
        std::size_t before = burstCount(system);
        spawnBurstsOf(system, effect, {0, 0, 0}, kNoRotation);
        schedule.spawned.push_back(burstCount(system) > before);
        // Cleared first so that a value other than zero after the update proves that this very
        // frame ticked.
        system.particleStep = 0.0f;
        updateParticles(system, frameStep);
        schedule.ticked.push_back(system.particleStep != 0.0f);
    }
    return schedule;
}

TEST(ParticleTicks, StepOneTicksEverySecondFrameWithStepOneAndAHalf)
{
    // A new system ticks on its first update even though 1.0 is less than the 1.5 tick, then on
    // every second one: frames 0, 2 and 4 of the six. Spawns must fall in the same frames, or
    // bursts would pile up between ticks.
    Schedule s = runFrames(1.0f, 6);
    EXPECT_EQ((std::vector<bool>{true, false, true, false, true, false}), s.ticked);
    EXPECT_EQ(s.ticked, s.spawned);
}

TEST(ParticleTicks, StepTwoTicksAndSpawnsEveryFrame)
{
    Schedule s = runFrames(2.0f, 4);
    EXPECT_EQ(std::vector<bool>(4, true), s.ticked);
    EXPECT_EQ(std::vector<bool>(4, true), s.spawned);
}

TEST(ParticleTicks, TickUsesFixedStepAtHighFrameRates)
{
    ParticleSystem system;
    // The first update ticks at once but moves by 1.5, not by the 0.5 passed in; a frame step
    // above 1.5, such as 3.0, is used as it is.
    updateParticles(system, 0.5f);
    EXPECT_FLOAT_EQ(1.5f, system.particleStep);
    updateParticles(system, 3.0f);
    EXPECT_FLOAT_EQ(3.0f, system.particleStep);
}

TEST(ParticleBursts, EmptyLayerBurstIsRemovedAtNextTick)
{
    ParticleSystem system;
    spawnBurstsOf(system, effectOf(sprayLayer(0)), {0, 0, 0}, kNoRotation);
    // A layer without particles still adds a burst, so the removal below has something to act on.
    ASSERT_EQ(1u, burstCount(system));
    updateParticles(system, 2.0f);
    EXPECT_EQ(0u, burstCount(system));
    // The batch outlives its burst, and its own burstCount has to fall along with the vector's
    // size.
    EXPECT_EQ(0, system.batches[0].burstCount);
    EXPECT_EQ(0, system.vertexCount);
}

TEST(ParticleBursts, NegativeDecayGrowsUntilFadedOut)
{
    ParticleSystem system;
    ParticleLayer layer = sprayLayer(1);
    layer.sizeDecay = {-2.0f, 0, 0};
    layer.alphaBase = 90.0f;
    layer.alphaPeak = 0.0f;
    layer.fadeSpeed = 10.0f;
    spawnBurstsOf(system, effectOf(layer), {0, 0, 0}, kNoRotation);
    float lastSize = 0.0f;
    int ticks = 0;
    // The limit of 100 turns a burst that never dies into a failed tick count instead of an
    // endless loop. The particle is read before the update because the update may remove its burst
    // and leave the reference dangling.
    while (burstCount(system) > 0 && ticks < 100) {
        const Particle& p = system.batches[0].bursts[0].particles[0];
        EXPECT_GT(p.size, lastSize);
        lastSize = p.size;
        updateParticles(system, 2.0f);
        ++ticks;
    }
    // Alpha 0.9 falls by 0.2 per tick of 2: negative after the fifth tick, drawn once more and
    // dead in the sixth, removed in the seventh.
    EXPECT_EQ(7, ticks);
    EXPECT_GT(lastSize, 10.0f);
}

// Starting at 0.8 with a peak of 0.2, the particle must not fade in first. A speed of 10 is 0.1 of
// alpha per unit of step, so one tick of 2 leaves 0.8 - 0.2 = 0.6, while the vertices still carry
// 0.8.
TEST(ParticleBursts, PeakBelowBaseFadesOutAtOnce)
{
    ParticleSystem system;
    ParticleLayer layer = sprayLayer(1);
    layer.alphaBase = 80.0f;
    layer.alphaPeak = 20.0f;
    layer.fadeSpeed = 10.0f;
    spawnBurstsOf(system, effectOf(layer), {0, 0, 0}, kNoRotation);
    updateParticles(system, 2.0f);
    const Particle& p = system.batches[0].bursts[0].particles[0];
    EXPECT_EQ(-1, p.fadeDirection);
    EXPECT_NEAR(0.6f, p.colour[3], 1e-6);
    EXPECT_NEAR(0.8f, system.vertices[0].colour[3], 1e-6);  // drawn with the state before the move
}

TEST(ParticleBursts, WhiteGlowFromItsFile)
{
    ParticleLayer layer;
    layer.spriteName = "Sprites\\whiteglow.tga";
    layer.particleCount = 1;
    layer.sizeBase = {120.0f, 0, 0};
    layer.alphaBase = 31.0f;
    layer.alphaPeak = 0.0f;
    layer.fadeSpeed = 100.0f;
    layer.towardCamera = 45.0f;
    layer.blendSource = GL_SRC_ALPHA;
    layer.blendDest = GL_ONE;
    std::vector<std::uint8_t> bytes = writeParticleEffect(effectOf(layer));
    // Layer count, name length, the 21 characters of the name with its folder, then the fixed
    // parameters. The parser drops the folder, so the name read back is shorter than the one
    // written.
    ASSERT_EQ(4u + 4 + 21 + 119, bytes.size());

    ParticleEffect effect;
    std::string error;
    ASSERT_TRUE(parseEffect(bytes, effect, error)) << error;
    EXPECT_EQ("whiteglow.tga", effect.layers[0].spriteName);

    ParticleSystem system;
    // The camera stands 200 along +y from the spawn point, with the same x and z, so the pull
    // toward it changes only y and the quad's corners can be checked on x and z alone.
    system.cameraPosition = {100.0f, 200.0f, 50.0f};
    system.billboardRight = {1, 0, 0};
    system.billboardUp = {0, 0, 1};
    spawnBurstsOf(system, effect, {100.0f, 0.0f, 50.0f}, kNoRotation);
    updateParticles(system, 1.0f);
    ASSERT_EQ(4, system.vertexCount);
    const ParticleVertex& v0 = system.vertices[0];
    const ParticleVertex& v2 = system.vertices[2];
    EXPECT_NEAR(0.31f, v0.colour[3], 1e-6);
    EXPECT_NEAR(100.0f - 120.0f, v0.position[0], 1e-3);  // P - s (U + R)
    EXPECT_NEAR(45.0f, v0.position[1], 1e-3);            // pulled 45 toward the camera
    EXPECT_NEAR(50.0f + 120.0f, v2.position[2], 1e-3);
    const Particle& p = system.batches[0].bursts[0].particles[0];
    // The frame step of 1.0 becomes a tick of 1.5, and a fade speed of 100 takes 1.0 per unit:
    // 0.31 - 1.5 = -1.19. Alpha is not clamped at zero here; the vertices above still show 0.31,
    // from before the move.
    EXPECT_NEAR(0.31f - 1.5f, p.colour[3], 1e-5);  // one step costs 1.0 of alpha
}

TEST(ParticleBursts, VertexArrayIsNeverOverrun)
{
    ParticleSystem system;
    ParticleEffect effect = effectOf(sprayLayer(kMaxParticlesPerBurst));
    effect.layers[0].fadeSpeed = 0.0f;
    for (int i = 0; i < 6; ++i) {
        // Both values can hold a spawn back, so they are cleared before each one to stack six full
        // bursts without a tick in between.
        system.accumulator = 0.0f;
        system.vertexCount = 0;  // let every spawn through
        spawnBurstsOf(system, effect, {0, 0, 0}, kNoRotation);
    }
    updateParticles(system, 2.0f);
    // The six bursts hold more particles than the array has room for; the tick must fill it
    // exactly and stop.
    EXPECT_EQ(kVertexCapacity, system.vertexCount);
    // The spawn limit holds further bursts back after such a tick.
    std::size_t before = burstCount(system);
    // A step of 2 lets spawns through on every frame in the schedule test, so here it is the full
    // vertex array that refuses this one.
    spawnBurstsOf(system, effect, {0, 0, 0}, kNoRotation);
    EXPECT_EQ(before, burstCount(system));
}

// A soft round sprite (alpha falling as a cube from 1 at the centre to 0 at the edge of the
// inscribed circle): a faint one is drawn shrunk, a strong one nearly whole, and every texel a
// shrunk quad leaves out, with the filter's reach, would have added less than half a step of 8 bits.
TEST(SpriteReach, FaintSpritesAreDrawnAsFarAsTheirTexelsShow)
{
    constexpr int n = 64;
    std::vector<std::uint8_t> rgba(std::size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            const float dx = (x + 0.5f) / n - 0.5f, dy = (y + 0.5f) / n - 0.5f;
            const float r = std::sqrt(dx * dx + dy * dy) * 2.0f;
            const float a = r < 1.0f ? (1.0f - r) * (1.0f - r) * (1.0f - r) : 0.0f;
            std::uint8_t* t = &rgba[4 * (std::size_t(y) * n + std::size_t(x))];
            // Red is full, so the brightest channel times alpha equals alpha, and the added and
            // blended tables come out alike.
            t[0] = 255, t[1] = 200, t[2] = 120, t[3] = std::uint8_t(std::lround(a * 255.0f));
        }
    const SpriteReach reach = measureSpriteReach(7, rgba.data(), n, n);
    ASSERT_TRUE(reach.measured);
    // At 0.05 a texel may be left out while its alpha byte is below about 8. On the middle rows
    // the last louder texel has byte 9 at 0.336 from the centre; the margin of 1/16 + 1.5/64 =
    // 0.086 brings it to 0.422. Step 13 ends at 0.406 and step 14 at 0.4375, so the scale is 14/16
    // = 0.875. At full strength even a byte of 1 shows, and no step below 1 is left.
    const float faint = keptSpriteScale(reach, GL_SRC_ALPHA, GL_ONE, 0.05f);
    const float strong = keptSpriteScale(reach, GL_SRC_ALPHA, GL_ONE, 1.0f);
    EXPECT_LT(faint, 0.9f);
    EXPECT_LT(faint, strong);
    EXPECT_LE(strong, 1.0f);
    for (const float alpha : {0.02f, 0.05f, 0.1f, 0.3f, 1.0f})
        for (const std::int32_t dest : {GL_ONE, GL_ONE_MINUS_SRC_ALPHA}) {
            const float kept = keptSpriteScale(reach, GL_SRC_ALPHA, dest, alpha);
            // What is left out, widened by two texels of the finest level toward the centre.
            const float edge = 0.5f * kept - 2.0f / n;
            for (int y = 0; y < n; ++y)
                for (int x = 0; x < n; ++x) {
                    const float dx = std::fabs((x + 0.5f) / n - 0.5f), dy = std::fabs((y + 0.5f) / n - 0.5f);
                    // A scale of 1 leaves nothing out, and texels inside the edge are still drawn,
                    // so neither has to be faint.
                    if (kept >= 1.0f || std::max(dx, dy) < edge)
                        continue;
                    const std::uint8_t* t = &rgba[4 * (std::size_t(y) * n + std::size_t(x))];
                    const float a = t[3] / 255.0f * alpha;
                    // In steps of the 8-bit frame buffer. Red stands for the added colour as the
                    // brightest channel; a blended sprite can change a pixel by at most its alpha,
                    // whatever its colour.
                    const float shown = dest == GL_ONE ? a * t[0] : a * 255.0f;
                    ASSERT_LT(shown, 0.5f) << "alpha " << alpha << " dest " << dest << " texel " << x << ", " << y;
                }
        }
    // Other blend functions, and sprites never measured, are drawn whole.
    EXPECT_EQ(keptSpriteScale(reach, GL_ONE, GL_ONE, 0.05f), 1.0f);
    EXPECT_EQ(keptSpriteScale(reach, GL_SRC_ALPHA, GL_ONE_MINUS_SRC_COLOR, 0.05f), 1.0f);
    EXPECT_EQ(keptSpriteScale(SpriteReach{}, GL_SRC_ALPHA, GL_ONE, 0.05f), 1.0f);
}

TEST(Randi, RangesFollowTheTruncatedArgument)
{
    // A fixed seed makes the draws repeatable. With 50 possible values, 5000 draws are ample to
    // meet both ends of the range.
    core::seedRandom(1234);
    int lowest = 1000, highest = -1000;
    for (int i = 0; i < 5000; ++i) {
        int r = randi(-50.0f);
        lowest = std::min(lowest, r);
        highest = std::max(highest, r);
    }
    EXPECT_EQ(0, lowest);
    EXPECT_EQ(49, highest);
    // Truncation comes first: 0.9 and -0.5 become 0, and 1.7 becomes 1, whose only result is 0.
    EXPECT_EQ(0, randi(0.9f));
    EXPECT_EQ(0, randi(-0.5f));
    EXPECT_EQ(0, randi(1.7f));
    // NaN and values past the int range from a file stay defined.
    EXPECT_EQ(0, randi(std::nanf("")));
    // The last value is exactly the smallest int, whose magnitude does not fit in an int, so
    // simply negating it would overflow.
    for (float huge : {3e9f, -3e9f, INFINITY, -INFINITY, -2147483648.0f})
        EXPECT_GE(randi(huge), 0) << huge;
}

TEST(ParticleFile, ParticleCountsPastTheVertexArrayAreClamped)
{
    ParticleEffect effect = effectOf(sprayLayer(3));
    // 1 << 30 is 1073741824. Such a count is lowered and the file still accepted, with the stored
    // number reported in the note and not as an error.
    effect.layers[0].particleCount = 1 << 30;
    ParticleEffect parsed;
    std::string error, note;
    ASSERT_TRUE(parseEffect(writeParticleEffect(effect), parsed, error, &note)) << error;
    EXPECT_EQ(kMaxParticlesPerBurst, parsed.layers[0].particleCount);
    EXPECT_NE(note.find("1073741824"), std::string::npos) << note;
}

TEST(ParticleFile, MalformedFilesAreRejected)
{
    ParticleLayer layer = sprayLayer(3);
    std::vector<std::uint8_t> good = writeParticleEffect(effectOf(layer));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The good file has 4 + 4 + 8 + 119 = 135 bytes. Ten bytes end after two characters of the
    // name, and dropping the last byte cuts into the layer's final field.
    std::vector<Case> cases = {
        {"empty", {}},
        {"cut in the parameters", {good.begin(), good.end() - 1}},
        {"cut in the name", {good.begin(), good.begin() + 10}},
    };
    auto withCount = [&](std::int32_t count) {
        ParticleLayer l = layer;
        l.particleCount = count;
        return writeParticleEffect(effectOf(l));
    };
    cases.push_back({"negative particle count", withCount(-1)});
    std::vector<std::uint8_t> longName = good;
    // Changes the low byte of the length from 8 to 255, while only 127 bytes follow it.
    longName[4] = 0xFF;  // name length far past the end
    cases.push_back({"name length past the end", longName});
    for (const Case& c : cases) {
        ParticleEffect effect;
        std::string error;
        EXPECT_FALSE(parseEffect(c.bytes, effect, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
        // A rejected file must leave no layers behind, even when the failure comes after the count
        // was read.
        EXPECT_EQ(0, effect.layerCount) << c.what;
    }
}

TEST(ParticleFile, MoreThanFiveLayersReadsFive)
{
    ParticleEffect six;
    six.layerCount = 5;
    for (int i = 0; i < 5; ++i)
        six.layers[i] = sprayLayer(i + 1);
    std::vector<std::uint8_t> bytes = writeParticleEffect(six);
    // Only five layers of data follow, so a parser that trusted the nine would run off the end.
    bytes[0] = 9;  // the count claims nine; five are read
    ParticleEffect effect;
    std::string error;
    ASSERT_TRUE(parseEffect(bytes, effect, error)) << error;
    EXPECT_EQ(5, effect.layerCount);
    // Each layer got its own count, 1 to 5, so a 5 here shows that the last one was read from its
    // right place.
    EXPECT_EQ(5, effect.layers[4].particleCount);
}

}  // namespace
}  // namespace velmora::effects
