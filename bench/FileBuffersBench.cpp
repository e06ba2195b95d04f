/*
 * Times 10000 small records written through a BinaryStream and read back over three kinds of
 * buffer, then a 4 MB document through DiskBuffer. The record benchmarks share WriteRecords and
 * ReadRecords, so their item rates compare directly, while the document reports bytes. Each pass
 * writes first, then reads the same data back.
 */
#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskCFileBuffer.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <string>

namespace {

constexpr int RECORDS = 10000;

// One small record: what index and spool files are made of.
template <class Buffer>
void WriteRecords(Buffer& buffer)
{
    Vorsk::BinaryStream stream(buffer);
    for (std::uint32_t i = 0; i < RECORDS; ++i)
        stream << i << std::uint64_t(i) * 7 << std::string("record");
}

template <class Buffer>
void ReadRecords(Buffer& buffer, benchmark::State& state)
{
    // Extraction has to follow the field order and widths of WriteRecords: 32 bits, 64 bits,
    // string.
    Vorsk::BinaryStream stream(buffer);
    std::uint32_t number;
    std::uint64_t wide;
    std::string text;
    for (int i = 0; i < RECORDS; ++i) {
        stream >> number >> wide >> text;
        benchmark::DoNotOptimize(number);
    }
    // SetItemsProcessed replaces the total, so each call adds to the earlier one: three iterations
    // give 30000.
    state.SetItemsProcessed(state.items_processed() + RECORDS);
}

void MemoryBufferRecords(benchmark::State& state)
{
    VorskFile::MemoryBuffer buffer(65536);
    for (auto _ : state) {
        buffer.Clear();
        WriteRecords(buffer);
        ReadRecords(buffer, state);
    }
}
BENCHMARK(MemoryBufferRecords);

void ByteStreamBufRecords(benchmark::State& state)
{
    for (auto _ : state) {
        // Built anew in each iteration, so its construction and growth are timed, unlike the
        // reused MemoryBuffer above.
        Vorsk::ByteStreamBuf buffer;
        WriteRecords(buffer);
        ReadRecords(buffer, state);
    }
}
BENCHMARK(ByteStreamBufRecords);

void FileBufferRecords(benchmark::State& state)
{
    char pattern[] = "/tmp/vorsk-file-bench-XXXXXX";
    // mkstemp fills in the X characters and creates the file; only the name is needed afterwards.
    const int descriptor = ::mkstemp(pattern);
    ::close(descriptor);
    VorskFile::CFileT<unsigned int> file(pattern);
    for (auto _ : state) {
        file.Open(VorskFile::CFileBase::MODE_CREATE);
        {
            // The scope destroys the writer before the file is rewound for the reader.
            VorskFile::OCFileBufferT<unsigned int> out(&file, static_cast<std::uint32_t>(state.range(0)));
            WriteRecords(out);
        }
        file.Seek(0, VorskFile::CFileBase::FROM_BEGIN, VorskFile::CFileBase::FORWARD);
        VorskFile::ICFileBufferT<unsigned int> in(&file, static_cast<std::uint32_t>(state.range(0)));
        ReadRecords(in, state);
        file.Close();
    }
    file.Delete();
}
BENCHMARK(FileBufferRecords)->Arg(0)->Arg(65536);

// A 4 MB document received the way the instance receives them: a 320 KiB
// window of 64 KiB chunks, the rest in a temporary file.
void DiskBufferDocument(benchmark::State& state)
{
    const std::string block(65536, 'd');
    std::string back(65536, '\0');
    for (auto _ : state) {
        VorskFile::DiskBuffer buffer("", 65536, 327680);
        for (int i = 0; i < 64; ++i)
            buffer.Write(block.data(), 65536);
        buffer.SeekG(0);
        while (buffer.Get(back.data(), 65536) != 0) {
        }
    }
    // Counts the 4194304 bytes once per iteration, though they are both written and read.
    state.SetBytesProcessed(state.iterations() * 64 * 65536);
}
BENCHMARK(DiskBufferDocument);

} // namespace
