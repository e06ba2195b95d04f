#pragma once
// A window [start, end) over another buffer, so that a part of a stream (a
// MIME section, a ZIP entry, an embedded stream) can be handed to code
// that expects a whole buffer.
//
// The window has no positions of its own: they are the inner buffer's
// positions less `start`, so the inner buffer must not be used through
// another path while the window is in use, and it must outlive the window.
// Reads stop at the window's end; writes store only what fits inside the
// window (a shorter count, which Write turns into
// BinaryStreamPutEOFException); seeks outside [start, end] are refused with
// SeekOutOfRangeException. Emptying the window is a programming error
// (std::logic_error).

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>

namespace VorskFile {

class VORSKFILE_EXPORT SubBinaryStreamBuf : public Vorsk::BinaryStreamBuf {
public:
    // Moves the inner read position to `start` (a window at 0 first drops
    // the inner buffer's look-ahead bytes); the inner write position is
    // left alone. A window that ends before it starts is refused
    // (SeekOutOfRangeException).
    SubBinaryStreamBuf(const std::uint32_t& start, const std::uint32_t& end, Vorsk::BinaryStreamBuf& inner);

    SubBinaryStreamBuf(const SubBinaryStreamBuf&) = delete;
    SubBinaryStreamBuf& operator=(const SubBinaryStreamBuf&) = delete;

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override;
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override { return m_End - m_Start; }
    bool vEndOfFile() const override;

private:
    // The inner read position as its reader sees it: less the look-ahead
    // bytes the inner buffer has handed out.
    std::uint32_t InnerReadPosition() const;
    // The absolute target of a move from `position` (absolute), inside
    // [start, end], or SeekOutOfRangeException.
    std::uint32_t Target(std::uint32_t offset, Origin origin, Direction direction, std::uint32_t position) const;

    std::uint32_t m_Start;
    std::uint32_t m_End;
    Vorsk::BinaryStreamBuf& m_Inner;
};

} // namespace VorskFile
