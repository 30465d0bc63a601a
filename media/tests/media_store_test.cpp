// MediaStore: lookup order, lookup modes and their log lines, loose files and the content folder.
#include "media/media_store.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>

#include "core/log.h"
#include "media/rar_writer.h"
#include "media/tests/rar_test_util.h"

namespace velmora::media {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Checks which source answers a media name, which bytes come back and what lands in the log.
// Before a test body runs, SetUp makes a temporary directory, points the global log at a file in
// it and gives the store two small archives plus the path of a Base folder for loose files. The
// tests then choose a lookup mode, write files or swap the archives, and compare getFile and holds
// with known bytes. The log stays open for the whole test, so its text grows from one check to the
// next, and TearDown closes it before the directory is removed.
class MediaStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array, not a pointer to a literal.
        char pattern[] = "/tmp/velmora-media-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        logPath = dir / "log.txt";
        core::gLog.open(logPath.string());
        // Two entries called music.ogg in different folders, of 4 bytes and 1 byte, show that the
        // whole path is compared and not just its last part.
        archiveA = writeStoredRar({{"Textures\\tex_default.tga", {1, 2, 3}, false},
                                   {"Music\\music.ogg", {4, 4, 4, 4}, false},
                                   {"Models\\music.ogg", {5}, false},
                                   {"Models\\banner .bsm", {6}, false}});
        // tex_default.tga is in both archives with different bytes, so the answer tells its
        // source: 1, 2, 3 from A, or 9, 9, 9 from B. tex_sym_0.tga is only in B, so finding it
        // takes the step past A.
        archiveB = writeStoredRar({{"Textures\\tex_sym_0.tga", {7, 7}, false},
                                   {"Textures\\tex_default.tga", {9, 9, 9}, false}});
        store.setArchives(archiveA, archiveB);
        // Only the path is set here; a test that needs loose files writes them itself.
        store.baseDir = (dir / "Base").string();
    }
    void TearDown() override
    {
        core::gLog.close();
        fs::remove_all(dir);
    }
    // Reads the file afresh while the log is still open, so the exact comparisons below hold only
    // if a line reaches the file as soon as it is logged.
    std::string logText()
    {
        std::ifstream in(logPath);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path dir, logPath;
    Bytes archiveA, archiveB;
    // Declared after the byte vectors, so it is destroyed before the archives it was given.
    MediaStore store;
};

TEST_F(MediaStoreTest, ArchiveAComesBeforeBAndNamesIgnoreCaseAndSlashKind)
{
    store.setMode(MediaLookupMode::ArchivesOnly);
    for (const char* name : {"Textures/TEX_DEFAULT.TGA", "textures\\tex_default.tga", "Textures/tex_default.tga"})
        EXPECT_EQ(store.getFile(name).bytes, (Bytes{1, 2, 3})) << name;
    EXPECT_EQ(store.getFile("Music/music.ogg").bytes, (Bytes{4, 4, 4, 4}));
    EXPECT_EQ(store.getFile("Models/music.ogg").bytes, (Bytes{5}));
    EXPECT_EQ(store.getFile("Textures/tex_sym_0.tga").bytes, (Bytes{7, 7}));
    // The stored name has a space before its extension, and that space counts: without it the
    // lookup misses.
    EXPECT_TRUE(store.getFile("Models/banner.bsm").empty());
    EXPECT_EQ(store.getFile("Models/banner .bsm").bytes, (Bytes{6}));
    MediaFile miss = store.getFile("Models/none.bsm");
    EXPECT_EQ(miss.data(), nullptr);
    EXPECT_EQ(miss.size(), 0u);
}

