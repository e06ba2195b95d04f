#pragma once
// The key of the word corrector's frequent-word index: a frequent word's
// first code unit, the occurrences it is registered under and its word id.
//
// Stored as 10 bytes, little-endian, without padding: u16 first code unit,
// u32 occurrences, u32 word id. Ordered by first code unit ascending, then
// occurrences descending, then word id ascending (all unsigned), so that
// the words of one first code unit come most frequent first and the lower
// bound of (u, 0xFFFFFFFF, 0) is the most frequent word beginning with u.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <cstdint>
#include <cstring>

namespace Tolvan {

struct KEYWORDINDEXENGINE_EXPORT WordCorrectorKey {
    static constexpr std::uint32_t SIZE = 10;

    std::uint16_t FirstChar = 0;
    std::uint32_t Occurences = 0;
    std::uint32_t WordID = 0;

    void Write(std::uint8_t* at) const
    {
        std::memcpy(at, &FirstChar, 2);
        std::memcpy(at + 2, &Occurences, 4);
        std::memcpy(at + 6, &WordID, 4);
    }
    static WordCorrectorKey Read(const std::uint8_t* at)
    {
        WordCorrectorKey key;
        std::memcpy(&key.FirstChar, at, 2);
        std::memcpy(&key.Occurences, at + 2, 4);
        std::memcpy(&key.WordID, at + 6, 4);
        return key;
    }
    // Three-way order of two stored keys.
    static int Compare(const std::uint8_t* a, const std::uint8_t* b)
    {
        const WordCorrectorKey x = Read(a);
        const WordCorrectorKey y = Read(b);
        if (x.FirstChar != y.FirstChar)
            return x.FirstChar < y.FirstChar ? -1 : 1;
        if (x.Occurences != y.Occurences)
            return x.Occurences > y.Occurences ? -1 : 1;
        if (x.WordID != y.WordID)
            return x.WordID < y.WordID ? -1 : 1;
        return 0;
    }

    friend bool operator==(const WordCorrectorKey&, const WordCorrectorKey&) = default;
};

} // namespace Tolvan
