// The summary and key-phrase step and the excerpt sentences: stops, lines
// kept and dropped, scores, the excerpt's cut, large texts, and real man
// pages through the whole pipeline.

#include "ConvertersTestConversion.h"
#include "VorskTestSupport.h"

#include <LanguageTestTexts.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoSummaryStep.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace SummaryStepTests {

using namespace ZorvoConverters::Testing;
using Vorsk::Testing::Utf8;
using ZorvoConvertersNS::DocumentInfo;

std::vector<std::u16string> Texts(const DocumentInfo::SummarySentenceList& sentences)
{
    std::vector<std::u16string> texts;
    for (const auto& sentence : sentences)
        texts.push_back(sentence->Sentence());
    return texts;
}

// Runs of white space as one blank: the sentences of the summary keep the
// words of the text, not its line breaks.
std::u16string Folded(const std::u16string& text)
{
    std::u16string folded;
    bool blank = false;
    for (char16_t c : text) {
        const bool space = c == u' ' || c == u'\n' || c == u'\t' || c == u'\r' || c == 0xA0;
        if (space) {
            // groff hyphenates at line ends with U+2010; the summarizer
            // joins the halves, so the blanks after one are dropped.
            blank = !folded.empty() && folded.back() != 0x2010;
            continue;
        }
        if (blank)
            folded.push_back(u' ');
        blank = false;
        folded.push_back(c);
    }
    return folded;
}

// The English man pages as one long text: several windows of the summarizer.
const std::u16string& LongEnglishText()
{
    static const std::u16string text = [] {
        std::u16string all;
        for (const auto& page : LanguageTestTexts::RealTexts())
            if (page.language == Vorsk::LANGUAGE_ENGLISH)
                all += page.text + u"\n";
        return all;
    }();
    return text;
}

TEST(ExcerptSentences, KeepLinesWithLettersAndMoreWordsThanPunctuation)
{
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    const std::atomic<bool> stop{false};
    DocumentInfo::SummarySentenceList sentences;
    ZorvoConvertersNS::AppendExcerptSentences(u"----------\n1. 2. 3. 4.\n!!! ???\n\n  \t \n", language, sentences,
                                              stop);
    EXPECT_TRUE(sentences.empty());

    ZorvoConvertersNS::AppendExcerptSentences(
        u"First\tline, kept.\n-- x --\nx 1 2\n(a)...\nThe  third\u00A0kept line", language, sentences, stop);
    EXPECT_EQ(Texts(sentences), (std::vector<std::u16string>{u"First line, kept.", u"x 1 2", u"The third kept line"}));
    ASSERT_EQ(sentences.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i)
        EXPECT_EQ(sentences[i]->Score(), i);
    EXPECT_EQ(sentences[0]->WordCount(), 3u);
    EXPECT_EQ(sentences[2]->WordCount(), 4u);

    // Appended after what the list holds, scored by their place.
    ZorvoConvertersNS::AppendExcerptSentences(u"One more line.", language, sentences, stop);
    ASSERT_EQ(sentences.size(), 4u);
    EXPECT_EQ(sentences[3]->Score(), 3u);

    // A raised flag ends the loop quietly.
    const std::atomic<bool> stopped{true};
    DocumentInfo::SummarySentenceList none;
    ZorvoConvertersNS::AppendExcerptSentences(u"A line.\nAnother line.", language, none, stopped);
    EXPECT_TRUE(none.empty());
}

TEST(ExcerptSentences, TheExcerptIsCutAtAWordBefore1200Characters)
{
    std::u16string text;
    while (text.size() < 3000)
        text += u"word" + std::u16string(1, static_cast<char16_t>(u'a' + text.size() % 26)) + u" ";
    const std::atomic<bool> stop{false};
    DocumentInfo::SummarySentenceList fromString;
    ZorvoConvertersNS::ExcerptSummary(text, VorskLanguage::Language::NO_STEMMING, fromString, stop);
    ASSERT_EQ(fromString.size(), 1u);
    const std::u16string& excerpt = fromString[0]->Sentence();
    EXPECT_LE(excerpt.size(), 1200u);
    EXPECT_GT(excerpt.size(), 1100u);
    EXPECT_EQ(text.compare(0, excerpt.size(), excerpt), 0);
    EXPECT_EQ(text[excerpt.size()], u' ');

    // The same from a buffer.
    VorskFile::MemoryBuffer buffer(text.data(), static_cast<std::uint32_t>(text.size() * 2));
    DocumentInfo::SummarySentenceList fromBuffer;
    ZorvoConvertersNS::ExcerptSummary(buffer, VorskLanguage::Language::NO_STEMMING, fromBuffer, stop);
    ASSERT_EQ(fromBuffer.size(), 1u);
    EXPECT_LE(fromBuffer[0]->Sentence().size(), 1200u);
    EXPECT_EQ(text.compare(0, fromBuffer[0]->Sentence().size(), fromBuffer[0]->Sentence()), 0);
}

TEST(SummaryStep, LargeTextsByTheBuffersMode)
{
    // A byte buffer's mode has no 2; a memory buffer's has.
    EXPECT_FALSE(ZorvoConvertersNS::IsLargeSummaryText(Vorsk::ByteStreamBuf(std::string(349525, 'a'))));
    EXPECT_TRUE(ZorvoConvertersNS::IsLargeSummaryText(Vorsk::ByteStreamBuf(std::string(349526, 'a'))));
    const std::string bytes(1048577, 'a');
    EXPECT_TRUE(ZorvoConvertersNS::IsLargeSummaryText(Vorsk::ByteStreamBuf(bytes.substr(0, 400000))));
    EXPECT_FALSE(ZorvoConvertersNS::IsLargeSummaryText(VorskFile::MemoryBuffer(bytes.data(), 400000)));
    EXPECT_FALSE(ZorvoConvertersNS::IsLargeSummaryText(VorskFile::MemoryBuffer(bytes.data(), 1048576)));
    EXPECT_TRUE(ZorvoConvertersNS::IsLargeSummaryText(VorskFile::MemoryBuffer(bytes.data(), 1048577)));
}

