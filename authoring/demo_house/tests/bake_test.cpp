// The whole bake (with the build's lightmaps): both archives, their layout and size, the files
// the loaders read back, and the same bytes as the bake of the build.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "authoring/demo_house/demo_media.h"
#include "media/rar_reader.h"
#include "scene/animated_model.h"
#include "scene/bsm_format.h"
#include "scene/bss_format.h"

namespace velmora::authoring {
namespace {

namespace fs = std::filesystem;

// Bakes the demo media once into a temporary folder and checks what comes out. SetUpTestSuite runs
// bakeAll and keeps the bytes of both archives in memory; the tests list, extract and parse
// entries from those bytes, or compare them with loose files and with another bake. The folder is
// shared too, and one test bakes into it again, so the bytes in memory stand for the first bake. A
// file that cannot be opened reads as empty.
std::vector<std::uint8_t> readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The state is static because GoogleTest makes a new fixture object for each test, while the bake
// is to run once.
class BakeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes running at the same time apart. The folder is
        // cleared first, since an earlier process may have had the same id.
        dir = new fs::path(fs::temp_directory_path() / ("velmora-bake-test-" + std::to_string(::getpid())));
        fs::remove_all(*dir);
        // The lightmaps of the build's own bake: the same inputs give the same lightmaps, so
        // this bake takes them from that cache instead of baking them again (the baker's own
        // tests bake lightmaps). Without a build's bake, everything is baked here.
        if (const char* built = std::getenv("VELMORA_BAKED_DIR")) {
            const fs::path cache = fs::path(built) / ".lightmap-cache";
            std::error_code ec;
            if (fs::is_directory(cache, ec)) {
                fs::create_directories(*dir, ec);
                // Errors go to ec instead of being thrown, so a failed copy does not stop the
                // suite before the bake.
                fs::copy(cache, *dir / ".lightmap-cache", fs::copy_options::recursive, ec);
            }
        }
        std::string error;
        // The outcome is only stored here; SetUp asserts it before each test, so a failed bake
        // fails them all with its message.
        ok = bakeAll(dir->string(), summary, error);
        bakeError = error;
        if (ok) {
            archiveA = readAll(*dir / "archive_a.rar");
            archiveB = readAll(*dir / "archive_b.rar");
        }
    }
    static void TearDownTestSuite()
    {
        fs::remove_all(*dir);
        delete dir;
    }
    void SetUp() override { ASSERT_TRUE(ok) << bakeError; }

    // Any status but Ok gives an empty vector, which is how callers notice a missing entry. Some
    // tests ask with '/' although the stored names hold backslashes, so they count on extractRar
    // to match the two.
    static std::vector<std::uint8_t> entry(const std::vector<std::uint8_t>& archive, const std::string& name)
    {
        media::RarExtractResult r = media::extractRar(archive, name);
        return r.status == media::RarStatus::Ok ? r.bytes : std::vector<std::uint8_t>{};
    }

    static fs::path* dir;
    static bool ok;
    static std::string bakeError;
    static BakeSummary summary;
    static std::vector<std::uint8_t> archiveA, archiveB;
};
fs::path* BakeTest::dir = nullptr;
bool BakeTest::ok = false;
std::string BakeTest::bakeError;
BakeSummary BakeTest::summary;
std::vector<std::uint8_t> BakeTest::archiveA, BakeTest::archiveB;

