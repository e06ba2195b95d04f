#pragma once
// One deflate stream compressed in pieces, on several threads.
//
// A piece is raw deflate data (no header, no trailer) of a run of input,
// compressed with up to the 32 KiB of input that precede it in the stream
// as preset dictionary and ended with a sync flush, or, for the last piece
// of a stream, with the final block. Written one after another in input
// order the pieces are one valid deflate stream: each begins on a byte
// boundary and its back references reach only into the dictionary, which
// the inflater already holds as the output before it. A plain inflater
// reads them unchanged. Each piece carries the Adler-32 of its own input;
// CombineAdler32 folds them, in order, into the checksum of the whole
// (the trailer of a zlib stream). The output differs from that of one
// deflater over the same input only in how matches were found.

#include <VorskCompression/VorskCompressionExport.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

namespace VorskCompression {

// The deflate window: what a piece can refer back to.
inline constexpr std::size_t DEFLATE_DICTIONARY_SIZE = 32768;

struct DeflatedPiece {
    std::vector<std::uint8_t> Bytes;
    // Of the piece's input alone (1 for none).
    std::uint32_t Adler32 = 1;
    std::size_t InputSize = 0;
};

// Deflates `input` as one piece at the given level and memory level (window
// 32 KiB), with the last DEFLATE_DICTIONARY_SIZE bytes of `dictionary` as
// preset dictionary (none when empty). `last` ends the piece with the final
// block instead of a sync flush. zlib's failures (a bad level, no memory)
// throw CompressionException.
VORSKCOMPRESSION_EXPORT DeflatedPiece DeflateRawPiece(std::span<const std::uint8_t> dictionary,
                                                      std::span<const std::uint8_t> input, bool last, int level,
                                                      int memoryLevel);

// The Adler-32 of two inputs one after the other, from theirs and the size
// of the second.
VORSKCOMPRESSION_EXPORT std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second,
                                                     std::uint64_t secondSize);

// Deflates submitted pieces on its own worker threads (each reusing one
// deflater) and hands them back in the order they were submitted. Used by
// one thread at a time; the workers start with the object and stop with it.
class VORSKCOMPRESSION_EXPORT ParallelDeflater {
public:
    // At least one thread. Throws CompressionInvalidCompressionLevelException
    // for a level outside 1 to 9.
    ParallelDeflater(int level, int memoryLevel, unsigned threads);
    // Stops the workers once their current piece is done; pieces not taken
    // with Next are dropped.
    ~ParallelDeflater();
    ParallelDeflater(const ParallelDeflater&) = delete;
    ParallelDeflater& operator=(const ParallelDeflater&) = delete;

    // Queues one piece. The first `dictionarySize` bytes of `bytes` are its
    // dictionary (only the last 32 KiB of them are used), the rest its input.
    void Submit(std::vector<std::uint8_t> bytes, std::size_t dictionarySize, bool last);
    // Pieces submitted and not yet taken.
    std::size_t Pending() const { return m_Jobs.size(); }
    // Waits for the oldest piece not yet taken and hands it over; what its
    // deflating threw is thrown here. Calling it with none pending is a
    // logic error (std::logic_error).
    DeflatedPiece Next();

private:
    struct Job {
        std::vector<std::uint8_t> Bytes;
        std::size_t DictionarySize = 0;
        bool Last = false;
        bool Done = false;
        DeflatedPiece Result;
        std::exception_ptr Error;
    };
    void Work();

    int m_Level;
    int m_MemoryLevel;
    std::mutex m_Lock;
    std::condition_variable m_Queued;
    std::condition_variable m_Finished;
    // In submission order; the workers take the first not yet started.
    std::deque<std::shared_ptr<Job>> m_Jobs;
    std::deque<std::shared_ptr<Job>> m_Waiting;
    bool m_Stopping = false;
    std::vector<std::thread> m_Workers;
};

} // namespace VorskCompression
