/*
 * Compresses what is put into it and writes it to a target buffer as a zlib stream: header, raw
 * deflate data, Adler-32 trailer. Input is staged and deflated block by block with one zlib state,
 * until a large write, if threads are allowed, switches the rest of the run to pieces deflated in
 * parallel. m_Adler and m_History carry the checksum and the latest input over that switch, so
 * both parts form one stream. Flushing or clearing ends the run first, and the next write begins a
 * new one.
 */
#include "JournalDeflateBuffer.h"

#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskCompressionMessageIds.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskFile/VorskFileExceptions.h>

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace Tolvan::Detail {

namespace {

constexpr int JOURNAL_LEVEL = 1;
constexpr int JOURNAL_MEMORY_LEVEL = 8;
// The zlib header of a 32 KiB window at level 1, no dictionary.
constexpr std::uint8_t ZLIB_HEADER[2] = {0x78, 0x01};

// zlib's failures (no memory, a broken state) as the compression
// library reports them: the file, the line and zlib's result.
#define CheckJournalDeflate(result) CheckJournalDeflateAt((result), __LINE__)

void CheckJournalDeflateAt(int result, int line)
{
    // Z_BUF_ERROR only says that no progress was possible, as when DrainSerial flushes again with
    // nothing left to give, so it is let through.
    if (result == Z_OK || result == Z_STREAM_END || result == Z_BUF_ERROR)
        return;
    throw VorskCompression::CompressionException(
        Vorsk::MakeMessage(VorskCompression::Messages::MODULE, VorskCompression::Messages::ZLIB_ERROR, __FILE__,
                           line, std::string(__FILE__), static_cast<std::int32_t>(line),
                           static_cast<std::int32_t>(result)));
}

[[noreturn]] void NotForWriting(const char* what)
{
    throw std::logic_error(std::string("JournalDeflateBuffer::") + what + " : Not implemented!");
}

} // namespace

JournalDeflateBuffer::JournalDeflateBuffer(Buffer* target, unsigned threads) : m_Target(target), m_Threads(threads)
{
}

// Nothing is written here: input still staged is dropped, so a run has to be ended by vFlush,
// vClear or vClearMemory beforehand.
JournalDeflateBuffer::~JournalDeflateBuffer()
{
    m_Pieces.reset();
    if (m_Stream != nullptr) {
        deflateEnd(m_Stream);
        delete m_Stream;
    }
}

JournalDeflateBuffer::Buffer& JournalDeflateBuffer::Target() const
{
    if (m_Target == nullptr)
        throw std::logic_error("JournalDeflateBuffer : no target buffer!");
    return *m_Target;
}

// Forgets the run without writing a trailer. The zlib state is kept, and StartRun resets it for
// the next run.
void JournalDeflateBuffer::Abandon()
{
    m_Pieces.reset();
    m_Piece = {};
    m_PieceDictionary = 0;
    m_Staged.clear();
    m_History.clear();
    m_RunStarted = false;
}

void JournalDeflateBuffer::SetBuffer(Buffer* target)
{
    m_Target = target;
    Abandon();
}

void JournalDeflateBuffer::StartRun()
{
    if (m_Stream == nullptr) {
        auto* stream = new z_stream{};
        // Negative window bits ask zlib for raw deflate data. Header and trailer are written by
        // this class, because the checksum must also cover the pieces, which do not pass through
        // this zlib state.
        const int result =
            deflateInit2(stream, JOURNAL_LEVEL, Z_DEFLATED, -MAX_WBITS, JOURNAL_MEMORY_LEVEL, Z_DEFAULT_STRATEGY);
        if (result != Z_OK) {
            delete stream;
            // The check lets Z_BUF_ERROR pass, so it is turned into an error that throws;
            // otherwise the code would go on with the deleted stream.
            CheckJournalDeflate(result == Z_BUF_ERROR ? Z_MEM_ERROR : result);
        }
        m_Stream = stream;
    } else {
        CheckJournalDeflate(deflateReset(m_Stream));
    }
    Target().Write(ZLIB_HEADER, sizeof ZLIB_HEADER);
    // The Adler-32 of empty input is 1, not 0.
    m_Adler = 1;
    m_History.clear();
    m_RunStarted = true;
}

void JournalDeflateBuffer::Remember(const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t window = VorskCompression::DEFLATE_DICTIONARY_SIZE;
    if (size >= window) {
        m_History.assign(bytes + size - window, bytes + size);
        return;
    }
    // Drops just enough old bytes to make room. With a window of 32768, a history of 30000 and
    // 8192 new bytes, 24576 old bytes are kept, the oldest 5424 go, and the window is full.
    const std::size_t keep = std::min(m_History.size(), window - size);
    m_History.erase(m_History.begin(), m_History.end() - static_cast<std::ptrdiff_t>(keep));
    m_History.insert(m_History.end(), bytes, bytes + size);
}

void JournalDeflateBuffer::DeflateStaged(bool finish)
{
    if (!m_RunStarted)
        StartRun();
    // The checksum is taken over the input before compression, once for each staged block.
    m_Adler = static_cast<std::uint32_t>(adler32_z(m_Adler, m_Staged.data(), m_Staged.size()));
    if (m_Output.size() < BLOCK_SIZE)
        m_Output.resize(BLOCK_SIZE);
    m_Stream->next_in = m_Staged.data();
    m_Stream->avail_in = static_cast<uInt>(m_Staged.size());
    // The calls the journal always made, so that a body comes out byte for
    // byte as it did: a block is deflated with sync flushes while input and
    // output room are left, output that did not fit then stays in zlib
    // until the next call; the end is deflated until zlib says it is done.
    for (bool done = false; !done;) {
        m_Stream->next_out = m_Output.data();
        m_Stream->avail_out = static_cast<uInt>(m_Output.size());
        if (finish) {
            const int result = deflate(m_Stream, Z_FINISH);
            CheckJournalDeflate(result);
            done = result == Z_STREAM_END;
        } else {
            while (m_Stream->avail_in != 0 && m_Stream->avail_out != 0)
                CheckJournalDeflate(deflate(m_Stream, Z_SYNC_FLUSH));
            done = m_Stream->avail_in == 0;
        }
        const std::size_t produced = m_Output.size() - m_Stream->avail_out;
        if (produced != 0)
            Target().Write(m_Output.data(), static_cast<unsigned int>(produced));
    }
    // The history serves only as dictionary for pieces that may follow, and none follow the final
    // block.
    if (!finish)
        Remember(m_Staged.data(), m_Staged.size());
    m_Staged.clear();
}

void JournalDeflateBuffer::DrainSerial()
{
    // What zlib still holds of the last sync flush, so that the pieces
    // begin on a byte boundary after it.
    m_Stream->next_in = nullptr;
    m_Stream->avail_in = 0;
    // A completely filled output buffer may mean that zlib holds more, so the flush is repeated
    // until a call leaves room.
    do {
        m_Stream->next_out = m_Output.data();
        m_Stream->avail_out = static_cast<uInt>(m_Output.size());
        CheckJournalDeflate(deflate(m_Stream, Z_SYNC_FLUSH));
        const std::size_t produced = m_Output.size() - m_Stream->avail_out;
        if (produced != 0)
            Target().Write(m_Output.data(), static_cast<unsigned int>(produced));
    } while (m_Stream->avail_out == 0);
}

void JournalDeflateBuffer::StartPieces()
{
    // The bytes staged so far end on a byte boundary; the pieces go on
    // from there, the first one's dictionary being what was deflated last.
    if (!m_Staged.empty())
        DeflateStaged(false);
    // A fresh run has written nothing and needs only its header; a running one must first give up
    // what zlib holds back.
    if (!m_RunStarted)
        StartRun();
    else
        DrainSerial();
    m_Pieces = std::make_unique<VorskCompression::ParallelDeflater>(JOURNAL_LEVEL, JOURNAL_MEMORY_LEVEL, m_Threads);
    m_Piece.clear();
    m_Piece.reserve(VorskCompression::DEFLATE_DICTIONARY_SIZE + PIECE_SIZE);
    // The history stands at the front of the first piece, and m_PieceDictionary says how many
    // bytes of it are dictionary and not new input.
    m_Piece.assign(m_History.begin(), m_History.end());
    m_PieceDictionary = m_History.size();
}

void JournalDeflateBuffer::SubmitPiece(bool last)
{
    const std::size_t window = VorskCompression::DEFLATE_DICTIONARY_SIZE;
    std::vector<std::uint8_t> next;
    // The end of this piece becomes the dictionary of the next, so it is copied before the piece
    // is given away.
    if (!last) {
        next.reserve(window + PIECE_SIZE);
        const std::size_t keep = std::min(m_Piece.size(), window);
        next.assign(m_Piece.end() - static_cast<std::ptrdiff_t>(keep), m_Piece.end());
    }
    // Saved first, because the member is set to the next piece's dictionary before Submit is
    // called.
    const std::size_t dictionary = m_PieceDictionary;
    m_PieceDictionary = next.size();
    m_Pieces->Submit(std::exchange(m_Piece, std::move(next)), dictionary, last);
    // Enough pieces in flight to keep every worker busy; the older ones
    // are written out meanwhile, which also bounds the memory held.
    if (!last)
        TakePieces(2 * static_cast<std::size_t>(m_Threads));
}

void JournalDeflateBuffer::TakePieces(std::size_t pending)
{
    while (m_Pieces->Pending() > pending) {
        const VorskCompression::DeflatedPiece piece = m_Pieces->Next();
        if (!piece.Bytes.empty())
            Target().Write(piece.Bytes.data(), static_cast<unsigned int>(piece.Bytes.size()));
        // Each piece has a checksum of its own input; joining it to the one so far needs that
        // input's length, and the pieces must come in the order of the data.
        m_Adler = VorskCompression::CombineAdler32(m_Adler, piece.Adler32, piece.InputSize);
    }
}

void JournalDeflateBuffer::WriteTrailer()
{
    // The zlib format wants the highest byte first: 0x11E60398 is written as 11 E6 03 98.
    const std::uint8_t trailer[4] = {static_cast<std::uint8_t>(m_Adler >> 24), static_cast<std::uint8_t>(m_Adler >> 16),
                                     static_cast<std::uint8_t>(m_Adler >> 8), static_cast<std::uint8_t>(m_Adler)};
    Target().Write(trailer, sizeof trailer);
}

void JournalDeflateBuffer::EndRun()
{
    if (m_Pieces) {
        // Submitted even without new input, since the piece marked as last is the one that ends
        // the deflate data.
        SubmitPiece(true);
        TakePieces(0);
        m_Pieces.reset();
        m_Piece = {};
    } else {
        // Nothing was put since the last run, so no empty stream is written and a repeated flush
        // adds no bytes.
        if (!m_RunStarted && m_Staged.empty())
            return;
        // As the journal always ended a run: the staged block with a sync
        // flush, then the final block.
        if (!m_Staged.empty())
            DeflateStaged(false);
        DeflateStaged(true);
    }
    WriteTrailer();
    m_History.clear();
    m_RunStarted = false;
}

unsigned int JournalDeflateBuffer::vPut(const void* source, unsigned int count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    // The switch holds until EndRun drops the pieces; later small writes of the run go into pieces
    // too. With 0 threads all input stays serial.
    if (!m_Pieces && m_Threads != 0 && count >= LARGE_WRITE)
        StartPieces();
    std::size_t left = count;
    while (left != 0) {
        std::vector<std::uint8_t>& into = m_Pieces ? m_Piece : m_Staged;
        // A piece's dictionary does not use up its room for new input. A full buffer is handed on
        // before the loop goes round, so there is always room for at least one byte.
        const std::size_t capacity = m_Pieces ? m_PieceDictionary + PIECE_SIZE : BLOCK_SIZE;
        const std::size_t piece = std::min(capacity - into.size(), left);
        // A null source stands for `count` zero bytes.
        if (bytes != nullptr) {
            into.insert(into.end(), bytes, bytes + piece);
            bytes += piece;
        } else {
            into.resize(into.size() + piece, 0);
        }
        left -= piece;
        if (into.size() == capacity) {
            if (m_Pieces)
                SubmitPiece(false);
            else
                DeflateStaged(false);
        }
    }
    m_Written += count;
    return count;
}

unsigned int JournalDeflateBuffer::vTellP() const
{
    // The target's position: input still staged or in pieces is not counted in it.
    return Target().TellP();
}

unsigned int JournalDeflateBuffer::vSeekP(unsigned int, Origin, Direction)
{
    NotForWriting("SeekP");
}

unsigned int JournalDeflateBuffer::vGet(void*, unsigned int)
{
    NotForWriting("Get");
}

unsigned int JournalDeflateBuffer::vTellG() const
{
    NotForWriting("TellG");
}

unsigned int JournalDeflateBuffer::vSeekG(unsigned int, Origin, Direction)
{
    NotForWriting("SeekG");
}

void JournalDeflateBuffer::vFlush()
{
    // Ending the run writes the trailer, so the target holds a complete zlib stream before it is
    // flushed.
    EndRun();
    Target().Flush();
}

void JournalDeflateBuffer::vClear()
{
    EndRun();
    Target().Clear();
}

void JournalDeflateBuffer::vClearMemory()
{
    EndRun();
    Target().ClearMemory();
}

void JournalDeflateBuffer::vClearEnd()
{
    NotForWriting("ClearEnd");
}

unsigned int JournalDeflateBuffer::vSize() const
{
    return Target().Size();
}

bool JournalDeflateBuffer::vEndOfFile() const
{
    NotForWriting("EndOfFile");
}

} // namespace Tolvan::Detail