TEST_F(BakeTest, ArchivesHoldBackslashNamesUnderFolderEntries)
{
    EXPECT_LT(archiveA.size() + archiveB.size(), 40u * 1024 * 1024);
    media::RarScan a = media::listRar(archiveA);
    ASSERT_EQ(a.status, media::RarStatus::Ok) << a.error;
    std::set<std::string> folders, names;
    // The order of entries matters: folders fills as the list is walked, so a file passes only if
    // its folder entry came earlier.
    for (const media::RarEntry& e : a.entries) {
        EXPECT_EQ(e.name.find('/'), std::string::npos) << e.name;
        // 0x30 is RAR's method for storing without compression; in archive B it is expected of
        // folder entries alone.
        EXPECT_EQ(e.method, 0x30) << e.name;
        if (e.directory) {
            EXPECT_EQ(e.name.find('\\'), std::string::npos) << e.name;
            folders.insert(e.name);
        } else {
            // Without a backslash find gives npos and the whole name is taken, so a file at the
            // top level is looked up as if it were a folder.
            std::string top = e.name.substr(0, e.name.find('\\'));
            EXPECT_TRUE(folders.count(top)) << e.name << " comes before its folder entry";
            EXPECT_TRUE(names.insert(e.name).second) << "twice: " << e.name;
        }
    }
    EXPECT_EQ(folders, (std::set<std::string>{"Models", "Music", "Particles", "Sprites", "Textures"}));
    for (const char* n : {"Models\\test.bss", "Textures\\tex_default.tga", "Music\\music.ogg", "Models\\clock.bsm",
                          "Models\\ssystem.bsm", "Models\\livingplant.BSA", "Models\\livingplant_anim.BSA"})
        EXPECT_TRUE(names.count(n)) << n;

    media::RarScan b = media::listRar(archiveB);
    ASSERT_EQ(b.status, media::RarStatus::Ok) << b.error;
    int glyphs = 0, thumbs = 0, dirs = 0;
    for (const media::RarEntry& e : b.entries) {
        EXPECT_EQ(e.method, e.directory ? 0x30 : 0x33) << e.name;
        if (e.directory)
            dirs += e.name == "Textures";
        else if (e.name.rfind("Textures\\tex_sym_", 0) == 0)
            ++glyphs;
        else
            thumbs += e.name == "Textures\\thumb.tga";
    }
    // Archive B is packed, and its entries unpack to the loose copies the bake wrote.
    std::uint64_t unpacked = 0;
    for (const media::RarEntry& e : b.entries) {
        if (e.directory)
            continue;
        unpacked += e.unpackedSize;
        std::string rel = e.name;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        EXPECT_TRUE(entry(archiveB, e.name) == readAll(*dir / rel)) << e.name;
    }
    // The archive must be smaller than half of what it unpacks to: 10 MB of entries need an
    // archive under 5 MB.
    EXPECT_LT(archiveB.size() * 2, unpacked) << "archive B is not packed";
    EXPECT_EQ(glyphs, 16);
    EXPECT_EQ(thumbs, 1);
    EXPECT_EQ(dirs, 1);
    // 16 glyphs, one thumb and one folder make 18, so the total leaves no room for an entry of
    // another kind.
    EXPECT_EQ(b.entries.size(), 18u);
}

TEST_F(BakeTest, SceneAndModelsNameOnlyMediaTheArchiveHolds)
{
    scene::BssFile bss;
    scene::BssReadResult read = scene::readBssRecords(entry(archiveA, "Models/test.bss"), bss);
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.completeSections, 6);  // with the bake's own light
    std::set<std::string> textures, models;
    int rooms = 0;
    for (const scene::BssMeshRecord& m : bss.meshes) {
        rooms += m.parentName == "Scene Root";
        for (const scene::BssMaterialRecord& mat : m.materials) {
            // A material with a count of 0 is passed over, so a texture named nowhere else need
            // not be in the archive.
            if (mat.count == 0)
                continue;
            textures.insert(mat.baseTextureName);
            if (mat.hasEnv)
                textures.insert(mat.envTextureName);
            if (mat.hasGlow)
                textures.insert(mat.glowTextureName);
        }
        if (m.hasLightmap)
            textures.insert(m.lightmapName);
    }
    EXPECT_GE(rooms, 6);
    EXPECT_GE(bss.portals.size(), 8u);
    EXPECT_GE(bss.cameras.size(), 8u);
    // A track has as many keys as its walk lasts, each with a rotation and a field of view.
    for (const auto& c : bss.cameras) {
        EXPECT_GT(c.positions.size(), 100u);
        EXPECT_EQ(c.rotations.size(), c.positions.size());
        EXPECT_EQ(c.fovs.size(), c.positions.size());
    }
    EXPECT_GE(bss.lights.size(), 12u);
    for (const scene::BssDummyRecord& d : bss.dummies)
        if (d.kind == scene::kInstanceDummy) {
            // Drops the first word and, if another space follows, the last one: "a clock 2"
            // becomes "clock 2" and then "clock".
            std::string rest = d.name.substr(d.name.find(' ') + 1);
            models.insert(rest.substr(0, rest.rfind(' ') == std::string::npos ? rest.size() : rest.rfind(' ')));
        }
    // The furniture that never moves is lightmapped scene geometry; what moves stays a model.
    EXPECT_EQ(models, (std::set<std::string>{"chandelier", "clock", "ssystem"}));
    for (const std::string& m : models) {
        scene::BsmFile bsm;
        std::string error;
        ASSERT_TRUE(scene::readBsmRecords(entry(archiveA, "Models/" + m + ".bsm"), bsm, error)) << m << ": " << error;
        for (const scene::BsmSubMeshRecord& s : bsm.subMeshes) {
            // Submeshes directly under the scene root, except Hull, are left out, so their texture
            // names are not checked.
            if (s.parentName == "Scene Root" && s.name != "Hull")
                continue;
            textures.insert(s.baseTextureName);
            if (s.hasEnv)
                textures.insert(s.envTextureName);
            if (s.hasGlow)
                textures.insert(s.glowTextureName);
        }
    }
    for (const std::string& t : textures)
        EXPECT_FALSE(entry(archiveA, "Textures/" + t).empty()) << "missing texture " << t;
    // These are the eight names that buildParticleEffects gives; an effect added there is checked
    // only once it is listed here too.
    for (const char* effect : {"fire", "fireglow", "hearthlight", "sparks", "candle", "steam", "whiteglow", "dust"})
        EXPECT_FALSE(entry(archiveA, std::string("Particles/") + effect + ".bin").empty()) << effect;
}

