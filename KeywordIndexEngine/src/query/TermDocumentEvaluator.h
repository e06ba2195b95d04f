#pragma once
// The term-document evaluator: turns one parsed query tree into the set of
// a slice's documents that satisfy it, read from the slice's lexicon and
// postings, and gathers what ranking and highlighting need on the way: one
// TermImportance per ranked query word, the normal forms of the words and
// phrases to highlight, the stop words met and the first query error.
//
// Use (one query thread): construct over the allowed documents and the
// tree's root, call EvaluateNode once, then GetResultingDocuments and the
// accessors. The slice is read through a TermEvaluationSlice (a running
// slice: SliceEvaluationView). A node's sub-expressions are evaluated by
// sub-evaluators it creates, runs and folds into itself; every evaluator of
// one query shares the word counter and the limits.
//
// Node kinds are the query syntax's token types (KIEQueryTokenTypes):
//   WORD_            a word; "*" and "?" make it a wildcard word, expanded
//                    through the rotated lexicon
//   AND_, OR_        both operands / either operand
//   NEAR_            both words at most 10 positions apart;
//   WEIGHTEDNEAR_    the distance after the ":" of "near:N"
//   NOT_             every document id below the slice's current id that
//                    the operand does not match
//   DQUOTE_          an exact phrase: its words, then a closing DQUOTE_
//   FIELDNAME_       a field expression (string, double, long, date, the
//                    document id), see TermDocumentEvaluatorFields.cpp
// Stop words are transparent to AND, OR and NEAR; a lone one, or a phrase
// of stop words only, matches nothing. Every result lies within the
// allowed documents. Invalid nodes give the empty result without an error.
//
// Positions are read only where proximity and phrases need them. With
// deferPositionalChecks the phrases and the NEARs of two plain words are
// only recorded (the document sets then over-match them) and checked by
// GetResultingDocuments on the best-ranked candidates only.
//
// Counting the allowed documents only (CountAllowedOnly), the evaluator
// answers as it would over an index that holds nothing but the allowed
// documents: a word that none of them holds is absent, and every figure
// (a word's documents, the document count) is theirs. A caller who may
// read only the allowed documents thus learns nothing of the others.
//
// Bounds: a tree nested deeper than MAX_EVALUATION_DEPTH evaluator levels
// gives the empty result with the error INVALID_SYNTAX; chains of AND and OR
// (as deep as a query is long) are folded without recursion.
//
// Errors of the stores pass through; query errors are recorded, never
// thrown (QueryException with TOO_MANY_TERMS is EvaluateNode's answer, the
// others GetQueryException's).
//
// The header names the parser's tree type: a source that includes it must
// be listed among the query grammar's CALLERS (KeywordIndexEngine's
// CMakeLists.txt), like the parser's own callers.

#include <KeywordIndexEngine/DeferredDocumentChecks.h>
#include <KeywordIndexEngine/KIEQuerySyntax.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/TermImportance.h>

#include <Tolvan/QueryException.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskVector.h>
#include <VorskCore/VorskBitVector.h>

#include <antlr/AST.hpp>

#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Tolvan {

class Lexicon;
class RotatedLexicon;
class TermEvaluationSlice;
class Term;

class TermDocumentEvaluator {
public:
    using WordSet = std::set<std::u16string>;
    using DocumentIDs = Vorsk::FastVector<std::uint32_t>;
    using Importances = std::vector<TermImportance>;
    using RankedList = Vorsk::FastVector<DocumentIDWeight>;
    using HighlightWords = std::vector<std::u16string>;
    using HighlightPhrases = std::vector<std::vector<std::u16string>>;

    // The restriction of an evaluator that has none (no bits).
    static const Vorsk::BitVector m_sEmptyBitVector;
    // Sub-evaluator levels one query may nest (two per parenthesis level
    // the parser admits: an operand and a negation), plus the root's.
    static constexpr std::uint32_t MAX_EVALUATION_DEPTH = 2 * KIE_QUERY_MAX_NESTING + 2;
    // Ranked road: candidates taken for fewer than 50 results, else twice
    // the results.
    static constexpr std::uint32_t RANKED_MINIMUM = 100;

