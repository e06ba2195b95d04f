/*
 * Puts byte streams over a file, one class for reading and one for writing, each with an optional
 * memory buffer so that small requests need fewer file calls. On the reading side the file runs
 * ahead of the caller, and positions are corrected by the unread bytes; on the writing side it
 * lags behind, and the bytes still held are added. A buffer size of 0 leaves no buffer, and
 * requests go straight to the file. The file pointer is borrowed and shares its position with the
 * stream, so moving the file elsewhere upsets these sums. Operations of the opposite direction
 * throw std::logic_error.
 */
#include <VorskFile/VorskCFileBuffer.h>

#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <stdexcept>

namespace VorskFile {

namespace {

// The largest piece moved between a file and its memory buffer at once.
constexpr std::uint32_t BUFFER_PIECE = 32768;

// BEGIN and unknown origins alike end in the default case and count from the start of the file.
std::int32_t FileMoveMethod(std::int32_t origin)
{
    switch (origin) {
    case Vorsk::BinaryStreamBuf::END: return CFileBase::FROM_END;
    case Vorsk::BinaryStreamBuf::CURRENT: return CFileBase::FROM_CURRENT;
    default: return CFileBase::FROM_BEGIN;
    }
}

std::int32_t FileDirection(std::int32_t direction)
{
    return direction == Vorsk::BinaryStreamBuf::FORWARD ? CFileBase::FORWARD : CFileBase::BACKWARD;
}

} // namespace

// ---- ICFileBufferT ----------------------------------------------------------

template <class T>
ICFileBufferT<T>::ICFileBufferT(CFileT<T>* file, std::uint32_t bufferSize)
    : Vorsk::BinaryStreamBufT<T>(3), m_File(file),
      m_Buffer(bufferSize != 0 ? std::make_unique<MemoryBuffer>(bufferSize) : nullptr), m_Capacity(bufferSize)
{
}

template <class T>
ICFileBufferT<T>::~ICFileBufferT() = default;

// Dereferences m_Buffer unchecked, so callers must first rule out the unbuffered case.
template <class T>
std::uint32_t ICFileBufferT<T>::Unread() const
{
    return m_Buffer->Size() - m_Buffer->TellG();
}

template <class T>
T ICFileBufferT<T>::vPut(const void*, T)
{
    throw std::logic_error("ICFileBufferT<T>::Put : Not implemented!");
}

template <class T>
T ICFileBufferT<T>::vTellP() const
{
    throw std::logic_error("ICFileBuffer::TellP : Not implemented!");
}

template <class T>
T ICFileBufferT<T>::vSeekP(T, Origin, Direction)
{
    throw std::logic_error("ICFileBufferT<T>::SeekP: Not implemented!");
}

template <class T>
T ICFileBufferT<T>::vGet(void* destination, T count)
{
    // A request is at most 4 GiB - 1 bytes, whatever the position type.
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<T>(count, 0xFFFFFFFFu));
    if (m_Buffer == nullptr)
        return m_File->Read(destination, 1, n, false);

    // Refills only once the buffered bytes are used up, since Clear would lose unread ones. A
    // request of m_Capacity bytes or more skips the refill, as buffering it would only add a copy.
    if (!m_Buffer->HasLookAhead() && m_Buffer->EndOfFile() && n < m_Capacity) {
        m_Buffer->Clear();
        std::uint8_t piece[BUFFER_PIECE];
        while (m_Buffer->Size() < m_Capacity) {
            // Both limits matter: the piece must fit the local array and the total must not pass
            // m_Capacity. With a capacity of 50000, the first pass asks for 32768 bytes and the
            // second for 17232. A short read just leads to another pass; only a read of 0 ends the
            // loop early.
            const std::uint32_t read =
                m_File->Read(piece, 1, std::min(m_Capacity - m_Buffer->Size(), BUFFER_PIECE), false);
            if (read == 0)
                break;
            m_Buffer->Write(piece, read);
        }
    }

    const std::uint32_t available = Unread();
    if (n <= available)
        return m_Buffer->Get(destination, n);
    // Drain what is buffered, then read the rest from the file directly;
    // the buffer refills at the next small request.
    const std::uint32_t drained = m_Buffer->Get(destination, available);
    // With 10 bytes buffered and 50 requested, 10 come from the buffer and up to 40 from the file,
    // placed right behind them. The sum is smaller than the request when the file ends first.
    return drained + m_File->Read(static_cast<std::uint8_t*>(destination) + drained, 1, n - drained, false);
}

