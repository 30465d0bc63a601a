// libvorbisfile over a byte span, and SDL's audio stream where the layout must change.
#include "audio/ogg_decoder.h"

#include <SDL2/SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>

namespace velmora::audio {

namespace {

// Turns Ogg Vorbis bytes held in memory into interleaved 16-bit samples in a buffer the caller
// provides. The probe opens the stream just to read its layout, the capacity function turns that
// layout into a buffer size, and the decoder opens the bytes again and fills the buffer.
// libvorbisfile pulls its input through the callbacks below, which move a cursor over the span.
// Each call has its own cursor and stream, so calls share nothing but the input bytes, which must
// stay in place until the call returns.
struct Cursor {
    std::span<const std::uint8_t> bytes;
    std::size_t position = 0;
};

// Hands out whole items only: with 10 bytes left, size 4 and count 5 it copies 8 bytes and returns
// 2. The position never passes the end, so the subtraction cannot wrap.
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
    // A target equal to the size is valid, since seeking to the end is how the library measures
    // the stream. A refused seek leaves the position unchanged.
    if (target < 0 || target > static_cast<ogg_int64_t>(cursor->bytes.size()))
        return -1;
    cursor->position = static_cast<std::size_t>(target);
    return 0;
}

long tellBytes(void* source)
{
    return static_cast<long>(static_cast<Cursor*>(source)->position);
}

// An open stream, closed on every way out.
struct OpenOgg {
    Cursor cursor;
    OggVorbis_File file{};
    bool open = false;

    explicit OpenOgg(std::span<const std::uint8_t> bytes) : cursor{bytes, 0}
    {
        // There is no close callback because the bytes belong to the caller.
        const ov_callbacks callbacks{readBytes, seekBytes, nullptr, tellBytes};
        open = !bytes.empty() && ov_open_callbacks(&cursor, &file, nullptr, 0, callbacks) == 0;
    }
    ~OpenOgg()
    {
        if (open)
            ov_clear(&file);
    }
    // The open stream holds a pointer to this object's cursor, so a copy would read through the
    // wrong one.
    OpenOgg(const OpenOgg&) = delete;
    OpenOgg& operator=(const OpenOgg&) = delete;

    std::optional<OggLayout> layout()
    {
        if (!open)
            return std::nullopt;
        const vorbis_info* info = ov_info(&file, -1);
        const ogg_int64_t frames = ov_pcm_total(&file, -1);
        // A channel count of at most 8 also keeps the later casts to Uint8 lossless.
        if (!info || info->channels <= 0 || info->channels > 8 || info->rate <= 0 || info->rate > 384000 ||
            frames <= 0)
            return std::nullopt;
        return OggLayout{info->channels, static_cast<int>(info->rate), static_cast<std::uint64_t>(frames)};
    }
};

struct StreamDeleter {
    void operator()(SDL_AudioStream* stream) const { SDL_FreeAudioStream(stream); }
};

constexpr int kBigEndian = SDL_BYTEORDER == SDL_BIG_ENDIAN ? 1 : 0;

}  // namespace

std::optional<OggLayout> probeOgg(std::span<const std::uint8_t> bytes)
{
    OpenOgg ogg(bytes);
    return ogg.layout();
}

std::size_t decodedCapacity(const OggLayout& layout, int channels, int rate)
{
    std::uint64_t frames = layout.frames;
    // For example, 96000 frames at 48000 Hz become 88200 + 44100 = 132300 frames at 44100 Hz, or
    // 529200 bytes in stereo.
    if (layout.rate != rate)  // the resampler's output, and a second of room for its rounding
        frames = frames * static_cast<std::uint64_t>(rate) / static_cast<std::uint64_t>(layout.rate) +
                 static_cast<std::uint64_t>(rate);
    return static_cast<std::size_t>(frames) * static_cast<std::size_t>(channels) * 2;
}

std::optional<std::size_t> decodeOgg(std::span<const std::uint8_t> bytes, int channels, int rate,
                                     std::span<std::uint8_t> out, const std::atomic<bool>& cancel)
{
    OpenOgg ogg(bytes);
    const std::optional<OggLayout> layout = ogg.layout();
    if (!layout || channels <= 0 || rate <= 0)
        return std::nullopt;
    std::unique_ptr<SDL_AudioStream, StreamDeleter> convert;
    if (layout->channels != channels || layout->rate != rate) {
        convert.reset(SDL_NewAudioStream(AUDIO_S16SYS, static_cast<Uint8>(layout->channels), layout->rate,
                                         AUDIO_S16SYS, static_cast<Uint8>(channels), rate));
        if (!convert)
            return std::nullopt;
    }
    const std::size_t frameBytes = static_cast<std::size_t>(channels) * 2;
    std::size_t written = 0;
    // Takes what the converter has ready; false when it does not fit.
    auto drain = [&]() {
        for (;;) {
            const int available = SDL_AudioStreamAvailable(convert.get());
            if (available <= 0)
                return true;
            // Written never exceeds the buffer size, so the remaining room cannot wrap below zero.
            if (static_cast<std::size_t>(available) > out.size() - written)
                return false;
            const int got = SDL_AudioStreamGet(convert.get(), out.data() + written, available);
            if (got <= 0)
                return got == 0;
            written += static_cast<std::size_t>(got);
        }
    };
    char piece[4096];
    int section = 0;
    for (;;) {
        // Checked before each piece of at most 4096 bytes, so a cancel takes effect quickly.
        // Relaxed order is enough because the flag guards no other data.
        if (cancel.load(std::memory_order_relaxed))
            return std::nullopt;
        // Word size 2 and signed 1 match AUDIO_S16SYS, so pieces can be copied or converted as
        // they are.
        const long n = ov_read(&ogg.file, piece, sizeof piece, kBigEndian, 2, 1, &section);
        if (n == 0)
            break;
        if (n == OV_HOLE)
            continue;  // a gap in the pages: the sound resumes after it
        if (n < 0)
            return std::nullopt;
        // A chained stream may switch channels or rate between its links; one layout only.
        const vorbis_info* link = ov_info(&ogg.file, section);
        if (!link || link->channels != layout->channels || link->rate != layout->rate)
            return std::nullopt;
        const auto size = static_cast<std::size_t>(n);
        if (convert) {
            if (SDL_AudioStreamPut(convert.get(), piece, static_cast<int>(size)) != 0 || !drain())
                return std::nullopt;
        } else {
            if (size > out.size() - written)
                return std::nullopt;
            std::memcpy(out.data() + written, piece, size);
            written += size;
        }
    }
    // The resampler holds back its last samples until it is flushed; without this the end of the
    // sound would be lost.
    if (convert && (SDL_AudioStreamFlush(convert.get()) != 0 || !drain()))
        return std::nullopt;
    // Drops a trailing partial frame: in stereo, 4098 bytes become 4096.
    return written - written % frameBytes;
}

}  // namespace velmora::audio
