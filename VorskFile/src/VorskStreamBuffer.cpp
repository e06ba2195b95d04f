/*
 * Adapts a std::ostream or a std::istream to the binary stream buffer interface, one direction per
 * class; the calls of the other direction and the clearing calls throw. Puts, seeks and position
 * queries work on the stream's rdbuf(), while gets use istream::read, which keeps the stream's
 * state bits up to date. The helpers shared by both classes answer NO_POSITION for a failed
 * stream. A buffer that owns its stream deletes it; otherwise the stream must outlive the buffer.
 */
#include <VorskFile/VorskStreamBuffer.h>

#include <VorskFile/VorskFileExceptions.h>

#include <istream>
#include <ostream>
#include <stdexcept>

namespace VorskFile {

namespace {

constexpr std::uint32_t NO_POSITION = 0xFFFFFFFFu;

bool Failed(const std::ios& stream)
{
    // True for failbit or badbit but not for eofbit alone, so a stream that has merely met its end
    // still answers position queries.
    return stream.fail();
}

// A streambuf reports a failed seek as -1, which converts to 0xFFFFFFFF and so equals NO_POSITION:
// callers have one value to test for.
std::uint32_t Position(std::streampos position)
{
    return static_cast<std::uint32_t>(static_cast<std::streamoff>(position));
}

std::ios::seekdir SeekDirection(std::int32_t origin)
{
    switch (origin) {
    case Vorsk::BinaryStreamBuf::END: return std::ios::end;
    case Vorsk::BinaryStreamBuf::CURRENT: return std::ios::cur;
    // Covers BEGIN and also an origin that is none of the three.
    default: return std::ios::beg;
    }
}

// The refusals both stream buffers share; returns the signed move.
std::streamoff Move(std::uint32_t offset, std::int32_t origin, std::int32_t direction)
{
    const bool forward = direction == Vorsk::BinaryStreamBuf::FORWARD;
    // A move backward from the start is refused even by 0. Offsets from 0x80000000 up are refused
    // as well, so the signed move fits in 32 bits; 5 backward becomes -5.
    if ((origin == Vorsk::BinaryStreamBuf::BEGIN && !forward) || offset >= 0x80000000u)
        throw SeekOutOfRangeException();
    return forward ? static_cast<std::streamoff>(offset) : -static_cast<std::streamoff>(offset);
}

// The stream's position on one side, or NO_POSITION.
std::uint32_t Tell(const std::ios& stream, std::ios::openmode side)
{
    if (Failed(stream))
        return NO_POSITION;
    // A move by 0 from the current position asks where the stream stands without moving it. Going
    // through rdbuf() works on a const stream and for either side.
    return Position(stream.rdbuf()->pubseekoff(0, std::ios::cur, side));
}

// The length of the stream on one side: its end, with the position put
// back. A failed stream answers NO_POSITION.
std::uint32_t Length(const std::ios& stream, std::ios::openmode side)
{
    if (Failed(stream))
        return NO_POSITION;
    std::streambuf* buffer = stream.rdbuf();
    const std::streampos here = buffer->pubseekoff(0, std::ios::cur, side);
    const std::streampos end = buffer->pubseekoff(0, std::ios::end, side);
    // Without a known position there is nothing to go back to.
    if (here != std::streampos(std::streamoff(-1)))
        buffer->pubseekpos(here, side);
    return Position(end);
}

} // namespace

// ---- OStreamBuffer ----------------------------------------------------------

OStreamBuffer::OStreamBuffer(std::ostream& stream) : Vorsk::BinaryStreamBuf(2), m_OwnsStream(false), m_Stream(&stream)
{
}

// The methods use the stream without testing it, so it must not be null. With ownsStream set it
// must come from new, as the destructor deletes it.
OStreamBuffer::OStreamBuffer(std::ostream* stream, bool ownsStream)
    : Vorsk::BinaryStreamBuf(2), m_OwnsStream(ownsStream), m_Stream(stream)
{
}

OStreamBuffer::~OStreamBuffer()
{
    if (m_OwnsStream)
        delete m_Stream;
}

std::uint32_t OStreamBuffer::vPut(const void* source, std::uint32_t count)
{
    if (count == 0)
        return 0;
    // sputn bypasses the stream's own preparation, so the sentry does it: it flushes a tied stream
    // and refuses a stream that is not good. Nothing is written then.
    const std::ostream::sentry ready(*m_Stream);
    if (!ready)
        return 0;
    std::streamsize written = 0;
    try {
        written = m_Stream->rdbuf()->sputn(static_cast<const char*>(source), count);
    } catch (...) {
        // How much went out before the exception is unknown, so it counts as nothing written and
        // the badbit below tells of the failure.
        written = 0;
    }
    if (written < static_cast<std::streamsize>(count))
        m_Stream->setstate(std::ios::badbit);
    return static_cast<std::uint32_t>(written < 0 ? 0 : written);
}

std::uint32_t OStreamBuffer::vTellP() const
{
    return Tell(*m_Stream, std::ios::out);
}

std::uint32_t OStreamBuffer::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::streamoff move = Move(offset, origin, direction);
    // clear() drops the fail bit together with the end-of-file bit. A stream that failed without
    // reaching its end stays failed: the seek is skipped and the result is NO_POSITION.
    if (m_Stream->eof())
        m_Stream->clear();
    if (!Failed(*m_Stream))
        m_Stream->rdbuf()->pubseekoff(move, SeekDirection(origin), std::ios::out);
    // The result of the seek itself is not looked at; the position is read back, so a move the
    // stream refused shows as the place where it really stands.
    return vTellP();
}

