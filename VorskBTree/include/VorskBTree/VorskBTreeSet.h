#pragma once
// Typed, sorted sets on a disk B-tree: keys only, equal keys allowed with
// Duplicates = 1. As the maps (VorskBTreeMap.h) otherwise.

#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskBTree/VorskBTreeTypedTree.h>

#include <cstdint>
#include <string>
#include <utility>

namespace VorskBTree {

namespace Detail {

template <class Key, class KeyTraits>
struct KeyDecoder {
    static void Decode(const Record& record, Key& key) { KeyTraits::Read(key, record.Key, record.KeySize); }
    static const Key& KeyOf(const Key& key) { return key; }
};

} // namespace Detail

template <class Key, class Comparison = FastLess<Key>, int Duplicates = 0, class KeyTraits = BTreeTraitsT<Key>>
class BTreeSet : public BTreeTypedTree<Key, Key, Detail::KeyDecoder<Key, KeyTraits>, Comparison, Duplicates, KeyTraits> {
    using Base = BTreeTypedTree<Key, Key, Detail::KeyDecoder<Key, KeyTraits>, Comparison, Duplicates, KeyTraits>;

public:
    using typename Base::iterator;

    // Opens (or creates) the tree file `fileName` (UTF-8).
    explicit BTreeSet(const std::string& fileName, bool fixedKeySize = false,
                      std::uint32_t pageSize = PAGE_SIZE, std::uint32_t cacheSize = DEFAULT_CACHE_SIZE,
                      bool readOnly = false, bool deleteOnClose = false)
        : Base(fileName, fixedKeySize, false, true, pageSize, cacheSize, readOnly, deleteOnClose)
    {
    }

    // Inserts the key; without duplicates an existing key's position comes
    // back with false.
    std::pair<iterator, bool> Insert(const Key& key)
    {
        const auto [position, inserted] = BTree::Insert(this->EncodeKey(key, 0));
        return {iterator(position), inserted};
    }
};

} // namespace VorskBTree
