/*
 * Compresses data as raw deflate pieces that can be joined into one stream, either on the calling
 * thread or on a pool of workers. ParallelDeflater takes pieces through Submit, lets its threads
 * deflate them side by side, and hands the results back through Next in the order of submission.
 * Each job sits in two queues: m_Waiting feeds the workers and is guarded by m_Lock, while m_Jobs
 * keeps the order and is used without a lock, so calls of Submit and Next must not overlap.
 */
#include <VorskCompression/VorskDeflatePieces.h>

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskCompressionMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>

#include <zlib.h>

#include <algorithm>
#include <stdexcept>
#include <string>

namespace VorskCompression {

namespace {

void CheckPieceCall(int result, int line)
{
    // Z_BUF_ERROR only says that a call could make no progress. The stream stays usable, so the
    // loop in Deflate may go on with more room.
    if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR)
        return;
    throw CompressionException(Vorsk::MakeMessage(Messages::MODULE, Messages::ZLIB_ERROR, __FILE__, line,
                                                  std::string(__FILE__), static_cast<std::int32_t>(line),
                                                  static_cast<std::int32_t>(result)));
}

// One raw deflater, reset for each piece.
class PieceDeflater {
public:
    PieceDeflater(int level, int memoryLevel)
    {
        // Window bits of -15 select raw deflate: no zlib header or trailer stands between pieces
        // that are joined.
        const int result = deflateInit2(&m_Stream, level, Z_DEFLATED, -15, memoryLevel, Z_DEFAULT_STRATEGY);
        if (result != Z_OK)
            CheckPieceCall(result, __LINE__);
    }
    ~PieceDeflater() { deflateEnd(&m_Stream); }
    // A copy would end the same zlib state twice.
    PieceDeflater(const PieceDeflater&) = delete;
    PieceDeflater& operator=(const PieceDeflater&) = delete;

    DeflatedPiece Deflate(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> input, bool last)
    {
        CheckPieceCall(deflateReset(&m_Stream), __LINE__);
        // Only the tail is kept: the bytes nearest the input, which its matches can reach.
        if (dictionary.size() > DEFLATE_DICTIONARY_SIZE)
            dictionary = dictionary.last(DEFLATE_DICTIONARY_SIZE);
        if (!dictionary.empty())
            CheckPieceCall(deflateSetDictionary(&m_Stream, dictionary.data(), static_cast<uInt>(dictionary.size())),
                  __LINE__);
        DeflatedPiece piece;
        piece.InputSize = input.size();
        // Raw deflate carries no checksum, so the piece brings its own. Empty input gives 1, the
        // start value of Adler-32.
        piece.Adler32 = static_cast<std::uint32_t>(
            adler32_z(1, input.empty() ? Z_NULL : input.data(), static_cast<z_size_t>(input.size())));
        // The bound of a finished stream, plus a sync flush's empty block.
        piece.Bytes.resize(deflateBound(&m_Stream, static_cast<uLong>(input.size())) + 16);
        m_Stream.next_in = const_cast<Bytef*>(input.data());
        m_Stream.avail_in = static_cast<uInt>(input.size());
        std::size_t written = 0;
        // A sync flush ends the piece on a byte boundary without a final block, so the next piece
        // can follow directly; only the last one closes the stream.
        const int flush = last ? Z_FINISH : Z_SYNC_FLUSH;
        for (;;) {
            m_Stream.next_out = piece.Bytes.data() + written;
            m_Stream.avail_out = static_cast<uInt>(piece.Bytes.size() - written);
            const int result = deflate(&m_Stream, flush);
            CheckPieceCall(result, __LINE__);
            written = piece.Bytes.size() - m_Stream.avail_out;
            // A sync flush is whole when room is left over; the final
            // block when zlib says the stream ended.
            if (last ? result == Z_STREAM_END : m_Stream.avail_out != 0)
                break;
            // Out of room: the next round repeats the same flush and sets next_out anew, since
            // resizing may move the buffer.
            piece.Bytes.resize(piece.Bytes.size() * 2);
        }
        piece.Bytes.resize(written);
        return piece;
    }

private:
    z_stream m_Stream{};
};

// Refuses 0 (stored) and -1 (zlib's default) as well, which deflateInit2 itself would accept.
void CheckPieceLevel(int level)
{
    if (level < 1 || level > 9)
        throw CompressionInvalidCompressionLevelException();
}

} // namespace

