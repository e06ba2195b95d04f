/*
 * Derives concepts and summary sentences from a converted text. SummarizeText runs the full
 * analysis: the text is tokenized, segmented into windows, each window is analysed in turn, and
 * the windows' key phrases and memories are then merged into the caller's two lists. The
 * ExcerptSummary overloads skip that analysis and turn the lines of an excerpt into sentences
 * through AppendExcerptSentences. Results are appended, so what the lists already hold stays. A
 * stop ends SummarizeText with a StopException, while the excerpt functions just return with what
 * they have so far.
 */
#include <ZorvoConverters/ZorvoSummaryStep.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoTextSentences.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogProgressWrappers.h>
#include <VorskFile/VorskProgressBuffer.h>
#include <VorskLanguage/VorskContext.h>
#include <VorskLanguage/VorskInformationExtraction.h>
#include <VorskLanguage/VorskMergeKeyPhrases.h>
#include <VorskLanguage/VorskRhetoric.h>
#include <VorskLanguage/VorskStemmy.h>
#include <VorskLanguage/VorskSummarizerMemory.h>
#include <VorskLanguage/VorskTokenList.h>
#include <VorskLanguage/VorskTokenListWindow.h>
#include <VorskLanguage/VorskTokenizer.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

namespace Quorin = VorskLanguage::Quorin;
using Memory = Quorin::Summary::SummarizerMemory;

// The analysis settings of every summary step.
constexpr std::uint32_t PROCESSING_RULES = 0x1F;
// Serves both as the context's size limit and as the cap on the size given to the tokenizing
// progress, so the two stay in step.
constexpr std::uint32_t MAX_SIZE = 10485760;
constexpr std::uint32_t MAX_SENTENCES = 65000;
// Large texts: above these sizes, by whether the buffer's mode has the
// value 2, the token list caches its strings and each window ranks fewer
// sentences.
constexpr std::uint8_t LARGE_TEXT_MODE = 2;
constexpr std::uint32_t LARGE_TEXT_WITH_MODE = 1048576;
// A third of the limit above, rounded down: 1048576 / 3 = 349525.
constexpr std::uint32_t LARGE_TEXT = 349525;
constexpr std::uint32_t LARGE_STRING_CACHE = 5000;
constexpr std::uint32_t LARGE_MAX_SENTENCES = 100;
// Key phrases a window works with, and keeps.
constexpr std::uint32_t WORKING_KEY_PHRASES = 30;
constexpr std::uint32_t KEPT_KEY_PHRASES = 15;
// Progress marks within the step.
constexpr double TOKENIZED = 0.4;
constexpr double CONCEPTS_MERGED = 0.6;

// Caps instead of wrapping: 70000 becomes 65535, where a plain cast would give 4464.
std::uint16_t To16Bits(std::uint32_t value)
{
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, std::numeric_limits<std::uint16_t>::max()));
}

// One window's analysis; false when the stop flag ended it.
bool AnalyseWindow(const Quorin::TokenListWindow& window, Quorin::Context& context,
                   std::vector<Quorin::KeyPhrase>& keyPhrases, Memory::HandleVector& memories)
{
    // These live for one window only. The stages hand them on in a fixed order: markers go from
    // Disambiguate to CoherenceProcessing, clauses from there to the scores and the memory, and
    // noun phrases to ExtractKeyPhrases, so the calls can't be reordered.
    Quorin::Rhetoric::MarkerMap markers;
    Quorin::Rhetoric::ClauseMap clauses;
    std::vector<Quorin::Summary::SentenceScore> scores;
    Quorin::InformationExtraction::NounPhraseMap nounPhrases;
    // All windows share the context, and the one before left this number at 15, so it has to be
    // raised again here.
    context.NumKeyPhrases(WORKING_KEY_PHRASES);
    // The stop flag is tested between stages so that no stage starts on results that a stop may
    // have left incomplete.
    if (context.IsStopped())
        return false;
    Quorin::InformationExtraction::Disambiguate(window, context, markers);
    if (context.IsStopped())
        return false;
    Quorin::Rhetoric::CoherenceProcessing(window, context, markers, clauses);
    if (context.IsStopped())
        return false;
    Quorin::Summary::TextEssenceScores(window, context, clauses, scores);
    Quorin::Summary::TextEssence(window, scores);
    if (context.IsStopped())
        return false;
    Quorin::InformationExtraction::ExtractNounPhrases(window, context, nounPhrases);
    if (context.IsStopped())
        return false;
    Quorin::InformationExtraction::ExtractKeyPhrases(window, context, nounPhrases, keyPhrases);
    if (context.IsStopped())
        return false;
    // Lowered before the memory is built, because the memory is given this context.
    context.NumKeyPhrases(KEPT_KEY_PHRASES);
    Memory::Handle memory(new Memory(window, context, keyPhrases, clauses, true));
    // When the memory kept a different number of phrases, its list replaces the window's, so that
    // the later concept merge works on the same phrases as the memory.
    if (memory->PrunedKeyPhraseVector().size() != keyPhrases.size())
        keyPhrases = memory->PrunedKeyPhraseVector();
    // Moves the handle away, so the pruned phrases must be read before this. A window that was
    // stopped adds no memory.
    memories.push_back(std::move(memory));
    return true;
}

} // namespace

