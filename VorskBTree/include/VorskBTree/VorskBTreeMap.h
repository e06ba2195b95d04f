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

#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskBTree/VorskBTreeTypedTree.h>

#include <cstdint>
#include <string>
#include <utility>

namespace VorskBTree {

namespace Detail {

template <class Key, class Value, class KeyTraits, class ValueTraits>
struct PairDecoder {
    static void Decode(const Record& record, std::pair<Key, Value>& pair)
    {
        KeyTraits::Read(pair.first, record.Key, record.KeySize);
        ValueTraits::Read(pair.second, record.Value, record.ValueSize);
    }
    static const Key& KeyOf(const std::pair<Key, Value>& pair) { return pair.first; }
};

} // namespace Detail

template <class Key, class Value, class Comparison = FastLess<Key>, int Duplicates = 0,
          class KeyTraits = BTreeTraitsT<Key>, class ValueTraits = BTreeTraitsT<Value>>
class BTreeMap : public BTreeTypedTree<Key, std::pair<Key, Value>, Detail::PairDecoder<Key, Value, KeyTraits, ValueTraits>,
                                       Comparison, Duplicates, KeyTraits> {
    using Base = BTreeTypedTree<Key, std::pair<Key, Value>, Detail::PairDecoder<Key, Value, KeyTraits, ValueTraits>,
                                Comparison, Duplicates, KeyTraits>;

public:
    using typename Base::iterator;
    using typename Base::value_type;
    using mapped_type = Value;

    // Opens (or creates) the tree file `fileName` (UTF-8).
    explicit BTreeMap(const std::string& fileName, bool fixedKeySize = false, bool fixedValueSize = false,
                      std::uint32_t pageSize = PAGE_SIZE, std::uint32_t cacheSize = DEFAULT_CACHE_SIZE,
                      bool readOnly = false, bool deleteOnClose = false)
        : Base(fileName, fixedKeySize, true, fixedValueSize, pageSize, cacheSize, readOnly, deleteOnClose)
    {
        if (fixedValueSize)
            this->SetFixedValueLength(ValueTraits::Size(Value{}));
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
    // Reads the value of the first record with the key into `value`,
    // reusing its storage; false (`value` unchanged) when there is none.
    // Builds no position and decodes no key: once `value` has room for the
    // values read, a lookup allocates nothing.
    bool Lookup(const Key& key, Value& value) const
    {
        Record record;
        if (!this->SearchKey(key, record))
            return false;
        const BTree::CacheOperation scope(*this);
        Record found;
        if (!this->FindRecord(record, found))
            return false;
        ValueTraits::Read(value, found.Value, found.ValueSize);
        return true;
    }
    // Replaces the record at `position` by the pair, whose key must be the
    // one stored there; returns the record's new position.
    iterator Update(const iterator& position, const value_type& pair)
    {
        return iterator(BTree::Update(position.GetPosition(), Encode(pair)));
    }

private:
    Record Encode(const value_type& pair)
    {
        const std::uint32_t valueSize = ValueTraits::Size(pair.second);
        Record record = this->EncodeKey(pair.first, valueSize);
        ValueTraits::Write(pair.second, this->ValueBuffer(), valueSize);
        record.Value = this->ValueBuffer();
        record.ValueSize = valueSize;
        return record;
    }
};

template <class Key, class Value, class Comparison = FastLess<Key>, class KeyTraits = BTreeTraitsT<Key>,
          class ValueTraits = BTreeTraitsT<Value>>
class BTreeMultiMap : public BTreeMap<Key, Value, Comparison, 1, KeyTraits, ValueTraits> {
public:
    using BTreeMap<Key, Value, Comparison, 1, KeyTraits, ValueTraits>::BTreeMap;
};

} // namespace VorskBTree