    // An evaluator of `tree` (a counted node; the evaluator keeps it). The
    // allowed documents, the restriction, the slice, the lexicons and the
    // counter must outlive the evaluator. `rotatedLexicon` may be null (no
    // wildcards). `termCount` counts the words met (start it at 0).
    // `restriction`: documents already known to satisfy an enclosing AND's
    // left operand, m_sEmptyBitVector when none.
    TermDocumentEvaluator(const Vorsk::BitVector& allowedDocuments, const antlr::RefAST& tree,
                          const TermEvaluationSlice& slice, const Vorsk::SmartPtrToConst<Lexicon>& lexicon,
                          const Vorsk::SmartPtrToConst<RotatedLexicon>& rotatedLexicon, bool deferPositionalChecks,
                          bool loadPositions, std::int32_t timeZoneBias, std::uint32_t maxTerms,
                          std::uint32_t maxWildcardTerms, std::uint32_t& termCount,
                          const Vorsk::BitVector& restriction);
    ~TermDocumentEvaluator();

    // The instant (seconds since 1970-01-01 UTC) the date words "now",
    // "today" and "yesterday" are taken from, for this evaluator and the
    // ones it makes; 0 (the default) reads the system clock when met.
    void SetClock(std::int64_t now) { m_Now = now; }

    // Counts only the allowed documents (`allowedCount`: how many they
    // are), for this evaluator and the ones it makes; call before
    // EvaluateNode. A word none of them holds is then as absent as a word
    // the lexicon does not know: it matches nothing, is neither ranked nor
    // highlighted, and is no wildcard candidate. The ranking records, the
    // frequent-word rule, the choice of the wildcard words kept past the
    // limit (and whether there are too many) and the document count ranking
    // weighs against count the allowed documents only, and a wildcard's
    // words are taken in their byte order (term ids tell in which order the
    // slice met the words, the other documents included). Otherwise (the
    // default) they count every document of the slice.
    void CountAllowedOnly(std::uint32_t allowedCount);
    // The document count ranking weighs this query against: the allowed
    // documents' number when only they are counted, else the slice's.
    std::uint32_t GetDocumentCount() const;

    TermDocumentEvaluator(const TermDocumentEvaluator&) = delete;
    TermDocumentEvaluator& operator=(const TermDocumentEvaluator&) = delete;

    // Evaluates the node. Stop words met as plain words (under NOT too) go
    // to `plainStopWords` as typed; those of phrases and string fields to
    // `phraseStopWords`. True when the query had more words than maxTerms
    // (the caller reports QueryException TOO_MANY_TERMS).
    bool EvaluateNode(WordSet& plainStopWords, WordSet& phraseStopWords);

    // Hands the result out. `importances` gets this query's ranking records
    // (the first of each term id). With deferred checks recorded, the
    // candidates are ranked with `ranking` (raw weights), sorted best first
    // (equal weights: higher id first) and filtered by the checks into
    // `rankedDocuments` until 100 are kept (or 2 x maxResults when
    // maxResults >= 50); `documentIDs` then stays empty and the answer is
    // whether that many were kept. Otherwise `documentIDs` gets the
    // result's ids in ascending order and the answer is false.
    bool GetResultingDocuments(DocumentIDs& documentIDs, Importances& importances,
                               const Vorsk::RefCount<RankingEngine>& ranking, RankedList& rankedDocuments,
                               std::uint32_t maxResults);

    const HighlightWords& GetTermsForHighlighting() const { return m_TermsForHighlighting; }
    const HighlightPhrases& GetExactPhraseForHighlighting() const { return m_ExactPhrasesForHighlighting; }
    const QueryException& GetQueryException() const { return m_QueryException; }

    // The result set (bit n: document n matches; bits at or past its size
    // are clear), whether the node was a stop word, the ranking records.
    const Vorsk::BitVector& GetDocuments() const { return m_Documents; }
    bool IsStopWord() const { return m_IsStopWord; }
    bool HasDeferredChecks() const { return m_HasDeferredChecks; }
    const Importances& GetImportances() const { return m_Importances; }

    // Normalises a UTF-8 word as every query word is: lower-cased without
    // accents, then, unless it is a stop word, stemmed when `stem`. Gives
    // the normal form in UTF-8 and UTF-16 and the word as typed in UTF-16;
    // answers whether it is a stop word.
    bool PrepareTerm(const std::string& word, std::string& normal, std::u16string& wideNormal,
                     std::u16string& typed, bool stem) const;

