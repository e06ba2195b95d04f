#pragma once
// Keys and values of the typed maps and sets as record bytes, and the two
// key orders.
//
// BTreeTraitsT<T> gives the encoded size of a value, writes it into a byte
// buffer and reads it back. The bytes are those of the binary stream
// encoding: integers little-endian at their width (enumerations 4 bytes,
// bool 1 byte), strings as a u16 count (or 0xFFFF and a u32 count from
// 65535 on) followed by the bytes or UTF-16 code units, pairs as first
// then second, and any other type through its own stream operators
// (operator<< and operator>> on Vorsk::BinaryStream, visible where the map
// is instantiated).
//
// A comparison class orders two records by their keys:
//   bool operator()(const Record& a, const Record& b) const
// FastLess<T> compares the encoded keys without decoding them: unsigned
// numbers at the key's width (signed numbers as the unsigned number of the
// same bits, so negative ones after the positive ones), strings byte by
// byte or code unit by code unit with the shorter first on a tie, pairs
// first component first. Its order is the stored order of keys, so it must
// not change for a type once files exist. A key type whose order is not
// that of its bytes takes Less<T>, which decodes both keys and uses the
// type's operator<. A new key type supplies a FastLess specialisation
// with the static Order below, or uses Less.

#include <VorskBTree/VorskBTreeExport.h>
#include <VorskBTree/VorskBTree.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <utility>

namespace VorskBTree {

namespace Detail {

// Values with their own stream operators, encoded through a binary stream.
using StreamWriter = void (*)(Vorsk::BinaryStream& stream, const void* value);
using StreamReader = void (*)(Vorsk::BinaryStream& stream, void* value);
VORSKBTREE_EXPORT std::uint32_t StreamedSize(StreamWriter write, const void* value);
VORSKBTREE_EXPORT void WriteStreamed(StreamWriter write, const void* value, std::uint8_t* buffer, std::uint32_t size);
// Returns the bytes read.
VORSKBTREE_EXPORT std::uint32_t ReadStreamed(StreamReader read, void* value, const std::uint8_t* data,
                                             std::uint32_t size);

// Stored bytes shorter than their type needs: the binary stream's
// end-of-data error.
[[noreturn]] VORSKBTREE_EXPORT void ThrowEndOfData();

// The length prefix of a string of `count` characters.
inline std::uint32_t PrefixSize(std::size_t count)
{
    return count < 0xFFFF ? 2 : 6;
}
inline std::uint8_t* WritePrefix(std::uint8_t* at, std::size_t count)
{
    if (count < 0xFFFF) {
        const auto shortCount = static_cast<std::uint16_t>(count);
        std::memcpy(at, &shortCount, 2);
        return at + 2;
    }
    const std::uint16_t marker = 0xFFFF;
    const auto longCount = static_cast<std::uint32_t>(count);
    std::memcpy(at, &marker, 2);
    std::memcpy(at + 2, &longCount, 4);
    return at + 6;
}
// Reads a prefix from [at, end); false when the bytes end first.
inline bool ReadPrefix(const std::uint8_t*& at, const std::uint8_t* end, std::uint32_t& count)
{
    if (end - at < 2)
        return false;
    std::uint16_t shortCount;
    std::memcpy(&shortCount, at, 2);
    at += 2;
    if (shortCount != 0xFFFF) {
        count = shortCount;
        return true;
    }
    if (end - at < 4)
        return false;
    std::memcpy(&count, at, 4);
    at += 4;
    return true;
}

template <class T>
inline constexpr bool IS_SCALAR = std::is_arithmetic_v<T> || std::is_enum_v<T>;

// memcmp's order of `count` bytes, inline for the short keys that searches
// compare by the million: eight bytes at a time as big-endian numbers.
inline int CompareBytes(const std::uint8_t* a, const std::uint8_t* b, std::size_t count)
{
    static_assert(std::endian::native == std::endian::little, "words are read little-endian");
    if (count > 64)
        return std::memcmp(a, b, count);
    for (; count >= 8; a += 8, b += 8, count -= 8) {
        std::uint64_t x;
        std::uint64_t y;
        std::memcpy(&x, a, 8);
        std::memcpy(&y, b, 8);
        if (x != y)
            return __builtin_bswap64(x) < __builtin_bswap64(y) ? -1 : 1;
    }
    for (; count != 0; ++a, ++b, --count) {
        if (*a != *b)
            return *a < *b ? -1 : 1;
    }
    return 0;
}

} // namespace Detail

// ---- Encodings -------------------------------------------------------------------

// Size, Write (into exactly Size bytes) and Read (from `size` bytes;
// returns the bytes it took). Any other type: through its stream
// operators.
template <class T>
struct BTreeTraitsT {
    static std::uint32_t Size(const T& value) { return Detail::StreamedSize(&Put, &value); }
    static void Write(const T& value, std::uint8_t* buffer, std::uint32_t size)
    {
        Detail::WriteStreamed(&Put, &value, buffer, size);
    }
    static std::uint32_t Read(T& value, const std::uint8_t* data, std::uint32_t size)
    {
        return Detail::ReadStreamed(&Get, &value, data, size);
    }

private:
    static void Put(Vorsk::BinaryStream& stream, const void* value) { stream << *static_cast<const T*>(value); }
    static void Get(Vorsk::BinaryStream& stream, void* value) { stream >> *static_cast<T*>(value); }
};

template <class T>
    requires Detail::IS_SCALAR<T>
struct BTreeTraitsT<T> {
    // Enumerations are 32-bit; bool one byte; others their own width.
    using Stored = std::conditional_t<std::is_enum_v<T>, std::int32_t, std::conditional_t<std::is_same_v<T, bool>, std::uint8_t, T>>;

