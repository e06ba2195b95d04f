#pragma once
// Typed, sorted maps on a disk B-tree: BTreeMap (key to value, equal keys
// allowed with Duplicates = 1) and BTreeMultiMap (equal keys allowed).
//
// Keys and values are encoded with their traits (VorskBTreeTraits.h) into
// the tree's scratch buffers and ordered by the comparison class. With the
// fixed-size flags every key (or value) must encode to the size of a
// default-constructed one. Every change belongs to the tree's current
// transaction (PreCommit, Commit, Rollback). One thread at a time per map,
// dereferences of its iterators included.

#include <VorskBTree/VorskBTree.h>
#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskBTree/VorskBTreeTypedIterator.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskBTree {

// Page size and cache size that the users pass.
inline constexpr std::uint32_t DEFAULT_CACHE_SIZE = 1048576;

template <class Key, class Value, class Comparison = FastLess<Key>, int Duplicates = 0,
          class KeyTraits = BTreeTraitsT<Key>, class ValueTraits = BTreeTraitsT<Value>>
class BTreeMap : public BTree {
    struct Decoder {
        static void Decode(const Record& record, std::pair<Key, Value>& pair)
        {
            KeyTraits::Read(pair.first, record.Key, record.KeySize);
            ValueTraits::Read(pair.second, record.Value, record.ValueSize);
        }
    };

public:
    using key_type = Key;
    using mapped_type = Value;
    using value_type = std::pair<Key, Value>;
    using iterator = BTreeTypedIterator<Decoder, BTreeIterator, value_type>;
    using const_iterator = BTreeTypedIterator<Decoder, BTreeConstIterator, value_type>;

    // Opens (or creates) the tree file `fileName` (UTF-8).
    explicit BTreeMap(const std::string& fileName, bool fixedKeySize = false, bool fixedValueSize = false,
                      std::uint32_t pageSize = PAGE_SIZE, std::uint32_t cacheSize = DEFAULT_CACHE_SIZE,
                      bool readOnly = false, bool deleteOnClose = false)
        : BTree(fileName, Duplicates != 0, fixedKeySize, true, fixedValueSize, pageSize, cacheSize, readOnly,
                deleteOnClose)
    {
        if (fixedKeySize)
            SetFixedKeyLength(KeyTraits::Size(Key{}));
        if (fixedValueSize)
            SetFixedValueLength(ValueTraits::Size(Value{}));
    }

    // Inserts the pair; without duplicates an existing key keeps its value
    // and its position comes back with false. A pair larger than
    // GetMaxRecordSize raises BTreeRecordTooLargeException, nothing
    // changed.
    std::pair<iterator, bool> Insert(const value_type& pair)
    {
        const auto [position, inserted] = BTree::Insert(Encode(pair));
        return {iterator(position), inserted};
    }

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
        const Key key = (*position).first;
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
    // Replaces the record at `position` by the pair, whose key must be the
    // one stored there; returns the record's new position.
    iterator Update(const iterator& position, const value_type& pair)
    {
        return iterator(BTree::Update(position.GetPosition(), Encode(pair)));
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
    bool Compare(const Record& a, const Record& b) const override { return m_Comparison(a, b); }

private:
    Record Encode(const value_type& pair)
    {
        const std::uint32_t keySize = KeyTraits::Size(pair.first);
        const std::uint32_t valueSize = ValueTraits::Size(pair.second);
        if (keySize > GetMaxRecordSize() || valueSize > GetMaxRecordSize() - keySize)
            ThrowRecordTooLargeException(GetFileName());
        KeyTraits::Write(pair.first, KeyBuffer(), keySize);
        ValueTraits::Write(pair.second, ValueBuffer(), valueSize);
        return Record{KeyBuffer(), keySize, ValueBuffer(), valueSize};
    }
    // The encoded key: in the scratch buffer, or, longer than that, in a
    // buffer of its own (such a key has no equal, but still a place among
    // the keys).
    Record KeyRecord(const Key& key, std::uint32_t size) const
    {
        std::uint8_t* buffer = const_cast<BTreeMap*>(this)->KeyBuffer();
        if (size > SCRATCH_BUFFER_SIZE) {
            m_LongKey.resize(size);
            buffer = m_LongKey.data();
        }
        KeyTraits::Write(key, buffer, size);
        return Record{buffer, size, nullptr, 0};
    }
    Record BoundKey(const Key& key) const { return KeyRecord(key, KeyTraits::Size(key)); }
    // False for a key longer than any record can be: no record has it.
    bool SearchKey(const Key& key, Record& record) const
    {
        const std::uint32_t size = KeyTraits::Size(key);
        if (size > GetMaxRecordSize())
            return false;
        record = KeyRecord(key, size);
        return true;
    }

    Comparison m_Comparison{};
    mutable std::vector<std::uint8_t> m_LongKey;
};

template <class Key, class Value, class Comparison = FastLess<Key>, class KeyTraits = BTreeTraitsT<Key>,
          class ValueTraits = BTreeTraitsT<Value>>
class BTreeMultiMap : public BTreeMap<Key, Value, Comparison, 1, KeyTraits, ValueTraits> {
public:
    using BTreeMap<Key, Value, Comparison, 1, KeyTraits, ValueTraits>::BTreeMap;
};

} // namespace VorskBTree
