// Throughput of the RAR 2.0 and 1.5 decoders (unpacked bytes per second) on the entries of the
// shared test archives, next to zlib's inflate on the same bytes deflated at level 6.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include "media/rar15_unpack.h"
#include "media/rar20_pack.h"
#include "media/rar20_unpack.h"
#include "media/rar_reader.h"
#include "media/tests/rar_test_util.h"

namespace {

using namespace velmora::media;
using namespace velmora::media::test;

// Measures decoding speed by running each decoder over a corpus that is loaded, and where needed
// repacked or deflated, before the timed loop starts. Entries and unpacked are parallel, so index
// i means the same file in both, and an entry's dataOffset points into archive, which must
// therefore stay alive with it. Total is the unpacked size of one pass, the figure behind every
// throughput number here.
struct Corpus {
    const char* file;
    Bytes archive;
    std::vector<RarEntry> entries;
    std::vector<Bytes> unpacked;
    std::size_t total = 0;
};

Corpus loadCorpus(const char* file)
{
    Corpus c;
    c.file = file;
    // Without test data the corpus keeps no entries, which the benchmarks take as the signal to
    // skip.
    if (!haveTestdata())
        return c;
    c.archive = readBytes(testdataDir() / file);
        for (const RarEntry& e : listRar(c.archive).entries)
            if (!e.directory) {
                // Directories carry no data to decode, so they are left out of both lists and of
                // the total.
                c.entries.push_back(e);
                c.unpacked.push_back(extractRarEntry(c.archive, e).bytes);
                c.total += e.unpackedSize;
            }
    return c;
}

const Corpus& corpus()
{
    // Loaded on the first call and then shared, so extraction is not repeated by later benchmarks
    // or by reruns of the same one.
    static Corpus c = loadCorpus("rar20-normal.rar");
    return c;
}

template <bool Rar15>
void BM_RarUnpack(benchmark::State& state)
{
    static const Corpus c15 = loadCorpus("rar15-normal.rar");
    const Corpus& c = Rar15 ? c15 : corpus();
    auto unpack = Rar15 ? unpackRar15 : unpackRar20;
    if (c.entries.empty())
        return state.SkipWithError("shared RAR test archives not found (VELMORA_TESTDATA/rar)");
    Bytes out;
    std::string error;
    for (auto _ : state) {
        for (const RarEntry& e : c.entries) {
            // A view into the loaded archive; no packed bytes are copied inside the timed loop.
            std::span<const std::uint8_t> packed(c.archive.data() + e.dataOffset, e.packedSize);
            if (!unpack(packed, e.unpackedSize, e.dictionarySize, out, error))
                return state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(out.data());
        }
    }
    // One iteration decodes the whole corpus, so 10 iterations over 3 MB count as 30 MB of
    // unpacked output.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}
BENCHMARK(BM_RarUnpack<false>)->Name("BM_Rar20Unpack");
BENCHMARK(BM_RarUnpack<true>)->Name("BM_Rar15Unpack");

// The same files packed by our packer (more matches at repeated distances than RAR's output).
void BM_Rar20UnpackOwnPacker(benchmark::State& state)
{
    const Corpus& c = corpus();
    if (c.entries.empty())
        return state.SkipWithError("shared RAR test archives not found (VELMORA_TESTDATA/rar)");
    std::vector<Bytes> packed;
    // Packing happens before the timed loop, so only decoding is measured.
    for (const Bytes& u : c.unpacked)
        packed.push_back(packRar20(u));
    Bytes out;
    std::string error;
    for (auto _ : state) {
        for (std::size_t i = 0; i < packed.size(); ++i) {
            if (!unpackRar20(packed[i], c.unpacked[i].size(), 1u << 20, out, error))
                return state.SkipWithError(error.c_str());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}
BENCHMARK(BM_Rar20UnpackOwnPacker);

void BM_ZlibInflate(benchmark::State& state)
{
    const Corpus& c = corpus();
    if (c.entries.empty())
        return state.SkipWithError("shared RAR test archives not found (VELMORA_TESTDATA/rar)");
    std::vector<Bytes> deflated;
    for (const Bytes& u : c.unpacked) {
        // compress2 takes the buffer's capacity in size and replaces it with the length written,
        // hence the worst-case allocation first and the trim afterwards.
        uLongf size = compressBound(static_cast<uLong>(u.size()));
        Bytes d(size);
        compress2(d.data(), &size, u.data(), static_cast<uLong>(u.size()), 6);
        d.resize(size);
        deflated.push_back(std::move(d));
    }
    Bytes out;
    for (auto _ : state) {
        for (std::size_t i = 0; i < deflated.size(); ++i) {
            // uncompress needs a buffer that already has the full size; the zero fill is part of
            // the measured time.
            out.assign(c.unpacked[i].size(), 0);
            uLongf size = static_cast<uLongf>(out.size());
            if (uncompress(out.data(), &size, deflated[i].data(), static_cast<uLong>(deflated[i].size())) != Z_OK)
                return state.SkipWithError("inflate failed");
            benchmark::DoNotOptimize(out.data());
        }
    }
    // Counts unpacked bytes as the RAR benchmarks do, which keeps the rates comparable.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * c.total));
}
BENCHMARK(BM_ZlibInflate);

}  // namespace

BENCHMARK_MAIN();