    static std::uint32_t Size(const T&) { return sizeof(Stored); }
    static void Write(const T& value, std::uint8_t* buffer, std::uint32_t)
    {
        const auto stored = static_cast<Stored>(value);
        std::memcpy(buffer, &stored, sizeof stored);
    }
    static std::uint32_t Read(T& value, const std::uint8_t* data, std::uint32_t size)
    {
        if (size < sizeof(Stored))
            Detail::ThrowEndOfData();
        Stored stored;
        std::memcpy(&stored, data, sizeof stored);
        if constexpr (std::is_same_v<T, bool>)
            value = stored != 0;
        else
            value = static_cast<T>(stored);
        return sizeof(Stored);
    }
};

template <class Char>
    requires std::is_same_v<Char, char> || std::is_same_v<Char, char16_t>
struct BTreeTraitsT<std::basic_string<Char>> {
    using String = std::basic_string<Char>;

    static std::uint32_t Size(const String& value)
    {
        return Detail::PrefixSize(value.size()) + static_cast<std::uint32_t>(value.size() * sizeof(Char));
    }
    static void Write(const String& value, std::uint8_t* buffer, std::uint32_t)
    {
        std::uint8_t* at = Detail::WritePrefix(buffer, value.size());
        if (!value.empty())
            std::memcpy(at, value.data(), value.size() * sizeof(Char));
    }
    static std::uint32_t Read(String& value, const std::uint8_t* data, std::uint32_t size)
    {
        const std::uint8_t* at = data;
        const std::uint8_t* end = data + size;
        std::uint32_t count = 0;
        if (!Detail::ReadPrefix(at, end, count) || static_cast<std::uint64_t>(end - at) < std::uint64_t(count) * sizeof(Char))
            Detail::ThrowEndOfData();
        value.resize(count);
        if (count != 0)
            std::memcpy(value.data(), at, std::size_t(count) * sizeof(Char));
        return static_cast<std::uint32_t>(at - data) + count * static_cast<std::uint32_t>(sizeof(Char));
    }
};

template <class A, class B>
struct BTreeTraitsT<std::pair<A, B>> {
    static std::uint32_t Size(const std::pair<A, B>& value)
    {
        return BTreeTraitsT<A>::Size(value.first) + BTreeTraitsT<B>::Size(value.second);
    }
    static void Write(const std::pair<A, B>& value, std::uint8_t* buffer, std::uint32_t size)
    {
        const std::uint32_t first = BTreeTraitsT<A>::Size(value.first);
        BTreeTraitsT<A>::Write(value.first, buffer, first);
        BTreeTraitsT<B>::Write(value.second, buffer + first, size - first);
    }
    static std::uint32_t Read(std::pair<A, B>& value, const std::uint8_t* data, std::uint32_t size)
    {
        const std::uint32_t first = BTreeTraitsT<A>::Read(value.first, data, size);
        return first + BTreeTraitsT<B>::Read(value.second, data + first, size - first);
    }
};

// ---- Orders ----------------------------------------------------------------------

// Byte-level orders. Order compares the encoded values at a and b (each
// ending before its end pointer) three-way and moves both pointers past
// them; bytes that end early order first and are never read past.
template <class T>
struct FastLess;

template <class T>
struct FastLessBase {
    bool operator()(const Record& a, const Record& b) const
    {
        const std::uint8_t* x = a.Key;
        const std::uint8_t* y = b.Key;
        return FastLess<T>::Order(x, a.Key + a.KeySize, y, b.Key + b.KeySize) < 0;
    }
};

template <class T>
    requires std::is_integral_v<T> || std::is_enum_v<T>
struct FastLess<T> : FastLessBase<T> {
    using Stored = typename BTreeTraitsT<T>::Stored;
    using Unsigned = std::make_unsigned_t<std::conditional_t<std::is_same_v<Stored, bool>, std::uint8_t, Stored>>;

    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        constexpr std::ptrdiff_t WIDTH = sizeof(Unsigned);
        if (aEnd - a < WIDTH || bEnd - b < WIDTH) {
            const std::ptrdiff_t x = aEnd - a;
            const std::ptrdiff_t y = bEnd - b;
            a = aEnd;
            b = bEnd;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        Unsigned x;
        Unsigned y;
        std::memcpy(&x, a, WIDTH);
        std::memcpy(&y, b, WIDTH);
        a += WIDTH;
        b += WIDTH;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

template <class Char>
    requires std::is_same_v<Char, char> || std::is_same_v<Char, char16_t>
struct FastLess<std::basic_string<Char>> : FastLessBase<std::basic_string<Char>> {
    // The comparison of the searches, inline: two keys that are one string
    // each with a short length prefix (every string below 65535 units) are
    // compared here; anything else goes through Order.
    bool operator()(const Record& a, const Record& b) const
    {
        if (a.KeySize >= 2 && b.KeySize >= 2) {
            std::uint16_t x;
            std::uint16_t y;
            std::memcpy(&x, a.Key, 2);
            std::memcpy(&y, b.Key, 2);
            if (x != 0xFFFF && y != 0xFFFF && std::uint32_t(x) * sizeof(Char) <= a.KeySize - 2 &&
                std::uint32_t(y) * sizeof(Char) <= b.KeySize - 2) {
                const int order = CompareUnits(a.Key + 2, b.Key + 2, x < y ? x : y);
                return order != 0 ? order < 0 : x < y;
            }
        }
        return FastLessBase<std::basic_string<Char>>::operator()(a, b);
    }

    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        std::uint32_t x = 0;
        std::uint32_t y = 0;
        const bool xRead = Detail::ReadPrefix(a, aEnd, x);
        const bool yRead = Detail::ReadPrefix(b, bEnd, y);
        if (!xRead || !yRead) {
            a = aEnd;
            b = bEnd;
            return xRead == yRead ? 0 : (xRead ? 1 : -1);
        }
        // Counts that claim more than is stored are cut to what is there.
        const auto xStored = static_cast<std::uint64_t>(aEnd - a) / sizeof(Char);
        const auto yStored = static_cast<std::uint64_t>(bEnd - b) / sizeof(Char);
        if (x > xStored)
            x = static_cast<std::uint32_t>(xStored);
        if (y > yStored)
            y = static_cast<std::uint32_t>(yStored);
        const int order = CompareUnits(a, b, x < y ? x : y);
        a += std::size_t(x) * sizeof(Char);
        b += std::size_t(y) * sizeof(Char);
        if (order != 0)
            return order < 0 ? -1 : 1;
        return x < y ? -1 : (x > y ? 1 : 0);
    }

private:
    // The order of the first `count` code units at a and b, three-way.
    static int CompareUnits(const std::uint8_t* a, const std::uint8_t* b, std::uint32_t count)
    {
        if constexpr (sizeof(Char) == 1)
            return Detail::CompareBytes(a, b, count);
        // Code units are little-endian: compared as numbers.
        for (std::uint32_t i = 0; i < count; ++i) {
            std::uint16_t u;
            std::uint16_t v;
            std::memcpy(&u, a + 2 * i, 2);
            std::memcpy(&v, b + 2 * i, 2);
            if (u != v)
                return u < v ? -1 : 1;
        }
        return 0;
    }
};

template <class A, class B>
struct FastLess<std::pair<A, B>> : FastLessBase<std::pair<A, B>> {
    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        const int first = FastLess<A>::Order(a, aEnd, b, bEnd);
        return first != 0 ? first : FastLess<B>::Order(a, aEnd, b, bEnd);
    }
};

// The order of the decoded keys. The two keys it decodes into are its
// own: one comparison at a time, like every use of a tree.
template <class T, class Traits = BTreeTraitsT<T>>
class Less {
public:
    bool operator()(const Record& a, const Record& b) const
    {
        Traits::Read(m_A, a.Key, a.KeySize);
        Traits::Read(m_B, b.Key, b.KeySize);
        return m_A < m_B;
    }

private:
    mutable T m_A{};
    mutable T m_B{};
};

} // namespace VorskBTree
