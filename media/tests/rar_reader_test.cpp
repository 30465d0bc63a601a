// RAR block reader and extraction: the shared real archives and hand-built fixtures.
#include "media/rar_reader.h"

#include <gtest/gtest.h>

#include "media/rar_writer.h"
#include "media/tests/rar_test_util.h"

namespace velmora::media {
namespace {

using namespace test;

// GTEST_SKIP returns from the enclosing function, so this has to stand directly in a TEST body; in
// a helper it would leave only the helper. Without the shared archives the test counts as skipped,
// not failed.
#define REQUIRE_TESTDATA()                                                              \
    if (!haveTestdata())                                                                \
    GTEST_SKIP() << "shared RAR test archives not found (VELMORA_TESTDATA/rar)"

TEST(RarReader, ListsRealRar20Archive)
{
    REQUIRE_TESTDATA();
    Bytes archive = readBytes(testdataDir() / "rar20-normal.rar");
    RarScan scan = listRar(archive);
    ASSERT_EQ(scan.status, RarStatus::Ok) << scan.error;
    ASSERT_EQ(scan.entries.size(), 5u);
    // Entries come in archive order, and the checks go by index. The truncation test below also
    // relies on index 3 being the JPEG.
    EXPECT_EQ(scan.entries[0].name, "exe");
    EXPECT_TRUE(scan.entries[0].directory);
    // Listed names keep the backslash as separator, even though lookups accept either slash.
    EXPECT_EQ(scan.entries[2].name, "exe\\test.exe");
    EXPECT_EQ(scan.entries[2].unpackedSize, 45056u);
    EXPECT_EQ(scan.entries[2].crc, 0xcfb109c8u);
    EXPECT_EQ(scan.entries[2].dictionarySize, 1024u * 1024u);
    EXPECT_EQ(scan.entries[2].method, 0x35);
    EXPECT_EQ(scan.entries[3].name, "jpg\\test.jpg");
    EXPECT_EQ(scan.entries[4].name, "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt");  // Unicode name in UTF-8
}

// One lookup in a real archive. The expected field names a file in the "expected" folder; null
// means the extraction has to fail with no bytes and an error text.
struct RealCase {
    const char* archive;
    const char* name;
    const char* expected;
    RarStatus status;
};

TEST(RarReader, ExtractsRealRar20AndRar15ArchivesAndRefusesRar29)
{
    REQUIRE_TESTDATA();
    // The requested names mix case and slash kind on purpose. "exe" is a directory and
    // "exe\test.ex" is one letter short of a real name, so both count as not found.
    const RealCase cases[] = {
        {"rar20-normal.rar", "exe\\test.exe", "test.exe", RarStatus::Ok},
        {"rar20-normal.rar", "JPG/TEST.JPG", "test.jpg", RarStatus::Ok},
        {"rar20-normal.rar", "\xD1\x82\xD0\xB5\xD1\x81\xD1\x82.txt", "text.txt", RarStatus::Ok},
        {"rar20-normal.rar", "exe", nullptr, RarStatus::NotFound},
        {"rar20-normal.rar", "exe\\test.ex", nullptr, RarStatus::NotFound},
        {"rar15-normal.rar", "exe/test.exe", "test.exe", RarStatus::Ok},
        {"rar15-normal.rar", "JPG\\TEST.JPG", "test.jpg", RarStatus::Ok},
        {"rar15-normal.rar", "TECT.TXT", "text.txt", RarStatus::Ok},
        {"rar29-normal.rar", "exe\\test.exe", nullptr, RarStatus::Unsupported},
    };
    for (const RealCase& c : cases) {
        SCOPED_TRACE(std::string(c.archive) + " " + c.name);
        RarExtractResult result = extractRar(readBytes(testdataDir() / c.archive), c.name);
        EXPECT_EQ(result.status, c.status) << result.error;
        if (c.expected) {
            EXPECT_EQ(result.bytes, readBytes(testdataDir() / "expected" / c.expected));
        } else {
            EXPECT_TRUE(result.bytes.empty());
            EXPECT_FALSE(result.error.empty());
        }
    }
    // The status alone would not tell which feature was refused, so the message has to name the
    // unpack version.
    RarExtractResult v29 = extractRar(readBytes(testdataDir() / "rar29-normal.rar"), "jpg\\test.jpg");
    EXPECT_NE(v29.error.find("unpack version 29"), std::string::npos) << v29.error;
}

TEST(RarReader, EveryTruncationOfARealArchiveFailsCleanly)
{
    REQUIRE_TESTDATA();
    Bytes archive = readBytes(testdataDir() / "rar20-normal.rar");
    // at() throws on a failed or short listing, which ends the test instead of reading past the
    // entries.
    const RarEntry jpg = listRar(archive).entries.at(3);
    // The limit is exclusive, so even the longest prefix lacks at least the last packed byte of
    // the JPEG and can never extract. Steps of 97 bytes put cuts in the marker, headers and packed
    // data without trying each length.
    for (std::size_t cut = 0; cut < jpg.dataOffset + jpg.packedSize; cut += 97) {
        Bytes part(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(cut));
        RarExtractResult result = extractRar(part, "jpg\\test.jpg");
        EXPECT_NE(result.status, RarStatus::Ok) << "cut at " << cut;
        EXPECT_TRUE(result.bytes.empty());
    }
}

TEST(RarReader, NamesMatchWholeIgnoringCaseAndSlashKind)
{
    // The second and third names differ only in case, so each spelling tried below matches both.
    // The bytes 3, 4, 5 show that the earlier entry won, not the third with its single 9.
    Bytes archive = writeStoredRar({{"Models\\banner .bsm", {1, 2}, false},
                                    {"Textures\\tex_default.tga", {3, 4, 5}, false},
                                    {"textures/TEX_DEFAULT.TGA", {9}, false}});
    for (const char* name : {"Textures/TEX_DEFAULT.TGA", "textures\\tex_default.tga", "Textures/tex_default.tga"}) {
        RarExtractResult r = extractRar(archive, name);
        EXPECT_EQ(r.status, RarStatus::Ok) << name;
        EXPECT_EQ(r.bytes, (Bytes{3, 4, 5})) << "first match in archive order, " << name;
    }
    EXPECT_EQ(extractRar(archive, "Models/banner .bsm").bytes, (Bytes{1, 2}));
    // Near misses: the space before the extension left out, a folder, a name short by its last or
    // first letter, and the empty name. A prefix or suffix match would wrongly accept some of
    // them.
    for (const char* name : {"Models/banner.bsm", "Models", "Textures/tex_default.tg", "extures/tex_default.tga", ""})
        EXPECT_EQ(extractRar(archive, name).status, RarStatus::NotFound) << name;
    EXPECT_FALSE(mediaNameEquals("a/b", "a/b/"));
    EXPECT_TRUE(mediaNameEquals("A\\B", "a/b"));
    // The two bytes differ by 0x20, just as ASCII upper and lower case do, so folding by that bit
    // alone would wrongly make them equal.
    EXPECT_FALSE(mediaNameEquals("\xC4", "\xE4")) << "only ASCII letters fold";
}

TEST(RarReader, SkipsSubBlocksAndReadsLargeSizesAndUnicodeNames)
{
    // Flags of 0 mean no data area: the eight field bytes, text included, count in the header
    // size, 7 + 8 = 15. The reader can pass this block by its header size alone.
    Bytes comment = block(0x75, 0, {5, 0, 0x0F, 0x30, 0, 0, 'h', 'i'});
    // Flag 0x8000 says that data follows the header, and the first 32-bit field gives its length.
    // It has to match the four bytes passed as data, or the next block would be looked for at the
    // wrong place.
    Bytes newSub = block(0x7A, 0x8000, [] {
        Bytes f;
        put32(f, 4);
        put32(f, 4);
        f.push_back(2);
        put32(f, 0);
        put32(f, 0);
        f.push_back(29);
        f.push_back(0x30);
        put16(f, 3);
        put32(f, 0);
        f.insert(f.end(), {'C', 'M', 'T'});
        return f;
    }(), {1, 2, 3, 4});
    // The first four field bytes hold the data length, 3, for the three bytes that follow the
    // header.
    Bytes protect = block(0x78, 0x8000, {3, 0, 0, 0, 0, 0, 0, 0}, {7, 7, 7});
    // The large flag puts two more 32-bit words, the high halves of the sizes, before the name.
    // Both are zero here, but a reader that ignored them would take them for the start of the
    // name.
    FileHeader large{.name = "big.bin", .data = {1, 2, 3}, .large = true};
    // "ab" in 8 bits, then a Unicode name: high byte 0x04, opcodes 01 01 (high byte + low byte).
    FileHeader unicode{.name = std::string("ab\0\x04\x50\x42\x35", 7), .data = {8}, .flags = 0x8200};
    // The files come after the three other blocks, so finding both proves that each of those was
    // skipped by its exact length.
    Bytes archive = concat({markerAndMain(), comment, newSub, protect, fileBlock(large), fileBlock(unicode),
                            block(0x7B, 0x4000, {})});
    RarScan scan = listRar(archive);
    ASSERT_EQ(scan.status, RarStatus::Ok) << scan.error;
    ASSERT_EQ(scan.entries.size(), 2u);
    EXPECT_EQ(extractRar(archive, "big.bin").bytes, (Bytes{1, 2, 3}));
    // High byte 0x04 with low bytes 0x42 and 0x35 gives U+0442 and U+0435, which are D1 82 and D0
    // B5 in UTF-8. The 8-bit name "ab" has to give way to it.
    EXPECT_EQ(scan.entries[1].name, "\xD1\x82\xD0\xB5");
    EXPECT_EQ(extractRar(archive, "\xD1\x82\xD0\xB5").bytes, (Bytes{8}));
}

TEST(RarReader, BrokenHeadersAndSizesEndTheScanAsAMiss)
{
    Bytes good = fileBlock({.name = "a.bin", .data = {1, 2, 3}});
    // An intact file placed after the broken block. Asking for it shows that the scan stops at the
    // damage and does not search on for the next good header.
    Bytes later = fileBlock({.name = "b.bin", .data = {4}});
    struct Case {
        const char* what;
        Bytes archive;
        RarStatus status;
    };
    Bytes badCrc = good;
    // The first two bytes of a block are its header CRC; one flipped bit is enough for a mismatch.
    badCrc[0] ^= 1;
    Bytes shortHead = good;
    // Bytes 5 and 6 hold the header size, low byte first. A size of 5 is less than the 7 bytes
    // that every block head takes, so stepping by it would land inside the same head.
    shortHead[5] = 5, shortHead[6] = 0;
    Bytes hugePacked = fileBlock({.name = "a.bin", .data = {1, 2, 3}});
    FileHeader longName{.name = "a.bin", .data = {1}};
    Bytes nameTooLong = fileBlock(longName);
    // Offset 26 is the 7-byte head plus 19 bytes of fields before the name size. The size becomes
    // 255 in a header of 7 + 25 + 5 = 37 bytes.
    nameTooLong[26] = 0xFF;  // name size past the header (CRC now also wrong, size check comes first)
    // Two of the three data bytes are dropped while the header stays valid, so only the check
    // against the archive's end can notice.
    Bytes overSize(good.begin(), good.end() - 2);  // packed data cut short
    Case cases[] = {
        {"no marker", Bytes{'R', 'a', 'r', '!'}, RarStatus::Malformed},
        {"RAR 5", Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x01, 0x00, 0, 0}, RarStatus::Unsupported},
        {"header CRC", concat({markerAndMain(), badCrc, later}), RarStatus::Malformed},
        {"header size below 7", concat({markerAndMain(), shortHead, later}), RarStatus::Malformed},
        {"name past header", concat({markerAndMain(), nameTooLong, later}), RarStatus::Malformed},
        {"data past end", concat({markerAndMain(), overSize}), RarStatus::Truncated},
        {"half a block head", concat({markerAndMain(), Bytes{1, 2, 3}}), RarStatus::Truncated},
        {"file before main header", concat({Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, good}), RarStatus::Malformed},
        {"encrypted headers", concat({Bytes{0x52, 0x61, 0x72, 0x21, 0x1A, 0x07, 0x00}, block(0x73, 0x80, {0, 0, 0, 0, 0, 0}), good}),
         RarStatus::Unsupported},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RarExtractResult r = extractRar(c.archive, "b.bin");
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_TRUE(r.bytes.empty());
        EXPECT_FALSE(r.error.empty());
    }
}

TEST(RarReader, EntriesThatCannotBeExtractedFail)
{
    struct Case {
        const char* what;
        FileHeader header;
        RarStatus status;
    };
    // Each header departs from a valid stored file in the fields named here. The CRC case needs
    // crcGiven, since fileBlock otherwise computes a matching CRC. Designated initialisers have to
    // follow the member order of FileHeader.
    const Case cases[] = {
        {"CRC mismatch", {.name = "x", .data = {1, 2}, .crc = 1234, .crcGiven = true}, RarStatus::CrcMismatch},
        {"stored v29", {.name = "x", .data = {1}, .version = 29}, RarStatus::Unsupported},
        {"version 12", {.name = "x", .data = {1}, .version = 12}, RarStatus::Unsupported},
        {"encrypted", {.name = "x", .data = {1}, .flags = 0x8004}, RarStatus::Unsupported},
        {"split", {.name = "x", .data = {1}, .flags = 0x8002}, RarStatus::Unsupported},
        {"solid", {.name = "x", .data = {1}, .flags = 0x8010, .method = 0x33}, RarStatus::Unsupported},
        {"packed version 14", {.name = "x", .data = {1}, .version = 14, .method = 0x33}, RarStatus::Unsupported},
        {"corrupt RAR 1.5 stream", {.name = "x", .data = {1}, .unpackedSize = 100, .version = 15, .method = 0x33},
         RarStatus::BadData},
        {"unknown method", {.name = "x", .data = {1}, .method = 0x40}, RarStatus::Unsupported},
        {"stored with unequal sizes", {.name = "x", .data = {1}, .unpackedSize = 5}, RarStatus::Malformed},
        {"impossible ratio", {.name = "x", .data = {1}, .unpackedSize = 0x7FFFFFFF, .method = 0x33}, RarStatus::Malformed},
        {"directory", {.name = "x", .data = {}, .flags = 0x80E0}, RarStatus::NotFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A readable "x" follows the bad one in each archive. The bad entry still decides the
        // result, even the directory, which gives NotFound.
        Bytes archive = concat({markerAndMain(), fileBlock(c.header), fileBlock({.name = "x", .data = {5}})});
        RarExtractResult r = extractRar(archive, "x");
        EXPECT_EQ(r.status, c.status) << r.error;
        EXPECT_TRUE(r.bytes.empty()) << "the first match decides; no fallback to later entries";
    }
}

TEST(RarWriter, WritesBackslashNamesAndOneDirectoryEntryPerTopLevelFolder)
{
    // "Textures" has no entry of its own here, while "Models" is given explicitly. The writer has
    // to add the first, not repeat the second, and add nothing for the nested "sub".
    Bytes archive = writeStoredRar({{"Textures/a.tga", {1}, false},
                                    {"Textures/sub/b.tga", {2}, false},
                                    {"Models", {}, true},
                                    {"Models/m.bsm", {3}, false},
                                    {"top.bin", {4}, false}});
    RarScan scan = listRar(archive);
    ASSERT_EQ(scan.status, RarStatus::Ok) << scan.error;
    std::vector<std::string> names;
    // A trailing slash marks directories, so one list comparison checks name, kind and order
    // together. Stored names use backslashes, which keeps the mark distinct.
    for (const RarEntry& e : scan.entries)
        names.push_back(e.name + (e.directory ? "/" : ""));
    EXPECT_EQ(names, (std::vector<std::string>{"Textures/", "Textures\\a.tga", "Textures\\sub\\b.tga", "Models/",
                                               "Models\\m.bsm", "top.bin"}));
    EXPECT_EQ(extractRar(archive, "textures/sub/B.TGA").bytes, (Bytes{2}));
}

}  // namespace
}  // namespace velmora::media
