/*
 * Serves a shared, immutable byte string as a read-only COM stream. Reads, seeks and copies work
 * through one position per stream object, while the bytes themselves are held by shared pointer,
 * so they last as long as any stream over them. Calls that would change the content are refused.
 */
#include "ByteStream.h"

#include <algorithm>
#include <cstring>

namespace Platform::MailModel {

ByteStream::ByteStream(std::shared_ptr<const std::string> bytes) : m_Bytes(std::move(bytes)) {}

HRESULT ByteStream::Read(void* bytes, std::uint32_t count, std::uint32_t* read)
{
    const std::uint64_t size = m_Bytes->size();
    // A position beyond the end counts as nothing available; a bare subtraction would wrap to a
    // huge unsigned number.
    const std::uint64_t available = m_Position < size ? size - m_Position : 0;
    const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, available));
    if (taken != 0)
        std::memcpy(bytes, m_Bytes->data() + m_Position, taken);
    m_Position += taken;
    if (read != nullptr)
        *read = taken;
    // A short read still delivers its bytes: with 10 bytes, position 7 and count 5, it copies 3
    // and answers S_FALSE.
    return taken < count ? S_FALSE : S_OK;
}

HRESULT ByteStream::Write(const void*, std::uint32_t, std::uint32_t* written)
{
    if (written != nullptr)
        *written = 0;
    return STG_E_ACCESSDENIED;
}

HRESULT ByteStream::Seek(LARGE_INTEGER move, std::uint32_t origin, ULARGE_INTEGER* position)
{
    std::int64_t base = 0;
    if (origin == STREAM_SEEK_CUR)
        base = static_cast<std::int64_t>(m_Position);
    else if (origin == STREAM_SEEK_END)
        base = static_cast<std::int64_t>(m_Bytes->size());
    else if (origin != STREAM_SEEK_SET)
        return STG_E_INVALIDFUNCTION;
    // From the end of 10 bytes, a move of -3 gives 7. A target past the end is accepted, but a
    // negative one fails with the position unchanged.
    const std::int64_t target = base + move.QuadPart;
    if (target < 0)
        return STG_E_INVALIDFUNCTION;
    m_Position = static_cast<std::uint64_t>(target);
    if (position != nullptr)
        position->QuadPart = m_Position;
    return S_OK;
}

HRESULT ByteStream::SetSize(ULARGE_INTEGER) { return STG_E_ACCESSDENIED; }

HRESULT ByteStream::CopyTo(IStream* target, ULARGE_INTEGER count, ULARGE_INTEGER* read, ULARGE_INTEGER* written)
{
    if (target == nullptr)
        return STG_E_INVALIDPOINTER;
    const std::uint64_t size = m_Bytes->size();
    const std::uint64_t available = m_Position < size ? size - m_Position : 0;
    // The cap keeps the length within Write's 32-bit count.
    const auto taken = static_cast<std::uint32_t>(std::min<std::uint64_t>({count.QuadPart, available, 0xFFFFFFFFu}));
    std::uint32_t stored = 0;
    const HRESULT result = target->Write(m_Bytes->data() + m_Position, taken, &stored);
    m_Position += taken;
    if (read != nullptr)
        read->QuadPart = taken;
    if (written != nullptr)
        written->QuadPart = stored;
    return result;
}

// Nothing is ever pending, so both succeed without work.
HRESULT ByteStream::Commit(std::uint32_t) { return S_OK; }
HRESULT ByteStream::Revert() { return S_OK; }
HRESULT ByteStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) { return STG_E_INVALIDFUNCTION; }
HRESULT ByteStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, std::uint32_t) { return STG_E_INVALIDFUNCTION; }

HRESULT ByteStream::Stat(STATSTG* status, std::uint32_t)
{
    if (status == nullptr)
        return STG_E_INVALIDPOINTER;
    // Zeroing leaves the name null whatever the flags ask.
    std::memset(status, 0, sizeof *status);
    status->type = STGTY_STREAM;
    status->cbSize.QuadPart = m_Bytes->size();
    return S_OK;
}

HRESULT ByteStream::Clone(IStream** copy)
{
    if (copy == nullptr)
        return STG_E_INVALIDPOINTER;
    auto* clone = new ByteStream(m_Bytes);
    // The copy starts here but then moves independently.
    clone->m_Position = m_Position;
    return clone->HandOut(copy);
}

} // namespace Platform::MailModel