std::uint32_t OStreamBuffer::vGet(void*, std::uint32_t)
{
    throw std::logic_error("OStreamBuffer::Get : Not implemented!");
}

std::uint32_t OStreamBuffer::vTellG() const
{
    throw std::logic_error("OStreamBuffer::TellG : Not implemented!");
}

std::uint32_t OStreamBuffer::vSeekG(std::uint32_t, Origin, Direction)
{
    throw std::logic_error("OStreamBuffer::SeekG : Not implemented!");
}

void OStreamBuffer::vClear()
{
    throw std::logic_error("OStreamBuffer::Clear : Not implemented!");
}

void OStreamBuffer::vClearMemory()
{
    throw std::logic_error("OStreamBuffer::ClearMemory : Not implemented!");
}

void OStreamBuffer::vClearEnd()
{
    throw std::logic_error("OStreamBuffer::ClearEnd : Not implemented!");
}

std::uint32_t OStreamBuffer::vSize() const
{
    return Length(*m_Stream, std::ios::out);
}

bool OStreamBuffer::vEndOfFile() const
{
    return m_Stream->eof();
}

// ---- IStreamBuffer ----------------------------------------------------------

IStreamBuffer::IStreamBuffer(std::istream& stream) : Vorsk::BinaryStreamBuf(3), m_OwnsStream(false), m_Stream(&stream)
{
}

IStreamBuffer::IStreamBuffer(std::istream* stream, bool ownsStream)
    : Vorsk::BinaryStreamBuf(3), m_OwnsStream(ownsStream), m_Stream(stream)
{
}

IStreamBuffer::~IStreamBuffer()
{
    if (m_OwnsStream)
        delete m_Stream;
}

std::uint32_t IStreamBuffer::vPut(const void*, std::uint32_t)
{
    throw std::logic_error("IStreamBuffer::Put : Not implemented!");
}

std::uint32_t IStreamBuffer::vTellP() const
{
    throw std::logic_error("PStreamBuffer::TellP : Not implemented!");
}

std::uint32_t IStreamBuffer::vSeekP(std::uint32_t, Origin, Direction)
{
    throw std::logic_error("IStreamBuffer::SeekP: Not implemented!");
}

std::uint32_t IStreamBuffer::vGet(void* destination, std::uint32_t count)
{
    // A short read sets eofbit and failbit: asked for 10 bytes with 4 left, this returns 4, and
    // vTellG answers NO_POSITION until a seek clears the state.
    m_Stream->read(static_cast<char*>(destination), count);
    return static_cast<std::uint32_t>(m_Stream->gcount());
}

std::uint32_t IStreamBuffer::vTellG() const
{
    return Tell(*m_Stream, std::ios::in);
}

std::uint32_t IStreamBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::streamoff move = Move(offset, origin, direction);
    // Reading past the end leaves the stream failed, and without this reset the seek back would be
    // skipped.
    if (m_Stream->eof())
        m_Stream->clear();
    if (!Failed(*m_Stream))
        m_Stream->rdbuf()->pubseekoff(move, SeekDirection(origin), std::ios::in);
    // Unlike the output side, this clears a failure that had nothing to do with the end too, so
    // vTellG below can give a real position even where the seek was skipped.
    m_Stream->clear();
    return vTellG() - GetLookAheadPosition();
}

void IStreamBuffer::vClear()
{
    throw std::logic_error("IStreamBuffer::Clear : Not implemented!");
}

void IStreamBuffer::vClearMemory()
{
    throw std::logic_error("IStreamBuffer::ClearMemory : Not implemented!");
}

void IStreamBuffer::vClearEnd()
{
    throw std::logic_error("IStreamBuffer::ClearEnd : Not implemented!");
}

std::uint32_t IStreamBuffer::vSize() const
{
    return Length(*m_Stream, std::ios::in);
}

bool IStreamBuffer::vEndOfFile() const
{
    // The bit appears only once a read has tried to go past the end; after reading exactly the
    // last byte with vGet this is still false.
    return m_Stream->eof();
}

} // namespace VorskFile
