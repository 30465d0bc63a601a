// The particle effects of the interior. Velocities, boxes, size ranges and alphas are in
// hundredths, as the effect files store them; sizes in world units.
#include "authoring/demo_house/particles.h"

namespace velmora::authoring {
namespace {

constexpr std::int32_t kSrcAlpha = 0x0302, kOne = 1, kOneMinusSrcAlpha = 0x0303, kDstColor = 0x0306;  // GL blend factors

effects::ParticleLayer spray(const std::string& sprite)
{
    effects::ParticleLayer l;
    l.spriteName = sprite;
    l.kind = effects::kSprayBurst;
    l.blendSource = kSrcAlpha;
    l.blendDest = kOne;
    return l;
}

// A halo that rises to alphaPeak (hundredths) and fades in about 2 * peak / fadeSpeed steps;
// sizeRandom is in hundredths of a unit.
effects::ParticleLayer breathingGlow(float size, float sizeRandom, float peak, float towardCamera)
{
    effects::ParticleLayer l = spray("spr_glow.tga");
    l.particleCount = 1;
    l.sizeBase = {size, 0, 0};
    l.sizeRandom = {sizeRandom, 0, 0};
    l.alphaBase = 0;
    l.alphaRandom = peak * 0.6f;
    l.alphaPeak = peak;
    l.fadeSpeed = peak / 3;
    l.towardCamera = towardCamera;
    return l;
}

effects::ParticleEffect effectOf(std::initializer_list<effects::ParticleLayer> layers)
{
    effects::ParticleEffect e;
    for (const auto& l : layers)
        e.layers[size_t(e.layerCount++)] = l;
    return e;
}

}  // namespace

std::vector<NamedEffect> buildParticleEffects()
{
    std::vector<NamedEffect> out;
    {
        // Fire: rising flame tongues (streaks) and licking flames (spray) among the logs, behind
        // the grate's front bar, and thin smoke; its light is the separate "fireglow". A streak
        // burst's box is not turned with its emitter, so the tongues rise from a square base
        // that fits the grate whichever way the fireplace faces; a wide fire is several emitters.
        effects::ParticleLayer tongues = spray("spr_flame.tga");
        tongues.kind = effects::kStreakBurst;
        tongues.velocityBase = {90, 0, 0};
        tongues.velocityRandom = {0, 0, 1};
        tongues.spawnBox = {1800, 1800, 300};
        tongues.particleCount = 5;
        tongues.sizeBase = {34, 11, 0};
        tongues.sizeRandom = {2400, 600, 0};
        tongues.sizeDecay = {0.35f, 0.15f, 0};
        tongues.alphaBase = 5;
        tongues.alphaRandom = 15;
        tongues.alphaPeak = 65;
        tongues.fadeSpeed = 9;
        tongues.randomTail = 1;
        effects::ParticleLayer licks = spray("spr_flame.tga");
        licks.velocityBase = {-25, -20, 55};
        licks.velocityRandom = {50, 40, 60};
        licks.spawnBox = {2800, 1400, 300};
        licks.particleCount = 3;
        licks.sizeBase = {15, 0, 0};
        licks.sizeRandom = {1000, 0, 0};
        licks.sizeDecay = {0.3f, 0, 0};
        licks.gravity = -0.01f;
        licks.alphaBase = 10;
        licks.alphaRandom = 20;
        licks.alphaPeak = 55;
        licks.fadeSpeed = 7;
        // Thin smoke drawn over the scene (not added), curling up into the chimney.
        effects::ParticleLayer smoke = spray("spr_smoke.tga");
        smoke.blendDest = kOneMinusSrcAlpha;
        smoke.velocityBase = {-10, -8, 45};
        smoke.velocityRandom = {20, 16, 30};
        smoke.spawnBox = {6000, 1600, 200};
        smoke.particleCount = 1;
        smoke.sizeBase = {8, 0, 0};
        smoke.sizeRandom = {600, 0, 0};
        smoke.sizeDecay = {-0.18f, 0, 0};
        smoke.alphaBase = 0;
        smoke.alphaPeak = 14;
        smoke.fadeSpeed = 1.5f;
        out.push_back({"fire", effectOf({tongues, licks, smoke})});
    }
    {
        // The fire's light: a soft halo in the middle of the firebox opening that breathes, each
        // swelling in and fading over a few ticks at a random size, so the few alive at once
        // never add up to the same light twice. It stays high and small enough that where the
        // hearth cuts its square the sprite has faded out: no edge on the stones.
        out.push_back({"fireglow", effectOf({breathingGlow(58, 1800, 11, 14)})});
    }
    {
        // The fire's flicker on the hearth, the rug and the chairs: squares that multiply the
        // lit scene behind them by 1 + alpha (the fire's steady light is in the lightmaps). Each
        // starts at a random strength and sinks over a few ticks, three or four at a time, so
        // the light jumps and sinks as the flames do. A square stands as high above the floor as
        // it is tall, pulled towards the eye, so that the floor before the fire lies behind it
        // and no plane cuts the floor inside it.
        effects::ParticleLayer l = spray("spr_hearth.tga");
        l.blendSource = kDstColor;
        l.blendDest = kSrcAlpha;
        l.particleCount = 1;
        l.spawnBox = {1200, 1200, 400};
        l.sizeBase = {120, 0, 0};
        l.sizeRandom = {2500, 0, 0};
        l.alphaBase = 25;
        l.alphaRandom = 35;
        l.alphaPeak = 0;
        l.fadeSpeed = 8;
        l.towardCamera = 220;
        out.push_back({"hearthlight", effectOf({l})});
    }
    {
        effects::ParticleLayer l = spray("spr_spark.tga");
        l.velocityBase = {-50, -40, 140};
        l.velocityRandom = {100, 80, 160};
        l.spawnBox = {6000, 2000, 400};
        l.particleCount = 1;
        l.sizeBase = {1.2f, 0, 0};
        l.sizeRandom = {120, 0, 0};
        l.sizeDecay = {0.03f, 0, 0};
        l.gravity = 0.035f;
        l.alphaBase = 80;
        l.alphaRandom = 20;
        l.alphaPeak = 100;
        l.fadeSpeed = 5;
        out.push_back({"sparks", effectOf({l})});
    }
    {
        effects::ParticleLayer flame = spray("spr_flame2.tga");
        flame.velocityBase = {0, 0, 7};
        flame.velocityRandom = {0, 0, 6};
        flame.spawnBox = {40, 40, 0};
        flame.particleCount = 1;
        flame.sizeBase = {4.6f, 0, 0};
        flame.sizeRandom = {140, 0, 0};
        flame.sizeDecay = {0.1f, 0, 0};
        flame.alphaBase = 55;
        flame.alphaRandom = 15;
        flame.alphaPeak = 85;
        flame.fadeSpeed = 22;
        effects::ParticleLayer halo = breathingGlow(22, 1400, 8, 8);
        out.push_back({"candle", effectOf({flame, halo})});
    }
    {
        // Steam is blended over the scene like smoke, not added to it.
        effects::ParticleLayer l = spray("spr_steam.tga");
        l.blendDest = kOneMinusSrcAlpha;
        l.velocityBase = {-8, -8, 35};
        l.velocityRandom = {16, 16, 30};
        l.spawnBox = {100, 100, 0};
        l.particleCount = 1;
        l.sizeBase = {3.5f, 0, 0};
        l.sizeRandom = {200, 0, 0};
        l.sizeDecay = {-0.14f, 0, 0};
        l.alphaBase = 0;
        l.alphaRandom = 5;
        l.alphaPeak = 26;
        l.fadeSpeed = 1.4f;
        out.push_back({"steam", effectOf({l})});
    }
    {
        effects::ParticleLayer l = spray("spr_flare.tga");
        l.particleCount = 1;
        l.sizeBase = {60, 0, 0};
        l.alphaBase = 26;
        l.alphaPeak = 0;
        l.fadeSpeed = 100;
        l.towardCamera = 45;
        out.push_back({"whiteglow", effectOf({l})});
    }
    {
        effects::ParticleLayer l = spray("spr_dust.tga");
        l.velocityBase = {-6, -6, -3};
        l.velocityRandom = {12, 12, 8};
        l.spawnBox = {28000, 28000, 30000};
        // Motes big and bright enough to catch the eye in the beams, a few at a time.
        l.particleCount = 3;
        l.sizeBase = {2.6f, 0, 0};
        l.sizeRandom = {240, 0, 0};
        l.alphaBase = 0;
        l.alphaPeak = 75;
        l.fadeSpeed = 1.1f;
        out.push_back({"dust", effectOf({l})});
    }
    return out;
}

}  // namespace velmora::authoring
