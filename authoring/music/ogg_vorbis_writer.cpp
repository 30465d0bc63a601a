// Ogg Vorbis encoding with libvorbisenc; pages are appended to one byte vector.
#include "authoring/music/ogg_vorbis_writer.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>

namespace velmora::authoring {

namespace {

// An ogg_page only points into memory owned by the stream state, so header and body are copied
// here before the next libogg call on that stream can reuse it.
void appendPage(std::vector<std::uint8_t>& out, const ogg_page& page)
{
    out.insert(out.end(), page.header, page.header + page.header_len);
    out.insert(out.end(), page.body, page.body + page.body_len);
}

}  // namespace

// `interleaved` must hold frames * channels floats. With zero frames the loop goes straight to the
// end-of-stream call, so the result still has its headers.
std::vector<std::uint8_t> encodeOggVorbis(const float* interleaved, std::size_t frames,
                                          const OggVorbisOptions& options)
{
    std::vector<std::uint8_t> out;
    if (options.channels < 1 || options.channels > 8 || options.sampleRate <= 0)
        return out;

    vorbis_info info;
    vorbis_info_init(&info);
    if (vorbis_encode_init_vbr(&info, options.channels, options.sampleRate, options.quality) != 0) {
        // vorbis_info_init has already run, so the info is cleared on the refusal path too.
        vorbis_info_clear(&info);
        return out;
    }
    vorbis_comment comment;
    vorbis_comment_init(&comment);
    for (const auto& [key, value] : options.tags)
        vorbis_comment_add_tag(&comment, key.c_str(), value.c_str());

    vorbis_dsp_state dsp;
    vorbis_block block;
    vorbis_analysis_init(&dsp, &info);
    vorbis_block_init(&dsp, &block);
    ogg_stream_state stream;
    ogg_stream_init(&stream, static_cast<int>(options.serial));

    ogg_packet header, headerComment, headerCode;
    vorbis_analysis_headerout(&dsp, &comment, &header, &headerComment, &headerCode);
    // Vorbis decoders expect these three packets in exactly this order: identification, comments,
    // codebooks.
    ogg_stream_packetin(&stream, &header);
    ogg_stream_packetin(&stream, &headerComment);
    ogg_stream_packetin(&stream, &headerCode);
    ogg_page page;
    // The headers get pages of their own so that audio starts on a fresh page.
    while (ogg_stream_flush(&stream, &page) != 0)
        appendPage(out, page);

    constexpr std::size_t kBlockFrames = 1024;
    const int channels = options.channels;
    std::size_t done = 0;
    bool finished = false;
    while (!finished) {
        // `done` never passes `frames`, so the unsigned subtraction cannot wrap. For 2500 frames
        // the counts are 1024, 1024, 452 and then 0, which ends the input.
        const std::size_t count = std::min(kBlockFrames, frames - done);
        if (count == 0) {
            vorbis_analysis_wrote(&dsp, 0);  // end of stream
        } else {
            // libvorbis wants one array per channel, so the samples are de-interleaved straight
            // into its own buffer. The later vorbis_analysis_wrote says how many frames were
            // filled.
            float** buffer = vorbis_analysis_buffer(&dsp, static_cast<int>(count));
            const float* src = interleaved + done * channels;
            for (std::size_t i = 0; i < count; ++i)
                for (int c = 0; c < channels; ++c)
                    buffer[c][i] = std::clamp(src[i * channels + c], -1.0f, 1.0f);
            vorbis_analysis_wrote(&dsp, static_cast<int>(count));
            done += count;
        }
        // A chunk may complete no block or several, because the encoder keeps samples back for
        // overlapping windows. Both inner loops therefore drain until nothing is ready.
        while (vorbis_analysis_blockout(&dsp, &block) == 1) {
            vorbis_analysis(&block, nullptr);
            vorbis_bitrate_addblock(&block);
            ogg_packet packet;
            while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
                ogg_stream_packetin(&stream, &packet);
                while (ogg_stream_pageout(&stream, &page) != 0) {
                    appendPage(out, page);
                    if (ogg_page_eos(&page))
                        finished = true;
                }
            }
        }
        if (count == 0 && !finished) {
            // Everything is flushed once the end-of-stream packet has gone out.
            while (ogg_stream_flush(&stream, &page) != 0)
                appendPage(out, page);
            finished = true;
        }
    }

    // Teardown runs in reverse order of setup: the block refers to the dsp state, and the dsp
    // state to the info, so the info goes last.
    ogg_stream_clear(&stream);
    vorbis_block_clear(&block);
    vorbis_dsp_clear(&dsp);
    vorbis_comment_clear(&comment);
    vorbis_info_clear(&info);
    return out;
}

}  // namespace velmora::authoring