TEST_F(MediaStoreTest, PackedArchiveBAnswersEveryEntryDecompressed)
{
    std::vector<RarWriteEntry> glyphs;
    for (int i = 0; i < 16; ++i) {
        Bytes image(16428);
        for (std::size_t p = 0; p < image.size(); ++p)
            image[p] = static_cast<std::uint8_t>((p / 64 + p * i) % 251 * (p % 7 == 0));
        glyphs.push_back({"Textures\\tex_sym_" + std::to_string(i) + ".tga", image, false});
    }
    glyphs.push_back({"Textures\\thumb.tga", Bytes(3000, 1), false});
    Bytes packedB = writePackedRar(glyphs, {.dictionarySize = 1 << 18});
    // The 16 images alone hold 262848 bytes, so a stored archive could not come in under this
    // bound of 131424.
    ASSERT_LT(packedB.size(), 16u * 16428u / 2) << "entries are packed";
    store.setArchives(archiveA, packedB);
    store.setMode(MediaLookupMode::ArchivesLogMisses);
    for (const RarWriteEntry& glyph : glyphs) {
        std::string name = glyph.name;
        std::replace(name.begin(), name.end(), '\\', '/');
        EXPECT_TRUE(store.getFile(name).bytes == glyph.bytes) << name;
    }
    EXPECT_EQ(store.getFile("Textures/tex_sym_0.tga").size(), 16428u);
    EXPECT_EQ(store.getFile("Textures/tex_default.tga").bytes, (Bytes{1, 2, 3}));
    // In this mode a miss writes a line, so an empty log confirms that no name above was missed.
    EXPECT_EQ(logText(), "");
}

TEST_F(MediaStoreTest, ModesDecideWhetherTheFolderIsReadAndWhatIsLogged)
{
    writeFile(dir / "Base" / "Extra" / "new.bin", {42});
    // These raw numbers must act like an archives-only lookup: the loose file exists but is not
    // read, and its miss is not logged.
    for (std::int32_t mode : {3, 7, -1}) {
        store.setMode(mode);
        EXPECT_TRUE(store.getFile("Extra/new.bin").empty()) << "mode " << mode;
    }
    EXPECT_EQ(logText(), "");

    store.setMode(MediaLookupMode::ArchivesLogMisses);
    EXPECT_TRUE(store.getFile("Extra/new.bin").empty());
    EXPECT_FALSE(store.getFile("Music/music.ogg").empty());
    // One line for two lookups: the miss is logged and the hit on music.ogg is not.
    EXPECT_EQ(logText(), "File Extra/new.bin not found in pak\n");

    store.setMode(MediaLookupMode::ArchivesThenFolder);
    EXPECT_TRUE(store.getFile("Extra/missing.bin").empty());
    EXPECT_TRUE(store.getFile("Extra/missing.bin").empty());
    EXPECT_EQ(store.getFile("Extra/new.bin").bytes, (Bytes{42}));
    // The text still starts with the line from the earlier mode. The missing file was asked for
    // twice and gives two lines, so repeated misses are not merged.
    EXPECT_EQ(logText(), "File Extra/new.bin not found in pak\nFile Extra/missing.bin not found\n"
                         "File Extra/missing.bin not found\n");

    // Kept in memory: later modes answer from it, and a changed or removed file is not read again.
    fs::remove(dir / "Base" / "Extra" / "new.bin");
    EXPECT_EQ(store.getFile("EXTRA/NEW.BIN").bytes, (Bytes{42}));
    store.setMode(MediaLookupMode::ArchivesOnly);
    EXPECT_EQ(store.getFile("extra/new.bin").bytes, (Bytes{42}));
    // The mode no longer reads the folder, so only the copy in memory could answer, and that copy
    // is known by its name with a forward slash.
    EXPECT_TRUE(store.getFile("extra\\new.bin").empty()) << "loose names keep their slashes";
}

TEST_F(MediaStoreTest, LooseFilesNeverReplaceArchiveEntriesAndStayValid)
{
    store.setMode(MediaLookupMode::ArchivesThenFolder);
    writeFile(dir / "Base" / "Textures" / "tex_default.tga", {0});
    writeFile(dir / "Base" / "a.bin", {1});
    writeFile(dir / "Base" / "Sub" / "b.bin", {2, 2});
    EXPECT_EQ(store.getFile("Textures/tex_default.tga").bytes, (Bytes{1, 2, 3}));
    MediaFile first = store.getFile("a.bin");
    ASSERT_EQ(first.bytes, (Bytes{1}));
    // Changing the result must not reach the store; the later lookup of a.bin still expects 1.
    first.bytes[0] = 99;  // the caller's own copy
    EXPECT_EQ(store.getFile("Sub\\b.bin").bytes, (Bytes{2, 2})) << "backslashes are folder separators on disk";
    writeFile(dir / "Base" / "Music" / "Extra.OGG", {8});
    EXPECT_EQ(store.getFile("music/extra.ogg").bytes, (Bytes{8})) << "folder names ignore case, as on the original platform";
    // After more loose files joined, every earlier answer is still the same, and the archive
    // entry still wins over the loose file of its name.
    EXPECT_EQ(store.getFile("a.bin").bytes, (Bytes{1}));
    EXPECT_EQ(store.getFile("Sub/b.bin").bytes, (Bytes{2, 2}));
    EXPECT_EQ(store.getFile("Textures/tex_default.tga").bytes, (Bytes{1, 2, 3}));
}

