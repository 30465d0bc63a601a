// Registry of the procedural pictures and the shell's resource pictures.
#include "authoring/art/art_images.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "authoring/art/art_internal.h"

namespace velmora::authoring::art {
namespace {

// Collects the pictures of the generators into three lists, keeps their names in the same order,
// and turns a requested name into TGA bytes. registry() builds the lists at its first call; draw()
// looks the name up, fills the cache of that list once with all its pictures, and returns one of
// them. drawUncached goes straight to render instead and leaves the caches alone.
struct Registry {
    std::vector<ArtEntry> textures, sprites, glyphs;
    std::vector<std::string> textureNames, spriteNames, glyphNames;
    Registry()
    {
        // Must run before the two calls below: it sets shrink on everything already in the list,
        // so pictures added earlier would be halved too.
        addMaterialTextures(textures);
        addPictureTextures(textures);
        addSkyTextures(textures);
        addSprites(sprites);
        addGlyphs(glyphs);
        for (auto& e : textures)
            textureNames.push_back(e.name);
        for (auto& e : sprites)
            spriteNames.push_back(e.name);
        for (auto& e : glyphs)
            glyphNames.push_back(e.name);
    }
};

const Registry& registry()
{
    static const Registry r;
    return r;
}

std::vector<std::uint8_t> render(const ArtEntry& e)
{
    Canvas c = e.draw();
    if (e.shrink > 1)
        c = resample(c, c.width / e.shrink, c.height / e.shrink);
    return toTga(c, e.alpha);
}

// All pictures of a list, drawn once on all cores at the first request (each picture is a pure
// function of its name, so the split does not change a byte).
struct Drawn {
    std::once_flag once;
    std::vector<std::vector<std::uint8_t>> bytes;
};

std::vector<std::uint8_t> draw(const std::vector<ArtEntry>& list, Drawn& drawn, const std::string& name)
{
    auto it = std::find_if(list.begin(), list.end(), [&](const ArtEntry& e) { return e.name == name; });
    // Checked before call_once, so an unknown name costs no drawing.
    if (it == list.end())
        return {};
    std::call_once(drawn.once, [&] {
        // Sized before a thread starts, so each worker writes its own slot and nothing is
        // reallocated under it.
        drawn.bytes.resize(list.size());
        std::atomic<std::size_t> next{0};
        auto worker = [&] {
            for (std::size_t i; (i = next.fetch_add(1)) < list.size();)
                drawn.bytes[i] = render(list[i]);
        };
        // hardware_concurrency may return 0; the clamp then gives 1, and only the calling thread
        // draws.
        const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 8u);
        std::vector<std::thread> pool;
        for (unsigned t = 1; t < threads; ++t)
            pool.emplace_back(worker);
        worker();
        for (auto& t : pool)
            t.join();
    });
    return drawn.bytes[static_cast<std::size_t>(it - list.begin())];
}

// One cache per list, so asking for a sprite draws no textures.
Drawn gTextures, gSprites, gGlyphs;

}  // namespace

std::vector<std::uint8_t> drawUncached(const std::string& name)
{
    for (const auto* list : {&registry().textures, &registry().sprites, &registry().glyphs})
        for (const ArtEntry& e : *list)
            if (e.name == name)
                return render(e);
    return {};
}

const std::vector<std::string>& textureNames() { return registry().textureNames; }
std::vector<std::uint8_t> makeTexture(const std::string& name) { return draw(registry().textures, gTextures, name); }
const std::vector<std::string>& spriteNames() { return registry().spriteNames; }
std::vector<std::uint8_t> makeSprite(const std::string& name) { return draw(registry().sprites, gSprites, name); }
const std::vector<std::string>& glyphNames() { return registry().glyphNames; }
std::vector<std::uint8_t> makeGlyph(const std::string& name) { return draw(registry().glyphs, gGlyphs, name); }

}  // namespace velmora::authoring::art
