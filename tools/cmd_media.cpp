// velmora-tool media list|cat, rar list|extract, pack: the media store and the RAR archives.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <span>

#include "core/interiors.h"
#include "core/log.h"
#include "media/media_store.h"
#include "media/rar_reader.h"
#include "media/rar_writer.h"
#include "platform/file_replace.h"
#include "tools/command.h"
#include "tools/json.h"

namespace velmora::tools {
namespace {

// The folders the command line names (--media, --content) for the media store.
media::MediaFolders gFolders;

namespace fs = std::filesystem;

// Fills out with the whole file and returns true, or sets error to a line ready for fail and
// returns false. An empty file counts as success with no bytes.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out, std::string& error)
{
    std::error_code ec;
    // The error_code overload answers false for a missing path instead of throwing, so missing
    // names, folders and devices all get the same message. It follows links, which runPack relies
    // on when it reads a linked file.
    if (!fs::is_regular_file(path, ec)) {
        error = "cannot open " + path;
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (in.bad()) {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

// The bytes go out raw, with no newline or JSON around them, so that redirected output holds just
// the file's content.
void writeBytes(const std::vector<std::uint8_t>& bytes)
{
    std::fwrite(bytes.data(), 1, bytes.size(), stdout);
    std::fflush(stdout);
}

// Pads to eight digits, so 0x1a2b becomes 0x00001a2b. That is ten characters and the terminator,
// which fits the 16-byte buffer.
std::string hex32(std::uint32_t value)
{
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%08x", value);
    return buf;
}

std::string entryJson(const media::RarEntry& e)
{
    return JsonObject()
        .str("name", e.name)
        .num("size", e.unpackedSize)
        .num("packed", e.packedSize)
        .str("crc", hex32(e.crc))
        .num("version", static_cast<int>(e.unpackVersion))
        .num("method", static_cast<int>(e.method))
        .num("dictionary", e.dictionarySize)
        .boolean("directory", e.directory)
        .boolean("encrypted", e.encrypted)
        .boolean("solid", e.solid)
        .text();
}

// Entries the scan holds are written even when it failed. The reader tells a partial list by
// complete being false and by the error key, which appears only then.
std::string scanJson(const media::RarScan& scan)
{
    std::vector<std::string> items;
    for (const media::RarEntry& e : scan.entries)
        items.push_back(entryJson(e));
    JsonObject out;
    out.raw("entries", jsonArray(items)).boolean("complete", scan.status == media::RarStatus::Ok);
    if (scan.status != media::RarStatus::Ok)
        out.str("error", scan.error);
    return out.text();
}

// Front-end options accepted before the media name, so the store's modes can be tried.
bool takeStoreOptions(const Args& args, std::size_t& i, std::string& error)
{
    // Options come in pairs, so i moves by two and stops at the first argument without a leading
    // "--". For cat --mode 1 NAME, i goes from 1 to 3, the index of NAME. Each option takes effect
    // as it is read, so a later error leaves the earlier ones applied.
    for (; i < args.size(); i += 2) {
        const std::string& opt = args[i];
        if (opt.rfind("--", 0) != 0)
            return true;
        if (i + 1 >= args.size()) {
            error = opt + " needs a value";
            return false;
        }
        const std::string& value = args[i + 1];
        if (opt == "--media") {
            gFolders.mediaDir = value;
        } else if (opt == "--content") {
            gFolders.contentDir = value;
        } else if (opt == "--log") {
            core::gLog.open(value);
        } else if (opt == "--mode") {
            // std::stoi throws on text that doesn't start with a number and on a value too large
            // for int. Both become an ordinary error line here.
            try {
                media::gMediaStore.setMode(std::stoi(value));
            } catch (...) {
                error = "bad mode " + value;
                return false;
            }
        } else {
            error = "unknown option " + opt;
            return false;
        }
    }
    return true;
}

int runMedia(const Args& args)
{
    const char* usage = "usage: media list | media cat [--mode N] [--media DIR] [--content DIR] [--log FILE] NAME";
    if (args.empty())
        return fail(usage);
    media::MediaStore& store = media::gMediaStore;
    if (args[0] == "list" && args.size() == 1) {
        store.setMode(media::MediaLookupMode::ArchivesOnly);
        store.openArchives(gFolders);
        std::vector<std::string> archives;
        for (const media::MediaArchive* archive : {&store.archiveA, &store.archiveB}) {
            media::RarScan scan = media::listRar(archive->bytes());
            // An archive without data still gets its place in the list, with its id and size, but
            // a default-constructed scan stands in for what listRar returned.
            if (!archive->data)
                scan = {};
            archives.push_back(JsonObject()
                                   .num("id", archive->resourceId)
                                   .num("size", archive->size)
                                   .raw("contents", scanJson(scan))
                                   .text());
        }
        std::cout << JsonObject().raw("archives", jsonArray(archives)).text() << '\n';
        return 0;
    }
    if (args[0] == "cat") {
        // Set before the options are parsed, so this is only the default and --mode can override
        // it.
        store.setMode(media::MediaLookupMode::ArchivesOnly);
        std::size_t i = 1;
        std::string error;
        if (!takeStoreOptions(args, i, error))
            return fail(error);
        // Exactly one argument must be left after the options: the media name. Both a missing name
        // and extra arguments end in the usage line.
        if (i + 1 != args.size())
            return fail(usage);
        // Must come after takeStoreOptions, which fills gFolders from --media and --content.
        store.openArchives(gFolders);
        media::MediaFile file = store.getFile(args[i]);
        // Closed before the result is looked at, so the log is finished whether or not the name
        // was found.
        core::gLog.close();
        if (file.empty())
            return fail(args[i] + " not found");
        writeBytes(file.bytes);
        return 0;
    }
    return fail(usage);
}

int runRar(const Args& args)
{
    const char* usage = "usage: rar list FILE | rar extract FILE NAME";
    if (args.size() < 2)
        return fail(usage);
    std::vector<std::uint8_t> bytes;
    std::string error;
    if (args[0] == "list" && args.size() == 2) {
        if (!readFile(args[1], bytes, error))
            return fail(error);
        media::RarScan scan = media::listRar(bytes);
        // The list is printed before the status is checked. A damaged archive therefore gives its
        // JSON on standard output, then an error line and exit status 1. Extraction differs: it
        // writes no bytes unless the status is Ok.
        std::cout << JsonObject().str("file", args[1]).raw("contents", scanJson(scan)).text() << '\n';
        if (scan.status != media::RarStatus::Ok)
            return fail(args[1] + ": " + media::rarStatusName(scan.status) + ": " + scan.error);
        return 0;
    }
    if (args[0] == "extract" && args.size() == 3) {
        if (!readFile(args[1], bytes, error))
            return fail(error);
        media::RarExtractResult result = media::extractRar(bytes, args[2]);
        if (result.status != media::RarStatus::Ok)
            return fail(args[1] + ": " + media::rarStatusName(result.status) + ": " + result.error);
        writeBytes(result.bytes);
        return 0;
    }
    return fail(usage);
}

// Whether the walk leaves out what sits at `path`: dot files and folders (the lightmap cache,
// the temporary files of a bake or an import) and the marker of an imported interior.
bool leftOut(const fs::path& relative)
{
    // Every part is tested, not just the last, so a/.cache/b is left out because of its middle
    // part. The marker below is compared with the whole relative path, so it matches only at that
    // exact place under DIR.
    for (const fs::path& part : relative)
        if (const std::string name = part.string(); !name.empty() && name[0] == '.')
            return true;
    return relative == core::kInteriorMarker;
}

// Packs every file under DIR, each under its own path inside DIR with backslashes, in sorted
// order; stored, or with --rar20 packed by the RAR 2.0 method. Links are never followed out of
// DIR: one to a file inside packs that file's bytes under the link's own name, one whose target
// lies outside refuses the pack. Dot files and the interior's marker stay out unless --all.
int runPack(const Args& argsIn)
{
    // The two flags may stand anywhere among the arguments. What remains must be the output and
    // the folder, in that order.
    bool packed = false, all = false;
    Args args;
    for (const std::string& a : argsIn) {
        if (a == "--rar20")
            packed = true;
        else if (a == "--all")
            all = true;
        else
            args.push_back(a);
    }
    if (args.size() != 2)
        return fail("usage: pack [--rar20] [--all] OUT.rar DIR");
    const fs::path out = args[0];
    const fs::path dir = args[1];
    std::error_code ec;
    if (!fs::is_directory(dir, ec))
        return fail("not a folder: " + dir.string());
    // Link targets are resolved to real paths further down, so the folder must be resolved too, or
    // a DIR reached through a link would make its own files look outside.
    const fs::path realDir = fs::canonical(dir, ec);
    if (ec)
        return fail("cannot resolve " + dir.string() + ": " + ec.message());
    // Compares path parts, not text. With realDir /a/b, the target /a/b/x gives x and is inside,
    // while /a/bc gives ../bc and is outside. An empty result means no relative path exists.
    auto inside = [&](const fs::path& target) {
        const fs::path rel = target.lexically_relative(realDir);
        return !rel.empty() && *rel.begin() != "..";
    };
    std::vector<std::pair<fs::path, fs::path>> files;  // (name inside DIR, the file as walked)
    for (fs::recursive_directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path relative = it->path().lexically_relative(dir);
        // This comes before the link checks, so a left-out link pointing outside DIR is skipped
        // and refuses the pack only under --all.
        if (!all && leftOut(relative)) {
            // Keeps the walk from entering a left-out folder. A linked folder needs no such call,
            // as the iterator doesn't follow folder links by default.
            if (it->is_directory(ec) && !it->is_symlink(ec))
                it.disable_recursion_pending();
            continue;
        }
        std::error_code fileEc;
        if (it->is_symlink(fileEc)) {
            // Resolves the whole chain of links, so the inside test judges the final target and
            // not a link in between.
            const fs::path target = fs::canonical(it->path(), fileEc);
            if (fileEc)
                return fail("refused: " + it->path().string() + " is a link to " +
                            fs::read_symlink(it->path(), fileEc).string() + ", which does not exist");
            if (!inside(target))
                return fail("refused: " + it->path().string() + " is a link to " + target.string() + ", outside " +
                            dir.string());
            // A link to a folder inside DIR: that folder is packed where it lies.
            if (!fs::is_regular_file(target, fileEc))
                continue;
        } else if (!it->is_regular_file(fileEc)) {
            // Folders end here too. They get no entry of their own, so an empty folder leaves no
            // trace in the archive.
            continue;
        }
        // An earlier archive written into the folder itself is not packed into the new one.
        if (fs::equivalent(it->path(), out, fileEc))
            continue;
        // For a link, both paths are the link's own. Reading the second one later follows it to
        // the target's bytes.
        files.emplace_back(relative, it->path());
    }
    // The loop also ends when the walk fails, so this check keeps a half-walked folder from being
    // packed as if it were complete.
    if (ec)
        return fail("cannot walk " + dir.string() + ": " + ec.message());
    // Directory order is unspecified, and sorting makes it repeatable. Paths compare part by part,
    // so a/b comes before a.txt, though as plain text it would come after.
    std::sort(files.begin(), files.end());
    std::vector<media::RarWriteEntry> entries;
    std::string error;
    for (const auto& [name, file] : files) {
        media::RarWriteEntry entry;
        // The writer gets forward slashes, as in sub/a.txt, whatever separator the platform
        // prefers.
        entry.name = name.generic_string();
        if (!readFile(file.string(), entry.bytes, error))
            return fail(error);
        entries.push_back(std::move(entry));
    }
    std::vector<std::uint8_t> archive = packed ? media::writePackedRar(entries) : media::writeStoredRar(entries);
    // Reached only when every file has been read and the archive built in memory, so an earlier
    // failure leaves an existing output untouched.
    if (!platform::replaceFile(out.string(), archive, error, {.durable = true}))
        return fail(error);
    std::cout << JsonObject().str("out", out.string()).num("files", entries.size()).num("size", archive.size()).text()
              << '\n';
    return 0;
}

// Constructing these globals adds the commands to the table. The usage texts repeat those in the
// handlers, so change both together.
CommandRegistrar regMedia{"media", "list | cat [--mode N] [--media DIR] [--content DIR] [--log FILE] NAME", runMedia};
CommandRegistrar regRar{"rar", "list FILE | extract FILE NAME", runRar};
CommandRegistrar regPack{"pack", "[--rar20] [--all] OUT.rar DIR", runPack};

}  // namespace
}  // namespace velmora::tools
