// The whole summary step over real texts: every summary sentence is a
// sentence of its window, windows follow each other in document order, and
// the results repeat across runs, with a spilled list and with the settings
// of a large input.

#include <LanguageTestTexts.h>
#include <SummarySequence.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace SummaryRealTextTests {

using VorskLanguage::Quorin::Summary;

// The sentences of the summary belong to the windows, in order, with the
// ranks of each window starting at 0.
void ExpectSentencesOfTheirWindows(const SummarySequence::Result& result, const std::string& name)
{
    ASSERT_EQ(result.windowSentences.size(), result.windowCount) << name;
    std::size_t window = 0;
    std::set<std::uint32_t> ranks;
    const Summary::SummarySentence* previous = nullptr;
    for (const Summary::SummarySentence& sentence : result.summary) {
        if (previous != nullptr) {
            ASSERT_GT(sentence.sentenceNumber, previous->sentenceNumber) << name;
        }
        previous = &sentence;
        std::size_t owner = window;
        while (owner < result.windowSentences.size() && result.windowSentences[owner].count(sentence.sentenceNumber) == 0)
            ++owner;
        ASSERT_LT(owner, result.windowSentences.size()) << name << " sentence " << sentence.sentenceNumber;
        EXPECT_EQ(sentence.text, result.windowSentences[owner].at(sentence.sentenceNumber)) << name;
        EXPECT_GT(sentence.wordCount, 0u) << name;
        if (owner != window) {
            for (std::uint32_t r = 0; r < ranks.size(); ++r)
                EXPECT_EQ(ranks.count(r), 1u) << name;
            ranks.clear();
            window = owner;
        }
        EXPECT_TRUE(ranks.insert(sentence.rank).second) << name;
    }
    for (std::uint32_t r = 0; r < ranks.size(); ++r)
        EXPECT_EQ(ranks.count(r), 1u) << name;
}

// The pieces between the "..." of an excerpt all lie, in order, in one
// sentence of a window.
void ExpectPiecesOfOneSentence(const SummarySequence::Result& result, const std::u16string& excerpt,
                               const std::string& name)
{
    std::vector<std::u16string> pieces;
    std::size_t from = 0;
    for (std::size_t cut; (cut = excerpt.find(u"...", from)) != std::u16string::npos; from = cut + 3)
        pieces.push_back(excerpt.substr(from, cut - from));
    pieces.push_back(excerpt.substr(from));
    for (const auto& window : result.windowSentences) {
        for (const auto& [number, sentence] : window) {
            std::size_t at = 0;
            bool all = true;
            for (const std::u16string& piece : pieces) {
                const std::size_t found = sentence.find(piece, at);
                if (found == std::u16string::npos) {
                    all = false;
                    break;
                }
                at = found + piece.size();
            }
            if (all)
                return;
        }
    }
    ADD_FAILURE() << name << ": an excerpt that is no sentence's";
}

bool SameSummary(const SummarySequence::Result& a, const SummarySequence::Result& b)
{
    if (a.summary.size() != b.summary.size() || a.keyPhrases.size() != b.keyPhrases.size())
        return false;
    for (std::size_t i = 0; i < a.summary.size(); ++i) {
        const auto& x = a.summary[i];
        const auto& y = b.summary[i];
        if (x.sentenceNumber != y.sentenceNumber || x.wordCount != y.wordCount || x.rank != y.rank || x.text != y.text)
            return false;
    }
    for (std::size_t i = 0; i < a.keyPhrases.size(); ++i)
        if (a.keyPhrases[i].Text != b.keyPhrases[i].Text || a.keyPhrases[i].Score != b.keyPhrases[i].Score)
            return false;
    return true;
}

TEST(SummaryRealTexts, SentencesOfTheirWindowsAndRepeatable)
{
    std::size_t sentences = 0, windows = 0, phrases = 0, excerptCount = 0, cutCount = 0;
    for (const LanguageTestTexts::Text& text : LanguageTestTexts::RealTexts()) {
        SummarySequence::Settings settings;
        settings.keepWindowSentences = true;
        settings.summaryWords = 150;
        settings.segmentWords = 1000;
        const auto first = SummarySequence::Run(text.text, text.language, settings);
        ExpectSentencesOfTheirWindows(first, text.name);
        EXPECT_FALSE(first.summary.empty()) << text.name;
        sentences += first.summary.size();
        windows += first.windowCount;
        phrases += first.keyPhrases.size();

        EXPECT_TRUE(SameSummary(first, SummarySequence::Run(text.text, text.language, settings))) << text.name;
        SummarySequence::Settings spilled = settings;
        spilled.memoryForTokens = 65536;
        EXPECT_TRUE(SameSummary(first, SummarySequence::Run(text.text, text.language, spilled))) << text.name;

        // Excerpts for the best key phrase: each shows pieces of one
        // sentence of a window (its query words among them) with "..."
        // where clauses were cut.
        if (!first.keyPhrases.empty()) {
            SummarySequence::Settings queried = settings;
            queried.queryWords = {first.keyPhrases[0].Text};
            queried.excerptWords = 8;
            const auto excerpts = SummarySequence::Run(text.text, text.language, queried);
            EXPECT_FALSE(excerpts.excerpts.empty()) << text.name;
            for (const std::u16string& excerpt : excerpts.excerpts) {
                ExpectPiecesOfOneSentence(excerpts, excerpt, text.name);
                ++excerptCount;
                cutCount += excerpt.find(u"...") != std::u16string::npos ? 1 : 0;
            }
        }

        // A large input's settings: strings cached, 100 sentences a window.
        SummarySequence::Settings large = settings;
        large.streamBytes = 1 << 20;
        const auto cached = SummarySequence::Run(text.text, text.language, large);
        ExpectSentencesOfTheirWindows(cached, text.name + " (large)");
        EXPECT_TRUE(SameSummary(cached, SummarySequence::Run(text.text, text.language, large))) << text.name;
    }
    if (!LanguageTestTexts::RealTexts().empty()) {
        EXPECT_GT(windows, LanguageTestTexts::RealTexts().size());
        EXPECT_GT(sentences, 2 * LanguageTestTexts::RealTexts().size());
        EXPECT_GT(phrases, 5 * LanguageTestTexts::RealTexts().size());
        EXPECT_GT(cutCount, 0u);
        EXPECT_LT(cutCount, excerptCount);
    }
}

} // namespace SummaryRealTextTests
