// velmora-tool's media, rar and pack commands, run as a user runs them.
#include <gtest/gtest.h>


#include <cstdio>

#include "media/rar_writer.h"
#include "media/tests/rar_test_util.h"
#include "testing/child_process.h"
#include "testing/programs.h"

namespace velmora::media {
namespace {

namespace fs = std::filesystem;
using namespace test;

// Runs velmora-tool as a child process and judges it by its exit status, its output bytes and its
// error text. For each test SetUp finds the program and makes a temporary directory; run then
// starts one command and returns what it produced as a ToolRun. The tests write input files or
// archives into that directory, chain commands such as pack, list and extract over them, and
// compare the results with the bytes they began with. Without the program the tests are skipped,
// and those on shared archives also need the test data.
struct ToolRun {
    int status = -1;
    Bytes out;
    std::string err;
};

class MediaToolTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Looked up before the directory is made, so a skipped test creates nothing on disk.
        toolPath = velmora::test::toolProgram();
        if (toolPath.empty())
            GTEST_SKIP() << "velmora-tool not found (VELMORA_TOOL)";
        char pattern[] = "/tmp/velmora-tool-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override
    {
        // TearDown runs after a skip or a failure in SetUp too, and dir is then still empty.
        if (!dir.empty())
            fs::remove_all(dir);
    }

    ToolRun run(const std::vector<std::string>& args)
    {
        // The program's own path goes first, as argument zero, so callers of run pass only what
        // follows it.
        std::vector<std::string> argv{toolPath};
        argv.insert(argv.end(), args.begin(), args.end());
        const velmora::test::ChildOutput child = velmora::test::runChildCaptured({argv, {}, {}, {}});
        ToolRun r;
        r.status = child.status;
        // Kept as bytes, since extracted files are binary and are compared exactly.
        r.out.assign(child.out.begin(), child.out.end());
        r.err = child.err;
        return r;
    }
    // Copies byte for byte, zero bytes included, for output that is searched as text.
    static std::string text(const Bytes& b) { return std::string(b.begin(), b.end()); }

