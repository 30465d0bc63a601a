// Particle effects: parsing the effect files, bursts spawned from emitters, their fixed-tick
// simulation, and their sprites written into the shared vertex array and drawn.
#include "effects/particle_system.h"

#include "scene/scene.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/log.h"
#include "math/float_int.h"
#include "media/media_store.h"
#include "core/random.h"
#include "scene/byte_reader.h"
#include "textures/texture_manager.h"

namespace velmora::effects {

// Its constructor sizes the whole vertex array at once: 100000 vertices of 36 bytes, 3.6 MB.
ParticleSystem gParticles;

using math::Vec3;

ParticleSystem::ParticleSystem()
{
    // This capacity is also the limit recycleParticles tests against, so the list never grows past
    // it.
    spareArrays.reserve(kMaxSpareParticleArrays);
    vertices.resize(kVertexCapacity);
    for (ParticleVertex& v : vertices) {
        std::fill(std::begin(v.position), std::end(v.position), 0.0f);
        // White is set here once; writeQuad later changes only the alpha, so red, green and blue
        // stay 1.
        std::fill(std::begin(v.colour), std::end(v.colour), 1.0f);
        std::fill(std::begin(v.texCoord), std::end(v.texCoord), 0.0f);
    }
}

bool ParticleSystem::writeQuad(const Vec3 corners[4], float alpha, float texScale)
{
    // A texScale of 1 gives 0 to 1, the whole sprite; 0.5 gives 0.25 to 0.75, its middle half.
    const float lo = 0.5f - 0.5f * texScale, hi = 0.5f + 0.5f * texScale;
    const float kTexCoords[4][2] = {{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}};
    // A full array refuses the quad and leaves vertexCount alone. The particle is simulated all
    // the same, it just isn't seen this tick.
    if (vertexCount + 4 > kVertexCapacity)
        return false;
    for (int i = 0; i < 4; ++i) {
        ParticleVertex& v = vertices[vertexCount + i];
        v.position[0] = corners[i].x;
        v.position[1] = corners[i].y;
        v.position[2] = corners[i].z;
        v.colour[3] = alpha;
        v.texCoord[0] = kTexCoords[i][0];
        v.texCoord[1] = kTexCoords[i][1];
    }
    vertexCount += 4;
    return true;
}

namespace {

// An ended burst's array goes back for the next burst (kept while there is room).
void recycleParticles(ParticleSystem& system, std::vector<Particle>&& particles)
{
    // Testing size against capacity means this push_back never reallocates. An array that isn't
    // kept stays with the caller and is freed there.
    if (particles.capacity() > 0 && system.spareArrays.size() < system.spareArrays.capacity())
        system.spareArrays.push_back(std::move(particles));
}

// A spare array that holds count particles without growing; empty when none does.
std::vector<Particle> takeSpareParticles(ParticleSystem& system, std::size_t count)
{
    auto& spares = system.spareArrays;
    // Searches from the back, so the arrays returned last are tried first.
    for (std::size_t i = spares.size(); i-- > 0;) {
        if (spares[i].capacity() < count)
            continue;
        std::vector<Particle> taken = std::move(spares[i]);
        // The last array fills the gap, which avoids shifting the rest; the list has no meaningful
        // order. The test avoids moving an element onto itself.
        if (i + 1 != spares.size())
            spares[i] = std::move(spares.back());
        spares.pop_back();
        // The array may still hold the old burst's particles, which init overwrites with assign.
        return taken;
    }
    return {};
}

}  // namespace

int randi(float x)
{
    // Saturated, so that NaN or a value past the int range from a file stays defined; INT_MIN
    // is kept off because its magnitude has no int.
    const int n = std::max(math::truncToInt(x), -INT_MAX);
    // Besides avoiding a remainder by zero, this returns without drawing from the generator, so a
    // zero parameter changes which random numbers everything after it gets.
    if (n == 0)
        return 0;
    // The remainder takes the sign of the left side, which is never negative: both 30 and -30 give
    // 0 to 29. Since the generator stops at 32767, larger ranges are not reached.
    return core::nextRandom() % n;
}

bool parseEffect(std::span<const std::uint8_t> bytes, ParticleEffect& effect, std::string& error,
                 std::string* note)
{
    effect = ParticleEffect{};
    scene::ByteReader reader(bytes);
    std::int32_t count = reader.readInt32();
    if (reader.overrun || bytes.size() < 4) {
        error = "too short for a layer count";
        return false;
    }
    if (count < 0) {
        error = "negative layer count";
        return false;
    }
    // Layers are read into a local and moved out only at the end, so each failing return leaves
    // the caller the empty effect set above.
    ParticleEffect parsed;
    // Layers past the fifth are ignored rather than refused: a count of 7 reads five, and the
    // bytes after them are not looked at.
    parsed.layerCount = std::min<std::int32_t>(count, kMaxLayers);
    for (int i = 0; i < parsed.layerCount; ++i) {
        ParticleLayer& layer = parsed.layers[i];
        const std::string where = "layer " + std::to_string(i);
        layer.spriteName = reader.readString();
        if (reader.overrun) {
            error = where + " sprite name runs past the end";
            return false;
        }
        // One check covers all the fixed fields below: six vectors, seven floats, four integers
        // and three bytes, 72 + 28 + 16 + 3 = 119. Adding or removing a read means changing
        // kLayerParameterBytes too. The order of the reads is the file's layout.
        if (!reader.has(kLayerParameterBytes)) {
            error = where + " parameters run past the end";
            return false;
        }
        reader.readVec3(layer.velocityBase);
        reader.readVec3(layer.velocityRandom);
        reader.readVec3(layer.spawnBox);
        reader.readInt32(layer.particleCount);
        reader.readVec3(layer.sizeBase);
        reader.readVec3(layer.sizeRandom);
        reader.readVec3(layer.sizeDecay);
        reader.readFloat();  // unused; the files repeat fadeSpeed here
        reader.readFloat(layer.gravity);
        reader.readByte(layer.radialFromCentre);
        reader.readInt32(layer.blendSource);
        reader.readInt32(layer.blendDest);
        reader.readFloat(layer.alphaBase);
        reader.readFloat(layer.alphaPeak);
        reader.readFloat(layer.fadeSpeed);
        reader.readFloat(layer.alphaRandom);
        reader.readByte(layer.randomTail);
        reader.readByte(layer.randomDirection);
        reader.readFloat(layer.towardCamera);
        reader.readInt32(layer.kind);
        if (layer.particleCount < 0) {
            error = where + " particle count " + std::to_string(layer.particleCount) + " is negative";
            return false;
        }
        // More than the vertex array can draw: the burst gets as many as it can draw.
        if (layer.particleCount > kMaxParticlesPerBurst) {
            // Only the first clamped layer is reported; later ones are clamped without a line.
            if (note && note->empty())
                *note = where + " asks for " + std::to_string(layer.particleCount) + " particles, " +
                        std::to_string(kMaxParticlesPerBurst) + " are drawn";
            layer.particleCount = kMaxParticlesPerBurst;
        }
        // init and update treat whatever is not a spray as a streak, so other kinds have to be
        // stopped here.
        if (layer.kind != kSprayBurst && layer.kind != kStreakBurst) {
            error = where + " has unknown burst kind " + std::to_string(layer.kind);
            return false;
        }
    }
    effect = std::move(parsed);
    return true;
}

// The result refers to a std::map entry, so it stays valid while other effects are added. A
// missing or malformed file is cached as an effect without layers and is not read again; an entry
// whose first layer has an empty sprite name is read anew at each call.
const ParticleEffect& loadEffect(ParticleSystem& system, std::string_view name)
{
    auto found = system.effects.find(name);
    if (found != system.effects.end() &&
        !(found->second.layerCount > 0 && found->second.layers[0].spriteName.empty()))
        return found->second;

    ParticleEffect effect;
    std::string fileName = "Particles/" + std::string(name) + ".bin";
    media::MediaFile file = media::gMediaStore.getFile(fileName);
    if (!file.bytes.empty()) {
        std::string error, note;
        if (!parseEffect(file.bytes, effect, error, &note))
            core::gLog.problem("Malformed particle file " + fileName + ": " + error);
        else if (!note.empty())
            core::gLog.write("Particle file ", fileName, ": ", note);
    }
    for (int i = 0; i < effect.layerCount; ++i) {
        effect.layers[i].texture = textures::gTextureManager.getTexture("Sprites/" + effect.layers[i].spriteName, -1);
        // Storage for the layer's bursts, sized now rather than while frames run (fewer arrays
        // for large layers, which grow their own when they spawn).
        const std::size_t count = static_cast<std::size_t>(std::max(effect.layers[i].particleCount, 1));
        // Small layers get 256 arrays and larger ones share 4096 particles: 10 particles give 256
        // arrays, 100 give 40, and 5000 give none. The floor of 1 in count keeps the division
        // defined for an empty layer, whose zero-capacity arrays recycleParticles then drops.
        for (std::size_t k = 0; k < std::min(kSpareArraysPerLayer, kSpareParticlesPerLayer / count); ++k) {
            std::vector<Particle> spare;
            spare.reserve(static_cast<std::size_t>(effect.layers[i].particleCount));
            recycleParticles(system, std::move(spare));
        }
    }
    // A batch's room for each sprite not seen before, so that a first burst allocates nothing.
    for (int i = 0; i < effect.layerCount; ++i) {
        // Batches are kept one per texture, so each new texture adds one reach, one spare burst
        // list and room for one more batch. Effects sharing a sprite share these.
        const std::uint32_t texture = effect.layers[i].texture;
        if (std::find(system.preparedTextures.begin(), system.preparedTextures.end(), texture) !=
            system.preparedTextures.end())
            continue;
        system.preparedTextures.push_back(texture);
        system.spriteReaches.push_back(textures::gTextureManager.offline ? SpriteReach{texture}
                                                                        : readSpriteReach(texture));
        system.spareBurstLists.emplace_back().reserve(kBurstsPerBatch);
        system.batches.reserve(system.preparedTextures.size());
    }
    auto& slot = system.effects[std::string(name)];
    slot = std::move(effect);
    return slot;
}

// The caller sets origin and rotation first, because positions and directions are computed from
// them here. The order of the random draws decides what a fixed seed produces, so moving a randi
// call changes every later particle.
void ParticleBurst::init(const ParticleEffect& effect, int layerIndex, const Vec3& cameraPosition)
{
    const ParticleLayer& layer = effect.layers[layerIndex];
    kind = layer.kind;
    texture = layer.texture;
    particleCount = layer.particleCount;
    blendSource = layer.blendSource;
    blendDest = layer.blendDest;
    // Just a starting value that must be above zero for the burst to survive until its first
    // update, which then counts the living exactly. A burst with no particles is removed at the
    // next tick.
    aliveCount = kind == kSprayBurst ? std::min(particleCount, 99) : particleCount;
    // Overwrites whatever a recycled array held, and reuses its storage when that is large enough.
    particles.assign(static_cast<std::size_t>(std::max(particleCount, 0)), Particle{});

    Vec3 offset{};
    if (layer.towardCamera != 0.0f)
        offset = math::normalizeSafe(cameraPosition - origin) * layer.towardCamera;

    const Vec3& box = layer.spawnBox;
    for (Particle& p : particles) {
        // The box is in hundredths of a unit, centred on the origin: 100 gives -0.5 to 0.49.
        // Braces evaluate left to right, so the draws always come in the order x, y, z; arguments
        // of an ordinary call would not promise that.
        Vec3 spawn{(randi(box.x) - box.x * 0.5f) * 0.01f, (randi(box.y) - box.y * 0.5f) * 0.01f,
                   (randi(box.z) - box.z * 0.5f) * 0.01f};
        if (kind == kSprayBurst) {
            // Alphas are percentages in the file: a base of 20 with a random part of 30 gives 0.20
            // to 0.49.
            p.colour[3] = (randi(layer.alphaRandom) + layer.alphaBase) * 0.01f;
            p.fadeDirection = 1;
            p.alphaPeak = layer.alphaPeak * 0.01f;
            p.fadeSpeed = layer.fadeSpeed * 0.01f;
            p.position = origin + offset + math::rotate(rotation, spawn);
            p.alive = 1;
            // Here only the random part is in hundredths, the base is in whole units: base 0.5
            // with random 20 gives 0.50 to 0.69.
            p.size = randi(layer.sizeRandom.x) * 0.01f + layer.sizeBase.x;
            const Vec3& a = layer.velocityBase;
            const Vec3& r = layer.velocityRandom;
            Vec3 v{(randi(r.x) + a.x) * 0.01f, (randi(r.y) + a.y) * 0.01f, (randi(r.z) + a.z) * 0.01f};
            p.velocity = math::rotate(rotation, v);
            p.decay = layer.sizeDecay;
            p.gravity = layer.gravity;
        } else {
            // Streaks ignore the emitter's rotation, both for the spawn box and for the direction.
            p.position = origin + offset + spawn;
            p.alive = 1;
            p.size = randi(layer.sizeRandom.x) * 0.01f + layer.sizeBase.x;
            p.width = randi(layer.sizeRandom.y) * 0.01f + layer.sizeBase.y;
            p.tail = 0.0f;
            p.colour[3] = (randi(layer.alphaRandom) + layer.alphaBase) * 0.01f;
            p.fadeDirection = 1;
            p.alphaPeak = layer.alphaPeak * 0.01f;
            p.fadeSpeed = layer.fadeSpeed * 0.01f;
            p.decay = layer.sizeDecay;
            p.gravity = 0.0f;
            // Without randomDirection this vector is used as it is, not normalised, so its length
            // scales the streak's length and speed as well as giving its direction.
            p.axis = layer.velocityRandom;
            if (layer.randomDirection) {
                if (layer.radialFromCentre) {
                    p.axis = p.position - origin;
                } else {
                    // Each component runs from -1 to 0.98 in steps of 0.02; normalising afterwards
                    // leaves only the direction.
                    float x = (core::nextRandom() % 100) * 0.02f - 1.0f;
                    float y = (core::nextRandom() % 100) * 0.02f - 1.0f;
                    float z = (core::nextRandom() % 100) * 0.02f - 1.0f;
                    p.axis = {x, y, z};
                }
                p.axis = math::normalizeSafe(p.axis);
            }
            // A second draw from the size range, so the tail's length varies independently of the
            // head's.
            if (layer.randomTail)
                p.tail = randi(layer.sizeRandom.x) * 0.01f + layer.sizeBase.x;
            float speed = (randi(layer.velocityRandom.y) + layer.velocityBase.x) * 0.01f;
            p.velocity = p.axis * speed;
        }
    }
}

// Writes each living particle's quad first and moves it afterwards, so a new burst is shown once
// exactly as it spawned. The quads use the view axes that drawParticles captured last.
void ParticleBurst::update(ParticleSystem& system)
{
    firstVertex = system.vertexCount;
    aliveCount = 0;
    const float step = system.particleStep;
    const Vec3& right = system.billboardRight;
    const Vec3& up = system.billboardUp;
    // Stands in for a texture that loadEffect did not prepare.
    static const SpriteReach kUnmeasured;
    const auto reachFound = std::find_if(system.spriteReaches.begin(), system.spriteReaches.end(),
                                         [this](const SpriteReach& r) { return r.texture == texture; });
    const SpriteReach& reach = reachFound != system.spriteReaches.end() ? *reachFound : kUnmeasured;
    for (Particle& p : particles) {
        if (!p.alive)
            continue;
        Vec3 corners[4];
        float texScale = 1.0f;
        if (kind == kSprayBurst) {
            // A faint sprite is drawn as far out as its texels still show.
            texScale = keptSpriteScale(reach, blendSource, blendDest, p.colour[3]);
            // The corners shrink by the same factor as the texture coordinates, so the picture
            // keeps its scale and only its rim is cut off. Size is half the edge: 0.5 makes a
            // sprite one unit wide.
            float s = p.size * texScale;
            corners[0] = p.position - s * (up + right);
            corners[1] = p.position + s * (right - up);
            corners[2] = p.position + s * (up + right);
            corners[3] = p.position + s * (up - right);
        } else {
            // Perpendicular to both the view and the axis, so the ribbon turns its flat side to
            // the camera. It is not normalised: the streak narrows as its axis nears the view
            // direction and has no width when they coincide.
            Vec3 side = math::cross(system.viewNormal, p.axis);
            Vec3 tailEnd = p.position - p.tail * p.axis;
            Vec3 head = p.position + p.size * p.axis;
            corners[0] = tailEnd - p.width * side;
            corners[1] = tailEnd + p.width * side;
            corners[2] = head + p.width * side;
            corners[3] = head - p.width * side;
        }
        system.writeQuad(corners, p.colour[3], texScale);

        p.position += step * p.velocity;
        p.velocity.z -= step * p.gravity;
        // Tests the values just drawn, before they change below. A particle that drops below zero
        // in this step therefore ends on the next tick.
        if (p.colour[3] < 0.0f || p.size < 0.0f)
            p.alive = 0;
        p.size -= step * p.decay.x;
        if (kind == kStreakBurst)
            p.width -= step * p.decay.y;
        // The direction flips once and never back. With alpha 0.2, peak 0.45, fade speed 0.1 and
        // steps of 1.5, alpha goes 0.35, 0.5, then 0.35, 0.2, 0.05, -0.1, and the seventh tick
        // ends the particle. One that starts at its peak or above fades at once.
        if (p.colour[3] >= p.alphaPeak)
            p.fadeDirection = -1;
        p.colour[3] += step * static_cast<float>(p.fadeDirection) * p.fadeSpeed;
        aliveCount += p.alive;
    }
    vertexCount = system.vertexCount - firstVertex;
}

void spawnBurstsOf(ParticleSystem& system, const ParticleEffect& effect, const Vec3& position,
                   const math::Quat& rotation)
{
    // The accumulator is zero only when the next update is due to tick, so emitters calling every
    // frame spawn once per tick, whatever the frame rate. vertexCount dates from the last tick, so
    // bursts spawned since then do not count towards the limit.
    if (system.accumulator != 0.0f || system.vertexCount >= kSpawnVertexLimit)
        return;
    for (int i = 0; i < effect.layerCount; ++i) {
        ParticleBurst burst;
        burst.origin = position;
        burst.rotation = rotation;
        burst.particles = takeSpareParticles(system, static_cast<std::size_t>(std::max(effect.layers[i].particleCount, 0)));
        burst.init(effect, i, system.cameraPosition);
        auto batch = std::find_if(system.batches.begin(), system.batches.end(),
                                  [&](const ParticleBatch& b) { return b.texture == burst.texture; });
        if (batch == system.batches.end()) {
            system.batches.push_back({});
            // push_back may move the batches, so the iterator is taken again.
            batch = system.batches.end() - 1;
            batch->texture = burst.texture;
            if (!system.spareBurstLists.empty()) {
                batch->bursts = std::move(system.spareBurstLists.back());
                system.spareBurstLists.pop_back();
            } else {
                batch->bursts.reserve(kBurstsPerBatch);
            }
        }
        batch->bursts.push_back(std::move(burst));
        batch->burstCount = static_cast<std::int32_t>(batch->bursts.size());
    }
}

void loadSceneEffects(ParticleSystem& system, const scene::Scene& scene)
{
    // Emitters naming the same effect normally find it in the cache, so repeats cost a lookup.
    auto load = [&](const scene::ModelDummy& dummy) {
        if (dummy.kind == scene::kEmitterDummy)
            loadEffect(system, dummy.shortName);
    };
    for (const scene::ModelDummy* dummy : scene.dummies)
        load(*dummy);
    for (const scene::SceneNode* node : scene.nodes)
        if (node->instance)
            for (const scene::ModelNode& part : node->instance->nodes)
                for (const scene::ModelDummy& dummy : part.dummies)
                    load(dummy);
}

void spawnEffect(ParticleSystem& system, std::string_view effectName, const Vec3& position,
                 const math::Quat& rotation)
{
    // Repeats the test of spawnBurstsOf so that a refused spawn does not even look up the effect.
    if (system.accumulator != 0.0f || system.vertexCount >= kSpawnVertexLimit)
        return;
    spawnBurstsOf(system, loadEffect(system, effectName), position, rotation);
}

void updateParticles(ParticleSystem& system, float frameStep)
{
    bool tick = false;
    // A long frame ticks every time, with its own length as the step.
    if (frameStep > 1.5f) {
        system.particleStep = frameStep;
        tick = true;
    } else if (system.accumulator == 0.0f) {
        // Short frames share a tick of fixed length. At a frameStep of 0.5 the first frame ticks,
        // the accumulator goes 0.5, 1.0, 1.5, then 2.0 is reset to 0, and the fifth frame ticks
        // again.
        system.particleStep = 1.5f;
        tick = true;
    }
    if (tick) {
        // The array is rewritten from the start on a tick only; frames in between draw the quads
        // of the last one again.
        system.vertexCount = 0;
        for (ParticleBatch& batch : system.batches) {
            std::int32_t start = system.vertexCount;
            auto& bursts = batch.bursts;
            for (std::size_t i = 0; i < bursts.size(); ++i) {
                if (bursts[i].aliveCount < 1) {
                    recycleParticles(system, std::move(bursts[i].particles));
                    // The last burst takes the ended one's place and is updated below in this same
                    // pass, as the loop would not reach it again. The order of bursts within a
                    // batch can therefore change.
                    if (i + 1 != bursts.size())
                        bursts[i] = std::move(bursts.back());
                    bursts.pop_back();
                }
                // False when the ended burst was the last in the list and nothing took its place.
                if (i < bursts.size())
                    bursts[i].update(system);
            }
            // An emptied batch stays in the list, keeping its place in the drawing order and its
            // storage for the next burst of that sprite.
            batch.burstCount = static_cast<std::int32_t>(bursts.size());
            batch.vertexCount = system.vertexCount - start;
        }
    }
    system.accumulator += frameStep;
    // The excess is dropped, not carried over: the zero is what both the tick test above and the
    // spawn functions compare against exactly.
    if (system.accumulator > 1.5f)
        system.accumulator = 0.0f;
}

}  // namespace velmora::effects
