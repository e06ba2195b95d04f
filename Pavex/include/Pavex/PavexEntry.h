#pragma once
// A reader that walks a terminated string field by field, the fields
// separated by one character, without copying the string.

#include <Pavex/PavexExport.h>

#include <cstdint>
#include <string>

namespace Pavex {

struct TPavexEntry {
    const char* StringPtr = nullptr;  // not owned; must stay unchanged while read
    char Separator = ',';
    std::int32_t Position = -1;       // where the last field ended; -1 before the first
};

// Precondition "PRE: Assigned(AStringPtr)".
PAVEX_EXPORT void InitEntry(TPavexEntry& entry, const char* stringPtr, char separator);
// The next field (start null when empty); true when it ended at a separator.
PAVEX_EXPORT bool NextField(TPavexEntry& entry, const char*& start, std::int32_t& length);
PAVEX_EXPORT bool NextFieldText(TPavexEntry& entry, std::string& text);

} // namespace Pavex