    // 1 for the binary node types, 0 for NOT_, -1 otherwise.
    static std::int32_t GetOperatorType(std::int32_t nodeType);
    // The term type of a word under the operator: 2 under AND, NEAR and
    // weighted NEAR, 1 under OR, 0 otherwise.
    static std::uint32_t GetTermType(std::int32_t nodeType);

private:
    using Types = KIEQueryTokenTypes;
    using Occurence = RankingDocumentSource::Occurence;
    // The word that ends every value of a string field.
    static constexpr const char* END_OF_VALUE = "!";
    // The one internal field.
    static constexpr const char* DOCUMENT_ID_FIELD = "@docid";

    struct PhraseTerm {
        Vorsk::SmartPtrToConst<Term> TheTerm;
        std::uint32_t Position = 1;
    };
    // A wildcard candidate that may be kept: its place in the candidates,
    // the documents that hold it as counted, and the term when loaded.
    struct WildcardWord {
        std::uint32_t Index = 0;
        std::uint32_t Documents = 0;
        Vorsk::SmartPtrToConst<Term> Loaded;
    };

    // A sub-evaluator: same slice, lexicons and limits, one level deeper.
    TermDocumentEvaluator(const TermDocumentEvaluator& parent, const antlr::RefAST& tree,
                          const Vorsk::BitVector& restriction);
    // An evaluator of one loaded word (no tree).
    TermDocumentEvaluator(const TermDocumentEvaluator& parent, const Vorsk::SmartPtrToConst<Term>& term);

    std::unique_ptr<TermDocumentEvaluator> SubEvaluator(const antlr::RefAST& tree,
                                                        const Vorsk::BitVector& restriction) const
    {
        return std::unique_ptr<TermDocumentEvaluator>(new TermDocumentEvaluator(*this, tree, restriction));
    }
    std::unique_ptr<TermDocumentEvaluator> SubEvaluator(const Vorsk::SmartPtrToConst<Term>& term) const
    {
        return std::unique_ptr<TermDocumentEvaluator>(new TermDocumentEvaluator(*this, term));
    }

    bool EvaluateAt(WordSet& plainStopWords, WordSet& phraseStopWords);
    void EvaluateBinary(WordSet& plainStopWords, WordSet& phraseStopWords);
    // The right operand of `node`, then the fold of `left` (the evaluated
    // left operand, may be null) and the operation.
    void FinishBinary(const antlr::RefAST& node, std::unique_ptr<TermDocumentEvaluator> left,
                      WordSet& plainStopWords, WordSet& phraseStopWords);
    void EvaluateNot(WordSet& plainStopWords, WordSet& phraseStopWords);
    // A word into this evaluator (with its ranking record of `termType`
    // and highlight form when `record`).
    void EvaluateWord(const std::string& text, std::uint32_t termType, bool record, WordSet& plainStopWords);

    void And(TermDocumentEvaluator& right);
    void Or(TermDocumentEvaluator& right);
    void Near(TermDocumentEvaluator& right);
    void Not();
    void PerformBinaryOperation(TermDocumentEvaluator& right, std::int32_t type);
    std::uint32_t ExactPhrase(const antlr::RefAST& phrase, WordSet& stopWords, bool inCustomField, bool wholeValue, const std::string& fieldName,
                              bool noStemming);
    // The start and end positions of every match of this evaluator's
    // phrase in the document.
    void GetOccurenceForExactPhrase(std::uint32_t documentID, Occurence& out) const;
    // The documents of the words the pattern expands to, into `target`:
    // past the wildcard limit, the words found in most documents (ties in
    // term id order; counting the allowed documents only, in byte order of
    // the words) with WILDCARD_TOO_GENERAL noted. With `record`, each word
    // kept also gets its ranking record of `termType` and its highlight form,
    // so that documents matched by the expansion alone rank like any other.
    void ExecuteWildcardsTerm(const std::string& pattern, TermDocumentEvaluator& target, std::uint32_t termType,
                              bool record) const;
    // The candidates kept, at most the limit of them, in candidate order;
    // true when there were more (the most common are kept, ties in term
    // order). Every candidate counts, or, counting the allowed documents
    // only, those that an allowed document holds, by the allowed documents
    // that hold them.
    bool SliceWildcardWords(const std::vector<std::string>& candidates, std::vector<WildcardWord>& words) const;
    bool AllowedWildcardWords(const std::vector<std::string>& candidates, std::vector<WildcardWord>& words) const;
    // This evaluator as the one word: its documents within the allowed
    // ones. False, with nothing built, when only the allowed documents are
    // counted and none of them holds the word (m_WordDocuments counts them).
    bool ConstructFromTerm(const Vorsk::SmartPtrToConst<Term>& term);
    // `term` when the query may see it: counting the allowed documents
    // only, null when none of them holds it.
    Vorsk::SmartPtrToConst<Term> Visible(Vorsk::SmartPtrToConst<Term> term) const;

