#pragma once
// The key of the web crawler's URI tables: a source key and a URI in UTF-8.
//
// Stored form, N + 8 bytes:
//   0  physical index id, u16 little-endian
//   2  linked collection id, u16
//   4  source id, u16
//   6  N, the URI's byte count, u16 (a plain count: every key a table
//      accepts is far below 65536 bytes)
//   8  the URI's N bytes, no terminator
//
// Keys are ordered in their stored form, without decoding: the three ids as
// unsigned numbers, then the URI bytes as unsigned bytes, a prefix before
// the longer URI. Each source's URIs thus form one contiguous run, in the
// byte order of their UTF-8 form (no case folding). The order is that of
// the files on disk and must never change.

#include <Crawlers/CrawlersExport.h>

#include <Tolvan/SourceKey.h>
#include <VorskBTree/VorskBTreeTraits.h>

#include <cstdint>
#include <cstring>
#include <string>

namespace Tolvan {

struct WebDBKey {
    SourceKey Source;
    std::string URI; // UTF-8

    friend bool operator==(const WebDBKey&, const WebDBKey&) = default;
};

// The key of (source, uri): the URI converted from UTF-16 to UTF-8.
CRAWLERS_EXPORT WebDBKey MakeWebDBKey(const SourceKey& source, const std::u16string& uri);

// The first possible key of the source that follows `source` in key order
// (its source id plus one, carried into the collection and physical index
// ids); false when `source` is the last possible one (all ids 0xFFFF).
CRAWLERS_EXPORT bool NextWebDBSource(const SourceKey& source, SourceKey& next);

} // namespace Tolvan

namespace VorskBTree {

template <>
struct BTreeTraitsT<Tolvan::WebDBKey> {
    static constexpr std::uint32_t FIXED_SIZE = 8;

    static std::uint32_t Size(const Tolvan::WebDBKey& key)
    {
        return FIXED_SIZE + static_cast<std::uint32_t>(key.URI.size());
    }
    static void Write(const Tolvan::WebDBKey& key, std::uint8_t* buffer, std::uint32_t)
    {
        const std::uint16_t head[4] = {key.Source.GetPhysicalIndexID(), key.Source.GetCollectionID(),
                                       key.Source.GetSourceID(), static_cast<std::uint16_t>(key.URI.size())};
        std::memcpy(buffer, head, sizeof head);
        if (!key.URI.empty())
            std::memcpy(buffer + FIXED_SIZE, key.URI.data(), key.URI.size());
    }
    static std::uint32_t Read(Tolvan::WebDBKey& key, const std::uint8_t* data, std::uint32_t size)
    {
        if (size < FIXED_SIZE)
            Detail::ThrowEndOfData();
        std::uint16_t head[4];
        std::memcpy(head, data, sizeof head);
        if (head[3] > size - FIXED_SIZE)
            Detail::ThrowEndOfData();
        key.Source = Tolvan::SourceKey(head[0], head[1], head[2]);
        key.URI.assign(reinterpret_cast<const char*>(data + FIXED_SIZE), head[3]);
        return FIXED_SIZE + head[3];
    }
};

template <>
struct FastLess<Tolvan::WebDBKey> : FastLessBase<Tolvan::WebDBKey> {
    bool operator()(const Record& a, const Record& b) const
    {
        const std::uint8_t* x = a.Key;
        const std::uint8_t* y = b.Key;
        return Order(x, a.Key + a.KeySize, y, b.Key + b.KeySize) < 0;
    }

    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        constexpr std::ptrdiff_t HEAD = BTreeTraitsT<Tolvan::WebDBKey>::FIXED_SIZE;
        if (aEnd - a < HEAD || bEnd - b < HEAD) {
            // Damaged keys: ordered by their length, never read past.
            const std::ptrdiff_t x = aEnd - a;
            const std::ptrdiff_t y = bEnd - b;
            a = aEnd;
            b = bEnd;
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        for (int id = 0; id < 3; ++id) {
            std::uint16_t x;
            std::uint16_t y;
            std::memcpy(&x, a + 2 * id, 2);
            std::memcpy(&y, b + 2 * id, 2);
            if (x != y) {
                a = aEnd;
                b = bEnd;
                return x < y ? -1 : 1;
            }
        }
        std::uint16_t xCount;
        std::uint16_t yCount;
        std::memcpy(&xCount, a + 6, 2);
        std::memcpy(&yCount, b + 6, 2);
        // Counts that claim more than is stored are cut to what is there.
        const std::size_t x = xCount <= aEnd - a - HEAD ? xCount : static_cast<std::size_t>(aEnd - a - HEAD);
        const std::size_t y = yCount <= bEnd - b - HEAD ? yCount : static_cast<std::size_t>(bEnd - b - HEAD);
        const int order = Detail::CompareBytes(a + HEAD, b + HEAD, x < y ? x : y);
        a += HEAD + x;
        b += HEAD + y;
        if (order != 0)
            return order;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

} // namespace VorskBTree
