/*
 * Splits a null-terminated string at a separator, one field per call. InitEntry must come first,
 * and the entry only borrows the string, which has to outlive it.
 */
#include <Pavex/PavexContracts.h>
#include <Pavex/PavexEntry.h>

namespace Pavex {

void InitEntry(TPavexEntry& entry, const char* stringPtr, char separator)
{
    PAVEX_PRE(stringPtr != nullptr, "Assigned(AStringPtr)");
    entry.StringPtr = stringPtr;
    entry.Separator = separator;
    entry.Position = -1;
}

bool NextField(TPavexEntry& entry, const char*& start, std::int32_t& length)
{
    PAVEX_PRE(entry.StringPtr != nullptr, "Assigned(AEntry.StringPtr)");
    // Once the terminator is reached, further calls stay there and return an empty field.
    if (entry.Position != -1 && entry.StringPtr[entry.Position] == '\0') {
        start = nullptr;
        length = 0;
        return false;
    }
    ++entry.Position;
    const std::int32_t first = entry.Position;
    while (entry.StringPtr[entry.Position] != entry.Separator && entry.StringPtr[entry.Position] != '\0')
        ++entry.Position;
    length = entry.Position - first;
    start = length > 0 ? entry.StringPtr + first : nullptr;
    // True means another field follows, so the last one arrives with false: "a,b" gives "a" with
    // true, then "b" with false.
    return entry.StringPtr[entry.Position] != '\0';
}

bool NextFieldText(TPavexEntry& entry, std::string& text)
{
    const char* start = nullptr;
    std::int32_t length = 0;
    const bool more = NextField(entry, start, length);
    text = length > 0 ? std::string(start, static_cast<std::size_t>(length)) : std::string();
    return more;
}

} // namespace Pavex
