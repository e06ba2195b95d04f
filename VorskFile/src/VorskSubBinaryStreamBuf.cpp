/*
 * Shows the part of another buffer from m_Start up to, but not including, m_End as a buffer of its
 * own, with positions counted from m_Start. The positions live in the inner buffer, so moving that
 * one directly moves the window's position too. Seeks pass through Target, which turns a window
 * move into an inner position and refuses to leave the window; transfers stop at m_End.
 */
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <VorskFile/VorskFileExceptions.h>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace VorskFile {

SubBinaryStreamBuf::SubBinaryStreamBuf(const std::uint32_t& start, const std::uint32_t& end,
                                       Vorsk::BinaryStreamBuf& inner)
    : Vorsk::BinaryStreamBuf(3), m_Start(start), m_End(end), m_Inner(inner)
{
    // Equal bounds are accepted and give an empty window, whose transfers return 0.
    if (m_End < m_Start)
        throw SeekOutOfRangeException();
    // Places the read side only. The write side stays where the inner buffer has it, so a writer
    // seeks first.
    m_Inner.SeekG(m_Start, BEGIN, FORWARD);
}

std::uint32_t SubBinaryStreamBuf::InnerReadPosition() const
{
    return m_Inner.TellG() - m_Inner.GetLookAheadPosition();
}

std::uint32_t SubBinaryStreamBuf::Target(std::uint32_t offset, Origin origin, Direction direction,
                                         std::uint32_t position) const
{
    const bool forward = direction == FORWARD;
    std::uint32_t target = 0;
    switch (origin) {
    case BEGIN:
        // Tested before adding, because a wrapped sum could land inside the window by chance. In a
        // window from 100 to 200, 20 forward from the start gives 120.
        if (!forward || offset > std::numeric_limits<std::uint32_t>::max() - m_Start)
            throw SeekOutOfRangeException();
        target = m_Start + offset;
        break;
    case END:
        if (forward ? offset > std::numeric_limits<std::uint32_t>::max() - m_End : offset > m_End)
            throw SeekOutOfRangeException();
        target = forward ? m_End + offset : m_End - offset;
        break;
    case CURRENT:
        // A position beyond m_End is ruled out first, since m_End - position would wrap around. A
        // move backward from there is still possible.
        if (forward ? position > m_End || offset > m_End - position : offset > position)
            throw SeekOutOfRangeException();
        target = forward ? position + offset : position - offset;
        break;
    default:
        target = m_Start;
        break;
    }
    // The window's end itself is a valid target. With a window from 100 to 200, going 60 back from
    // 150 gives 90 and is refused here.
    if (target < m_Start || target > m_End)
        throw SeekOutOfRangeException();
    return target;
}

std::uint32_t SubBinaryStreamBuf::vPut(const void* source, std::uint32_t count)
{
    const std::uint32_t position = m_Inner.TellP();
    // The inner position may lie outside the window; this also keeps the subtraction below from
    // wrapping. At 195 of a window ending at 200, a put of 20 bytes is cut to 5.
    if (position < m_Start || position >= m_End)
        return 0;
    return m_Inner.Put(source, std::min(count, m_End - position));
}

std::uint32_t SubBinaryStreamBuf::vTellP() const
{
    return m_Inner.TellP() - m_Start;
}

std::uint32_t SubBinaryStreamBuf::vSeekP(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target = Target(offset, origin, direction, m_Inner.TellP());
    // Target answers in inner positions, hence the seek from the inner start and the subtraction
    // to get back to window terms.
    return m_Inner.SeekP(target, BEGIN, FORWARD) - m_Start;
}

std::uint32_t SubBinaryStreamBuf::vGet(void* destination, std::uint32_t count)
{
    const std::uint32_t position = InnerReadPosition();
    if (position < m_Start || position >= m_End)
        return 0;
    count = std::min(count, m_End - position);
    return count == 0 ? 0 : m_Inner.Get(destination, count);
}

std::uint32_t SubBinaryStreamBuf::vTellG() const
{
    return InnerReadPosition() - m_Start;
}

std::uint32_t SubBinaryStreamBuf::vSeekG(std::uint32_t offset, Origin origin, Direction direction)
{
    const std::uint32_t target = Target(offset, origin, direction, InnerReadPosition());
    // The inner seek drops the inner look-ahead bytes on a move to 0.
    return m_Inner.SeekG(target, BEGIN, FORWARD) - m_Start;
}

void SubBinaryStreamBuf::vFlush()
{
    m_Inner.Flush();
}

void SubBinaryStreamBuf::vClear()
{
    throw std::logic_error("SubBinaryStreamBuf::Clear: Not implemented!");
}

void SubBinaryStreamBuf::vClearMemory()
{
    throw std::logic_error("SubBinaryStreamBuf::ClearMemory: Not implemented!");
}

void SubBinaryStreamBuf::vClearEnd()
{
    throw std::logic_error("SubBinaryStreamBuf::ClearEnd: Not implemented!");
}

bool SubBinaryStreamBuf::vEndOfFile() const
{
    // Look-ahead bytes handed back to the window and not yet read again
    // still count as data.
    const std::uint32_t position = InnerReadPosition();
    const std::uint32_t pending = GetLookAheadPosition();
    // With the window's end and the inner position both at 200, 3 pending bytes give 197, so the
    // end is not reached yet. More pending bytes than the position counts as 0 instead of
    // wrapping.
    return (pending > position ? 0 : position - pending) >= m_End;
}

} // namespace VorskFile
