#pragma once
// The seek rule of the library's buffers: where a move by an offset from
// an origin lands, and which moves are refused before anything changes.

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskFileExceptions.h>

#include <cstdint>
#include <limits>

namespace VorskFile::Detail {

// How far a forward move from the current position may reach.
enum class ForwardLimit : std::uint8_t {
    SIZE,  // the end of the data
    RANGE, // the largest position (a growing side)
};

// The target of a move by `offset` from `origin` (start, end, current) in
// `direction` (forward, anything else backward) for a side at `position`
// of data of `size` bytes. Refused, with SeekOutOfRangeException: any move
// backward from the start (even by 0), a move backward past 0, a move
// forward from the end past the largest position, and a move forward from
// the current position past the size or the largest position (`limit`).
// Another origin aims at 0. A move forward from the start or the end may
// still land past the size: the caller decides.
template <class SizeT>
SizeT SeekTarget(SizeT offset, std::int32_t origin, std::int32_t direction, SizeT position, SizeT size,
                 ForwardLimit limit)
{
    using Buffer = Vorsk::BinaryStreamBufT<SizeT>;
    constexpr SizeT MAX = std::numeric_limits<SizeT>::max();
    const bool forward = direction == Buffer::FORWARD;
    switch (origin) {
    case Buffer::BEGIN:
        if (!forward)
            throw SeekOutOfRangeException();
        return offset;
    case Buffer::END:
        if (forward) {
            if (offset > MAX - size)
                throw SeekOutOfRangeException();
            return size + offset;
        }
        if (offset > size)
            throw SeekOutOfRangeException();
        return size - offset;
    case Buffer::CURRENT:
        if (forward) {
            const SizeT room = limit == ForwardLimit::RANGE ? MAX - position : (position > size ? 0 : size - position);
            if (offset > room)
                throw SeekOutOfRangeException();
            return position + offset;
        }
        if (offset > position)
            throw SeekOutOfRangeException();
        return position - offset;
    default:
        return 0;
    }
}

} // namespace VorskFile::Detail
