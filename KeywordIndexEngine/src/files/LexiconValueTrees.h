#pragma once
// The custom-field value trees of a slice's lexicon: their key types, the
// keys' record bytes and orders, and the four tree types.
//
// String values: key (name, value), each a u16 length and the bytes, in
// the stored order of the pair (name first); value the term id.
// Numbers and dates: key value (f64, i32 or u32), then the name (u16
// length and bytes), ordered by name first and then by value, so that one
// field's records are contiguous and sorted by value although the value
// comes first in the bytes; value the document id.

#include <VorskBTree/VorskBTreeMap.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace Tolvan {

// Field name, then value text.
using StringCustomFieldKey = std::pair<std::string, std::string>;

template <class T>
struct NumberCustomFieldKey {
    std::string Name;
    T Value{};
};

using DoubleCustomFieldKey = NumberCustomFieldKey<double>;
using LongCustomFieldKey = NumberCustomFieldKey<std::int32_t>;
using DateCustomFieldKey = NumberCustomFieldKey<std::uint32_t>;

namespace Detail {

template <class T>
struct NumberCustomFieldKeyTraits {
    static std::uint32_t Size(const NumberCustomFieldKey<T>& key)
    {
        return static_cast<std::uint32_t>(sizeof(T)) + VorskBTree::BTreeTraitsT<std::string>::Size(key.Name);
    }
    static void Write(const NumberCustomFieldKey<T>& key, std::uint8_t* buffer, std::uint32_t size)
    {
        std::memcpy(buffer, &key.Value, sizeof(T));
        VorskBTree::BTreeTraitsT<std::string>::Write(key.Name, buffer + sizeof(T), size - sizeof(T));
    }
    static std::uint32_t Read(NumberCustomFieldKey<T>& key, const std::uint8_t* data, std::uint32_t size)
    {
        if (size < sizeof(T))
            VorskBTree::Detail::ThrowEndOfData();
        std::memcpy(&key.Value, data, sizeof(T));
        return static_cast<std::uint32_t>(sizeof(T)) +
               VorskBTree::BTreeTraitsT<std::string>::Read(key.Name, data + sizeof(T), size - static_cast<std::uint32_t>(sizeof(T)));
    }
};

// Three-way comparison of two values; doubles numerically with every NaN
// after every number (a strict weak order all the same).
template <class T>
int CompareCustomFieldValues(T a, T b)
{
    if (a < b)
        return -1;
    if (b < a)
        return 1;
    if constexpr (std::is_floating_point_v<T>) {
        const bool aNaN = std::isnan(a);
        const bool bNaN = std::isnan(b);
        if (aNaN != bNaN)
            return aNaN ? 1 : -1;
    }
    return 0;
}

template <class T>
struct NumberCustomFieldKeyLess {
    // Name first, then value. Keys too short for a value (damaged) order
    // first, by their length.
    static int Order(const VorskBTree::Record& a, const VorskBTree::Record& b)
    {
        if (a.KeySize < sizeof(T) || b.KeySize < sizeof(T)) {
            const std::uint32_t x = a.KeySize < sizeof(T) ? a.KeySize : sizeof(T);
            const std::uint32_t y = b.KeySize < sizeof(T) ? b.KeySize : sizeof(T);
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        const std::uint8_t* x = a.Key + sizeof(T);
        const std::uint8_t* y = b.Key + sizeof(T);
        const int names = VorskBTree::FastLess<std::string>::Order(x, a.Key + a.KeySize, y, b.Key + b.KeySize);
        if (names != 0)
            return names;
        T u;
        T v;
        std::memcpy(&u, a.Key, sizeof(T));
        std::memcpy(&v, b.Key, sizeof(T));
        return CompareCustomFieldValues(u, v);
    }
    bool operator()(const VorskBTree::Record& a, const VorskBTree::Record& b) const { return Order(a, b) < 0; }
};

// The 4-byte id stored as the value of a record.
bool LexiconIDOfRecord(const VorskBTree::Record& record, std::uint32_t& id);

// The id stored under `key` in a unique-key tree, read in place (no copy
// of the key); false when the key is absent.
template <class Tree, class Key>
bool FindLexiconID(const Tree& tree, const Key& key, std::uint32_t& id)
{
    const VorskBTree::BTree::CacheOperation scope(tree);
    const auto found = tree.Find(key);
    if (found == tree.End())
        return false;
    const auto& position = found.GetPosition();
    return LexiconIDOfRecord(tree.GetRecord(position.GetCurrentPage(), position.GetCurrentRecord()), id);
}

template <class T>
using NumberValueTreeBase = VorskBTree::BTreeMultiMap<NumberCustomFieldKey<T>, std::uint32_t, NumberCustomFieldKeyLess<T>,
                                                      NumberCustomFieldKeyTraits<T>>;

class StringValueTree : public VorskBTree::BTreeMap<StringCustomFieldKey, std::uint32_t> {
public:
    using BTreeMap::BTreeMap;
};

class DoubleValueTree : public NumberValueTreeBase<double> {
public:
    using Base = NumberValueTreeBase<double>;
    using Base::Base;
};

class LongValueTree : public NumberValueTreeBase<std::int32_t> {
public:
    using Base = NumberValueTreeBase<std::int32_t>;
    using Base::Base;
};

class DateValueTree : public NumberValueTreeBase<std::uint32_t> {
public:
    using Base = NumberValueTreeBase<std::uint32_t>;
    using Base::Base;
};

} // namespace Detail
} // namespace Tolvan
