#pragma once
// Binary stream buffers: sources and sinks of bytes with separate put and
// get positions, under the binary stream encoding of every stored record
// and message.
//
// BinaryStreamBufT implements the public operations over protected virtual
// primitives (vPut .. vCopy) that each concrete buffer (memory, files,
// disk-spilling memory, pipes) provides. Before any new data, Get and Copy
// serve the look-ahead block: bytes that a record parser handed back to the
// buffer. Buffers are counted objects and are used by one thread at a time.

#include <VorskBase/VorskBaseExport.h>
#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace Vorsk {

// The public operations every buffer offers. SizeT is the width of counts
// and positions: unsigned int for the system's buffers, std::uint64_t for
// the large file buffers.
template <class SizeT>
class BaseBinaryStreamBufT : public RefCounted {
public:
    ~BaseBinaryStreamBufT() override = default;

    virtual SizeT Put(const void* source, SizeT count) = 0;
    virtual SizeT Get(void* destination, SizeT count) = 0;
    virtual SizeT Write(const void* source, SizeT count) = 0;
    virtual SizeT Read(void* destination, SizeT count) = 0;
    virtual SizeT Copy(std::u16string& target, SizeT count) = 0;
    virtual SizeT Copy(std::string& target, SizeT count) = 0;
    virtual SizeT Copy(BinaryStreamT<SizeT>& target, SizeT count) = 0;
    virtual SizeT Copy(BaseBinaryStreamBufT& target, SizeT count) = 0;
    virtual void Flush() = 0;
    virtual void Clear() = 0;
    virtual void ClearMemory() = 0;
};

template <class SizeT>
class BinaryStreamBufT : public BaseBinaryStreamBufT<SizeT> {
public:
    enum Origin : std::int32_t { BEGIN = 0, END = 1, CURRENT = 2 };
    enum Direction : std::int32_t { FORWARD = -2, BACKWARD = -1 };

    // The look-ahead block is served first; the block is freed once used up.
    SizeT Put(const void* source, SizeT count) override;
    SizeT Get(void* destination, SizeT count) override;
    // As Put and Get, but a short transfer throws BinaryStreamPutEOFException
    // or BinaryStreamGetEOFException; the bytes moved stay moved.
    SizeT Write(const void* source, SizeT count) override;
    SizeT Read(void* destination, SizeT count) override;
    // Appends the next `count` bytes to the string (a wide string takes them
    // as UTF-16 code units) or writes them to the target; returns the bytes
    // consumed.
    SizeT Copy(std::u16string& target, SizeT count) override;
    SizeT Copy(std::string& target, SizeT count) override;
    SizeT Copy(BinaryStreamT<SizeT>& target, SizeT count) override;
    SizeT Copy(BaseBinaryStreamBufT<SizeT>& target, SizeT count) override;
    void Flush() override;
    void Clear() override;
    void ClearMemory() override;

    SizeT TellP() const { return vTellP(); }
    SizeT SeekP(SizeT offset, Origin origin = BEGIN, Direction direction = FORWARD) { return vSeekP(offset, origin, direction); }
    SizeT TellG() const { return vTellG(); }
    // A rewind (offset 0 from the start) first drops the look-ahead block.
    SizeT SeekG(SizeT offset, Origin origin = BEGIN, Direction direction = FORWARD);

    SizeT Size() const { return vSize(); }
    bool EndOfFile() const { return vEndOfFile(); }
    void ClearEnd() { vClearEnd(); }

    // Tells the buffer that a reader is about to allocate `bytes` of memory
    // for what it reads, beyond the bytes themselves (the objects of a
    // list's elements). A buffer that bounds what a reader may make of its
    // data (a window over untrusted bytes) counts them against that bound
    // and raises BinaryStreamGetEOFException past it; it then answers true,
    // and the reader may allocate them at once. Others answer false.
    bool Charge(std::uint64_t bytes) { return vCharge(bytes); }

    // The concrete buffer's mode byte; the base and the wrappers only carry it.
    std::uint8_t GetMode() const { return m_Mode; }

    // Hands bytes back to the buffer: they are read before any new data.
    // Replaces a block that is still pending.
    void SetLookAhead(std::unique_ptr<std::uint8_t[]> block, SizeT size);
    bool HasLookAhead() const { return m_LookAhead != nullptr; }
    SizeT GetLookAheadSize() const { return m_LookAheadSize; }
    SizeT GetLookAheadPosition() const { return m_LookAheadPosition; }
    void DropLookAhead();

protected:
    explicit BinaryStreamBufT(std::uint8_t mode = 0) : m_Mode(mode) {}

