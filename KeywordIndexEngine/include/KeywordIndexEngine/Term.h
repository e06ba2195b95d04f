#pragma once
// One term of a slice's lexicon as loaded for a query: its id and its
// posting list, one entry per document of the slice holding the term (the
// document id with the term's flags and weight in it), and, when positions
// were asked for, per entry the reference to the term's positions in that
// document within the slice's positions store.
//
// The index files fill a term once; from then on it is only read, shared
// (SmartPtr, SmartPtrToConst) between the term-document evaluator, which
// turns it into document sets, and the ranking engine, which looks up each
// ranked document's entry. Invariants: the entries are in ascending order
// of their 24-bit document id, and the positions are either absent or one
// per entry. Lookups, ordering and document lists use the 24-bit id only.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <Tolvan/DocIDWeightStruct.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>

namespace Vorsk {
class BitVector;
}

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT Term : public Vorsk::RefCounted {
public:
    static constexpr std::uint32_t NO_TERM_ID = 0xFFFFFFFF;

    using DocumentWeights = Vorsk::FastVector<DocIDWeightStruct>;
    using DocumentPositions = Vorsk::FastVector<std::uint32_t>;

    Term() = default;
    explicit Term(std::uint32_t termID) : m_TermID(termID) {}

    std::uint32_t GetTermID() const { return m_TermID; }
    void SetTermID(std::uint32_t termID) { m_TermID = termID; }

    std::uint32_t GetNumberOfDocuments() const { return static_cast<std::uint32_t>(m_DocumentWeights.size()); }

    // The loaders fill both through the non-const forms.
    const DocumentWeights& GetDocumentWeights() const { return m_DocumentWeights; }
    DocumentWeights& GetDocumentWeights() { return m_DocumentWeights; }
    const DocumentPositions& GetDocumentPositions() const { return m_DocumentPositions; }
    // Whether the positions were loaded with the entries (a term without
    // documents has them all).
    bool HasPositions() const { return m_DocumentPositions.size() == m_DocumentWeights.size(); }
    DocumentPositions& GetDocumentPositions() { return m_DocumentPositions; }
    // The positions reference of the entry `entry` points at (an entry of
    // this term's weights); the positions must be loaded.
    std::uint32_t GetDocumentPositions(const DocIDWeightStruct* const& entry) const
    {
        return m_DocumentPositions[static_cast<std::size_t>(entry - m_DocumentWeights.data())];
    }

    // Finds the entry of `documentID` (24-bit). The search starts at
    // `start`, a hint into the weights; a null hint, or one past the end,
    // starts at the beginning, and a hint exactly at the end finds nothing.
    // `binary` chooses a binary search of the range (the first entry of the
    // id); otherwise a forward scan stops at the first entry whose id is
    // larger. When found, `found` points at the entry and true is returned;
    // otherwise `found` is left as it was. Passing one pointer as both hint
    // and result makes lookups of increasing ids walk the list once.
    bool GetDocumentWeight(std::uint32_t documentID, bool binary, const DocIDWeightStruct* const& start,
                           const DocIDWeightStruct*& found) const;

    // A bit per document id from 0 to the term's largest, set for the
    // term's documents (bit 0 is the most significant bit of the first
    // byte); an empty vector when the term has no document.
    Vorsk::RefCountToConst<Vorsk::BitVector> GetDocumentList() const;

    // The documents of `documents` (bit n: document n) that hold the term,
    // each counted once, and whether there is one; one walk of the entries,
    // the second stopping at the first found.
    std::uint32_t CountDocumentsIn(const Vorsk::BitVector& documents) const;
    bool HasDocumentIn(const Vorsk::BitVector& documents) const;

private:
    std::uint32_t m_TermID = NO_TERM_ID;
    DocumentWeights m_DocumentWeights;
    DocumentPositions m_DocumentPositions;
};

} // namespace Tolvan