TEST_F(MediaStoreTest, NamesThatLeaveTheFolderAreRefused)
{
    store.setMode(MediaLookupMode::ArchivesThenFolder);
    writeFile(dir / "secret.bin", {13});
    writeFile(dir / "Base" / "ok.bin", {1});
    const std::string absolute = (dir / "secret.bin").string();
    // secret.bin really exists beside Base, so a name that got out would return 13 instead of
    // nothing. The list covers a parent step with either slash, a climb after going down one
    // folder, an absolute path, a drive letter and the empty name.
    for (const std::string& name : {std::string("../secret.bin"), std::string("..\\secret.bin"),
                                    std::string("Extra/../../secret.bin"), absolute, std::string("C:/x"),
                                    std::string()}) {
        EXPECT_TRUE(store.getFile(name).empty()) << name;
    }
    EXPECT_NE(logText().find("File ../secret.bin refused: unsafe path"), std::string::npos) << logText();
    // The explicit length of 3 keeps the zero byte inside the string; without it the string would
    // end after "a".
    EXPECT_TRUE(isUnsafeMediaName(std::string("a\0b", 3)));
    // Two dots are refused as a whole path part, not as a piece of a longer name.
    EXPECT_FALSE(isUnsafeMediaName("a..b/..c"));
    EXPECT_EQ(store.getFile("ok.bin").bytes, (Bytes{1}));
}

TEST_F(MediaStoreTest, ContentFolderAnswersInsteadOfTheArchives)
{
    writeFile(dir / "content" / "Textures" / "Tex_Default.TGA", {8});
    writeFile(dir / "content" / "Models" / "a.bsm", {9});
    writeFile(dir / "outside.bin", {13});
    store.contentDir = (dir / "content").string();
    // Even the mode that reads no loose files gets its answers from the content folder once
    // contentDir is set.
    store.setMode(MediaLookupMode::ArchivesOnly);
    EXPECT_EQ(store.getFile("textures\\tex_default.tga").bytes, (Bytes{8}));
    EXPECT_EQ(store.getFile("MODELS/A.BSM").bytes, (Bytes{9}));
    EXPECT_TRUE(store.getFile("Music/music.ogg").empty()) << "archives are not asked";
    EXPECT_TRUE(store.getFile("Models").empty()) << "folders are not files";
    // The file system itself would take the double slash as one and find the file, so this miss
    // comes from the store's own handling of names.
    EXPECT_TRUE(store.getFile("Models//a.bsm").empty());
    EXPECT_TRUE(store.getFile("../outside.bin").empty());
    // Read fresh on every lookup.
    writeFile(dir / "content" / "Models" / "a.bsm", {10});
    EXPECT_EQ(store.getFile("Models/a.bsm").bytes, (Bytes{10}));
}

TEST_F(MediaStoreTest, BadArchiveEntryFallsThroughToTheNextSourceAndIsLoggedOnce)
{
    // crcGiven makes the block carry the stated CRC of 5, which does not match the single data
    // byte.
    Bytes broken = concat({markerAndMain(), fileBlock({.name = "Textures\\tex_sym_0.tga", .data = {1}, .crc = 5, .crcGiven = true})});
    store.setArchives(broken, archiveB);
    store.setMode(MediaLookupMode::ArchivesOnly);
    EXPECT_EQ(store.getFile("Textures/tex_sym_0.tga").bytes, (Bytes{7, 7}));
    EXPECT_EQ(store.getFile("Textures/tex_sym_0.tga").bytes, (Bytes{7, 7}));
    // Two lookups met the broken entry, yet there is one line. It spells the name as stored, with
    // a backslash, not as it was asked for.
    EXPECT_EQ(logText(), "Media archive 148: Textures\\tex_sym_0.tga: unpacked bytes fail the CRC-32 check\n");
}

