// The sentences of a text beside its summary: lines and sentence ends,
// unreadable lines, long sentences, texts already in the summary or given
// before, and the limits.

#include <ZorvoConverters/ZorvoTextSentences.h>

#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

namespace TextSentencesTests {

using ZorvoConvertersNS::TextSentence;

std::u16string Wide(const std::string& ascii)
{
    return std::u16string(ascii.begin(), ascii.end());
}

std::vector<std::u16string> Cut(const std::u16string& text, const std::unordered_set<std::u16string>& known = {},
                                std::size_t maxSentences = 1000)
{
    VorskFile::StaticMemoryBuffer buffer(static_cast<const void*>(text.data()),
                                         static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
    const VorskLanguage::Language language(VorskLanguage::Language::NO_STEMMING);
    const std::atomic<bool> stop{false};
    std::vector<std::u16string> out;
    for (const TextSentence& sentence : ZorvoConvertersNS::TextSentences(buffer, language, known, maxSentences, stop))
        out.push_back(sentence.Text);
    return out;
}

TEST(TextSentences, LinesAreCutAtSentenceEnds)
{
    const struct {
        const char16_t* text;
        std::vector<std::u16string> sentences;
    } cases[] = {
        {u"First line\nThe csv module reads rows. It writes them too!  And more?\n",
         {u"First line", u"The csv module reads rows.", u"It writes them too!", u"And more?"}},
        // No cut before a small letter, inside a number or a name.
        {u"Call os.path.join() for paths, e.g. here. Version 3.11 is out.",
         {u"Call os.path.join() for paths, e.g. here.", u"Version 3.11 is out."}},
        // Closing quotes and brackets stay with their sentence.
        {u"He said \u201CStop.\u201D (See below.) \u201CWhy?\u201D he asked.",
         {u"He said \u201CStop.\u201D", u"(See below.)", u"\u201CWhy?\u201D he asked."}},
        // Control characters and repeated blanks are cleaned; lines of
        // punctuation or digits are not read.
        {u"\tTabbed\t\ttext\r\n-----\n12 34 56\n| |\n", {u"Tabbed text"}},
        // A text is given once.
        {u"Navigation\nindex\nNavigation\nindex\n", {u"Navigation", u"index"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cut(c.text), c.sentences) << std::string(c.text, c.text + std::char_traits<char16_t>::length(c.text));
}

TEST(TextSentences, TheSummarysSentencesAndTheLimits)
{
    EXPECT_EQ(Cut(u"In the summary.\nNot in it.\n", {u"In the summary."}), (std::vector<std::u16string>{u"Not in it."}));
    EXPECT_EQ(Cut(u"One.\nTwo.\nThree.\n", {}, 2), (std::vector<std::u16string>{u"One.", u"Two."}));

    // A long sentence is cut at its last blank before the length.
    std::u16string words;
    for (int i = 0; words.size() < 2 * ZorvoConvertersNS::TEXT_SENTENCES_MAX_SENTENCE_LENGTH; ++i)
        words += u"word" + Wide(std::to_string(i)) + u" ";
    const std::vector<std::u16string> cut = Cut(words);
    ASSERT_GE(cut.size(), 2u);
    std::u16string joined;
    for (const std::u16string& piece : cut) {
        EXPECT_LE(piece.size(), ZorvoConvertersNS::TEXT_SENTENCES_MAX_SENTENCE_LENGTH);
        EXPECT_EQ(piece.substr(0, 4), u"word");
        joined += piece + u" ";
    }
    EXPECT_EQ(joined, words) << "cut between words, none lost";

    // The text's sentences stop at the most characters kept.
    std::u16string many;
    for (int i = 0; many.size() < 2 * ZorvoConvertersNS::TEXT_SENTENCES_MAX_CHARACTERS; ++i)
        many += u"Sentence number " + Wide(std::to_string(i)) + u" here.\n";
    std::size_t characters = 0;
    for (const std::u16string& sentence : Cut(many, {}, 0xFFFF))
        characters += sentence.size();
    EXPECT_GE(characters, ZorvoConvertersNS::TEXT_SENTENCES_MAX_CHARACTERS);
    EXPECT_LT(characters, ZorvoConvertersNS::TEXT_SENTENCES_MAX_CHARACTERS + 100);
}

} // namespace TextSentencesTests
