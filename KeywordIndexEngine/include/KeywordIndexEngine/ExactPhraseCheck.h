#pragma once
// One exact phrase of a query, checked on a single document after ranking
// (see DeferredDocumentChecks).
//
// The phrase is its indexed words in phrase order, each a term loaded with
// its positions and the word's 1-based position in the phrase as the user
// typed it. Stop words take a position but are not part of the list, so
// the gap between two listed words is the difference of their positions
// (1 for neighbours, more where stop words were left out), and the first
// word's gap is its position minus 1, the least document position the
// phrase can start the word at.
//
// An anchored phrase must start the document's text: its first word's
// first position is its gap, and the phrase occurs from there.
//
// A check is filled once by the evaluator that records it and only read
// from then on, so any number of DeferredDocumentChecks may share it.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/Term.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <vector>

namespace Tolvan {

class Lexicon;

class KEYWORDINDEXENGINE_EXPORT ExactPhraseCheck : public Vorsk::RefCounted {
public:
    struct Word {
        Vorsk::SmartPtrToConst<Term> PhraseTerm;
        std::uint32_t Position = 0;
    };
    using Words = std::vector<Word>;

    explicit ExactPhraseCheck(bool anchored) : m_Anchored(anchored) {}

    // Appends the next word of the phrase. Positions start at 1 and never
    // decrease (two words at one position are alternatives at that place);
    // the term must be loaded with its positions. Anything else raises
    // std::invalid_argument and leaves the phrase as it was.
    void AddWord(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t position);

    const Words& GetWords() const { return m_Words; }
    bool IsAnchored() const { return m_Anchored; }

    // Whether the document holds the phrase, its positions read through
    // the lexicon's postings. A word whose term does not hold the document
    // fails the phrase before any position is compared; a phrase without
    // words matches nothing.
    bool Matches(std::uint32_t documentID, const Lexicon& lexicon) const;
    // The same for a run of documents in ascending order: `cursors` (empty
    // at first, then kept by the caller for this check) hold where each
    // word's postings were left, so each lookup starts there instead of at
    // the list's start. Documents out of order are still answered right.
    using Cursors = std::vector<const DocIDWeightStruct*>;
    bool Matches(std::uint32_t documentID, const Lexicon& lexicon, Cursors& cursors) const;

private:
    Words m_Words;
    bool m_Anchored;
};

} // namespace Tolvan