TEST_F(MediaStoreTest, HoldsAnswersAsGetFileWould)
{
    Bytes packed = writePackedRar({{"Textures\\packed.tga", Bytes(3000, 42), false},
                                   {"Textures\\empty.tga", {}, false}});
    // Entries whose data fail: a stored one with a CRC that does not match, a packed one whose
    // stream is cut to garbage. getFile delivers nothing for them, so nothing holds them.
    Bytes broken = concat({markerAndMain(), fileBlock({.name = "Textures\\crc.tga", .data = {1, 2}, .crc = 5, .crcGiven = true})});
    Bytes badPacked = writePackedRar({{"Textures\\badpack.tga", Bytes(3000, 42), false}});
    // XOR with a non-zero value changes every byte it touches; the first half and the last 40
    // bytes stay as written.
    for (std::size_t i = badPacked.size() / 2; i < badPacked.size() - 40; ++i)
        badPacked[i] ^= 0x5A;
    // Each archive has just one of the two names, so every pass checks one damaged entry and one
    // plain miss.
    for (const Bytes* archive : {&broken, &badPacked}) {
        store.setArchives(*archive, {});
        store.setMode(MediaLookupMode::ArchivesOnly);
        for (const char* name : {"Textures/crc.tga", "Textures/badpack.tga"}) {
            EXPECT_TRUE(store.getFile(name).empty()) << name;
            EXPECT_FALSE(store.holds(name)) << name;
        }
    }

    writeFile(dir / "Base" / "Textures" / "loose.tga", {3});
    store.setArchives(archiveA, packed);
    store.setMode(MediaLookupMode::ArchivesThenFolder);
    struct Case {
        const char* name;
        bool held;
    };
    // "Textures" is the directory entry that the writer adds by itself. Like the empty file it has
    // a header but no bytes, and so counts as not held.
    for (const Case& c : {Case{"textures/TEX_DEFAULT.tga", true}, Case{"Textures/packed.tga", true},
                          Case{"Textures/empty.tga", false}, Case{"Textures", false},
                          Case{"Textures/loose.tga", true}, Case{"Textures/none.tga", false}}) {
        // holds is asked before getFile, so for the loose file it has to read the folder itself
        // and cannot lean on a copy that getFile left in memory.
        EXPECT_EQ(store.holds(c.name), c.held) << c.name;
        EXPECT_EQ(!store.getFile(c.name).empty(), c.held) << c.name;
    }
    // A miss still reads the folder and logs as getFile does.
    EXPECT_NE(logText().find("File Textures/none.tga not found"), std::string::npos) << logText();

    store.contentDir = (dir / "content").string();
    writeFile(dir / "content" / "Models" / "a.bsm", {9});
    writeFile(dir / "content" / "Models" / "empty.bsm", {});
    EXPECT_TRUE(store.holds("MODELS/A.BSM"));
    EXPECT_FALSE(store.holds("Models/empty.bsm"));
    EXPECT_FALSE(store.holds("../outside.bin"));
    // A file past the size limit is refused by getFile, and so not held (a sparse file: cheap).
    writeFile(dir / "content" / "Models" / "huge.bsm", {1});
    // One byte over the limit, the smallest size that must be refused. The file is not empty, so
    // emptiness cannot explain the result.
    fs::resize_file(dir / "content" / "Models" / "huge.bsm", kMaxLooseFileBytes + 1);
    EXPECT_FALSE(store.holds("Models/huge.bsm"));
    EXPECT_TRUE(store.getFile("Models/huge.bsm").empty());
}

TEST_F(MediaStoreTest, OpenArchivesTakesTheFolders)
{
    writeFile(dir / "media" / "x.bin", {3});
    store.setMode(MediaLookupMode::ArchivesOnly);
    store.openArchives({(dir / "media").string(), ""});  // no resources here: both archives are empty
    // The mode set before openArchives survives the call.
    EXPECT_EQ(store.lookupMode, 0);
    EXPECT_EQ(store.archiveA.size, 0u);
    // The file is found in a mode that skips loose files, so the first folder passed serves as the
    // content folder.
    EXPECT_EQ(store.getFile("x.bin").bytes, (Bytes{3}));
}

}  // namespace
}  // namespace velmora::media
