#include <VorskCOMHelper/VorskStreamBuffers.h>

#include <VorskCOMHelper/VorskCOMExceptions.h>

namespace VorskCOM {

namespace StreamBufferDetail {

// A value no stream accepts as an origin.
constexpr std::uint32_t INVALID_STREAM_ORIGIN = 0xFFFFFFFF;

// The IStream face of `stream`; anything but S_OK throws.
Vorsk::SmartPtr<Platform::IStream> StreamFace(const Vorsk::SmartPtr<Platform::IStream>& stream)
{
    Platform::IStream* face = nullptr;
    const Platform::HRESULT result =
        stream->QueryInterface(Platform::IID_IStream, reinterpret_cast<void**>(&face));
    if (result != Platform::S_OK) {
        if (face != nullptr)
            face->Release();
        throw Exception(result, nullptr);
    }
    return Vorsk::SmartPtr<Platform::IStream>(face, false);
}

std::uint32_t SeekStream(Platform::IStream& stream, std::uint32_t offset, Vorsk::BinaryStreamBuf::Origin origin,
                         Vorsk::BinaryStreamBuf::Direction direction)
{
    std::uint32_t streamOrigin = INVALID_STREAM_ORIGIN;
    switch (origin) {
    case Vorsk::BinaryStreamBuf::BEGIN: streamOrigin = Platform::STREAM_SEEK_SET; break;
    case Vorsk::BinaryStreamBuf::END: streamOrigin = Platform::STREAM_SEEK_END; break;
    case Vorsk::BinaryStreamBuf::CURRENT: streamOrigin = Platform::STREAM_SEEK_CUR; break;
    }
    Platform::LARGE_INTEGER move;
    move.QuadPart = direction == Vorsk::BinaryStreamBuf::BACKWARD ? -static_cast<std::int64_t>(offset)
                                                                   : static_cast<std::int64_t>(offset);
    Platform::ULARGE_INTEGER position;
    position.QuadPart = 0;
    Check(stream.Seek(move, streamOrigin, &position));
    return position.LowPart;
}

std::uint32_t TellStream(Platform::IStream& stream)
{
    return SeekStream(stream, 0, Vorsk::BinaryStreamBuf::CURRENT, Vorsk::BinaryStreamBuf::FORWARD);
}

std::uint32_t StreamSize(Platform::IStream& stream)
{
    Platform::STATSTG status = {};
    Check(stream.Stat(&status, Platform::STATFLAG_NONAME));
    return status.cbSize.LowPart;
}

} // namespace StreamBufferDetail

OSequentialStreamBuffer::OSequentialStreamBuffer(const Vorsk::SmartPtr<Platform::ISequentialStream>& stream)
    : Vorsk::BinaryStreamBuf(0), m_SequentialStream(stream)
{
}

OSequentialStreamBuffer::OSequentialStreamBuffer(std::uint8_t mode) : Vorsk::BinaryStreamBuf(mode) {}

OSequentialStreamBuffer::~OSequentialStreamBuffer() = default;

std::uint32_t OSequentialStreamBuffer::vPut(const void* source, std::uint32_t count)
{
    std::uint32_t written = 0;
    Check(m_SequentialStream->Write(source, count, &written));
    return written;
}

ISequentialStreamBuffer::ISequentialStreamBuffer(const Vorsk::SmartPtr<Platform::ISequentialStream>& stream)
    : Vorsk::BinaryStreamBuf(0), m_SequentialStream(stream)
{
}

ISequentialStreamBuffer::ISequentialStreamBuffer(std::uint8_t mode) : Vorsk::BinaryStreamBuf(mode) {}

ISequentialStreamBuffer::~ISequentialStreamBuffer() = default;

std::uint32_t ISequentialStreamBuffer::vGet(void* destination, std::uint32_t count)
{
    std::uint32_t read = 0;
    Check(m_SequentialStream->Read(destination, count, &read));
    if (read == 0)
        m_EndOfData = true;
    return read;
}

OStreamBuffer::OStreamBuffer(const Vorsk::SmartPtr<Platform::IStream>& stream)
    : OSequentialStreamBuffer(3), m_Stream(StreamBufferDetail::StreamFace(stream))
{
    m_SequentialStream = m_Stream.Get();
}

OStreamBuffer::~OStreamBuffer() = default;

std::uint32_t OStreamBuffer::vTellP() const
{
    return StreamBufferDetail::TellStream(*m_Stream);
}

std::uint32_t OStreamBuffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    return StreamBufferDetail::SeekStream(*m_Stream, offset, origin, direction);
}

void OStreamBuffer::vFlush()
{
    m_Stream->Commit(Platform::STGC_DEFAULT);
}

std::uint32_t OStreamBuffer::vSize() const
{
    return StreamBufferDetail::StreamSize(*m_Stream);
}

IStreamBuffer::IStreamBuffer(const Vorsk::SmartPtr<Platform::IStream>& stream)
    : ISequentialStreamBuffer(3), m_Stream(StreamBufferDetail::StreamFace(stream))
{
    m_SequentialStream = m_Stream.Get();
}

IStreamBuffer::~IStreamBuffer() = default;

std::uint32_t IStreamBuffer::vTellG() const
{
    return StreamBufferDetail::TellStream(*m_Stream);
}

std::uint32_t IStreamBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    if (origin == END)
        m_EndOfData = true;
    else if (origin == BEGIN || origin == CURRENT)
        m_EndOfData = false;
    return StreamBufferDetail::SeekStream(*m_Stream, offset, origin, direction);
}

std::uint32_t IStreamBuffer::vSize() const
{
    return StreamBufferDetail::StreamSize(*m_Stream);
}

} // namespace VorskCOM
