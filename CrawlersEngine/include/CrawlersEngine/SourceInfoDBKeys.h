#pragma once
// The keys of the source-information database's two trees and their byte
// orders.
//
//   source map    SourceKey      6 bytes: physical index id, linked
//                                collection id, source id (u16 each)
//   refresh map   RefreshKey     10 bytes: the source key, then the refresh
//                                number (u32)
//
// Every field compares as an unsigned number in that order, so a source's
// refresh records are adjacent, in ascending number, and the source key
// alone bounds them.

#include <CrawlersEngine/CrawlersEngineExport.h>

#include <Tolvan/SourceKey.h>
#include <VorskBTree/VorskBTreeTraits.h>
#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>

namespace Tolvan {

struct CRAWLERSENGINE_EXPORT RefreshKey {
    SourceKey Source;
    std::uint32_t Number = 0;

    friend bool operator==(const RefreshKey&, const RefreshKey&) = default;
};

// The 10-byte form; a short read throws BinaryStreamGetEOFException.
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const RefreshKey& key);
CRAWLERSENGINE_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, RefreshKey& key);

} // namespace Tolvan

namespace VorskBTree {

template <>
struct FastLess<Tolvan::SourceKey> : FastLessBase<Tolvan::SourceKey> {
    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        for (int field = 0; field < 3; ++field) {
            const int order = FastLess<std::uint16_t>::Order(a, aEnd, b, bEnd);
            if (order != 0)
                return order;
        }
        return 0;
    }
};

template <>
struct FastLess<Tolvan::RefreshKey> : FastLessBase<Tolvan::RefreshKey> {
    static int Order(const std::uint8_t*& a, const std::uint8_t* aEnd, const std::uint8_t*& b, const std::uint8_t* bEnd)
    {
        const int source = FastLess<Tolvan::SourceKey>::Order(a, aEnd, b, bEnd);
        return source != 0 ? source : FastLess<std::uint32_t>::Order(a, aEnd, b, bEnd);
    }
};

} // namespace VorskBTree
