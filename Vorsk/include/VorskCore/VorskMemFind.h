#pragma once

#include <VorskCore/VorskCoreExport.h>

// Byte search in a memory range.

namespace Vorsk {

// The address of the first occurrence of the pattern in the range, or null
// (also when the pattern is longer than the range). An empty pattern is
// found at the range's start.
VORSKCORE_EXPORT const char* MemFind(const char* range, unsigned int rangeLength, const char* pattern,
                                     unsigned int patternLength);

} // namespace Vorsk