    virtual SizeT vPut(const void* source, SizeT count) = 0;
    virtual SizeT vTellP() const = 0;
    virtual SizeT vSeekP(SizeT offset, Origin origin, Direction direction) = 0;
    virtual SizeT vGet(void* destination, SizeT count) = 0;
    virtual SizeT vTellG() const = 0;
    virtual SizeT vSeekG(SizeT offset, Origin origin, Direction direction) = 0;
    virtual void vFlush() = 0;
    virtual void vClear() = 0;
    virtual void vClearMemory() = 0;
    virtual void vClearEnd() = 0;
    virtual SizeT vSize() const = 0;
    virtual bool vEndOfFile() const = 0;
    // Defaults: pull through vGet in blocks of at most 32768 bytes until
    // `count` bytes are moved or vGet delivers nothing. A wide string takes
    // whole code units; an odd last byte is dropped.
    virtual SizeT vCopy(std::u16string& target, SizeT count);
    virtual SizeT vCopy(std::string& target, SizeT count);
    virtual SizeT vCopy(BaseBinaryStreamBufT<SizeT>& target, SizeT count);
    // Default: nothing bounds what readers make of the data.
    virtual bool vCharge(std::uint64_t) { return false; }

    static constexpr SizeT COPY_BLOCK_SIZE = 32768;

private:
    // The wrapper forwards to the wrapped buffer's primitives.
    friend class BinaryStreamBufWrapper;

    // Moves up to `count` look-ahead bytes to `destination`; returns them.
    SizeT TakeLookAhead(void* destination, SizeT count);

    std::unique_ptr<std::uint8_t[]> m_LookAhead;
    SizeT m_LookAheadSize = 0;
    SizeT m_LookAheadPosition = 0;
    std::uint8_t m_Mode;
};

extern template class VORSKBASE_EXPORT BinaryStreamBufT<unsigned int>;
extern template class VORSKBASE_EXPORT BinaryStreamBufT<std::uint64_t>;

// Forwards to another buffer, which it does not own. The wrapped buffer's
// look-ahead bytes are served first.
class VORSKBASE_EXPORT BinaryStreamBufWrapper : public BinaryStreamBuf {
public:
    explicit BinaryStreamBufWrapper(BinaryStreamBuf& wrapped);

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    // The wrapped buffer's get position less its consumed look-ahead bytes.
    std::uint32_t vTellG() const override;
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;
    void vFlush() override;
    void vClear() override;
    void vClearMemory() override;
    void vClearEnd() override;
    std::uint32_t vSize() const override;
    bool vEndOfFile() const override;
    std::uint32_t vCopy(std::u16string& target, std::uint32_t count) override;
    std::uint32_t vCopy(std::string& target, std::uint32_t count) override;
    std::uint32_t vCopy(BaseBinaryStreamBuf& target, std::uint32_t count) override;
    // The wrapped buffer's bound.
    bool vCharge(std::uint64_t bytes) override { return m_Wrapped.Charge(bytes); }

    BinaryStreamBuf& Wrapped() const { return m_Wrapped; }
    // Copies forward to the wrapped buffer's own copies by default. A wrapper
    // that filters gets (a stop flag, a progress count, a size cap) calls
    // this once constructed so copies pull through its vGet in blocks and
    // the filter sees every byte they move.
    void CopyThroughGet() { m_CopyThroughGet = true; }

private:
    BinaryStreamBuf& m_Wrapped;
    bool m_CopyThroughGet = false;
};

// A wrapper that stops transfers when a flag owned by the caller is raised,
// typically from another thread (hence atomic): before each put, get, tell and seek it
// reads the flag and throws BinaryStreamOperationStopped when it is set. A
// copy reads through the wrapper's own get in blocks, so a long copy stops
// at its next block.
class VORSKBASE_EXPORT BinaryStreamInterruptableBuf : public BinaryStreamBufWrapper {
public:
    BinaryStreamInterruptableBuf(BinaryStreamBuf& wrapped, const std::atomic<bool>& stopFlag);

protected:
    std::uint32_t vPut(const void* source, std::uint32_t count) override;
    std::uint32_t vTellP() const override;
    std::uint32_t vSeekP(std::uint32_t offset, Origin origin, Direction direction) override;
    std::uint32_t vGet(void* destination, std::uint32_t count) override;
    std::uint32_t vTellG() const override;
    std::uint32_t vSeekG(std::uint32_t offset, Origin origin, Direction direction) override;

private:
    void CheckStop() const;

    const std::atomic<bool>& m_StopFlag;
};

} // namespace Vorsk
