#pragma once
// The iterators of the typed maps and sets: a position (VorskBTreeIterator.h)
// with a decoded copy of the record there.
//
// The copy is read on the first dereference at a position and kept while
// the position's NeedsReload stays clear; every move, copy and assignment
// sets it, so a record is decoded at most once per position, and scans
// that only move or count positions decode nothing. The rules of
// positions apply: an iterator is valid until its leaf changes.

#include <VorskBTree/VorskBTree.h>

#include <cstdint>
#include <stdexcept>
#include <type_traits>

namespace VorskBTree {

// `Decoder` has static void Decode(const Record&, Value&); `Position` is
// BTreeIterator or BTreeConstIterator.
template <class Decoder, class Position, class Value>
class BTreeTypedIterator {
public:
    using value_type = Value;
    using reference = const Value&;
    using pointer = const Value*;
    using difference_type = std::ptrdiff_t;

    BTreeTypedIterator() = default;
    explicit BTreeTypedIterator(const Position& position) : m_Position(position) {}
    // From a writable iterator to a read-only one.
    template <class Other>
        requires(!std::is_same_v<Other, Position> && std::is_convertible_v<Other, Position>)
    BTreeTypedIterator(const BTreeTypedIterator<Decoder, Other, Value>& other) : m_Position(other.GetPosition())
    {
    }

    const Position& GetPosition() const { return m_Position; }
    bool IsEnd() const { return m_Position.IsEnd(); }

    // The decoded record; the position must not be End.
    const Value& operator*() const
    {
        if (m_Position.NeedsReload())
            Load();
        return m_Value;
    }
    const Value* operator->() const { return &**this; }

    BTreeTypedIterator& operator++()
    {
        ++m_Position;
        return *this;
    }
    BTreeTypedIterator operator++(int)
    {
        BTreeTypedIterator old(*this);
        ++m_Position;
        return old;
    }
    BTreeTypedIterator& operator--()
    {
        --m_Position;
        return *this;
    }
    BTreeTypedIterator operator--(int)
    {
        BTreeTypedIterator old(*this);
        --m_Position;
        return old;
    }
    // The number of forward steps from `other` (at or before this one).
    std::uint32_t operator-(const BTreeTypedIterator& other) const { return m_Position - other.m_Position; }

    // The same position, whatever has been decoded.
    friend bool operator==(const BTreeTypedIterator& a, const BTreeTypedIterator& b)
    {
        return a.m_Position == b.m_Position;
    }

private:
    void Load() const
    {
        if (m_Position.IsEnd() || m_Position.GetBTree() == nullptr)
            throw std::out_of_range("BTreeTypedIterator: dereferencing a position without a record");
        const auto& tree = *m_Position.GetBTree();
        // The record points into its page: decoded inside a scope.
        const BTree::CacheOperation scope(tree);
        Decoder::Decode(tree.GetRecord(m_Position.GetCurrentPage(), m_Position.GetCurrentRecord()), m_Value);
        m_Position.SetNeedsReload(false);
    }

    mutable Position m_Position;
    mutable Value m_Value{};
};

} // namespace VorskBTree
