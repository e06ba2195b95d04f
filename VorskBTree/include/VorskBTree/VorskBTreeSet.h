#pragma once
// Typed, sorted sets on a disk B-tree: keys only, equal keys allowed with
// Duplicates = 1. As the maps (VorskBTreeMap.h) otherwise.

#include <VorskBTree/VorskBTree.h>
#include <VorskBTree/VorskBTreeMap.h>
#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskBTree/VorskBTreeTypedIterator.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VorskBTree {

template <class Key, class Comparison = FastLess<Key>, int Duplicates = 0, class KeyTraits = BTreeTraitsT<Key>>
class BTreeSet : public BTree {
    struct Decoder {
        static void Decode(const Record& record, Key& key) { KeyTraits::Read(key, record.Key, record.KeySize); }
    };

public:
    using key_type = Key;
    using value_type = Key;
    using iterator = BTreeTypedIterator<Decoder, BTreeIterator, Key>;
    using const_iterator = BTreeTypedIterator<Decoder, BTreeConstIterator, Key>;

    // Opens (or creates) the tree file `fileName` (UTF-8).
    explicit BTreeSet(const std::string& fileName, bool fixedKeySize = false, std::uint32_t pageSize = PAGE_SIZE,
                      std::uint32_t cacheSize = DEFAULT_CACHE_SIZE, bool readOnly = false, bool deleteOnClose = false)
        : BTree(fileName, Duplicates != 0, fixedKeySize, false, true, pageSize, cacheSize, readOnly, deleteOnClose)
    {
        if (fixedKeySize)
            SetFixedKeyLength(KeyTraits::Size(Key{}));
    }

    // Inserts the key; without duplicates an existing key's position comes
    // back with false.
    std::pair<iterator, bool> Insert(const Key& key)
    {
        const std::uint32_t size = KeyTraits::Size(key);
        if (size > GetMaxRecordSize())
            ThrowRecordTooLargeException(GetFileName());
        KeyTraits::Write(key, KeyBuffer(), size);
        const auto [position, inserted] = BTree::Insert(Record{KeyBuffer(), size, nullptr, 0});
        return {iterator(position), inserted};
    }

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
    iterator FindEx(const iterator& position, const Key& key)
    {
        Record record;
        if (!SearchKey(key, record))
            return End();
        return iterator(BTree::FindEx(position.GetPosition(), record));
    }
    iterator LowerBound(const Key& key) { return iterator(BTree::LowerBound(BoundKey(key))); }
    const_iterator LowerBound(const Key& key) const { return const_iterator(BTree::LowerBound(BoundKey(key))); }
    iterator UpperBound(const Key& key) { return iterator(BTree::UpperBound(BoundKey(key))); }
    const_iterator UpperBound(const Key& key) const { return const_iterator(BTree::UpperBound(BoundKey(key))); }

    // Removes the key at `position` and returns the one that followed it.
    iterator Erase(const iterator& position)
    {
        const Key key = *position;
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
    // Removes every occurrence of the key; returns how many.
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
    iterator begin() { return Begin(); }
    iterator end() { return End(); }
    const_iterator begin() const { return Begin(); }
    const_iterator end() const { return End(); }

    using BTree::Clear;

protected:
    bool Compare(const Record& a, const Record& b) const override { return m_Comparison(a, b); }

private:
    Record KeyRecord(const Key& key, std::uint32_t size) const
    {
        std::uint8_t* buffer = const_cast<BTreeSet*>(this)->KeyBuffer();
        if (size > SCRATCH_BUFFER_SIZE) {
            m_LongKey.resize(size);
            buffer = m_LongKey.data();
        }
        KeyTraits::Write(key, buffer, size);
        return Record{buffer, size, nullptr, 0};
    }
    Record BoundKey(const Key& key) const { return KeyRecord(key, KeyTraits::Size(key)); }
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

} // namespace VorskBTree
