#include "ZorvoInflatingInput.h"

#include <ZorvoConverters/ZorvoConvertersExceptions.h>

#include <VorskFile/VorskFileExceptions.h>

#include <algorithm>

namespace ZorvoConvertersNS {

InflatingInput::InflatingInput(Vorsk::BinaryStreamBuf& compressed, std::uint64_t limit)
    : m_ZLib(1, 8, 15), m_Inflater(&compressed, &m_ZLib, WORK_BUFFER_SIZE), m_Capped(m_Inflater, limit)
{
}

InflatingInput::~InflatingInput() = default;

InflatingInput::CappedBuffer::CappedBuffer(Vorsk::BinaryStreamBuf& inflater, std::uint64_t limit)
    : BinaryStreamBufWrapper(inflater), m_Limit(limit)
{
    // The decompressor's own copies would pass the count by.
    CopyThroughGet();
}

std::uint32_t InflatingInput::CappedBuffer::vGet(void* destination, std::uint32_t count)
{
    // Never ask for more than the cap leaves: what passes it is not read,
    // so the view's own count cannot wrap either.
    const std::uint64_t room = m_Limit - m_Delivered;
    const auto asked = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, room));
    const std::uint32_t got = BinaryStreamBufWrapper::vGet(destination, asked);
    m_Delivered += got;
    if (got == asked && asked < count) {
        // The cap is reached: one more byte means the document is too large.
        std::uint8_t probe;
        if (BinaryStreamBufWrapper::vGet(&probe, 1) != 0)
            throw CorruptedDocumentException();
    }
    return got;
}

std::uint32_t InflatingInput::CappedBuffer::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    if (direction == BACKWARD || origin == END)
        throw VorskFile::SeekOutOfRangeException();
    if (origin == BEGIN) {
        BinaryStreamBufWrapper::vSeekG(0, BEGIN, FORWARD);
        m_Delivered = 0;
    }
    Skip(offset);
    return static_cast<std::uint32_t>(m_Delivered);
}

void InflatingInput::CappedBuffer::Skip(std::uint64_t count)
{
    std::uint8_t block[4096];
    while (count > 0) {
        const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, sizeof block));
        const std::uint32_t got = vGet(block, want);
        if (got == 0)
            return;
        count -= got;
    }
}

} // namespace ZorvoConvertersNS
