/*
 * Carries a binary stream across a COM interface, with one half on each side of it.
 * CVorskBinaryStream answers the interface calls by running them on a native stream under a lock,
 * and reports through HRESULTs. Buffer is the calling half: it gathers writes and reads ahead in
 * blocks, so that small transfers do not each cost an interface call, and turns every answer other
 * than S_OK into an exception. Because of the two blocks, the stream's own positions run behind
 * the writer and ahead of the reader, and the tell and seek methods of Buffer correct for that.
 */
#include <VorskCOM/VorskBinaryStreamObject.h>

#include <algorithm>
#include <cstring>

namespace VorskCOM {

namespace BinaryStreamDetail {

// Any answer but S_OK throws.
void CheckStreamCall(Platform::HRESULT result)
{
    // S_FALSE throws as well, and that is what WithStream answers when no stream is attached.
    if (result != Platform::S_OK)
        throw Exception(result, nullptr);
}

// Origins and directions cross the interface as plain int32 numbers, so both sides must be built
// with the same enumerator values.
Vorsk::BinaryStreamBuf::Origin ToOrigin(std::int32_t origin)
{
    return static_cast<Vorsk::BinaryStreamBuf::Origin>(origin);
}

Vorsk::BinaryStreamBuf::Direction ToDirection(std::int32_t direction)
{
    return static_cast<Vorsk::BinaryStreamBuf::Direction>(direction);
}

} // namespace BinaryStreamDetail

// Runs the body with the lock held from the null check to the end of the call, so SetBinaryStream
// cannot swap the stream in between. Without a stream the body is skipped, the answer is S_FALSE
// and the caller's output stays untouched.
template <class Body>
Platform::HRESULT CVorskBinaryStream::WithStream(Body&& body)
{
    return UnlockedGuard([&] {
        std::lock_guard<std::mutex> lock(m_StreamLock);
        if (m_Stream == nullptr)
            return Platform::S_FALSE;
        body(*m_Stream);
        return Platform::S_OK;
    });
}

Platform::HRESULT CVorskBinaryStream::Put(std::uint32_t count, const void* bytes, std::uint32_t* written)
{
    if (bytes == nullptr || written == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *written = stream.Put(bytes, count); });
}

Platform::HRESULT CVorskBinaryStream::TellP(std::uint32_t* position)
{
    if (position == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *position = stream.GetBuffer().TellP(); });
}

Platform::HRESULT CVorskBinaryStream::SeekP(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                                            std::uint32_t* position)
{
    if (position == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) {
        *position = stream.GetBuffer().SeekP(offset, BinaryStreamDetail::ToOrigin(origin),
                                             BinaryStreamDetail::ToDirection(direction));
    });
}

// The counter comes before the bytes here, while Put takes the bytes first. A read count below the
// requested one is still S_OK.
Platform::HRESULT CVorskBinaryStream::Get(std::uint32_t count, std::uint32_t* read, void* bytes)
{
    if (bytes == nullptr || read == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *read = stream.Get(bytes, count); });
}

Platform::HRESULT CVorskBinaryStream::TellG(std::uint32_t* position)
{
    if (position == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *position = stream.GetBuffer().TellG(); });
}

Platform::HRESULT CVorskBinaryStream::SeekG(std::uint32_t offset, std::int32_t origin, std::int32_t direction,
                                            std::uint32_t* position)
{
    if (position == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) {
        *position = stream.GetBuffer().SeekG(offset, BinaryStreamDetail::ToOrigin(origin),
                                             BinaryStreamDetail::ToDirection(direction));
    });
}

Platform::HRESULT CVorskBinaryStream::Clear()
{
    return WithStream([](Vorsk::BinaryStream& stream) { stream.GetBuffer().Clear(); });
}

Platform::HRESULT CVorskBinaryStream::ClearMemory()
{
    return WithStream([](Vorsk::BinaryStream& stream) { stream.GetBuffer().ClearMemory(); });
}

Platform::HRESULT CVorskBinaryStream::ClearEnd()
{
    return WithStream([](Vorsk::BinaryStream& stream) { stream.GetBuffer().ClearEnd(); });
}

Platform::HRESULT CVorskBinaryStream::Size(std::uint32_t* size)
{
    if (size == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *size = stream.GetBuffer().Size(); });
}

Platform::HRESULT CVorskBinaryStream::EndOfFile(std::int32_t* end)
{
    if (end == nullptr)
        return Platform::E_POINTER;
    return WithStream([&](Vorsk::BinaryStream& stream) { *end = stream.GetBuffer().EndOfFile() ? 1 : 0; });
}

// Waits for a running call to finish before it swaps the stream. After a null, later calls answer
// S_FALSE.
void CVorskBinaryStream::SetBinaryStream(Vorsk::BinaryStream* stream)
{
    std::lock_guard<std::mutex> lock(m_StreamLock);
    m_Stream = stream;
}

Vorsk::SmartPtr<IVorskBinaryStream> CreateBinaryStream(Vorsk::BinaryStream* stream)
{
    CVorskBinaryStream* object = nullptr;
    Check(CVorskBinaryStream::CreateInstance(&object));
    object->SetBinaryStream(stream);
    return Vorsk::SmartPtr<IVorskBinaryStream>(object, false);
}

// A block size of 0 is replaced, because with empty blocks vPut would loop without moving a byte.
// The block members use m_BlockSize in their initialisers, so it has to be declared before them in
// the class.
Buffer::Buffer(std::uint32_t blockSize)
    : m_BlockSize(blockSize != 0 ? blockSize : DEFAULT_BLOCK_SIZE),
      m_WriteBlock(new std::uint8_t[m_BlockSize]),
      m_ReadBlock(new std::uint8_t[m_BlockSize])
{
}