// With the file at 100 and 30 bytes unread, the caller stands at 70.
template <class T>
T ICFileBufferT<T>::vTellG() const
{
    return m_Buffer == nullptr ? m_File->Tell() : m_File->Tell() - Unread();
}

template <class T>
T ICFileBufferT<T>::vSeekG(T offset, Origin origin, Direction direction)
{
    using Base = Vorsk::BinaryStreamBufT<T>;
    const bool forward = direction == Base::FORWARD;
    if (origin == Base::BEGIN && !forward)
        throw SeekOutOfRangeException();

    if (m_Buffer == nullptr) {
        m_File->Seek(offset, FileMoveMethod(origin), FileDirection(direction));
        return vTellG() - this->GetLookAheadPosition();
    }

    const std::uint32_t size = m_Buffer->Size();
    const std::uint32_t read = m_Buffer->TellG();
    // Taken before anything is cleared, because the relative seeks below still need it after the
    // buffer is emptied.
    const std::uint32_t unread = size - read;
    bool inBuffer = false;
    switch (origin) {
    case Base::BEGIN:
        // The buffer holds the file from byte 0.
        inBuffer = m_File->Tell() <= size && offset < size;
        break;
    case Base::END: inBuffer = !forward && m_File->EndOfFile() && offset < size; break;
    case Base::CURRENT:
        inBuffer = forward ? offset < size && unread > offset : offset < read;
        break;
    default: break;
    }

    if (inBuffer) {
        // The offset was found smaller than a 32-bit size, so narrowing it loses nothing. The
        // casts require MemoryBuffer to number its origins and directions as the stream does.
        m_Buffer->SeekG(static_cast<std::uint32_t>(offset), static_cast<MemoryBuffer::Origin>(origin),
                        static_cast<MemoryBuffer::Direction>(direction));
    } else {
        m_Buffer->Clear();
        // The file stands at the end of the bytes read ahead.
        if (origin == Base::CURRENT) {
            // The caller is behind the file by the unread bytes, so they count towards a forward
            // move and add to a backward one. With 30 unread, 50 forward moves the file 20
            // forward, and 100 backward moves it 130 back.
            if (forward)
                m_File->Seek(offset - unread, CFileBase::FROM_CURRENT, CFileBase::FORWARD);
            else
                m_File->Seek(offset + unread, CFileBase::FROM_CURRENT, CFileBase::BACKWARD);
        } else {
            m_File->Seek(offset, FileMoveMethod(origin), FileDirection(direction));
        }
    }
    return vTellG() - this->GetLookAheadPosition();
}

template <class T>
void ICFileBufferT<T>::vFlush()
{
    throw std::logic_error("ICFileBufferT<T>::Flush: Not implemented!");
}

// The file is not moved back, so bytes read ahead but not yet delivered are skipped.
template <class T>
void ICFileBufferT<T>::vClear()
{
    if (m_Buffer != nullptr)
        m_Buffer->Clear();
}

template <class T>
void ICFileBufferT<T>::vClearMemory()
{
    if (m_Buffer != nullptr)
        m_Buffer->ClearMemory();
}

template <class T>
void ICFileBufferT<T>::vClearEnd()
{
    throw std::logic_error("ICFileBufferT<T>::ClearEnd : Not implemented!");
}

template <class T>
T ICFileBufferT<T>::vSize() const
{
    return m_File->Size();
}

// The file alone may reach its end while the caller still has buffered bytes to read.
template <class T>
bool ICFileBufferT<T>::vEndOfFile() const
{
    return m_File->EndOfFile() && (m_Buffer == nullptr || m_Buffer->EndOfFile());
}

// ---- OCFileBufferT ----------------------------------------------------------

template <class T>
OCFileBufferT<T>::OCFileBufferT(CFileT<T>* file, std::uint32_t bufferSize)
    : Vorsk::BinaryStreamBufT<T>(2), m_File(file),
      m_Buffer(bufferSize != 0 ? std::make_unique<MemoryBuffer>(bufferSize) : nullptr), m_Capacity(bufferSize)
{
}