    void Copy(TermDocumentEvaluator& left);
    bool ValidateTree() const;
    static bool ValidateNode(const antlr::RefAST& node);
    // The ranking record of a term, its documents counted as the query
    // counts them (given, or counted here).
    TermImportance MakeImportance(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t termType) const;
    TermImportance MakeImportance(const Vorsk::SmartPtrToConst<Term>& term, std::uint32_t termType,
                                  std::uint32_t documents) const;
    // The distance of this NEAR node.
    std::uint32_t NearDistance() const;
    // Where one side of a NEAR left its single term's postings, and the
    // record its positions are read into, kept across the documents (in
    // ascending order) that the NEAR checks.
    struct SideReading {
        const DocIDWeightStruct* Cursor = nullptr;
        Vorsk::SmartPtr<Occurence> Read;
    };
    // The positions one side of a NEAR offers in the document.
    void SidePositions(std::uint32_t documentID, bool leftSide, Occurence& out, SideReading& reading) const;
    // This evaluator's own checks object (created, or unshared, first).
    Vorsk::SmartPtr<DeferredDocumentChecks> OwnChecks();
    void MergeDeferredChecks(const TermDocumentEvaluator& other);
    void TakeError(const QueryException& error);
    // Inverts the documents over [0, current document id) and keeps the
    // allowed ones (and, when given, those of `within`).
    void InvertWithinSlice(const Vorsk::BitVector* within);

    // Field expressions.
    void CustomField(WordSet& phraseStopWords);
    void ExecuteStringCustomField(const std::string& fieldName, bool noStemming, WordSet& phraseStopWords);
    void ExecuteWordForStringCustomField(const std::string& fieldName, const std::string& word, bool wholeValue,
                                         bool noStemming, WordSet& phraseStopWords);
    void ExecuteDoubleCustomField();
    void ExecuteLongCustomField();
    void ExecuteDateCustomField();
    antlr::RefAST ExecuteSingleDateForDateCustomField(const std::string& fieldName, const antlr::RefAST& value,
                                                      const antlr::RefAST& comparison, const std::u16string& today,
                                                      const std::u16string& yesterday, const std::u16string& now);
    void ExecuteInternalCustomField();
    template <class Number>
    void ExecuteNumberCustomField();
    std::string NormalisedFieldName() const;
    void PresenceList(const std::string& fieldName, Vorsk::RefCount<Vorsk::BitVector>& out) const;
    // The documents that have a value for the field, within the allowed.
    void RestrictToPresence(const std::string& fieldName);
    // The allowed documents with a value for the field that the current
    // result does not hold.
    void NegateWithinField(const std::string& fieldName);

    antlr::RefAST m_Tree;
    const TermEvaluationSlice& m_Slice;
    Vorsk::SmartPtrToConst<Lexicon> m_Lexicon;
    Vorsk::SmartPtrToConst<RotatedLexicon> m_RotatedLexicon;
    const Vorsk::BitVector& m_AllowedDocuments;
    const Vorsk::BitVector& m_Restriction;
    Vorsk::BitVector m_Documents;
    bool m_IsStopWord = false;
    bool m_DeferPositionalChecks;
    bool m_HasDeferredChecks = false;
    bool m_LoadPositions;
    std::int32_t m_TimeZoneBias;
    std::int64_t m_Now = 0;
    bool m_CountAllowedOnly = false;
    std::uint32_t m_AllowedCount = 0;
    // Set by ConstructFromTerm when only the allowed documents count.
    std::uint32_t m_WordDocuments = TermImportance::SLICE_DOCUMENTS;
    std::uint32_t m_MaxTerms;
    std::uint32_t m_MaxWildcardTerms;
    std::uint32_t& m_TermCount;
    std::uint32_t m_Depth = 0;
    Vorsk::SmartPtr<DeferredDocumentChecks> m_PositionalFilter;
    std::vector<PhraseTerm> m_Terms;
    std::uint32_t m_TrailingStopWords = 0;
    Importances m_Importances;
    HighlightWords m_TermsForHighlighting;
    HighlightPhrases m_ExactPhrasesForHighlighting;
    QueryException m_QueryException;
};

} // namespace Tolvan
