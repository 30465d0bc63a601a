// libvorbisfile over a byte span.
#include "authoring/music/ogg_vorbis_reader.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace velmora::authoring {

namespace {

struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

size_t readBytes(void* dst, size_t size, size_t count, void* source)
{
    auto* cursor = static_cast<Cursor*>(source);
    if (size == 0)
        return 0;
    const std::size_t left = cursor->bytes.size() - cursor->position;
    const std::size_t n = std::min(count, left / size);
    std::memcpy(dst, cursor->bytes.data() + cursor->position, n * size);
    cursor->position += n * size;
    return n;
}

int seekBytes(void* source, ogg_int64_t offset, int whence)
{
    auto* cursor = static_cast<Cursor*>(source);
    ogg_int64_t base = 0;
    if (whence == SEEK_CUR)
        base = static_cast<ogg_int64_t>(cursor->position);
    else if (whence == SEEK_END)
        base = static_cast<ogg_int64_t>(cursor->bytes.size());
    const ogg_int64_t target = base + offset;
    if (target < 0 || target > static_cast<ogg_int64_t>(cursor->bytes.size()))
        return -1;
    cursor->position = static_cast<std::size_t>(target);
    return 0;
}

long tellBytes(void* source)
{
    return static_cast<long>(static_cast<Cursor*>(source)->position);
}

}  // namespace

bool decodeOggVorbis(std::span<const std::uint8_t> bytes, DecodedOgg& out, std::string& error)
{
    out = DecodedOgg{};
    Cursor cursor{bytes, 0};
    OggVorbis_File file;
    const ov_callbacks callbacks{readBytes, seekBytes, nullptr, tellBytes};
    if (ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks) != 0) {
        error = "not an Ogg Vorbis stream";
        return false;
    }
    const vorbis_info* info = ov_info(&file, -1);
    out.channels = info ? info->channels : 0;
    out.sampleRate = info ? static_cast<int>(info->rate) : 0;
    if (out.channels <= 0 || out.sampleRate <= 0) {
        ov_clear(&file);
        error = "no audio parameters";
        return false;
    }
    char buffer[8192];
    int section = 0;
    for (;;) {
        const long n = ov_read(&file, buffer, sizeof buffer, 0, 2, 1, &section);
        if (n == 0)
            break;
        if (n < 0) {
            ov_clear(&file);
            error = "corrupt audio data";
            return false;
        }
        // A chained stream may switch channels or rate between its links; one layout only.
        const vorbis_info* link = ov_info(&file, section);
        if (!link || link->channels != out.channels || link->rate != out.sampleRate ||
            n % (2 * out.channels) != 0) {
            ov_clear(&file);
            error = "the audio format changes within the stream";
            return false;
        }
        const std::size_t old = out.samples.size();
        out.samples.resize(old + static_cast<std::size_t>(n) / 2);
        std::memcpy(out.samples.data() + old, buffer, static_cast<std::size_t>(n) / 2 * 2);
    }
    ov_clear(&file);
    return true;
}

}  // namespace velmora::authoring
