#pragma once
// A binary stream across COM.
//
// CVorskBinaryStream exposes one binary stream of its creator through
// IVorskBinaryStream; Buffer is the other side, a stream buffer whose data
// lives behind an IVorskBinaryStream, so the record operators of every
// library work over COM. Buffer moves bytes in blocks (4096 bytes for
// every user) to keep interface calls few: reads are answered from its
// read block, writes collect in its write block.

#include <VorskCOM/VorskCOMExport.h>
#include <VorskCOM/VorskCOMInterfaces.h>

#include <VorskCOMHelper/VorskCOMObject.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <mutex>

namespace VorskCOM {

// Calls are serialised on a lock of the object's own (not the object
// lock), so one call's Put or Get is never interleaved with another's.
// The exposed stream is neither owned nor counted: its creator keeps it
// alive while the object may be called. Null out or byte pointers answer
// E_POINTER; without a stream every method answers S_FALSE; a failure of
// the stream's buffer answers its VorskCOM::Exception code, any other
// exception E_UNEXPECTED.
class VORSKCOM_EXPORT CVorskBinaryStream : public Object<CVorskBinaryStream, VorskBinaryStream, IVorskBinaryStream> {
public:
    Platform::HRESULT Put(std::uint32_t count, const void* bytes, std::uint32_t* written) override;
    Platform::HRESULT TellP(std::uint32_t* position) override;
    Platform::HRESULT SeekP(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                            std::uint32_t* position) override;
    Platform::HRESULT Get(std::uint32_t count, std::uint32_t* read, void* bytes) override;
    Platform::HRESULT TellG(std::uint32_t* position) override;
    Platform::HRESULT SeekG(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                            std::uint32_t* position) override;
    Platform::HRESULT Clear() override;
    Platform::HRESULT ClearMemory() override;
    Platform::HRESULT ClearEnd() override;
    Platform::HRESULT Size(std::uint32_t* size) override;
    Platform::HRESULT EndOfFile(std::int32_t* end) override;

    void SetBinaryStream(Vorsk::BinaryStream* stream);

private:
    template <class Body>
    Platform::HRESULT WithStream(Body&& body);

    std::mutex m_StreamLock;
    Vorsk::BinaryStream* m_Stream = nullptr;
};

// A new binary stream object over `stream`, with a reference for the caller.
VORSKCOM_EXPORT Vorsk::SmartPtr<IVorskBinaryStream> CreateBinaryStream(Vorsk::BinaryStream* stream);

// Every stream call answering anything but S_OK (S_FALSE included) throws
// VorskCOM::Exception with that code and leaves the local blocks as they
// were. Local bytes are kept right: reads count from the buffer's own read
// position, EndOfFile is false while unread bytes remain, Clear drops both
// blocks, and ClearEnd and ClearMemory first send pending writes. The
// destructor sends pending writes (a failure loses them). One thread at a
// time.
class VORSKCOM_EXPORT Buffer : public Vorsk::BinaryStreamBuf {
public:
    static constexpr std::uint32_t DEFAULT_BLOCK_SIZE = 4096;

    explicit Buffer(std::uint32_t blockSize = DEFAULT_BLOCK_SIZE);
    Buffer(Vorsk::SmartPtr<IVorskBinaryStream> stream, std::uint32_t blockSize = DEFAULT_BLOCK_SIZE);
    ~Buffer() override;

    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    // Works over `stream` from now on; pending writes are dropped unsent
    // and unread bytes discarded (flush first after writing).
    void SetStream(const Vorsk::SmartPtr<IVorskBinaryStream>& stream);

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
    std::uint32_t vSize() const override;
    bool vEndOfFile() const override;

private:
    // Sends the write block (even when empty).
    void PutInBuffer();
    // Refills the read block.
    void GetOutBuffer();
    void DropReadBlock() noexcept { m_ReadPosition = m_ReadCount = 0; }
    std::uint32_t Unread() const noexcept { return m_ReadCount - m_ReadPosition; }

    std::uint32_t m_BlockSize;
    std::unique_ptr<std::uint8_t[]> m_WriteBlock;
    std::unique_ptr<std::uint8_t[]> m_ReadBlock;
    Vorsk::SmartPtr<IVorskBinaryStream> m_Stream;
    std::uint32_t m_WriteCount = 0;
    std::uint32_t m_ReadPosition = 0;
    std::uint32_t m_ReadCount = 0;
};

} // namespace VorskCOM
