#pragma once
// The summary and key-phrase step of the conversion pipeline, and the
// simpler summary sentences cut from an excerpt.
//
// SummarizeText drives the language library's analysis over a converted
// document's UTF-16 text: tokenize (at most 10 MiB and 65,000 sentences,
// the last one cut), cut into windows, then per window disambiguate,
// resolve the rhetorical markers into clause-like units, score and mark the
// essence sentences, choose noun and key phrases and build a summarizer
// memory; last, merge the windows' key phrases into the concepts and spread
// the summary size over the memories into the summary sentences. The stemmer
// is always the stateless Stemmy301, whatever the conversion's stemming
// type. A large text (above 1 MiB in a buffer whose mode has the value 2,
// else above 349,525 bytes) caches the token list's strings and ranks at
// most 100 sentences per window. The token list may spill to the temporary
// path. Progress: 0.0 to 0.4 while tokenizing, on to 0.6 window by window,
// 0.6 with the concepts, 1.0 with the sentences.
//
// The stop flag is tested between stages and before each window. Nothing is
// written before all windows are analysed, so a stopped step leaves the
// concepts and sentences as they were, unless the stop comes between the
// two appends; it then throws StopException.
//
// ExcerptSummary takes the first 1,200 characters of a text (cut at a word
// boundary, cleaned of control characters) and AppendExcerptSentences makes
// summary sentences of its lines: each line cleaned of control characters
// and repeated blanks, kept when it has a letter and more word characters
// than punctuation, scored by its place in the list (the first sentence of
// an empty list scores 0). Both end quietly on a stop.

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskLanguageID.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskLanguage/VorskLanguage.h>

#include <atomic>
#include <cstdint>
#include <string>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace VorskLanguage {
class StopWords;
}

namespace ZorvoConvertersNS {

// The languages the summarizer serves: English, French, German, Spanish.
bool IsSummaryLanguage(Vorsk::LANGUAGE language);

// Whether SummarizeText treats the text as large.
bool IsLargeSummaryText(const Vorsk::BinaryStreamBuf& text);

// Appends the merged key phrases to `concepts` and the summary's sentences
// to `sentences`; `text` is read from its current position.
void SummarizeText(Vorsk::LANGUAGE language, Vorsk::BinaryStreamBuf& text, std::uint32_t summarySize,
                   const VorskLanguage::StopWords& stopWords, DocumentInfo::ConceptList& concepts,
                   DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag,
                   const std::string& temporaryPath,
                   const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& logEntry);

// The longest excerpt of the source, read from its start.
constexpr std::uint32_t EXCERPT_SUMMARY_LENGTH = 1200;

void ExcerptSummary(Vorsk::BinaryStreamBuf& source, VorskLanguage::Language::StemmingType stemmingType,
                    DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag);
void ExcerptSummary(const std::u16string& source, VorskLanguage::Language::StemmingType stemmingType,
                    DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag);

void AppendExcerptSentences(const std::u16string& excerpt, const VorskLanguage::Language& language,
                            DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag);

} // namespace ZorvoConvertersNS
