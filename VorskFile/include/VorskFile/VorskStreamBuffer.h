#pragma once
// Binary stream buffers over the C++ library's byte streams: OStreamBuffer
// writes to an output stream, IStreamBuffer reads an input stream.
//
// Positions are the stream's own, cut to 32 bits; 0xFFFFFFFF stands for no
// position (a stream in a failed state, or one that cannot tell). A write
// the stream does not take whole is reported: the count says what it took
// and the stream is left in the bad state, so Write throws
// BinaryStreamPutEOFException. A read at the end returns what was left.
// Operations the direction does not offer are programming errors
// (std::logic_error).

#include <VorskFile/VorskFileExport.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <cstdint>
#include <iosfwd>

namespace VorskFile {

class VORSKFILE_EXPORT OStreamBuffer : public Vorsk::BinaryStreamBuf {
public:
    // Does not own the stream.
    explicit OStreamBuffer(std::ostream& stream);
    // Owns the stream, and deletes it, when `ownsStream` is true.
    OStreamBuffer(std::ostream* stream, bool ownsStream);
    ~OStreamBuffer() override;

    OStreamBuffer(const OStreamBuffer&) = delete;
    OStreamBuffer& operator=(const OStreamBuffer&) = delete;

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    // A move backward from the start, or by 2 GiB or more, is refused
    // (SeekOutOfRangeException); a move the stream refuses shows in the
    // position returned.
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override;
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    // The stream is not flushed: that is its owner's call.
    void vFlush() override {}
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override;
    bool vEndOfFile() const override;

private:
    bool m_OwnsStream;
    std::ostream* m_Stream;
};

class VORSKFILE_EXPORT IStreamBuffer : public Vorsk::BinaryStreamBuf {
public:
    // Does not own the stream.
    explicit IStreamBuffer(std::istream& stream);
    // Owns the stream, and deletes it, when `ownsStream` is true.
    IStreamBuffer(std::istream* stream, bool ownsStream);
    ~IStreamBuffer() override;

    IStreamBuffer(const IStreamBuffer&) = delete;
    IStreamBuffer& operator=(const IStreamBuffer&) = delete;

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override;
    // As OStreamBuffer's write seek; afterwards the stream's state is
    // cleared, so a read that ran into the end does not block what follows.
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override {}
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override;
    bool vEndOfFile() const override;

private:
    bool m_OwnsStream;
    std::istream* m_Stream;
};

} // namespace VorskFile
