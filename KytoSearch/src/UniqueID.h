#pragma once
// A document's unique id as the search objects read it back: physical
// index, mirror and slice ids and the document id in decimal, each two
// separated by one character of any kind ("1.0.2.345", "1 0 2 345",
// "1,0,2,345"); blanks before a number are skipped. The first three must be
// read and fit 16 bits; the fourth may be missing (document 0) and must fit
// 32 bits when present. A number that does not fit refuses the text rather
// than being cut.

#include <KytoSearch/KytoSearchExport.h>

#include <InstanceHelper/DocumentRecords.h>

#include <string>

namespace KytoSearch {

// False when the text holds no unique id.
KYTOSEARCH_EXPORT bool ReadUniqueID(const std::u16string& text, Tolvan::DocumentAddress& address);

} // namespace KytoSearch
