// The decode-ahead worker: one thread, a list of archive entries in media-store order, and a
// slot per entry that the main thread claims, waits for or takes.
#include "textures/image_prefetch.h"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "media/media_store.h"
#include "media/rar_reader.h"
#include "textures/texture_manager.h"

namespace velmora::textures {

namespace {

// The worker moves a slot from Pending to Working, then to Done with an image or Gone without.
// take sets Gone from any state it finds, so an image is handed out once. Changes are made under
// the mutex.
enum class SlotState { Pending, Working, Done, Gone };

struct Slot {
    media::RarEntry entry;
    // Only a view: the archive's bytes must stay in memory until the worker has been stopped.
    std::span<const std::uint8_t> archive;
    std::filesystem::path file;  // a loose file of a content folder, instead of an archive entry
    bool ambiguous = false;      // two files of the folder differ only by case: left to the store
    ImageKind kind = ImageKind::Tga;
    SlotState state = SlotState::Pending;
    std::optional<DecodedImage> image;
};

// The key a media name is matched by: ASCII lower case, "\" as "/".
std::string mediaKey(std::string_view name)
{
    std::string key(name);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        else if (c == '\\')
            c = '/';
    }
    return key;
}

// Expects a key from mediaKey, so lower-case endings are enough: "Textures\Wall.TGA" arrives as
// "textures/wall.tga". A name that is nothing but an ending is not accepted.
std::optional<ImageKind> kindOfEntry(const std::string& key)
{
    auto endsWith = [&](const char* ext) { return key.size() > 4 && key.compare(key.size() - 4, 4, ext) == 0; };
    if (endsWith(".tga"))
        return ImageKind::Tga;
    if (endsWith(".jpg"))
        return ImageKind::Jpeg;
    return std::nullopt;  // BMPs go through SDL, on the main thread
}

struct Prefetch {
    std::mutex mutex;
    std::condition_variable changed;
    std::map<std::string, Slot> slots;  // filled by the worker before it decodes anything
    // Points into slots. A std::map does not move its elements when others are added, so the
    // pointers hold until stop clears both.
    std::vector<Slot*> order;
    bool listed = false;
    bool stopping = false;
    std::thread worker;

    // Destroying a thread that can still be joined ends the process, so the worker is joined
    // first, even at program exit.
    ~Prefetch() { stop(); }

    // Does nothing harmful when no worker runs. The wait lasts until the worker next looks at
    // stopping, which is after the listing or the picture in hand.
    void stop()
    {
        {
            // The lock is dropped before the join: the worker needs the mutex to see the flag, and
            // holding it here would block both for ever.
            std::lock_guard lock(mutex);
            stopping = true;
        }
        changed.notify_all();
        if (worker.joinable())
            worker.join();
        std::lock_guard lock(mutex);
        slots.clear();
        order.clear();
        listed = false;
    }

    // Archive a is listed before b and a known key is skipped, so the first entry of a name wins.
    void list(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b)
    {
        std::lock_guard lock(mutex);
        for (std::span<const std::uint8_t> archive : {a, b}) {
            if (archive.empty())
                continue;
            for (const media::RarEntry& entry : media::listRar(archive).entries) {
                const std::string key = mediaKey(entry.name);
                const std::optional<ImageKind> kind = kindOfEntry(key);
                if (entry.directory || !kind || slots.count(key))
                    continue;
                Slot& slot = slots[key];
                slot.entry = entry;
                slot.archive = archive;
                slot.kind = *kind;
                order.push_back(&slot);
            }
        }
        // Set even when nothing was found, because take waits for it and would otherwise never
        // return.
        listed = true;
        changed.notify_all();
    }

    // The folder's image files, by their path inside it; nothing outside it is listed.
    void listFolder(const std::filesystem::path& folder)
    {
        namespace fs = std::filesystem;
        std::lock_guard lock(mutex);
        std::error_code ec;
        // Errors go into ec instead of being thrown on the worker thread. A folder that cannot be
        // read ends the walk, and what was found so far stays listed.
        for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
            if (!it->is_regular_file(ec) || ec)
                continue;
            const std::string key = mediaKey(it->path().lexically_relative(folder).generic_string());
            const std::optional<ImageKind> kind = kindOfEntry(key);
            if (!kind)
                continue;
            if (slots.count(key)) {
                // The first file stays in order, but the mark makes both the worker and take leave
                // it alone.
                slots[key].ambiguous = true;
                continue;
            }
            Slot& slot = slots[key];
            slot.file = it->path();
            slot.kind = *kind;
            order.push_back(&slot);
        }
        listed = true;
        changed.notify_all();
    }

