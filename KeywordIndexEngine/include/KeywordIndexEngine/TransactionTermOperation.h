#pragma once
// One document's entry for one term inside a slice transaction, before the
// transaction is applied to the index files: the document word (bits 0-23
// the in-slice document id, bits 24-31 the flags and occurrence count of
// DocIDWeightStruct), the term's 16-bit weight flags in the document, and
// the term's encoded word positions in it, which the operation points at
// without owning them.
//
// Operations order and compare by their 24-bit document id alone.
//
// A transaction file stores an operation as its document word, weight and
// positions length (8 bytes, little-endian, in this order) followed by the
// positions bytes when the length is not 0.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <cstdint>

namespace Tolvan {

struct KEYWORDINDEXENGINE_EXPORT TransactionTermOperation {
    static constexpr std::uint32_t DOC_ID_MASK = 0xFFFFFF;

    // The document word and the weight are left to the code that fills
    // the operation.
    std::uint32_t DocumentWord;
    std::uint16_t Weight;
    std::uint16_t PositionsLength = 0;
    const std::uint8_t* Positions = nullptr;

    std::uint32_t GetDocID() const { return DocumentWord & DOC_ID_MASK; }

    friend bool operator<(const TransactionTermOperation& a, const TransactionTermOperation& b)
    {
        return a.GetDocID() < b.GetDocID();
    }
    friend bool operator==(const TransactionTermOperation& a, const TransactionTermOperation& b)
    {
        return a.GetDocID() == b.GetDocID();
    }
};

} // namespace Tolvan
