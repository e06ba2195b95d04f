#pragma once
// The entry of one document in a term's document list, 6 bytes packed:
// a 32-bit word whose bits 0-23 are the document id and bits 24-31 flag
// bits of the term in the document, then the term's 16-bit weight in the
// document. The index files and the ranking give the flags and the weight
// their meaning; entries compare by document id alone.
//
// Document ids are therefore 24-bit wherever this entry is used.

#include <cstddef>
#include <cstdint>

namespace Tolvan {

struct [[gnu::packed]] DocIDWeightStruct {
    static constexpr std::uint32_t MAX_DOC_ID = 0xFFFFFF;

    std::uint32_t DocID : 24 = 0;
    std::uint32_t Flags : 8 = 0;
    std::uint16_t Weight = 0;

    friend bool operator<(const DocIDWeightStruct& a, const DocIDWeightStruct& b) { return a.DocID < b.DocID; }
    friend bool operator==(const DocIDWeightStruct& a, const DocIDWeightStruct& b) { return a.DocID == b.DocID; }
};

static_assert(sizeof(DocIDWeightStruct) == 6);
static_assert(offsetof(DocIDWeightStruct, Weight) == 4);

} // namespace Tolvan