    void run(std::span<const std::uint8_t> a, std::span<const std::uint8_t> b, const std::filesystem::path& folder)
    {
        if (folder.empty())
            list(a, b);
        else
            listFolder(folder);
        // The list is walked without the lock: only this thread fills it, and stop clears it only
        // after the join. The slot states do need the lock, as take changes them too.
        for (Slot* slot : order) {
            {
                std::lock_guard lock(mutex);
                if (stopping)
                    return;
                if (slot->state != SlotState::Pending || slot->ambiguous)
                    continue;
                slot->state = SlotState::Working;
            }
            // Decoding runs without the lock so that take can serve other pictures meanwhile.
            // Working keeps this slot to the worker until the result is stored.
            std::optional<DecodedImage> image = decode(*slot);
            {
                std::lock_guard lock(mutex);
                slot->image = std::move(image);
                slot->state = slot->image ? SlotState::Done : SlotState::Gone;
            }
            changed.notify_all();
        }
    }

    // The file's bytes, at most the store's limit for a loose file (the store reports a larger one).
    static std::vector<std::uint8_t> readFile(const std::filesystem::path& path)
    {
        std::error_code ec;
        const std::uintmax_t size = std::filesystem::file_size(path, ec);
        // An empty result stands for every failure here, including a file that shrinks between the
        // size query and the read.
        if (ec || size == 0 || size > media::kMaxLooseFileBytes)
            return {};
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(size));
        std::ifstream in(path, std::ios::binary);
        if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
            return {};
        return bytes;
    }

    // Runs on the worker and, from take, on the caller's thread. It reads only what the listing
    // stored, and leaves state and image to the caller, who holds the lock for them.
    static std::optional<DecodedImage> decode(const Slot& slot)
    {
        std::vector<std::uint8_t> bytes;
        if (!slot.file.empty()) {
            bytes = readFile(slot.file);
        } else {
            media::RarExtractResult extracted = media::extractRarEntry(slot.archive, slot.entry);
            if (extracted.status == media::RarStatus::Ok)
                bytes = std::move(extracted.bytes);
        }
        if (bytes.empty())
            return std::nullopt;
        std::optional<DecodedImage> image = slot.kind == ImageKind::Tga ? decodeTga(bytes) : decodeJpeg(bytes);
        if (image)
            buildMipLevels(*image);  // the upload then only copies the levels
        return image;
    }

    // Waits for the listing, then for this picture if it is being decoded. Nothing comes back for
    // an unknown or ambiguous name, a failed decode, or a picture already taken. Asking with the
    // wrong kind also uses up the slot.
    std::optional<DecodedImage> take(const std::string& name, ImageKind kind)
    {
        std::unique_lock lock(mutex);
        // Without a worker nobody would ever set listed, and the wait below would not end.
        if (!worker.joinable())
            return std::nullopt;
        changed.wait(lock, [&] { return listed || stopping; });
        auto it = slots.find(mediaKey(name));
        if (it == slots.end())
            return std::nullopt;
        Slot& slot = it->second;
        if (slot.ambiguous)
            return std::nullopt;
        changed.wait(lock, [&] { return slot.state != SlotState::Working; });
        const SlotState state = slot.state;
        std::optional<DecodedImage> image;
        if (state == SlotState::Done && slot.kind == kind)
            image = std::move(slot.image);
        // Set before the lock is released, so that the worker cannot pick up the same slot while
        // it is decoded here.
        slot.state = SlotState::Gone;
        slot.image.reset();
        // Not started yet: decoded here and now, from the entry already found; the worker
        // passes it by.
        if (state == SlotState::Pending && slot.kind == kind) {
            // The worker goes on with other pictures during this decode. The slot is used without
            // the lock, so stop must not run at the same time, as it clears the slots.
            lock.unlock();
            image = decode(slot);
        }
        return image;
    }
};

Prefetch gPrefetch;

}  // namespace

void startImagePrefetch(std::span<const std::uint8_t> archiveA, std::span<const std::uint8_t> archiveB)
{
    // The old worker has to be joined first: assigning to a thread that is still joinable ends the
    // process. This also empties the earlier list.
    gPrefetch.stop();
    std::lock_guard lock(gPrefetch.mutex);
    // stop leaves the flag set; without this reset the new worker would quit at its first slot.
    gPrefetch.stopping = false;
    gPrefetch.worker = std::thread([archiveA, archiveB] { gPrefetch.run(archiveA, archiveB, {}); });
}

void startFolderImagePrefetch(const std::string& folder)
{
    gPrefetch.stop();
    std::lock_guard lock(gPrefetch.mutex);
    gPrefetch.stopping = false;
    // The folder name is copied into the thread, so the caller's string may go away. An empty name
    // would take the archive path with two empty archives and list nothing.
    gPrefetch.worker = std::thread([folder] { gPrefetch.run({}, {}, folder); });
}

std::optional<DecodedImage> takePrefetchedImage(const std::string& name, ImageKind kind)
{
    return gPrefetch.take(name, kind);
}

void stopImagePrefetch()
{
    gPrefetch.stop();
}

}  // namespace velmora::textures
