/*
 * Keeps the free byte ranges of a space, hands them out and takes them back, joining neighbours.
 * Each block stands in two indexes, by size and offset to find a fit and by offset to find
 * neighbours, and both must change together. Blocks never overlap, which is why looking at the
 * nearest ones is enough. Ranges come in through Free, which joins, or AddBlock, which does not,
 * and leave through Allocate or Reserve.
 */
#include <VorskFile/VorskEmptyList.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskFile/VorskFileExceptions.h>

#include <limits>

namespace VorskFile {

namespace {

template <class T>
constexpr T MAX_OFFSET = std::numeric_limits<T>::max();

// Whether [offset, offset + size) stays within the offset range.
template <class T>
bool FitsRange(T size, T offset)
{
    // Written as a difference because offset + size could wrap. With 32 bits, offset 4294967290
    // leaves room for a size of at most 5.
    return size <= MAX_OFFSET<T> - offset;
}

// Whether [offset, offset + size) shares a byte with a block of `index`.
template <class T>
bool Overlaps(const std::map<T, T>& index, T size, T offset)
{
    // The blocks are apart from each other, so only the nearest on each side matters. With a block
    // of 5 at 10, a range of 3 at 8 overlaps (10 - 8 < 3), while one of 2 only touches it.
    auto next = index.lower_bound(offset);
    if (next != index.end() && next->first - offset < size)
        return true;
    if (next == index.begin())
        return false;
    const auto& previous = *std::prev(next);
    return offset - previous.first < previous.second;
}

} // namespace

template <class T>
EmptyListT<T>::EmptyListT(T largestBlock, T initialSize) : m_LargestBlock(largestBlock), m_InitialSize(initialSize)
{
    if (m_InitialSize != 0)
        Free(m_InitialSize, 0);
}

template <class T>
EmptyListT<T>::~EmptyListT() = default;

template <class T>
void EmptyListT<T>::RemoveAll() noexcept
{
    m_BySize.clear();
    m_ByOffset.clear();
}

template <class T>
void EmptyListT<T>::TakeOut(typename OffsetIndex::iterator at)
{
    // The size index goes first: its key is read through `at`, which the second erase invalidates.
    m_BySize.erase({at->second, at->first});
    m_ByOffset.erase(at);
}

// Enters a block as it is, without joining it to neighbours. Size 0 is ignored; a range that
// leaves the offset range or covers free bytes throws and changes nothing.
template <class T>
void EmptyListT<T>::AddBlock(const T& size, const T& offset)
{
    if (size == 0)
        return;
    if (!FitsRange(size, offset) || Overlaps(m_ByOffset, size, offset))
        throw EmptyListInvalidBlock();
    const auto entered = m_BySize.emplace(size, offset).first;
    try {
        m_ByOffset.emplace(offset, size);
    } catch (...) {
        // Undone so that both indexes still hold the same blocks.
        m_BySize.erase(entered);
        throw;
    }
}

// With blocks of 10 at 0 and 5 at 20, freeing 10 at 10 takes in the follower (15 at 10), then the
// predecessor, and enters 25 at 0. A join that would exceed m_LargestBlock is left out, so
// adjacent blocks can stay separate.
template <class T>
void EmptyListT<T>::Free(const T& size, const T& offset)
{
    if (size == 0)
        return;
    if (!FitsRange(size, offset) || Overlaps(m_ByOffset, size, offset))
        throw EmptyListInvalidBlock();

    T s = size;
    T o = offset;
    if (s <= m_LargestBlock) {
        // The follower: the first block at or after the range, taken in
        // when it starts right at the range's end.
        auto follower = m_ByOffset.lower_bound(o);
        if (follower != m_ByOffset.end() && follower->first - o == s && follower->second <= m_LargestBlock - s) {
            s += follower->second;
            TakeOut(follower);
        }
        // The predecessor: the last block before the range, taken in when
        // it ends right at the range's start.
        if (s <= m_LargestBlock && !m_ByOffset.empty()) {
            // Looked up anew, since the follower's iterator may have been erased above.
            auto at = m_ByOffset.lower_bound(o);
            if (at != m_ByOffset.begin()) {
                const auto predecessor = std::prev(at);
                if (o - predecessor->first == predecessor->second && predecessor->second <= m_LargestBlock - s) {
                    s += predecessor->second;
                    o = predecessor->first;
                    TakeOut(predecessor);
                }
            }
        }
    }
    AddBlock(s, o);
}

// Best fit: the smallest block that is large enough, and among equals the one at the lowest
// offset. A block of at most `limit` is handed out whole and `size` is set to its length. From a
// block of 100, a request for 30 with limit 40 gets 30 and gives 70 back; with limit 100 it gets
// all 100.
template <class T>
bool EmptyListT<T>::Allocate(T& size, T& offset, T limit)
{
    const auto found = m_BySize.lower_bound({size, T(0)});
    if (found == m_BySize.end())
        return false;
    const T blockSize = found->first;
    const T blockOffset = found->second;
    m_BySize.erase(found);
    m_ByOffset.erase(blockOffset);
    offset = blockOffset;
    if (blockSize <= limit) {
        size = blockSize;
        return true;
    }
    // Split: the remainder is bytes that were free a moment ago, so it
    // cannot overlap anything.
    Free(blockSize - size, blockOffset + size);
    return true;
}

template <class T>
void EmptyListT<T>::Reserve(T size, T offset)
{
    if (!FitsRange(size, offset))
        throw EmptyListInvalidBlock();
    // The last block starting at or before `offset` is the only one that can contain it.
    auto holder = m_ByOffset.upper_bound(offset);
    if (holder == m_ByOffset.begin())
        throw EmptyListInvalidBlock();
    --holder;
    const T blockOffset = holder->first;
    const T blockSize = holder->second;
    // The range must end inside the block: offset + size <= block end.
    if (offset - blockOffset > blockSize || size > blockSize - (offset - blockOffset))
        throw EmptyListInvalidBlock();
    // The whole block leaves, then the parts around the range return: reserving 10 at 120 in a
    // block of 50 at 100 frees 20 at 100 and 20 at 130.
    TakeOut(holder);
    if (offset > blockOffset)
        Free(offset - blockOffset, blockOffset);
    const T rangeEnd = offset + size;
    const T blockEnd = blockOffset + blockSize;
    if (blockEnd > rangeEnd)
        Free(blockEnd - rangeEnd, rangeEnd);
}

template <class T>
void EmptyListT<T>::Clear()
{
    RemoveAll();
    if (m_InitialSize != 0)
        Free(m_InitialSize, 0);
}

template <class T>
bool EmptyListT<T>::LiesWithin(T end) const
{
    if (m_ByOffset.empty())
        return true;
    // As blocks do not overlap, the last by offset also ends last. Its start is compared first, so
    // that the subtraction cannot wrap.
    const auto& last = *m_ByOffset.rbegin();
    return last.first <= end && last.second <= end - last.first;
}

template <class T>
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, EmptyListT<T>& list)
{
    // This drops the initial block too: the list becomes what the stream holds, with adjacent
    // blocks left unjoined.
    list.RemoveAll();
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        T size;
        T offset;
        stream >> size >> offset;
        list.AddBlock(size, offset);
    }
    return stream;
}

template <class T>
Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const EmptyListT<T>& list)
{
    stream << static_cast<std::uint32_t>(list.BySize().size());
    for (const auto& [size, offset] : list.BySize())
        stream << size << offset;
    return stream;
}

// The template bodies are in this source file, so other files can link only against the types
// named here; a further offset type needs its own lines.
template class EmptyListT<std::uint32_t>;
template class EmptyListT<std::uint64_t>;
template Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, EmptyListT<std::uint32_t>&);
template Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, EmptyListT<std::uint64_t>&);
template Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const EmptyListT<std::uint32_t>&);
template Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const EmptyListT<std::uint64_t>&);

} // namespace VorskFile