bool IsSummaryLanguage(Vorsk::LANGUAGE language)
{
    return language == Vorsk::LANGUAGE_ENGLISH || language == Vorsk::LANGUAGE_FRENCH ||
           language == Vorsk::LANGUAGE_GERMAN || language == Vorsk::LANGUAGE_SPANISH;
}

// Both limits are exclusive. A buffer of size 500000 is large without the mode bit (above 349525)
// but not with it (below 1048576).
bool IsLargeSummaryText(const Vorsk::BinaryStreamBuf& text)
{
    if ((text.GetMode() & LARGE_TEXT_MODE) != 0)
        return text.Size() > LARGE_TEXT_WITH_MODE;
    return text.Size() > LARGE_TEXT;
}

// Expects a log entry that isn't null, since progress is set on it unchecked. A text without
// tokens leaves both lists as they were and the progress at 0.4, with no exception.
void SummarizeText(Vorsk::LANGUAGE language, Vorsk::BinaryStreamBuf& text, std::uint32_t summarySize,
                   const VorskLanguage::StopWords& stopWords, DocumentInfo::ConceptList& concepts,
                   DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag,
                   const std::string& temporaryPath, const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& logEntry)
{
    const VorskLanguage::Stemmy301 stemmer;
    // Holds the address of the stop flag, which is how the language calls and the IsStopped()
    // tests below learn of a stop.
    Quorin::Context context(language, stemmer, stopWords, &stopFlag);
    context.ProcessingRules(PROCESSING_RULES);
    context.MaxSize(MAX_SIZE);
    context.MaxSentences(MAX_SENTENCES);
    context.CutLastSentence(true);
    context.TokenListTempPath(temporaryPath);
    const bool large = IsLargeSummaryText(text);
    context.TokenListUseStringCache(large);
    if (large) {
        context.SummarizerMaxSentences(LARGE_MAX_SENTENCES);
        context.TokenListStringCacheSize(LARGE_STRING_CACHE);
    }

    logEntry->SetProgress(0.0);
    // Declared so that the memories go first: they refer to the windows,
    // which refer to the token list.
    Quorin::TokenList list;
    std::vector<Quorin::TokenListWindow> windows;
    Memory::HandleVector memories;
    {
        // The wrapper is given the range 0.0 to 0.4 of the step's progress. The block ends it and
        // the progress buffer before the step sets its own mark.
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> tokenizing(
            new Vorsk::LogEntryProgressWrapper(logEntry, 0.0, TOKENIZED));
        tokenizing->SetProgress(0.0);
        VorskFile::IProgressBuffer progress(text, tokenizing, std::min(text.Size(), MAX_SIZE),
                                            VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
        Quorin::Tokenizer::Tokenize(progress, context, list);
    }
    logEntry->SetProgress(TOKENIZED);

    if (!context.IsStopped() && list.TokenCount() != 0) {
        Quorin::Segmenter::Segment(list, context, windows);
        // One list per window, at the window's index, so AnalyseWindow fills its own entry and the
        // merge sees them in window order.
        std::vector<std::vector<Quorin::KeyPhrase>> keyPhrases(windows.size());
        memories.reserve(windows.size());
        // With four windows the progress goes 0.45, 0.5, 0.55, 0.6, as each adds (0.6 - 0.4) / 4.
        for (std::size_t i = 0; i < windows.size() && !context.IsStopped(); ++i) {
            if (!AnalyseWindow(windows[i], context, keyPhrases[i], memories))
                break;
            // Long documents have many windows: each one done moves the
            // progress on towards the concepts' mark.
            logEntry->SetProgress(TOKENIZED + (CONCEPTS_MERGED - TOKENIZED) * static_cast<double>(i + 1) /
                                                  static_cast<double>(windows.size()));
        }

        if (!context.IsStopped()) {
            // Set here as well because the loop sets it only when there is at least one window.
            context.NumKeyPhrases(KEPT_KEY_PHRASES);
            std::vector<Quorin::MergeKeyPhrases::KeyPhrase> merged;
            Quorin::MergeKeyPhrases::Merge(keyPhrases, merged, context);
            // Tested again after the merge, so that phrases of an interrupted merge don't reach
            // the caller's list.
            if (!context.IsStopped()) {
                for (const auto& phrase : merged)
                    concepts.push_back(phrase.Text);
                logEntry->SetProgress(CONCEPTS_MERGED);
            }
        }
        if (!context.IsStopped()) {
            std::vector<Quorin::Summary::SummarySentence> merged;
            // Draws on the memories and, through them, on the windows and the token list, so all
            // three must still be alive here.
            Memory::Merge(summarySize, memories, merged, context);
            if (!context.IsStopped()) {
                for (const auto& sentence : merged)
                    sentences.emplace_back(
                        new SummarySentence(sentence.text, To16Bits(sentence.wordCount), To16Bits(sentence.rank)));
                logEntry->SetProgress(1.0);
            }
        }
    }
    // Thrown last, after the locals have done their work. The concepts, or even the sentences, may
    // have been appended by then, so a caller that catches this can't assume empty lists.
    if (context.IsStopped())
        throw StopException();
}

void ExcerptSummary(Vorsk::BinaryStreamBuf& source, VorskLanguage::Language::StemmingType stemmingType,
                    DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag)
{
    const VorskLanguage::Language language(stemmingType);
    std::u16string excerpt;
    language.GetExcerpt(source, excerpt, EXCERPT_SUMMARY_LENGTH);
    if (!excerpt.empty())
        AppendExcerptSentences(excerpt, language, sentences, stopFlag);
}

void ExcerptSummary(const std::u16string& source, VorskLanguage::Language::StemmingType stemmingType,
                    DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag)
{
    const VorskLanguage::Language language(stemmingType);
    std::u16string excerpt;
    language.GetExcerpt(source, excerpt, EXCERPT_SUMMARY_LENGTH);
    if (!excerpt.empty())
        AppendExcerptSentences(excerpt, language, sentences, stopFlag);
}

// Takes each line of the excerpt as one sentence. Lines that ReadableLine rejects are left out and
// use up no rank.
void AppendExcerptSentences(const std::u16string& excerpt, const VorskLanguage::Language& language,
                            DocumentInfo::SummarySentenceList& sentences, const std::atomic<bool>& stopFlag)
{
    std::size_t position = 0;
    while (position < excerpt.size() && !stopFlag.load(std::memory_order_relaxed)) {
        std::size_t end = excerpt.find(u'\n', position);
        if (end == std::u16string::npos)
            end = excerpt.size();
        std::u16string cleaned;
        // Cleaning comes first because ReadableLine judges cleaned text.
        Vorsk::BeautifyString(excerpt.substr(position, end - position), cleaned, true, true);
        if (ReadableLine(cleaned)) {
            // The rank is the sentence's index in the list, so with two sentences already there
            // the first one added gets 2.
            const auto score = static_cast<std::uint32_t>(sentences.size());
            const std::uint32_t words = language.CountWords(cleaned);
            sentences.emplace_back(new SummarySentence(cleaned, To16Bits(words), To16Bits(score)));
        }
        // Steps over the line feed. For "Ab\nCd" the position goes 0, 3, 6; the last is past the
        // size of 5 and ends the loop, also when no line feed closes the text.
        position = end + 1;
    }
}

} // namespace ZorvoConvertersNS
