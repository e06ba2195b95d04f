#pragma once
// The free blocks of a file: the unused byte ranges that a store of
// variable-sized records (the disk B-tree, the documents manager, the link
// graph) reuses before it lengthens its file.
//
// EmptyListT<T> keeps every free block twice: by (size, offset), the
// allocation order (best fit, lowest offset among equals), and by offset,
// the neighbour order (merging). T is the offset type, std::uint32_t or
// std::uint64_t.
//
// Invariants: both indexes describe the same blocks; blocks are never
// empty, never overlap, and never reach past the largest offset of T.
// Adjacent blocks exist only where merging them would pass the largest
// block size. A range entered twice, or overlapping a free block, is
// refused with EmptyListInvalidBlock rather than entered: handing the same
// bytes out twice would corrupt the store that owns them.

#include <VorskFile/VorskFileExport.h>

#include <cstdint>
#include <map>
#include <set>
#include <utility>

#include <VorskBase/VorskBinaryStreamFwd.h>

namespace VorskFile {

template <class T>
class EmptyListT {
public:
    using SizeIndex = std::set<std::pair<T, T>>; // (size, offset)
    using OffsetIndex = std::map<T, T>;          // offset -> size

    // No merge produces a block larger than `largestBlock` (all ones: no
    // limit). With a non-zero `initialSize` the list starts with the one
    // block [0, initialSize).
    EmptyListT(T largestBlock, T initialSize);
    virtual ~EmptyListT();

    EmptyListT(const EmptyListT&) = default;
    EmptyListT& operator=(const EmptyListT&) = default;

    // Takes the smallest free block of at least `size` bytes (the lowest
    // offset among equals) and sets `offset` to its start. A block of at
    // most `limit` bytes is given whole (`size` becomes its size);
    // a larger one is split: `size` bytes go to the caller and the rest
    // stays free. False, nothing changed, when no block is large enough.
    virtual bool Allocate(T& size, T& offset, T limit);
    // Enters one block as it is, without merging. An empty block is
    // ignored; a block that overlaps a free one or reaches past the largest
    // offset throws EmptyListInvalidBlock, nothing changed.
    virtual void AddBlock(const T& size, const T& offset);
    // Removes [offset, offset + size) from the free space; the range must
    // lie inside one free block, otherwise EmptyListInvalidBlock, nothing
    // changed.
    virtual void Reserve(T size, T offset);
    // Empties the list, then frees [0, initial size) when that is not empty.
    virtual void Clear();

    // Returns [offset, offset + size) to the free space, merged with the
    // free block that ends at `offset` and the one that starts at its end
    // (each only while the result stays within the largest block). An
    // empty range does nothing; a range that is partly free already throws
    // EmptyListInvalidBlock, nothing changed.
    void Free(const T& size, const T& offset);

    // Whether every free block ends at or before `end`: an owner checks a
    // list it loaded against the size of the file that the list describes.
    bool LiesWithin(T end) const;

    // Empties both indexes, without the initial block.
    void RemoveAll() noexcept;

    const SizeIndex& BySize() const { return m_BySize; }
    const OffsetIndex& ByOffset() const { return m_ByOffset; }
    std::size_t Count() const { return m_ByOffset.size(); }
    bool Empty() const { return m_ByOffset.empty(); }
    T LargestBlock() const { return m_LargestBlock; }
    T InitialSize() const { return m_InitialSize; }

private:
    // Takes the block at `at` out of both indexes.
    void TakeOut(typename OffsetIndex::iterator at);

    T m_LargestBlock;
    SizeIndex m_BySize;
    OffsetIndex m_ByOffset;
    T m_InitialSize;
};

// Reads a list in its stored form: a u32 count, then per block its size
// and its offset, each as wide as T, little-endian, in allocation order.
// The list is emptied first. Empty blocks are dropped; a block that
// overlaps another, repeats an offset or reaches past the largest offset
// throws EmptyListInvalidBlock; data that ends early throws the stream's
// end-of-data exception. Either way the blocks read before stay.
template <class T>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, EmptyListT<T>& list);
// Writes the stored form.
template <class T>
VORSKFILE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const EmptyListT<T>& list);

extern template class VORSKFILE_EXPORT EmptyListT<std::uint32_t>;
extern template class VORSKFILE_EXPORT EmptyListT<std::uint64_t>;
extern template Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, EmptyListT<std::uint32_t>&);
extern template Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream&, EmptyListT<std::uint64_t>&);
extern template Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const EmptyListT<std::uint32_t>&);
extern template Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream&, const EmptyListT<std::uint64_t>&);

} // namespace VorskFile
