#pragma once
// What the term-document evaluator reads of the slice it evaluates a query
// on: the slice's language (lower-casing and stemming) and stop words, its
// document count and next document id, and the two per-field questions of
// string fields. A running slice answers through SliceEvaluationView (over
// a started KeywordIndexEngine); tests, fuzzers and benchmarks answer from
// the stores they opened themselves.
//
// Every answer may be asked many times during one evaluation, on the
// query's thread; the implementation must be safe to read from several
// queries at once.

#include <KeywordIndexEngine/KeywordIndexEngineExport.h>

#include <cstdint>
#include <string>

namespace VorskLanguage {
class Language;
class StopWords;
} // namespace VorskLanguage

namespace Tolvan {

class KEYWORDINDEXENGINE_EXPORT TermEvaluationSlice {
public:
    virtual ~TermEvaluationSlice() = default;

    virtual const VorskLanguage::Language& GetLanguage() const = 0;
    // Looked up with the lower-cased, accent-folded form of a word.
    virtual const VorskLanguage::StopWords& StopWords() const = 0;
    // The documents the slice holds (ranking's N).
    virtual std::uint32_t GetNumberOfDocuments() const = 0;
    // The id the next document will get: negations reach every id below.
    virtual std::uint32_t GetCurrentDocumentID() const = 0;
    // Whether the words of a string field (its index name with "@") are
    // ranked and highlighted, and whether they are stemmed.
    virtual bool IsCustomFieldRankable(const std::string& field) const = 0;
    virtual bool IsCustomFieldStemmable(const std::string& field) const = 0;
};

} // namespace Tolvan