TEST_F(BakeTest, LivingPlantLoadsWithItsClip)
{
    auto plant = std::make_unique<scene::AnimatedModel>();
    std::string texture;
    ASSERT_TRUE(plant->parseMesh(entry(archiveA, "Models/livingplant.BSA"), "livingplant.BSA", texture));
    EXPECT_EQ(texture, "tex_leaves.tga");
    // buildLivingPlant makes 1 + 6 * 4 = 25 bones, so this bound leaves some room, while the clip
    // below must match the mesh's bone count exactly.
    EXPECT_GE(plant->boneCount, 20);
    auto clip = std::make_unique<scene::AnimationClip>();
    ASSERT_TRUE(plant->parseClip(entry(archiveA, "Models/livingplant_anim.BSA"), "livingplant_anim.BSA", *clip));
    EXPECT_EQ(clip->frameCount, 300);
    EXPECT_EQ(clip->boneCount, plant->boneCount);
}

TEST_F(BakeTest, RebakeRemovesOnlyItsOwnStaleFiles)
{
    // A file an earlier bake listed but no longer writes goes; a file of someone else stays,
    // and so does anything outside the folder that a tampered list names.
    const std::string outsideName = "velmora-outside-" + std::to_string(::getpid()) + ".txt";
    const fs::path outside = dir->parent_path() / outsideName;
    {
        // Each temporary stream closes at the end of its statement, so the files are complete
        // before bakeAll runs. Appending keeps the first bake's list; the names added are a path
        // inside the folder, one that climbs out with ".." and an absolute one.
        std::ofstream(*dir / "Textures" / "tex_renamed_away.tga") << "old";
        std::ofstream(*dir / "Textures" / "my_own.tga") << "mine";
        std::ofstream(*dir / "baked-files.txt", std::ios::app)
            << "Textures/tex_renamed_away.tga\n../" << outsideName << "\n" << outside.string() << "\n";
        std::ofstream(outside) << "keep";
    }
    BakeSummary again;
    std::string error;
    ASSERT_TRUE(bakeAll(dir->string(), again, error)) << error;
    // The first bake used this folder with the same inputs, so the second is expected to find its
    // lightmaps there.
    EXPECT_TRUE(again.lightmapsFromCache);
    EXPECT_FALSE(fs::exists(*dir / "Textures" / "tex_renamed_away.tga"));
    EXPECT_TRUE(fs::exists(*dir / "Textures" / "my_own.tga"));
    EXPECT_TRUE(fs::exists(outside));
    // This file lies beside the bake folder, so TearDownTestSuite would not remove it.
    fs::remove(outside);
    EXPECT_TRUE(readAll(*dir / "archive_a.rar") == archiveA) << "a second bake must give the same bytes";
}

TEST_F(BakeTest, SameBytesAsTheBuildsBake)
{
    const char* built = std::getenv("VELMORA_BAKED_DIR");
    // GTEST_SKIP returns from the test, so below this point built is set and its archive A exists.
    if (!built || !fs::exists(fs::path(built) / "archive_a.rar"))
        GTEST_SKIP() << "no baked media of the build to compare with (VELMORA_BAKED_DIR)";
    // A difference means a bake that is not reproducible, or media of an older generator
    // (build before testing).
    EXPECT_TRUE(readAll(fs::path(built) / "archive_a.rar") == archiveA) << "archive A differs from " << built;
    EXPECT_TRUE(readAll(fs::path(built) / "archive_b.rar") == archiveB) << "archive B differs from " << built;
    // These files lie loose in the bake folder, so the archive comparisons above do not cover
    // them.
    for (const char* f : {"loading.jpg", "corner_rd.tga", "preview.png", "icon.png"})
        EXPECT_TRUE(readAll(fs::path(built) / f) == readAll(*dir / f)) << f;
}

}  // namespace
}  // namespace velmora::authoring