TEST(SummaryStep, AStopDuringTheWindowsLeavesTheDocumentAsItWas)
{
    const std::u16string& text = LongEnglishText();
    if (text.size() < 60000)
        GTEST_SKIP() << "the English man pages (manpages, groff-base) are not installed";
    VorskFile::MemoryBuffer buffer(text.data(), static_cast<std::uint32_t>(text.size() * 2));
    std::atomic<bool> stop{false};
    Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
    // The progress moves on once per window between 0.4 and 0.6: the stop
    // comes with the second window's report, before the third window.
    int windowsDone = 0;
    entry->onProgress = [&](double progress) {
        if (progress > 0.4 && progress < 0.6 && ++windowsDone == 2)
            stop = true;
    };
    DocumentInfo::ConceptList concepts{u"before"};
    DocumentInfo::SummarySentenceList sentences;
    sentences.emplace_back(new ZorvoConvertersNS::SummarySentence(u"Kept.", 1, 0));
    EXPECT_THROW(ZorvoConvertersNS::SummarizeText(Vorsk::LANGUAGE_ENGLISH, buffer, 100, BaseConverter::DEFAULT_STOP_WORDS,
                                                  concepts, sentences, stop, "",
                                                  Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry.Get())),
                 ZorvoConvertersNS::StopException);
    EXPECT_EQ(windowsDone, 2);
    EXPECT_EQ(concepts, (DocumentInfo::ConceptList{u"before"}));
    EXPECT_EQ(Texts(sentences), (std::vector<std::u16string>{u"Kept."}));

    // Without the stop the same text gives both, appended.
    stop = false;
    windowsDone = 0;
    entry->onProgress = nullptr;
    buffer.SeekG(0);
    ZorvoConvertersNS::SummarizeText(Vorsk::LANGUAGE_ENGLISH, buffer, 100, BaseConverter::DEFAULT_STOP_WORDS, concepts,
                                     sentences, stop, "", Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry.Get()));
    EXPECT_GT(concepts.size(), 1u);
    EXPECT_EQ(concepts[0], u"before");
    EXPECT_GT(sentences.size(), 1u);
    EXPECT_EQ(entry->reports.back(), 1.0);
}

TEST(SummaryStep, TextWithoutTokensAddsNothing)
{
    Vorsk::ByteStreamBuf empty;
    const std::atomic<bool> stop{false};
    Vorsk::SmartPtr<RecordingEntry> entry(new RecordingEntry);
    DocumentInfo::ConceptList concepts;
    DocumentInfo::SummarySentenceList sentences;
    ZorvoConvertersNS::SummarizeText(Vorsk::LANGUAGE_ENGLISH, empty, 100, BaseConverter::DEFAULT_STOP_WORDS, concepts,
                                     sentences, stop, "", Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(entry.Get()));
    EXPECT_TRUE(concepts.empty());
    EXPECT_TRUE(sentences.empty());
    ASSERT_FALSE(entry->reports.empty());
    EXPECT_DOUBLE_EQ(entry->reports.back(), 0.4);
}

// Every man page of the four summary languages, through the pipeline of a
// converter that passes its text on: concepts and summary sentences for
// every page, each sentence one of the page's, the same on a second run.
TEST(SummaryStep, ManPagesGetConceptsAndSentencesOfTheirText)
{
    const auto& pages = LanguageTestTexts::RealTexts();
    if (pages.empty())
        GTEST_SKIP() << "the man pages (manpages, -fr, -de, -es, groff-base) are not installed";
    const FunctionConverter converter(PassThrough);
    std::size_t languages[6] = {};
    for (const auto& page : pages) {
        std::string firstRun;
        for (int run = 0; run < 2; ++run) {
            Vorsk::ByteStreamBuf output;
            RecordingDevice device(output);
            Conversion conversion(device, Utf16(page.text));
            conversion.summarySize = 60;
            conversion.maxShingles = 300;
            conversion.Run(converter);
            const DocumentInfo& info = *device.GetDocumentInfo();
            EXPECT_EQ(info.DetectedLanguage(), page.language) << page.name;
            EXPECT_FALSE(info.Concepts().empty()) << page.name;
            EXPECT_FALSE(info.SummarySentences().empty()) << page.name;
            const std::u16string folded = Folded(page.text);
            for (const auto& sentence : info.SummarySentences())
                EXPECT_NE(folded.find(Folded(sentence->Sentence())), std::u16string::npos)
                    << page.name << ": " << Utf8(sentence->Sentence());
            const std::string encoded = Vorsk::Testing::Encode(info);
            if (run == 0)
                firstRun = encoded;
            else
                EXPECT_EQ(encoded, firstRun) << page.name;
        }
        ++languages[page.language];
    }
    EXPECT_GT(languages[Vorsk::LANGUAGE_ENGLISH], 0u);
    EXPECT_GT(languages[Vorsk::LANGUAGE_FRENCH], 0u);
    EXPECT_GT(languages[Vorsk::LANGUAGE_GERMAN], 0u);
    EXPECT_GT(languages[Vorsk::LANGUAGE_SPANISH], 0u);
}

} // namespace SummaryStepTests
