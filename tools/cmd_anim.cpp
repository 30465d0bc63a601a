// velmora-tool anim info: what the animated-model loader builds from a .BSA mesh file and
// its clip: counts, bones with their bind positions, the first vertex, the clip's bones.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "media/media_store.h"
#include "scene/animated_model.h"
#include "tools/command.h"
#include "tools/json.h"

namespace velmora::tools {
namespace {

// The folders the command line names (--media, --content) for the media store.
media::MediaFolders gFolders;

// Nine significant digits bring any 32-bit float back exactly; a double may lose its last digits.
// %g drops trailing zeros, so a bone id of 12 prints as 12. The longest result, such as
// -1.23456789e-308, fits the buffer easily.
std::string num(double v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", v);
    return buf;
}

std::string vec(const math::Vec3& v) { return "[" + num(v.x) + ", " + num(v.y) + ", " + num(v.z) + "]"; }

// A path that is missing or is a directory gives false and leaves bytes untouched; the error_code
// form of the test reports trouble without throwing. An empty file counts as read, with no bytes.
bool readFile(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec))
        return false;
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

// Reads the options, fetches the mesh and clip bytes from disk or from the archives, has the model
// parse them, and prints one JSON object at the very end, so a failure leaves no partial output.
// The mesh is required and its failures return through fail; the clip is optional and never
// changes the status.
int runAnim(const Args& args)
{
    const std::string usage = " (usage: anim info [--content DIR] [--media DIR] NAME|--file MESH [--clip CLIP])";
    if (args.empty() || args[0] != "info")
        return fail("expected 'info'" + usage);
    std::string name, meshFile, clipFile;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool takesValue = a == "--file" || a == "--clip" || a == "--content" || a == "--media";
        // Tested before the branches below, so that each ++i there stays inside args.
        if (takesValue && i + 1 >= args.size())
            return fail(a + " needs a value" + usage);
        if (a == "--file")
            meshFile = args[++i];
        else if (a == "--clip")
            clipFile = args[++i];
        else if (a == "--content")
            gFolders.contentDir = args[++i];
        else if (a == "--media")
            gFolders.mediaDir = args[++i];
        else if (a.rfind("--", 0) == 0)
            return fail("unknown option " + a + usage);
        else if (name.empty())
            name = a;
        else
            return fail("more than one name" + usage);
    }
    // The two are equal when both or neither were given; exactly one source must be named.
    if (name.empty() == meshFile.empty())
        return fail("give NAME or --file MESH" + usage);

    std::vector<std::uint8_t> mesh, clip;
    std::string meshName, clipName;
    if (!meshFile.empty()) {
        meshName = meshFile;
        if (!readFile(meshFile, mesh))
            return fail("cannot read " + meshFile);
        // A path from --clip takes precedence over the derived one.
        if (clipFile.empty()) {
            // NAME.BSA goes with NAME_anim.BSA beside it.
            const std::filesystem::path p(meshFile);
            clipFile = (p.parent_path() / (p.stem().string() + "_anim" + p.extension().string())).string();
        }
        clipName = clipFile;
        // The result is not tested: a clip file that does not exist leaves clip empty, and the
        // clips list then comes out empty without a message.
        readFile(clipFile, clip);
    } else {
        media::gMediaStore.setMode(media::MediaLookupMode::ArchivesOnly);
        // The store takes its folders from gFolders, so this has to come after the option loop has
        // filled them.
        media::gMediaStore.openArchives(gFolders);
        meshName = "Models/" + name + ".BSA";
        clipName = "Models/" + name + "_anim.BSA";
        media::MediaFile found = media::gMediaStore.getFile(meshName);
        if (!found.found)
            return fail(meshName + " not found");
        mesh = std::move(found.bytes);
        clip = media::gMediaStore.getFile(clipName).bytes;
    }

    scene::AnimatedModel model;
    std::string texture;
    if (!model.parseMesh(mesh, meshName, texture))
        return fail(meshName + " is malformed: " + model.error);
    model.prepareBindPose();

    JsonObject out;
    out.str("mesh", meshName).str("texture", texture);
    out.num("vertexCount", model.vertexCount).num("faceCount", model.faceCount);
    out.num("textureVertexCount", model.textureVertices.size()).num("boneCount", model.boneCount);
    std::vector<std::string> roots, bones;
    // Names are quoted here because jsonArray is also given finished objects and bare numbers, so
    // its elements must already be JSON text.
    for (std::int32_t r : model.rootBones)
        roots.push_back(jsonString(model.bones[std::size_t(r)].name));
    // Bones are written in index order, so a bone's place in the array is the index that
    // model.rootBones uses for it.
    for (int b = 0; b < model.boneCount; ++b) {
        const scene::Bone& bone = model.bones[std::size_t(b)];
        bones.push_back(JsonObject()
                            .str("name", bone.name)
                            .str("parentName", bone.parentName)
                            .raw("bindPosition", vec(bone.bindPosition))
                            .num("children", bone.children.size())
                            .text());
    }
    out.raw("rootBones", jsonArray(roots)).raw("rootOffset", vec(model.rootOffset)).raw("bones", jsonArray(bones));
    // A mesh without vertices has no element 0, so the key is left out. Only bindPositions is
    // tested, so weights and boneIndices must hold an entry for each vertex too.
    if (!model.bindPositions.empty())
        out.raw("firstVertex", JsonObject()
                                   .raw("position", vec(model.bindPositions[0]))
                                   .raw("weights", vec(model.weights[0]))
                                   .raw("bones", vec(model.boneIndices[0]))
                                   .text());

    std::vector<std::string> clips;
    if (!clip.empty()) {
        auto parsed = std::make_unique<scene::AnimationClip>();
        // A clip that does not parse costs only a message on standard error; standard output still
        // carries the complete object for the mesh.
        if (model.parseClip(clip, clipName, *parsed)) {
            std::vector<std::string> ids;
            for (int i = 0; i < parsed->boneCount; ++i)
                ids.push_back(num(parsed->boneIds[std::size_t(i)]));
            clips.push_back(JsonObject()
                                .str("file", clipName)
                                .num("frameCount", parsed->frameCount)
                                .num("boneCount", parsed->boneCount)
                                .raw("boneIds", jsonArray(ids))
                                .text());
        } else {
            std::cerr << "velmora-tool: " << clipName << " is left out: " << model.error << "\n";
        }
    }
    // Written even when empty, so readers find the key every time; it holds at most one clip.
    out.raw("clips", jsonArray(clips));
    std::cout << out.text() << '\n';
    return 0;
}

// Hands the command word, its usage text and the handler to the registrar; nothing else here calls
// runAnim.
CommandRegistrar animReg{"anim", "info NAME|--file MESH [--clip CLIP]", runAnim};

}  // namespace
}  // namespace velmora::tools
