#pragma once
// The writing side of a compressed journal: one zlib stream (level 1,
// memory level 8, window bits 15) of the bytes put, into a target buffer.
//
// Small bodies are deflated on the writing thread in 64 KiB input blocks,
// each ended with a sync flush, the run ended with the final block: the
// bytes are those the journal always wrote. From the first single write of
// LARGE_WRITE bytes or more (a term list handed over in big pieces) to the
// end of the run, the input is cut into PIECE_SIZE pieces that worker
// threads deflate, each with the 32 KiB before it as preset dictionary;
// the pieces are written in order as they come back, so that the writing
// thread goes on encoding meanwhile. The stream stays one valid zlib
// stream (the Adler-32 of the pieces combined) that the journal's reader
// reads unchanged.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCompression/VorskDeflatePieces.h>

#include <cstdint>
#include <memory>
#include <vector>

struct z_stream_s;

namespace Tolvan::Detail {

class JournalDeflateBuffer : public Vorsk::BinaryStreamBufT<unsigned int> {
public:
    using Buffer = Vorsk::BinaryStreamBufT<unsigned int>;

    static constexpr std::size_t BLOCK_SIZE = 65536;
    static constexpr std::size_t LARGE_WRITE = 65536;
    static constexpr std::size_t PIECE_SIZE = 262144;

    // The target is not owned. `threads` workers deflate a large body's
    // pieces; 0 deflates everything on the writing thread.
    JournalDeflateBuffer(Buffer* target, unsigned threads);
    // Does not end a run: a writer ends it first.
    ~JournalDeflateBuffer() override;
    JournalDeflateBuffer(const JournalDeflateBuffer&) = delete;
    JournalDeflateBuffer& operator=(const JournalDeflateBuffer&) = delete;

    // Attaches another target; a run not ended is abandoned.
    void SetBuffer(Buffer* target);
    // Ends the current run (the target then holds one whole zlib stream),
    // without flushing the target. Nothing is written when nothing was put.
    void EndRun();
    void SetThreads(unsigned threads) { m_Threads = threads; }

    // The uncompressed bytes put, in 64 bits (the owner resets it).
    std::uint64_t m_Written = 0;

protected:
    unsigned int vPut(const void* source, unsigned int count) override;
    unsigned int vTellP() const override;
    unsigned int vSeekP(unsigned int offset, Origin origin, Direction direction) override;
    unsigned int vGet(void* destination, unsigned int count) override;
    unsigned int vTellG() const override;
    unsigned int vSeekG(unsigned int offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    unsigned int vSize() const override;
    bool vEndOfFile() const override;

private:
    Buffer& Target() const;
    void StartRun();
    // Deflates the staged block with a sync flush or, with `finish`, ends
    // the deflate data.
    void DeflateStaged(bool finish);
    void DrainSerial();
    void Remember(const std::uint8_t* bytes, std::size_t size);
    void StartPieces();
    void SubmitPiece(bool last);
    // Writes out finished pieces, in order, until at most `pending` remain.
    void TakePieces(std::size_t pending);
    void WriteTrailer();
    void Abandon();

    Buffer* m_Target;
    unsigned m_Threads;
    z_stream_s* m_Stream = nullptr;
    bool m_RunStarted = false;
    std::uint32_t m_Adler = 1;
    std::vector<std::uint8_t> m_Staged;
    std::vector<std::uint8_t> m_Output;
    // The last input deflated on this thread, for the first piece's dictionary.
    std::vector<std::uint8_t> m_History;
    std::unique_ptr<VorskCompression::ParallelDeflater> m_Pieces;
    // The piece being filled: its dictionary, then its input.
    std::vector<std::uint8_t> m_Piece;
    std::size_t m_PieceDictionary = 0;
};

} // namespace Tolvan::Detail
