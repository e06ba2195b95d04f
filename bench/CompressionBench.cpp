// Elias delta codes on posting lists, and random reads of a seekable
// block-compressed stream.
//
// The posting lists are those of an index of 1,000,000 documents: a term
// that occurs in df of them has gaps between its document ids drawn from a
// geometric distribution of mean 1,000,000 / df. Three kinds of term are
// measured apart (rare: df 100, common: df 10,000, frequent: df 300,000),
// since the bits per value, and so the speed, follow the gaps. Each figure
// codes or decodes 1,000,000 values as lists written one after another in
// one memory buffer, the way the index stores them. The counters give the
// values per second and the bits per value (list framing included).
//
// The stream benchmark writes 16 MiB of text-like bytes as 64 KiB blocks
// (zlib level 1) and reads 200-byte ranges at random positions, as the
// highlighter reads stored document text, with caches of 1 and 2 blocks.

#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>
#include <VorskCompression/VorskSeekableCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>

#include <VorskCore/VorskBitVector.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskVector.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace VorskCompression;
using Values = Vorsk::FastVector<std::uint32_t>;

constexpr std::uint32_t DOCUMENTS = 1000000;
constexpr std::size_t VALUES_PER_RUN = 1000000;

// Posting lists of terms with document frequency `df`, 1,000,000 values in all.
std::vector<Values> PostingLists(std::uint32_t df)
{
    std::mt19937 random(df);
    std::geometric_distribution<std::uint32_t> gap(static_cast<double>(df) / DOCUMENTS);
    std::vector<Values> lists;
    std::size_t total = 0;
    while (total < VALUES_PER_RUN) {
        Values list;
        std::uint32_t id = gap(random);
        while (list.size() < df && total + list.size() < VALUES_PER_RUN && id < DOCUMENTS) {
            list.push_back(id);
            id += 1 + gap(random);
        }
        total += list.size();
        lists.push_back(std::move(list));
    }
    return lists;
}

std::string Encode(const std::vector<Values>& lists)
{
    Vorsk::ByteStreamBuf buffer;
    BitsReaderWriter writer(&buffer);
    for (const Values& list : lists)
        EliasDeltaCodes::Compress(list, true, writer, 0);
    return buffer.Bytes();
}

void SetCounters(benchmark::State& state, std::size_t values, std::size_t bytes)
{
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * values));
    state.counters["bits/value"] = static_cast<double>(bytes) * 8 / static_cast<double>(values);
}

std::size_t CountValues(const std::vector<Values>& lists)
{
    std::size_t values = 0;
    for (const Values& list : lists)
        values += list.size();
    return values;
}

void EliasDeltaEncode(benchmark::State& state)
{
    const std::vector<Values> lists = PostingLists(static_cast<std::uint32_t>(state.range(0)));
    std::size_t bytes = 0;
    for (auto _ : state) {
        Vorsk::ByteStreamBuf buffer;
        BitsReaderWriter writer(&buffer);
        for (const Values& list : lists)
            EliasDeltaCodes::Compress(list, true, writer, 0);
        bytes = buffer.Bytes().size();
        benchmark::DoNotOptimize(bytes);
    }
    SetCounters(state, CountValues(lists), bytes);
}

void EliasDeltaDecode(benchmark::State& state)
{
    const std::vector<Values> lists = PostingLists(static_cast<std::uint32_t>(state.range(0)));
    const std::string encoded = Encode(lists);
    Values values;
    for (auto _ : state) {
        Vorsk::ByteStreamBuf buffer(encoded);
        BitsReaderWriter reader(&buffer);
        for (std::size_t i = 0; i < lists.size(); ++i) {
            values.clear();
            EliasDeltaCodes::Uncompress(reader, true, values, 0);
        }
        benchmark::DoNotOptimize(values.data());
    }
    SetCounters(state, CountValues(lists), encoded.size());
}

void EliasDeltaDecodeToBitSet(benchmark::State& state)
{
    const std::vector<Values> lists = PostingLists(static_cast<std::uint32_t>(state.range(0)));
    const std::string encoded = Encode(lists);
    Vorsk::BitVector bits(DOCUMENTS, false);
    for (auto _ : state) {
        Vorsk::ByteStreamBuf buffer(encoded);
        BitsReaderWriter reader(&buffer);
        for (std::size_t i = 0; i < lists.size(); ++i)
            EliasDeltaCodes::Uncompress(reader, true, bits, true, false, 0);
        benchmark::DoNotOptimize(bits.getPtr());
    }
    SetCounters(state, CountValues(lists), encoded.size());
}

BENCHMARK(EliasDeltaEncode)->Arg(100)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(EliasDeltaDecode)->Arg(100)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);
BENCHMARK(EliasDeltaDecodeToBitSet)->Arg(100)->Arg(10000)->Arg(300000)->Unit(benchmark::kMillisecond);

std::string TextLike(std::size_t size)
{
    static const char* const words[] = {"index ", "slice ", "query ", "posting ", "document ",
                                        "the ",   "of ",    "compress ", "block ", "stream\n"};
    std::mt19937 random(1);
    std::string text;
    while (text.size() < size)
        text += words[random() % 10];
    text.resize(size);
    return text;
}

void SeekableRandomRead(benchmark::State& state)
{
    const std::string text = TextLike(16 << 20);
    ZLib zlib;
    Vorsk::ByteStreamBuf stream;
    {
        OSeekableCompressedBuffer writer(&stream, &zlib, 65536);
        writer.Write(text.data(), static_cast<std::uint32_t>(text.size()));
        writer.CompressEnd();
    }
    ISeekableCompressedBuffer reader(&stream, &zlib, static_cast<std::uint32_t>(state.range(0)));
    std::mt19937 random(3);
    char range[200];
    for (auto _ : state) {
        reader.SeekG(random() % static_cast<std::uint32_t>(text.size() - sizeof range));
        benchmark::DoNotOptimize(reader.Get(range, sizeof range));
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["compressed/original"] = static_cast<double>(stream.Bytes().size()) / text.size();
}

BENCHMARK(SeekableRandomRead)->Arg(1)->Arg(2);

} // namespace

BENCHMARK_MAIN();