    std::string toolPath;
    fs::path dir;
};

TEST_F(MediaToolTest, RarExtractGivesExactBytesOfRealArchives)
{
    if (!haveTestdata())
        GTEST_SKIP() << "shared RAR test archives not found (VELMORA_TESTDATA/rar)";
    const std::string archive = (testdataDir() / "rar20-normal.rar").string();
    // Pairs of the name inside the archive and the file with the expected bytes. The last name is
    // passed as UTF-8, the form in which listRar gives Unicode names.
    const std::pair<const char*, const char*> cases[] = {
        {"exe\\test.exe", "test.exe"}, {"jpg\\test.jpg", "test.jpg"}, {"\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", "text.txt"}};
    for (const auto& [name, expected] : cases) {
        ToolRun r = run({"rar", "extract", archive, name});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_TRUE(r.out == readBytes(testdataDir() / "expected" / expected)) << name;
    }
    ToolRun v15 = run({"rar", "extract", (testdataDir() / "rar15-normal.rar").string(), "TECT.TXT"});
    EXPECT_EQ(v15.status, 0) << v15.err;
    EXPECT_TRUE(v15.out == readBytes(testdataDir() / "expected" / "text.txt"));
    ToolRun list = run({"rar", "list", archive});
    EXPECT_EQ(list.status, 0);
    // The output is JSON, which doubles a backslash, and the C++ literal doubles it again: four
    // here stand for one in the entry name.
    EXPECT_NE(text(list.out).find("\"name\": \"jpg\\\\test.jpg\", \"size\": 40372"), std::string::npos) << text(list.out);
}

TEST_F(MediaToolTest, RarExtractFailuresExitOneWithOneClearMessage)
{
    Bytes good = writeStoredRar({{"Data\\a.bin", Bytes(5000, 7), false}});
    Bytes badCrc = good;
    // Only a data byte changes and the headers stay intact, so the failure has to come from the
    // check of the unpacked bytes.
    badCrc[badCrc.size() - 100] ^= 0xFF;  // inside a.bin's data
    writeFile(dir / "good.rar", good);
    writeFile(dir / "crc.rar", badCrc);
    // The header still promises 5000 data bytes, but the whole file ends after 3000.
    writeFile(dir / "cut.rar", Bytes(good.begin(), good.begin() + 3000));
    struct Case {
        std::string file, name, message;
    };
    std::vector<Case> cases = {
        {(dir / "good.rar").string(), "Data/b.bin", "no entry named Data/b.bin"},
        {(dir / "crc.rar").string(), "Data/a.bin", "CRC-32"},
        {(dir / "cut.rar").string(), "Data/a.bin", "truncated"},
        {(dir / "none.rar").string(), "Data/a.bin", "cannot open"},
    };
    if (haveTestdata())
        cases.push_back({(testdataDir() / "rar29-normal.rar").string(), "jpg\\test.jpg", "unsupported unpack version 29"});
    for (const Case& c : cases) {
        ToolRun r = run({"rar", "extract", c.file, c.name});
        EXPECT_EQ(r.status, 1) << c.file;
        // Nothing may reach standard output on failure, or a caller that redirects it would keep a
        // partial file.
        EXPECT_TRUE(r.out.empty());
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        // Exactly one newline means that the message is a single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    // The same archive gives its bytes when the entry exists, here asked for with a forward slash
    // and in another case.
    EXPECT_EQ(run({"rar", "extract", (dir / "good.rar").string(), "Data/A.BIN"}).out, Bytes(5000, 7));
}

TEST_F(MediaToolTest, PackWritesAFolderAsAStoredArchive)
{
    writeFile(dir / "in" / "Textures" / "a.tga", {1, 2});
    writeFile(dir / "in" / "Models" / "sub" / "m.bsm", {3});
    writeFile(dir / "in" / "top.txt", {4});
    const std::string out = (dir / "out.rar").string();
    ToolRun pack = run({"pack", out, (dir / "in").string()});
    ASSERT_EQ(pack.status, 0) << pack.err;
    // Counts files only: the listing below also has directory entries for Models and Textures.
    EXPECT_NE(text(pack.out).find("\"files\": 3"), std::string::npos) << text(pack.out);
    ToolRun list = run({"rar", "list", out});
    std::string json = text(list.out);
    for (const char* entry : {"\"name\": \"Models\", \"size\": 0", "\"name\": \"Models\\\\sub\\\\m.bsm\"",
                              "\"name\": \"Textures\", \"size\": 0", "\"name\": \"top.txt\""})
        EXPECT_NE(json.find(entry), std::string::npos) << entry << " in " << json;
    EXPECT_EQ(run({"rar", "extract", out, "models/SUB/m.bsm"}).out, (Bytes{3}));
    writeFile(dir / "in" / "Textures" / "big.tga", Bytes(100000, 0x5A));
    ASSERT_EQ(run({"pack", (dir / "in" / "self.rar").string(), (dir / "in").string()}).status, 0);
    // The second run is the one that matters, because self.rar already lies in the folder when the
    // files are collected.
    ASSERT_EQ(run({"pack", (dir / "in" / "self.rar").string(), (dir / "in").string()}).status, 0);
    EXPECT_EQ(text(run({"rar", "list", (dir / "in" / "self.rar").string()}).out).find("\"name\": \"self.rar\""), std::string::npos)
        << "the archive does not pack itself";
    // Once the output goes elsewhere, self.rar would be an ordinary input file and join the next
    // archive.
    fs::remove(dir / "in" / "self.rar");
    ASSERT_EQ(run({"pack", "--rar20", out, (dir / "in").string()}).status, 0);
    // big.tga alone has 100000 bytes, so a stored archive could not be this small.
    EXPECT_LT(fs::file_size(out), 10000u) << "packed, not stored";
    EXPECT_EQ(run({"rar", "extract", out, "Textures/big.tga"}).out, Bytes(100000, 0x5A));
    EXPECT_EQ(run({"pack", out, (dir / "missing").string()}).status, 1);
}

TEST_F(MediaToolTest, PackNamesEntriesByTheirOwnPathsAndNeverLeavesTheFolder)
{
    const fs::path in = dir / "house";
    writeFile(in / "Music" / "a.ogg", {1});
    // The target is relative to the link's own folder, so b.ogg leads to a.ogg beside it and stays
    // inside the packed folder.
    fs::create_symlink("a.ogg", in / "Music" / "b.ogg");
    // What an import and a bake leave beside the media, and the cache of a folder's lightmaps.
    writeFile(in / "velmora-interior.txt", {2});
    writeFile(in / ".lightmap-cache" / "lm.bin", {3});
    writeFile(in / "Textures" / ".lm_0.tga.Ab12Cd", {4});
    const std::string out = (dir / "out.rar").string();
    ToolRun pack = run({"pack", out, in.string()});
    ASSERT_EQ(pack.status, 0) << pack.err;
    std::string json = text(run({"rar", "list", out}).out);
    // The two files are a.ogg and the link b.ogg; the three written after them are left out by
    // default.
    EXPECT_NE(text(pack.out).find("\"files\": 2"), std::string::npos) << json;
    EXPECT_NE(json.find("\"name\": \"Music\\\\b.ogg\""), std::string::npos) << "the link under its own name: " << json;
    EXPECT_EQ(run({"rar", "extract", out, "Music/b.ogg"}).out, (Bytes{1}));
    EXPECT_EQ(run({"rar", "extract", out, "Music/a.ogg"}).out, (Bytes{1}));
    for (const char* hidden : {"velmora-interior", "lightmap-cache", "lm_0"})
        EXPECT_EQ(json.find(hidden), std::string::npos) << hidden << " in " << json;
    // Asked for, they go in too.
    ASSERT_EQ(run({"pack", "--all", out, in.string()}).status, 0);
    json = text(run({"rar", "list", out}).out);
    for (const char* hidden : {"velmora-interior.txt", ".lightmap-cache\\\\lm.bin", "Textures\\\\.lm_0.tga.Ab12Cd"})
        EXPECT_NE(json.find(hidden), std::string::npos) << hidden << " in " << json;

    // A link out of the folder refuses the pack, by name, and writes nothing.
    writeFile(dir / "elsewhere.ogg", {9});
    // From house/Music two steps up reach the test directory, where elsewhere.ogg exists. The link
    // is therefore refused for where it leads, not for being broken.
    fs::create_symlink("../../elsewhere.ogg", in / "Music" / "c.ogg");
    // Removes the archive of the earlier runs, so the check that no file exists speaks for the
    // refused run alone.
    fs::remove(out);
    pack = run({"pack", out, in.string()});
    EXPECT_EQ(pack.status, 1);
    EXPECT_NE(pack.err.find((in / "Music" / "c.ogg").string()), std::string::npos) << pack.err;
    EXPECT_FALSE(fs::exists(out));
    fs::remove(in / "Music" / "c.ogg");
    // This target contains the packed folder itself, so following the link would lead back to it
    // again and again.
    fs::create_symlink(dir, in / "up");
    EXPECT_EQ(run({"pack", out, in.string()}).status, 1) << "a link to a folder outside";
    fs::remove(in / "up");
    // With both outside links gone the pack succeeds again, so they alone caused the refusals.
    ASSERT_EQ(run({"pack", "--all", out, in.string()}).status, 0);
    EXPECT_EQ(text(run({"rar", "list", out}).out).find(".."), std::string::npos);
}

TEST_F(MediaToolTest, MediaCatUsesTheStoreAndItsFolders)
{
    ToolRun list = run({"media", "list"});
    ASSERT_EQ(list.status, 0) << list.err;
    EXPECT_NE(text(list.out).find("\"id\": 148"), std::string::npos);
    EXPECT_NE(text(list.out).find("\"id\": 150"), std::string::npos);
    // No folder is given, so the bytes come from the archives built into the tool.
    ToolRun def = run({"media", "cat", "textures/TEX_DEFAULT.TGA"});
    EXPECT_EQ(def.status, 0) << def.err;
    EXPECT_GT(def.out.size(), 18u) << "the embedded default texture";

    writeFile(dir / "base" / "Extra" / "new.bin", {5, 6});
    writeFile(dir / "secret.bin", {13});
    EXPECT_EQ(run({"media", "cat", "Extra/new.bin"}).status, 1) << "archives only by default";
    EXPECT_EQ(run({"media", "cat", "--media", (dir / "base").string(), "Extra\\new.bin"}).out, (Bytes{5, 6}));
    ToolRun refused = run({"media", "cat", "--media", (dir / "base").string(), "--log", (dir / "log.txt").string(),
                       "../secret.bin"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(text(readBytes(dir / "log.txt")).find("File ../secret.bin refused: unsafe path"), std::string::npos);
    // Uses the log file of the refused run. The exact comparison below holds only if opening the
    // log drops its old text, as the earlier line must be gone.
    ToolRun logged = run({"media", "cat", "--mode", "1", "--log", (dir / "log.txt").string(), "Extra/new.bin"});
    EXPECT_EQ(logged.status, 1);
    EXPECT_EQ(text(readBytes(dir / "log.txt")), "File Extra/new.bin not found in pak\n");

    writeFile(dir / "content" / "Textures" / "Tex_Default.tga", {9});
    // The single byte 9 shows that the content folder is used in place of the built-in texture of
    // the same name.
    EXPECT_EQ(run({"media", "cat", "--content", (dir / "content").string(), "textures\\tex_default.TGA"}).out, (Bytes{9}));
}

}  // namespace
}  // namespace velmora::media
