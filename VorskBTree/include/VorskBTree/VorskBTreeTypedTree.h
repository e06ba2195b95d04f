#pragma once
// What the typed maps and sets (VorskBTreeMap.h, VorskBTreeSet.h) share:
// searches, erasure and iteration by typed key over a tree whose records
// hold an encoded key (and, for maps, an encoded value).
//
// `Decoder` says how a record becomes an element and what the element's
// key is:
//   static void Decode(const Record& record, Element& element);
//   static const Key& KeyOf(const Element& element);
// Keys are encoded with `KeyTraits` and ordered by `Comparison`
// (VorskBTreeTraits.h). One thread at a time per tree, dereferences of its
// iterators included.

#include <VorskBTree/VorskBTree.h>
#include <VorskBTree/VorskBTreeSearch.h>
#include <VorskBTree/VorskBTreeTypedIterator.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskBTree {

// Page size and cache size that the users pass.
inline constexpr std::uint32_t DEFAULT_CACHE_SIZE = 1048576;

template <class Key, class Element, class Decoder, class Comparison, int Duplicates, class KeyTraits>
class BTreeTypedTree : public BTree {
public:
    using key_type = Key;
    using value_type = Element;
    using iterator = BTreeTypedIterator<Decoder, BTreeIterator, Element>;
    using const_iterator = BTreeTypedIterator<Decoder, BTreeConstIterator, Element>;

    // The first record with the key; End when none.
    iterator Find(const Key& key)
    {
        Record record;
        if (!SearchKey(key, record))
            return End();
        return iterator(BTree::Find(record));
    }
    const_iterator Find(const Key& key) const
    {
        Record record;
        if (!SearchKey(key, record))
            return End();
        return const_iterator(BTree::Find(record));
    }
    // The key searched from the leaf of `position` forward (for increasing
    // keys); keys before that leaf are not found.
    iterator FindEx(const iterator& position, const Key& key)
    {
        Record record;
        if (!SearchKey(key, record))
            return End();
        return iterator(BTree::FindEx(position.GetPosition(), record));
    }
    // The first record whose key is not before the key.
    iterator LowerBound(const Key& key) { return iterator(BTree::LowerBound(BoundKey(key))); }
    const_iterator LowerBound(const Key& key) const { return const_iterator(BTree::LowerBound(BoundKey(key))); }
    // The first record whose key is after the key.
    iterator UpperBound(const Key& key) { return iterator(BTree::UpperBound(BoundKey(key))); }
    const_iterator UpperBound(const Key& key) const { return const_iterator(BTree::UpperBound(BoundKey(key))); }

    // Removes the record at `position` and returns the one that followed
    // it (End after the last).
    iterator Erase(const iterator& position)
    {
        const Key key = Decoder::KeyOf(*position);
        // With equal keys, the erased record's place among them tells the
        // one that followed once rebalancing has moved records.
        std::uint32_t before = 0;
        if constexpr (Duplicates != 0)
            before = position.GetPosition() - BTree::LowerBound(BoundKey(key));
        bool positionKnown = false;
        BTreeIterator next;
        BTree::Erase(position.GetPosition(), positionKnown, next);
        if (positionKnown)
            return iterator(next);
        BTreeIterator found = BTree::LowerBound(BoundKey(key));
        for (std::uint32_t i = 0; i < before && !found.IsEnd(); ++i)
            ++found;
        return iterator(found);
    }
    // Removes every record with the key; returns how many.
    std::uint32_t Erase(const Key& key)
    {
        Record record;
        if (!SearchKey(key, record))
            return 0;
        return BTree::Erase(record);
    }

    iterator Begin() { return iterator(BTree::Begin()); }
    const_iterator Begin() const { return const_iterator(BTree::Begin()); }
    iterator End() { return iterator(BTree::End()); }
    const_iterator End() const { return const_iterator(BTree::End()); }
    // For range-based for.
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

    using BTree::Clear;

protected:
    // Opens (or creates) the tree file `fileName` (UTF-8). With
    // `fixedKeySize` every key must encode to the size of a
    // default-constructed one.
    BTreeTypedTree(const std::string& fileName, bool fixedKeySize, bool hasValue, bool fixedValueSize,
                   std::uint32_t pageSize, std::uint32_t cacheSize, bool readOnly, bool deleteOnClose)
        : BTree(fileName, Duplicates != 0, fixedKeySize, hasValue, fixedValueSize, pageSize, cacheSize, readOnly,
                deleteOnClose)
    {
        if (fixedKeySize)
            SetFixedKeyLength(KeyTraits::Size(Key{}));
    }

    bool Compare(const Record& a, const Record& b) const override { return m_Comparison(a, b); }
    std::uint32_t SearchRecords(const PageHeader* page, const Record& key, std::uint32_t low,
                                std::uint32_t high) const override
    {
        return this->SearchRecordsWith(page, key, low, high, m_Comparison);
    }
    std::uint32_t SearchFences(const FenceKey* keys, const std::uint8_t* block, std::uint32_t count,
                               const Record& key) const override
    {
        return this->SearchSortedKeys(keys, block, count, key, m_Comparison);
    }

    // The encoded key in the key scratch buffer, ready for insertion;
    // `valueSize` more bytes must fit the record.
    Record EncodeKey(const Key& key, std::uint32_t valueSize)
    {
        const std::uint32_t size = KeyTraits::Size(key);
        if (size > GetMaxRecordSize() || valueSize > GetMaxRecordSize() - size)
            ThrowRecordTooLargeException(GetFileName());
        KeyTraits::Write(key, KeyBuffer(), size);
        return Record{KeyBuffer(), size, nullptr, 0};
    }

    // The encoded key in the key scratch buffer (or a buffer of its own),
    // for a search; false for a key longer than any record can be: no
    // record has it.
    bool SearchKey(const Key& key, Record& record) const
    {
        const std::uint32_t size = KeyTraits::Size(key);
        if (size > GetMaxRecordSize())
            return false;
        record = KeyRecord(key, size);
        return true;
    }

private:
    // The encoded key: in the scratch buffer, or, longer than that, in a
    // buffer of its own (such a key has no equal, but still a place among
    // the keys).
    Record KeyRecord(const Key& key, std::uint32_t size) const
    {
        std::uint8_t* buffer = const_cast<BTreeTypedTree*>(this)->KeyBuffer();
        if (size > SCRATCH_BUFFER_SIZE) {
            m_LongKey.resize(size);
            buffer = m_LongKey.data();
        }
        KeyTraits::Write(key, buffer, size);
        return Record{buffer, size, nullptr, 0};
    }
    Record BoundKey(const Key& key) const { return KeyRecord(key, KeyTraits::Size(key)); }

    Comparison m_Comparison{};
    mutable std::vector<std::uint8_t> m_LongKey;
};

} // namespace VorskBTree
