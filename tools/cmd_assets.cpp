// velmora-tool image info, mesh info, scene info, particles info: what the decoders and loaders build from a
// media name (through the media store) or a file (--file F). No GL context: textures are
// resolved by name without uploads.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include <zlib.h>

#include "core/log.h"
#include "core/random.h"
#include "effects/particle_system.h"
#include "media/media_store.h"
#include "platform/clock.h"
#include "render/camera.h"
#include "scene/scene.h"
#include "scene/static_model.h"
#include "scene/vertex_store.h"
#include "textures/image_decoder.h"
#include "textures/texture_manager.h"
#include "tools/command.h"
#include "tools/json.h"

namespace velmora::tools {
namespace {

// The folders the command line names (--media, --content) for the media store.
media::MediaFolders gFolders;

// Filled by parseInfoArgs and consumed by readSource. An empty name means that no source was
// given, which runScene alone accepts and replaces by its default.
struct Source {
    std::string name;  // media name, or the path with --file
    bool isFile = false;
};

// Nine significant digits are enough to read a 32-bit float back exactly, so the float 0.1f comes
// out as 0.100000001 while 0.5 stays 0.5. The longest result is far below the 32 bytes of the
// buffer.
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

// The result is already JSON text, for example [1, 0.5, -2], so callers hand it to raw() and not
// to str(), which is for strings.
std::string vec(const math::Vec3& v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

// Padded to eight digits, so 0x1a2b becomes 0x00001a2b. The text is ten characters and a
// terminator, which fits the buffer for any 32-bit value.
std::string hex32(std::uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", value);
    return buf;
}

// Changes the letters A to Z and leaves other bytes alone, so the result does not depend on the
// locale. The string is taken by value: the caller's name keeps its case for lookups and messages.
std::string lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// "info [--content DIR] [--media DIR] [--log FILE] (NAME | --file F)"; false with error.
bool parseInfoArgs(const Args& args, Source& source, std::string& error, bool nameOptional = false)
{
    // args[0] is the subcommand itself, which is why the loop below starts at 1.
    if (args.empty() || args[0] != "info") {
        error = "expected 'info'";
        return false;
    }
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool takesValue = a == "--file" || a == "--content" || a == "--media" || a == "--log";
        // Tested once ahead of the branches, so that their args[++i] cannot run past the end. With
        // "info --file" the size is 2 and i is 1, so 1 + 1 >= 2 ends in "--file needs a value".
        if (takesValue && i + 1 >= args.size()) {
            error = a + " needs a value";
            return false;
        }
        if (a == "--file") {
            // Replaces whatever source came before it: "info a --file b" reads the file b. In the
            // other order, "info --file b a", the bare name finds source.name filled and is
            // refused.
            source = {args[++i], true};
        } else if (a == "--content") {
            // The folders are only noted here in gFolders. They take effect in openStore, which
            // therefore has to run after the parsing.
            gFolders.contentDir = args[++i];
        } else if (a == "--media") {
            gFolders.mediaDir = args[++i];
        } else if (a == "--log") {
            // The log is opened at once, so it is already there for the options after it and for
            // the loading that follows.
            core::gLog.open(args[++i]);
        } else if (a.rfind("--", 0) == 0) {
            // rfind with position 0 can match only at the start, which makes it a prefix test. A
            // single dash does not count as an option here: "-x" is taken as a name.
            error = "unknown option " + a;
            return false;
        } else if (source.name.empty()) {
            source = {a, false};
        } else {
            error = "more than one name";
            return false;
        }
    }
    // With nameOptional set, source.name may still be empty on success, and the caller has to fill
    // it in before readSource.
    if (source.name.empty() && !nameOptional) {
        error = "no NAME or --file F";
        return false;
    }
    return true;
}

// Needs the folders from parseInfoArgs and has to come before readSource and the loaders, which
// look names up in the store. The problem text doubles as the result: an empty error means
// success.
bool openStore(std::string& error)
{
    media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
    media::gMediaStore.openArchives(gFolders);
    error = media::gMediaStore.contentDirProblem();
    // Textures are resolved by name only, without decoding or uploads.
    textures::gTextureManager.offline = true;
    // Both switches belong to the global texture manager and nothing in these commands sets them
    // back. They have to be on before a model or scene is loaded, because its textures are
    // resolved on the way.
    textures::gTextureManager.probeOnly = true;
    return error.empty();
}

// Gives the commands one way to get bytes, from a path on disk or by a media name from the store.
// When it returns false, error holds the full message and the bytes are not to be used.
bool readSource(const Source& source, std::vector<std::uint8_t>& bytes, std::string& error)
{
    if (source.isFile) {
        // The overloads that take an error code report failure through their result instead of
        // throwing, so a missing path ends in the message below and not in an exception.
        std::error_code ec;
        // Folders, pipes and devices are turned away here, since they have no file size that the
        // next test could rely on.
        if (!std::filesystem::is_regular_file(source.name, ec)) {
            error = "cannot open " + source.name;
            return false;
        }
        // The size is tested before anything is read, so an oversized file never fills memory. If
        // the size query itself fails it returns the largest uintmax_t value, which is refused
        // here too.
        if (std::filesystem::file_size(source.name, ec) > media::kMaxLooseFileBytes) {
            error = source.name + " is larger than the " + std::to_string(media::kMaxLooseFileBytes) +
                    " bytes a media file may have";
            return false;
        }
        std::ifstream in(source.name, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad()) {
            error = "cannot read " + source.name;
            return false;
        }
        return true;
    }
    media::MediaFile file = media::gMediaStore.getFile(source.name);
    if (!file.found) {
        error = source.name + " not found";
        return false;
    }
    // file is a local copy of the lookup's result and is not used again, so its buffer is moved
    // instead of copied.
    bytes = std::move(file.bytes);
    return true;
}

// Picks a decoder by extension or leading bytes, decodes the whole image and prints its size with
// a checksum of the pixels. Nothing goes to standard output unless the decoding succeeded.
int runImage(const Args& args)
{
    Source source;
    std::string error;
    if (!parseInfoArgs(args, source, error))
        return fail(error + " (usage: image info NAME|--file F)");
    if (!openStore(error))
        return fail(error);
    std::vector<std::uint8_t> bytes;
    if (!readSource(source, bytes, error))
        return fail(error);
    std::string name = lower(source.name);
    // Takes the last four characters, so "wall.JPG" gives ".jpg" but "wall.jpeg" gives "jpeg"
    // without its dot, which is why the test below spells it that way. A name of four characters
    // or fewer gives an empty extension and is judged by its bytes.
    std::string ext = name.size() > 4 ? name.substr(name.size() - 4) : "";
    std::string format;
    std::optional<textures::DecodedImage> image;
    std::string why;
    // Either the extension or the signature is enough, and JPEG is asked first: a file named .bmp
    // that begins with FF D8, the JPEG start marker, is decoded as JPEG. The size test guards the
    // two index accesses.
    if (ext == ".jpg" || ext == "jpeg" || (bytes.size() > 2 && bytes[0] == 0xFF && bytes[1] == 0xD8)) {
        format = "jpeg";
        image = textures::decodeJpeg(bytes, &why);
    } else if (ext == ".bmp" || (bytes.size() > 2 && bytes[0] == 'B' && bytes[1] == 'M')) {
        format = "bmp";
        image = textures::decodeBmp(bytes, &why);
    } else {
        // TGA has no signature at its start to test for, so it is the fallback for everything the
        // two tests above did not claim.
        format = "tga";
        image = textures::decodeTga(bytes, &why);
    }
    if (!image)
        return fail(source.name + " cannot be decoded as " + format + ": " + why);
    // The call with Z_NULL yields zlib's starting value, and the next one runs over the decoded
    // pixels. The checksum thus describes the picture and not the file: two files that decode to
    // the same pixel bytes share it, whatever their format.
    uLong crc = crc32(0L, Z_NULL, 0);
    crc = crc32(crc, image->pixels.data(), static_cast<uInt>(image->pixels.size()));
    std::cout << JsonObject()
                     .str("name", source.name)
                     .str("format", format)
                     .num("width", image->width)
                     .num("height", image->height)
                     .num("components", image->components)
                     .str("crc", hex32(static_cast<std::uint32_t>(crc)))
                     .text()
              << '\n';
    return 0;
}

// Shared by both routes of runMesh. The vertex store size is read from the global store at the
// time of the call, so the model's vertices have to be appended before this runs.
std::string modelJson(const scene::StaticModel& model, const std::string& file)
{
    std::vector<std::string> subMeshes, dummies;
    for (const scene::SubMesh& m : model.subMeshes) {
        JsonObject o;
        o.str("name", m.name)
            .str("parentName", m.parentName)
            .num("attached", int(m.attached))
            .num("faceCount", m.faceCount)
            .num("vertexCount", m.vertexCount)
            .num("firstVertex", m.firstVertex)
            .num("endVertex", m.endVertex)
            .raw("pivot", vec(m.pivot))
            .str("baseTexture", m.baseTextureName)
            .num("hasEnv", int(m.hasEnv))
            .str("envTexture", m.envTextureName)
            .num("hasGlow", int(m.hasGlow))
            .str("glowTexture", m.glowTextureName);
        // Guards triangles[0]. A sub-mesh without triangles simply has no "firstCorner" key, so
        // readers of the output must treat it as optional.
        if (!m.triangles.empty()) {
            const scene::ModelCorner& c = m.triangles[0].corners[0];
            o.raw("firstCorner", JsonObject()
                                     .raw("position", vec(c.position))
                                     .raw("normal", vec(c.normal))
                                     .raw("uv", "[" + num(c.u) + ", " + num(c.v) + "]")
                                     .text());
        }
        subMeshes.push_back(o.text());
    }
    // The rotation is written with its four parts in the order x, y, z, w, so w comes last.
    for (const scene::ModelDummy& d : model.dummies)
        dummies.push_back(JsonObject()
                              .str("name", d.name)
                              .str("shortName", d.shortName)
                              .str("parentName", d.parentName)
                              .num("kind", d.kind)
                              .raw("position", vec(d.position))
                              .raw("rotation", "[" + num(d.rotation.x) + ", " + num(d.rotation.y) + ", " +
                                                   num(d.rotation.z) + ", " + num(d.rotation.w) + "]")
                              .text());
    return JsonObject()
        .str("name", model.name)
        .str("file", file)
        .boolean("malformed", model.malformed)
        .num("subMeshCount", model.subMeshCount)
        .raw("subMeshes", jsonArray(subMeshes))
        .raw("dummies", jsonArray(dummies))
        .raw("extent", vec(model.extent))
        .num("vertexStoreSize", scene::gVertexStore.size())
        .text();
}

// There are two routes to the same output. A file is parsed directly into a local model, while a
// name goes through the model manager, as it does for an instance in a scene.
int runMesh(const Args& args)
{
    Source source;
    std::string error;
    if (!parseInfoArgs(args, source, error))
        return fail(error + " (usage: mesh info NAME|--file F)");
    if (!openStore(error))
        return fail(error);
    if (source.isFile) {
        std::vector<std::uint8_t> bytes;
        if (!readSource(source, bytes, error))
            return fail(error);
        scene::StaticModel model;
        // A path carries no model name, so the file name without folder and extension stands in:
        // "props/chair.BSM" gives "chair".
        model.name = std::filesystem::path(source.name).stem().string();
        scene::parseModelBytes(model, bytes, source.name);
        // Tested before the vertices are appended, so that a damaged model is reported without
        // adding anything to the global vertex store.
        if (model.malformed)
            return fail(source.name + " is malformed: " + model.error);
        // This route bypasses the model manager, so the vertices are appended by hand. Without it
        // the store size that modelJson prints would not include this model.
        scene::appendModelVertices(model);
        std::cout << modelJson(model, source.name) << '\n';
        return 0;
    }
    // NAME is the model name, as an instance names it: "Models/" + NAME + ".BSM".
    std::string file = "Models/" + source.name + ".BSM";
    // Looked up first so that an absent file gets its own message and is not mixed up with a
    // damaged one, which the malformed flag reports below.
    if (!media::gMediaStore.getFile(file).found)
        return fail(file + " not found");
    // The manager gets the bare model name. The path built above serves for the lookup and the
    // messages.
    scene::StaticModel* model = scene::gModelManager.loadModel(source.name);
    if (model->malformed)
        return fail(file + " is malformed: " + model->error);
    std::cout << modelJson(*model, file) << '\n';
    return 0;
}

std::string boxJson(const scene::SceneNode& n)
{
    return JsonObject().raw("min", vec(n.boxMin)).raw("max", vec(n.boxMax)).text();
}

// Loads a scene, starts the camera tour on it and prints the state that results. A damaged scene
// still prints its JSON before the command fails, so a caller has to check the exit status as well
// as the output.
int runScene(const Args& args)
{
    Source source;
    std::string error;
    if (!parseInfoArgs(args, source, error, true))
        return fail(error + " (usage: scene info [NAME|--file F])");
    // With no source given isFile is still false, so the default name is looked up in the media
    // store and not on disk.
    if (source.name.empty())
        source.name = scene::kSceneFileName;
    if (!openStore(error))
        return fail(error);
    std::vector<std::uint8_t> bytes;
    if (!readSource(source, bytes, error))
        return fail(error);
    scene::Scene scene;
    scene::SceneLoadOptions options;
    options.showMessages = false;
    options.animatedModels = false;
    // Returns no result to test: the outcome is kept in scene.malformed and scene.error, which are
    // looked at only after the output is written.
    scene::loadSceneBytes(scene, bytes, options, source.name);
    // The tour as a run would start it, without the GL parts.
    core::seedRandom(platform::readMillisecondClock());
    // Comes after the seeding, because the tour may draw random numbers. The seed is taken from
    // the clock, so currentCamera and cameraBag need not agree between two runs on the same scene.
    render::startCameraTour(scene);

    std::vector<std::string> nodes, portals, cameras, dummies, lights, bag;
    for (const scene::SceneNode* n : scene.nodes) {
        JsonObject o;
        o.str("name", n->name)
            .str("parentName", n->parentName)
            .num("isRoom", int(n->isRoom))
            .num("lightmapped", int(n->lightmapped))
            .num("isInstance", int(n->isInstance))
            .num("isAnimatedModel", int(n->isAnimatedModel))
            .num("isKeyAnimated", int(n->isKeyAnimated))
            .num("materialCount", n->materials.size())
            .num("lightCount", n->lights.size())
            .num("memberCount", n->members.size())
            .num("portalCount", n->portals.size())
            .raw("box", boxJson(*n))
            .raw("position", vec(n->position))
            .raw("radius", num(n->radius))
            .raw("size", vec(n->size));
        // The "model" key appears only on nodes that stand for a model; other nodes go without it.
        if (n->isInstance || n->isAnimatedModel)
            o.str("model", n->modelName);
        // Only the first material is described, as a sample; materialCount above gives the full
        // number. Nodes without materials have no "firstMaterial" key.
        if (!n->materials.empty()) {
            const scene::Material* m = n->materials[0];
            o.raw("firstMaterial", JsonObject()
                                       .num("firstVertex", m->firstVertex)
                                       .num("vertexCount", m->vertexCount)
                                       .num("materialIndex", m->materialIndex)
                                       .num("additive", int(m->additive))
                                       .num("twoSided", int(m->twoSided))
                                       .num("hasEnv", int(m->hasEnv))
                                       .num("hasGlow", int(m->hasGlow))
                                       .text());
        }
        nodes.push_back(o.text());
    }
    // toRoom is the name stored in the portal, while targetFound tells whether a target is
    // attached to it. A portal that names a room but has no target shows false.
    for (const scene::Portal* p : scene.portals)
        portals.push_back(JsonObject()
                              .str("fromRoom", p->fromRoom)
                              .str("toRoom", p->toRoom)
                              .num("pointCount", p->pointCount)
                              .num("triangleCount", p->triangleCount)
                              .raw("centre", vec(p->centre))
                              .raw("normal", vec(p->normal))
                              .boolean("targetFound", p->target != nullptr)
                              .text());
    for (const scene::CameraTrack* c : scene.cameras)
        cameras.push_back(JsonObject().num("keyCount", c->keyCount).raw("fov", num(c->fov)).text());
    for (const scene::ModelDummy* d : scene.dummies)
        dummies.push_back(JsonObject()
                              .str("name", d->name)
                              .str("shortName", d->shortName)
                              .str("parentName", d->parentName)
                              .num("kind", d->kind)
                              .num("keyCount", d->keyCount)
                              .raw("position", vec(d->position))
                              .text());
    // The light's position is an array and not a Vec3, so its first three elements are put
    // together for vec().
    for (const scene::SceneLight* l : scene.lights)
        lights.push_back(JsonObject()
                             .raw("position", vec({l->position[0], l->position[1], l->position[2]}))
                             .raw("colour", vec(l->colour))
                             .raw("intensity", num(l->intensity))
                             .raw("range", num(l->range))
                             .raw("margin", num(l->margin))
                             .num("affectedCount", l->affectedCount)
                             .text());
    for (std::int32_t i : scene.cameraBag)
        bag.push_back(std::to_string(i));
    std::cout << JsonObject()
                     .str("file", source.name)
                     .boolean("malformed", scene.malformed)
                     .num("nodeCount", scene.nodes.size())
                     .num("roomCount", scene.rooms.size())
                     .num("objectCount", scene.objects.size())
                     .raw("nodes", jsonArray(nodes))
                     .raw("portals", jsonArray(portals))
                     .raw("cameras", jsonArray(cameras))
                     .raw("dummies", jsonArray(dummies))
                     .raw("lights", jsonArray(lights))
                     .boolean("visibilityMesh", scene.visibilityMesh != nullptr)
                     .num("currentCamera", scene.currentCamera)
                     .raw("cameraBag", jsonArray(bag))
                     .num("modelCount", scene::gModelManager.count)
                     .num("vertexStoreSize", scene::gVertexStore.size())
                     .text()
              << '\n';
    // A damaged scene is shown as far as it loaded, and reported.
    if (scene.malformed)
        return fail(source.name + " is malformed: " + scene.error);
    return 0;
}

// Turns an effect name into its media path, parses the bytes and prints one object per layer. With
// --file the path is used as given, without the folder and extension.
int runParticles(const Args& args)
{
    Source source;
    std::string error;
    if (!parseInfoArgs(args, source, error))
        return fail(error + " (usage: particles info NAME|--file F)");
    if (!openStore(error))
        return fail(error);
    // NAME is the effect name, as an emitter names it: "Particles/" + NAME + ".bin".
    if (!source.isFile)
        source.name = "Particles/" + source.name + ".bin";
    std::vector<std::uint8_t> bytes;
    if (!readSource(source, bytes, error))
        return fail(error);
    effects::ParticleEffect effect;
    std::string note;
    // Two texts come back: error explains a failure, while note can be filled for an effect that
    // parsed and does not stop the command.
    if (!effects::parseEffect(bytes, effect, error, &note))
        return fail(source.name + " is malformed: " + error);
    // Goes to standard error, so that standard output stays a single JSON line that a script can
    // parse.
    if (!note.empty())
        std::cerr << "velmora-tool: " << source.name << ": " << note << '\n';
    std::vector<std::string> layers;
    // layerCount decides how many entries are shown, not the size of the layers container. With a
    // count of 0 the loop is skipped and the array is empty.
    for (int i = 0; i < effect.layerCount; ++i) {
        const effects::ParticleLayer& l = effect.layers[std::size_t(i)];
        // Any kind other than kStreakBurst is shown as "spray", so a further kind would need its
        // own case here.
        layers.push_back(JsonObject()
                             .str("sprite", l.spriteName)
                             .str("kind", l.kind == effects::kStreakBurst ? "streak" : "spray")
                             .num("particleCount", l.particleCount)
                             .raw("velocityBase", vec(l.velocityBase))
                             .raw("velocityRandom", vec(l.velocityRandom))
                             .raw("spawnBox", vec(l.spawnBox))
                             .raw("sizeBase", vec(l.sizeBase))
                             .raw("sizeRandom", vec(l.sizeRandom))
                             .raw("sizeDecay", vec(l.sizeDecay))
                             .raw("gravity", num(l.gravity))
                             .num("radialFromCentre", int(l.radialFromCentre))
                             .num("blendSource", l.blendSource)
                             .num("blendDest", l.blendDest)
                             .raw("alphaBase", num(l.alphaBase))
                             .raw("alphaPeak", num(l.alphaPeak))
                             .raw("fadeSpeed", num(l.fadeSpeed))
                             .raw("alphaRandom", num(l.alphaRandom))
                             .num("randomTail", int(l.randomTail))
                             .num("randomDirection", int(l.randomDirection))
                             .raw("towardCamera", num(l.towardCamera))
                             .text());
    }
    std::cout << JsonObject()
                     .str("file", source.name)
                     .num("layerCount", effect.layerCount)
                     .raw("layers", jsonArray(layers))
                     .text()
              << '\n';
    return 0;
}

// The registrars are objects at namespace scope: their constructors run during static
// initialisation and tie the command word to its usage text and function. A new command needs one
// more such object and no call.
CommandRegistrar imageReg{"image", "info NAME|--file F", runImage};
CommandRegistrar meshReg{"mesh", "info NAME|--file F", runMesh};
// The default named in this text is a literal, while runScene takes it from scene::kSceneFileName.
// If one changes, the other has to follow.
CommandRegistrar sceneReg{"scene", "info [NAME|--file F] (default Models/test.BSS)", runScene};
CommandRegistrar particlesReg{"particles", "info NAME|--file F (NAME: Particles/NAME.bin)", runParticles};

}  // namespace
}  // namespace velmora::tools
