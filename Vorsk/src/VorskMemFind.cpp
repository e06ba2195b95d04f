#include <VorskCore/VorskMemFind.h>

#include <cstring>

namespace Vorsk {

const char* MemFind(const char* range, unsigned int rangeLength, const char* pattern, unsigned int patternLength)
{
    if (patternLength == 0)
        return range;
    const char* const end = range + rangeLength;
    const char* cursor = range;
    // Each candidate is a place of the pattern's first byte; overlapping
    // candidates are all tried.
    while (static_cast<unsigned int>(end - cursor) >= patternLength) {
        const auto* place = static_cast<const char*>(std::memchr(cursor, pattern[0], static_cast<std::size_t>(end - cursor)));
        if (place == nullptr || static_cast<unsigned int>(end - place) < patternLength)
            return nullptr;
        if (std::memcmp(place + 1, pattern + 1, patternLength - 1) == 0)
            return place;
        cursor = place + 1;
    }
    return nullptr;
}

} // namespace Vorsk
