#include <Pavex/PavexStreams.h>

#include <algorithm>
#include <cstring>

namespace Pavex {

PAVEX_DEFINE_EXCEPTION(EStreamError)
PAVEX_DEFINE_EXCEPTION(EReadError)
PAVEX_DEFINE_EXCEPTION(EWriteError)

TStream::~TStream() = default;

std::int64_t TStream::Size()
{
    const std::int64_t position = Seek(0, TSeekOrigin::soCurrent);
    const std::int64_t size = Seek(0, TSeekOrigin::soEnd);
    Seek(position, TSeekOrigin::soBeginning);
    return size;
}

void TStream::ReadBuffer(void* buffer, std::int64_t count)
{
    if (count != 0 && Read(buffer, count) != count)
        throw EReadError("Stream read error");
}

void TStream::WriteBuffer(const void* buffer, std::int64_t count)
{
    if (count != 0 && Write(buffer, count) != count)
        throw EWriteError("Stream write error");
}

std::int64_t TStream::CopyFrom(TStream& source, std::int64_t count)
{
    if (count == 0) {
        source.SetPosition(0);
        count = source.Size();
    }
    std::int64_t copied = 0;
    std::uint8_t buffer[4096];
    while (copied < count) {
        const std::int64_t step = std::min<std::int64_t>(count - copied, sizeof buffer);
        source.ReadBuffer(buffer, step);
        WriteBuffer(buffer, step);
        copied += step;
    }
    return copied;
}

TMemoryStream::~TMemoryStream() = default;

std::int64_t TMemoryStream::Read(void* buffer, std::int64_t count)
{
    if (count <= 0 || m_Position >= Size())
        return 0;
    const std::int64_t available = std::min(count, Size() - m_Position);
    std::memcpy(buffer, m_Data.data() + m_Position, static_cast<std::size_t>(available));
    m_Position += available;
    return available;
}

std::int64_t TMemoryStream::Write(const void* buffer, std::int64_t count)
{
    if (count <= 0)
        return 0;
    const std::int64_t end = m_Position + count;
    if (end > Size())
        m_Data.resize(static_cast<std::size_t>(end));
    std::memcpy(m_Data.data() + m_Position, buffer, static_cast<std::size_t>(count));
    m_Position = end;
    return count;
}

std::int64_t TMemoryStream::Seek(std::int64_t offset, TSeekOrigin origin)
{
    switch (origin) {
    case TSeekOrigin::soBeginning: m_Position = offset; break;
    case TSeekOrigin::soCurrent: m_Position += offset; break;
    case TSeekOrigin::soEnd: m_Position = Size() + offset; break;
    }
    if (m_Position < 0)
        m_Position = 0;
    return m_Position;
}

void TMemoryStream::SetSize(std::int64_t size)
{
    if (size < 0)
        size = 0;
    m_Data.resize(static_cast<std::size_t>(size));
    if (m_Position > size)
        m_Position = size;
}

void TMemoryStream::Clear()
{
    m_Data.clear();
    m_Position = 0;
}

void TMemoryStream::LoadFromBytes(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    m_Data.assign(bytes, bytes + size);
    m_Position = 0;
}

} // namespace Pavex
