#pragma once
// The exact phrases and NEAR conditions of one query on one slice, checked
// on the best-ranked results only.
//
// Word positions are costly to read, so in its deferred mode the term-
// document evaluator lets its document sets over-match phrases and NEARs
// (they hold every document with all the words) and records each one here
// instead. After ranking, Filter walks the ranked candidates in order and
// keeps those that pass every check, stopping as soon as it has as many
// as the caller wants: only the leading candidates ever have their
// positions read. A candidate's NEAR checks run first, in the order they
// were added, then its phrase checks, likewise; the first failing check
// ends the candidate.
//
// The object and its checks are counted and shared: Append shares another
// object's checks, which are never changed once recorded. The object is
// built and filtered on the query thread of its evaluator; the position
// reads take the postings store's own locks, so filters run while other
// queries load terms and the slice's reader commits transactions.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>
#include <KeywordIndexEngine/ExactPhraseCheck.h>
#include <KeywordIndexEngine/NearCheck.h>
#include <KeywordIndexEngine/RankingEngine.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>

#include <cstdint>
#include <vector>

namespace Tolvan {

class KeywordIndexEngine;
class Lexicon;

class KEYWORDINDEXENGINE_EXPORT DeferredDocumentChecks : public Vorsk::RefCounted {
public:
    using Results = Vorsk::FastVector<DocumentIDWeight>;
    using ExactPhraseChecks = std::vector<Vorsk::SmartPtrToConst<ExactPhraseCheck>>;
    using NearChecks = std::vector<Vorsk::SmartPtrToConst<NearCheck>>;

    // `slice` is the slice the query runs on (kept for the evaluator, may
    // be null); `lexicon` is its lexicon, whose postings hold the
    // positions (std::invalid_argument when null).
    DeferredDocumentChecks(const KeywordIndexEngine* slice, const Vorsk::SmartPtrToConst<Lexicon>& lexicon);
    ~DeferredDocumentChecks() override;

    DeferredDocumentChecks(const DeferredDocumentChecks&) = delete;
    DeferredDocumentChecks& operator=(const DeferredDocumentChecks&) = delete;

    // Records a check (null ones are ignored).
    void AddExactPhraseCheck(const Vorsk::SmartPtrToConst<ExactPhraseCheck>& check);
    void AddNearCheck(const Vorsk::SmartPtrToConst<NearCheck>& check);
    // Appends the other object's phrase checks, then its NEAR checks,
    // sharing them; appending an object to itself records its checks twice.
    void Append(const DeferredDocumentChecks& other);

    const KeywordIndexEngine* GetSlice() const { return m_Slice; }
    const Vorsk::SmartPtrToConst<Lexicon>& GetLexicon() const { return m_Lexicon; }
    const ExactPhraseChecks& GetExactPhraseChecks() const { return m_ExactPhrases; }
    const NearChecks& GetNearChecks() const { return m_Nears; }
    bool IsEmpty() const { return m_ExactPhrases.empty() && m_Nears.empty(); }

    // Whether the document passes every check: the NEAR checks in order,
    // then the phrase checks, stopping at the first failure.
    bool Matches(std::uint32_t documentID) const;
    // Replaces `output` by the first `maximum` results of `ranked` (in
    // ranked order, unchanged) that pass every check; results after the
    // last one kept are not checked. A position read that fails raises its
    // error, `output` then holding the results kept before it.
    void Filter(const Results& ranked, std::uint32_t maximum, Results& output) const;

private:
    const KeywordIndexEngine* m_Slice;
    Vorsk::SmartPtrToConst<Lexicon> m_Lexicon;
    ExactPhraseChecks m_ExactPhrases;
    NearChecks m_Nears;
};

} // namespace Tolvan