Buffer::Buffer(Vorsk::SmartPtr<IVorskBinaryStream> stream, std::uint32_t blockSize) : Buffer(blockSize)
{
    m_Stream = std::move(stream);
}

Buffer::~Buffer()
{
    try {
        // With nothing pending this makes no call, so a Buffer that never got a stream can be
        // destroyed.
        vFlush();
    } catch (const Exception&) {
        // The pending bytes are lost: a destructor cannot report.
    }
}

// Drops pending writes as well as read-ahead bytes, even if the stream is the same one. Flush
// first if the old stream is to receive them.
void Buffer::SetStream(const Vorsk::SmartPtr<IVorskBinaryStream>& stream)
{
    if (!(stream == m_Stream))
        m_Stream = stream;
    m_WriteCount = 0;
    DropReadBlock();
}

void Buffer::PutInBuffer()
{
    std::uint32_t written = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->Put(m_WriteCount, m_WriteBlock.get(), &written));
    // Reached only if the call succeeded; after an exception the bytes are still pending.
    m_WriteCount = 0;
}

void Buffer::GetOutBuffer()
{
    std::uint32_t read = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->Get(m_BlockSize, &read, m_ReadBlock.get()));
    m_ReadPosition = 0;
    // The cap keeps later copies inside the block, whatever count the stream reports.
    m_ReadCount = std::min(read, m_BlockSize);
}

// Copies into the write block and sends it when it is full and more bytes are waiting. With a
// block of 8, a put of 20 bytes sends 8 and 8 and keeps 4; a put of exactly 8 sends nothing yet.
// Failures arrive as exceptions, so the returned count is the requested one.
std::uint32_t Buffer::vPut(const void* source, std::uint32_t count)
{
    const auto* bytes = static_cast<const std::uint8_t*>(source);
    std::uint32_t left = count;
    while (left > 0) {
        if (m_WriteCount == m_BlockSize)
            PutInBuffer();
        const std::uint32_t taken = std::min(left, m_BlockSize - m_WriteCount);
        std::memcpy(m_WriteBlock.get() + m_WriteCount, bytes, taken);
        m_WriteCount += taken;
        bytes += taken;
        left -= taken;
    }
    return count;
}

std::uint32_t Buffer::vTellP() const
{
    std::uint32_t position = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->TellP(&position));
    // The pending bytes have not reached the stream: position 100 with 12 pending gives 112.
    return position + m_WriteCount;
}

std::uint32_t Buffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    // The pending bytes belong at the old position, so they have to leave before the stream moves.
    PutInBuffer();
    std::uint32_t position = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->SeekP(offset, origin, direction, &position));
    return position;
}

std::uint32_t Buffer::vGet(void* destination, std::uint32_t count)
{
    auto* bytes = static_cast<std::uint8_t*>(destination);
    std::uint32_t copied = 0;
    while (copied < count) {
        if (m_ReadPosition == m_ReadCount) {
            GetOutBuffer();
            // An empty refill means the end of the stream; the caller gets the shorter count.
            if (m_ReadCount == 0)
                break;
        }
        const std::uint32_t taken = std::min(count - copied, Unread());
        std::memcpy(bytes + copied, m_ReadBlock.get() + m_ReadPosition, taken);
        m_ReadPosition += taken;
        copied += taken;
    }
    return copied;
}

std::uint32_t Buffer::vTellG() const
{
    std::uint32_t position = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->TellG(&position));
    // The stream has already passed the whole block: at 4096 with 1000 bytes unread, the reader
    // stands at 3096.
    return position - Unread();
}

std::uint32_t Buffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    // The stream stands `Unread()` bytes ahead of this buffer's read
    // position: a move from the current position is counted from ours.
    if (origin == CURRENT) {
        // With 10 bytes unread, back 5 becomes back 15, forward 25 becomes forward 15, and forward
        // 4 becomes back 6. The last case flips the direction because the unsigned offset cannot
        // go below zero.
        const std::uint32_t unread = Unread();
        if (direction == BACKWARD) {
            offset += unread;
        } else if (offset >= unread) {
            offset -= unread;
        } else {
            offset = unread - offset;
            direction = BACKWARD;
        }
    }
    std::uint32_t position = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->SeekG(offset, origin, direction, &position));
    // The block is dropped only after the move worked; a failed seek leaves the reader where it
    // was.
    DropReadBlock();
    return position;
}

void Buffer::vFlush()
{
    if (m_WriteCount != 0)
        PutInBuffer();
}

// Pending writes are discarded without being sent, unlike in vClearMemory and vClearEnd, which
// flush first.
void Buffer::vClear()
{
    BinaryStreamDetail::CheckStreamCall(m_Stream->Clear());
    m_WriteCount = 0;
    DropReadBlock();
}

void Buffer::vClearMemory()
{
    vFlush();
    BinaryStreamDetail::CheckStreamCall(m_Stream->ClearMemory());
    DropReadBlock();
}

void Buffer::vClearEnd()
{
    vFlush();
    BinaryStreamDetail::CheckStreamCall(m_Stream->ClearEnd());
    DropReadBlock();
}

std::uint32_t Buffer::vSize() const
{
    std::uint32_t size = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->Size(&size));
    return size + m_WriteCount;
}

bool Buffer::vEndOfFile() const
{
    // The stream may already stand at its end while the block still holds bytes for the reader.
    if (Unread() > 0)
        return false;
    std::int32_t end = 0;
    BinaryStreamDetail::CheckStreamCall(m_Stream->EndOfFile(&end));
    return end == 1;
}

} // namespace VorskCOM