DeflatedPiece DeflateRawPiece(std::span<const std::uint8_t> dictionary, std::span<const std::uint8_t> input, bool last,
                              int level, int memoryLevel)
{
    CheckPieceLevel(level);
    PieceDeflater deflater(level, memoryLevel);
    return deflater.Deflate(dictionary, input, last);
}

// secondSize is the byte count behind the second checksum. For "a" (0x00620062) and "b"
// (0x00630063) with size 1 the result is 0x012600C4, the checksum of "ab".
std::uint32_t CombineAdler32(std::uint32_t first, std::uint32_t second, std::uint64_t secondSize)
{
    return static_cast<std::uint32_t>(adler32_combine64(first, second, static_cast<z_off64_t>(secondSize)));
}

ParallelDeflater::ParallelDeflater(int level, int memoryLevel, unsigned threads)
    : m_Level(level), m_MemoryLevel(memoryLevel)
{
    CheckPieceLevel(level);
    // With no worker at all, Next would wait forever.
    threads = std::max(threads, 1u);
    m_Workers.reserve(threads);
    try {
        for (unsigned i = 0; i < threads; ++i)
            m_Workers.emplace_back([this] { Work(); });
    } catch (...) {
        {
            // The destructor does not run when a constructor throws, and destroying a joinable
            // thread ends the program, so the threads already started are stopped and joined here.
            const std::lock_guard lock(m_Lock);
            m_Stopping = true;
        }
        m_Queued.notify_all();
        for (std::thread& worker : m_Workers)
            worker.join();
        throw;
    }
}

ParallelDeflater::~ParallelDeflater()
{
    {
        const std::lock_guard lock(m_Lock);
        m_Stopping = true;
        // Pieces not yet begun are dropped; one in progress is finished before its worker sees
        // m_Stopping.
        m_Waiting.clear();
    }
    m_Queued.notify_all();
    for (std::thread& worker : m_Workers)
        worker.join();
}

void ParallelDeflater::Submit(std::vector<std::uint8_t> bytes, std::size_t dictionarySize, bool last)
{
    auto job = std::make_shared<Job>();
    // The dictionary comes first in the bytes and the input after it: 100 bytes with a
    // dictionarySize of 30 leave 70 bytes of input.
    job->DictionarySize = std::min(dictionarySize, bytes.size());
    job->Bytes = std::move(bytes);
    job->Last = last;
    m_Jobs.push_back(job);
    {
        const std::lock_guard lock(m_Lock);
        m_Waiting.push_back(std::move(job));
    }
    m_Queued.notify_one();
}

DeflatedPiece ParallelDeflater::Next()
{
    if (m_Jobs.empty())
        throw std::logic_error("ParallelDeflater::Next : no piece pending!");
    const std::shared_ptr<Job> job = std::move(m_Jobs.front());
    // The job leaves the queue before the wait, so a failed piece is used up and the next call
    // goes on to the one after it.
    m_Jobs.pop_front();
    std::unique_lock lock(m_Lock);
    m_Finished.wait(lock, [&] { return job->Done; });
    if (job->Error)
        std::rethrow_exception(job->Error);
    return std::move(job->Result);
}

void ParallelDeflater::Work()
{
    // The deflater is made on first use, so that a failure to make one is
    // the piece's error, thrown to the caller by Next.
    std::unique_ptr<PieceDeflater> deflater;
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_Queued.wait(lock, [&] { return m_Stopping || !m_Waiting.empty(); });
        if (m_Stopping)
            return;
        const std::shared_ptr<Job> job = std::move(m_Waiting.front());
        m_Waiting.pop_front();
        // Deflating runs without the lock, so that workers do not hold each other up.
        lock.unlock();
        try {
            if (!deflater)
                deflater = std::make_unique<PieceDeflater>(m_Level, m_MemoryLevel);
            const std::span<const std::uint8_t> all(job->Bytes);
            job->Result = deflater->Deflate(all.first(job->DictionarySize), all.subspan(job->DictionarySize), job->Last);
        } catch (...) {
            job->Error = std::current_exception();
        }
        // The input is no longer needed.
        std::vector<std::uint8_t>().swap(job->Bytes);
        lock.lock();
        // Set under the lock and after Result or Error, so that Next finds them complete once it
        // sees Done.
        job->Done = true;
        m_Finished.notify_all();
    }
}

} // namespace VorskCompression