// Buffered bytes are written here, so the file object must outlive this one.
template <class T>
OCFileBufferT<T>::~OCFileBufferT()
{
    try {
        WriteOut();
    } catch (...) {
        // Nothing may leave a destructor; Flush reports the same failure.
    }
}

template <class T>
void OCFileBufferT<T>::WriteOut()
{
    if (m_Buffer == nullptr || m_Buffer->Size() == 0)
        return;
    std::uint8_t piece[BUFFER_PIECE];
    for (;;) {
        const std::uint32_t taken = m_Buffer->Get(piece, BUFFER_PIECE);
        if (taken == 0)
            break;
        m_File->Write(piece, taken, 1);
    }
    // Get only advances the read position, while Size still counts the bytes taken; clearing
    // brings the size back to 0, on which vPut and vTellP rely.
    m_Buffer->Clear();
}

template <class T>
T OCFileBufferT<T>::vPut(const void* source, T count)
{
    const std::uint32_t n = static_cast<std::uint32_t>(std::min<T>(count, 0xFFFFFFFFu));
    if (m_Buffer == nullptr)
        return m_File->Write(source, 1, n);
    if (n >= m_Capacity) {
        // Older bytes must reach the file before the large block that bypasses the buffer, or
        // their order would change.
        WriteOut();
        return m_File->Write(source, 1, n);
    }
    // With a capacity of 100 and 80 bytes held, a put of 50 stores 20, writes out 100 and stores
    // the other 30. The rest always fits the emptied buffer, since n is below the capacity here. A
    // put that exactly fills the buffer leaves it full until the next call.
    const std::uint32_t room = m_Capacity - m_Buffer->Size();
    const std::uint32_t taken = m_Buffer->Put(source, std::min(room, n));
    if (taken == n)
        return taken;
    WriteOut();
    return taken + m_Buffer->Put(static_cast<const std::uint8_t*>(source) + taken, n - taken);
}

template <class T>
T OCFileBufferT<T>::vTellP() const
{
    return m_File->Tell() + (m_Buffer == nullptr ? 0 : m_Buffer->Size());
}

template <class T>
T OCFileBufferT<T>::vSeekP(T offset, Origin origin, Direction direction)
{
    // Held bytes belong at the old position, so they go out before the file moves.
    WriteOut();
    m_File->Seek(offset, FileMoveMethod(origin), FileDirection(direction));
    return vTellP();
}

template <class T>
T OCFileBufferT<T>::vGet(void*, T)
{
    throw std::logic_error("OCFileBufferT<T>::Get : Not implemented!");
}

template <class T>
T OCFileBufferT<T>::vTellG() const
{
    throw std::logic_error("OCFileBufferT<T>::TellG : Not implemented!");
}

template <class T>
T OCFileBufferT<T>::vSeekG(T, Origin, Direction)
{
    throw std::logic_error("OCFileBufferT<T>::SeekG : Not implemented!");
}

template <class T>
void OCFileBufferT<T>::vFlush()
{
    WriteOut();
    m_File->Flush();
}

// Drops the held bytes without writing them; vTellP falls back to the file's own position.
template <class T>
void OCFileBufferT<T>::vClear()
{
    if (m_Buffer != nullptr)
        m_Buffer->Clear();
}

template <class T>
void OCFileBufferT<T>::vClearMemory()
{
    if (m_Buffer != nullptr)
        m_Buffer->ClearMemory();
}

template <class T>
void OCFileBufferT<T>::vClearEnd()
{
    throw std::logic_error("OCFileBufferT<T>::ClearEnd : Not implemented!");
}

// For a file of 1000 bytes, 30 held at position 990 give 1020, while 30 held at position 100 leave
// 1000.
template <class T>
T OCFileBufferT<T>::vSize() const
{
    // Buffered bytes may overwrite the file's end rather than extend it.
    return std::max<T>(m_File->Size(), vTellP());
}

template <class T>
bool OCFileBufferT<T>::vEndOfFile() const
{
    return m_File->EndOfFile() && (m_Buffer == nullptr || m_Buffer->Size() == 0);
}

// The template bodies are in this source file, so other sources can link only against the position
// types instantiated here.
template class ICFileBufferT<unsigned int>;
template class ICFileBufferT<std::uint64_t>;
template class OCFileBufferT<unsigned int>;
template class OCFileBufferT<std::uint64_t>;

} // namespace VorskFile
