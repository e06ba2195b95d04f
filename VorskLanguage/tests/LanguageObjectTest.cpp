// The language object: stemmers by type, the word scanner over ranges and
// streams, word counts, excerpts and PrepareString.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskNoStemming.h>
#include <VorskLanguage/VorskPorterStemming.h>
#include <VorskLanguage/VorskStemmy.h>

#include <VorskFile/VorskFastBufferedStreamInput.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VorskLanguage::Language;

std::string BytesOf(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * 2);
}

std::u16string TextOf(const std::string& bytes)
{
    std::u16string text(bytes.size() / 2, u'\0');
    std::memcpy(text.data(), bytes.data(), text.size() * 2);
    return text;
}

std::vector<std::u16string> RangeWords(const std::u16string& text)
{
    const Language language(Language::NO_STEMMING);
    std::vector<std::u16string> words;
    const char16_t* current = text.data();
    const char16_t* end = current + text.size();
    std::u16string word;
    while (current < end) {
        language.FindWord(current, end, word);
        if (!word.empty())
            words.push_back(word);
    }
    return words;
}

struct StreamWord {
    std::u16string word;
    bool cut;
    bool operator==(const StreamWord&) const = default;
};

std::vector<StreamWord> StreamWords(const std::u16string& text, std::uint32_t maxLength)
{
    const Language language(Language::NO_STEMMING);
    Vorsk::ByteStreamBuf buffer(BytesOf(text));
    VorskFile::FastBufferedStreamInput input(buffer);
    std::vector<StreamWord> words;
    std::u16string word;
    for (;;) {
        const bool cut = language.FindWord(input, word, maxLength);
        if (word.empty())
            break;
        words.push_back({word, cut});
    }
    return words;
}

TEST(LanguageObject, StemmersByType)
{
    EXPECT_NE(dynamic_cast<const VorskLanguage::NoStemming*>(Language(Language::NO_STEMMING).GetStemmingAlgo()), nullptr);
    EXPECT_NE(dynamic_cast<const VorskLanguage::PorterStemming*>(Language(Language::PORTER_STEMMING).GetStemmingAlgo()),
              nullptr);
    EXPECT_NE(dynamic_cast<const VorskLanguage::Stemmy300*>(Language(Language::STEMMY_300).GetStemmingAlgo()), nullptr);
    EXPECT_NE(dynamic_cast<const VorskLanguage::Stemmy301*>(Language(Language::STEMMY_301).GetStemmingAlgo()), nullptr);
    EXPECT_EQ(Language(static_cast<Language::StemmingType>(7)).GetStemmingAlgo(), nullptr);
    EXPECT_EQ(Language(static_cast<Language::StemmingType>(-1)).GetStemmingAlgo(), nullptr);
}

TEST(LanguageObject, FindWordOverRanges)
{
    using Words = std::vector<std::u16string>;
    const struct {
        const char16_t* text;
        Words words;
    } cases[] = {
        {u"I like C++ and C#.", {u"I", u"like", u"C++", u"and", u"C#"}},
        {u"c+d", {u"c", u"d"}},
        {u"C+", {u"C"}},
        {u"c++", {u"c++"}},
        {u"c#x", {u"c#", u"x"}},
        {u"Cc++", {u"Cc"}},
        {u"exam-\nple test", {u"example", u"test"}},
        {u"exam- ple", {u"exam", u"ple"}},
        {u"a-\r\nb-\nc d", {u"abc", u"d"}},
        {u"end-", {u"end"}},
        {u"end-\n", {u"end"}},
        {u"l'\u00E9t\u00E9 est l\u00E0", {u"l", u"\u00E9t\u00E9", u"est", u"l\u00E0"}},
        {u"\u03B1\u03B2 x\u00D7y \u00FEorn", {u"x", u"y", u"orn"}},
        {u"", {}},
        {u" ,;, ", {}},
    };
    for (const auto& c : cases) {
        Words expected;
        for (const std::u16string& w : c.words)
            if (!w.empty())
                expected.push_back(w);
        EXPECT_EQ(RangeWords(c.text), expected) << Vorsk::Testing::Utf8(c.text);
    }
    // The current position is left on the separator behind the word.
    const Language language(Language::NO_STEMMING);
    const std::u16string text = u"  word, next";
    const char16_t* current = text.data();
    std::u16string word;
    language.FindWord(current, text.data() + text.size(), word);
    EXPECT_EQ(word, u"word");
    EXPECT_EQ(*current, u',');
}

TEST(LanguageObject, FindWordOverStreams)
{
    using Words = std::vector<StreamWord>;
    EXPECT_EQ(StreamWords(u"extraordinary words", 5), (Words{{u"extra", true}, {u"words", false}}));
    EXPECT_EQ(StreamWords(u"C#,", 100), (Words{{u"C#", false}}));
    EXPECT_EQ(StreamWords(u"C#x", 100), (Words{{u"C#", false}, {u"x", false}}));
    EXPECT_EQ(StreamWords(u"ab+", 100), (Words{{u"ab", false}}));
    EXPECT_EQ(StreamWords(u"ab+c", 100), (Words{{u"ab", false}, {u"c", false}}));
    EXPECT_EQ(StreamWords(u"I like c++ and C#.", 100),
              (Words{{u"I", false}, {u"like", false}, {u"c++", false}, {u"and", false}, {u"C#", false}}));
    EXPECT_EQ(StreamWords(u"c+d", 100), (Words{{u"c", false}, {u"d", false}}));
    // At the very end of the stream the unbreakable word is kept whole too.
    EXPECT_EQ(StreamWords(u"C#", 100), (Words{{u"C#", false}}));
    EXPECT_EQ(StreamWords(u"c++", 100), (Words{{u"c++", false}}));
    EXPECT_EQ(StreamWords(u"exam-\nple test", 100), (Words{{u"example", false}, {u"test", false}}));
    EXPECT_EQ(StreamWords(u"exam- ple", 100), (Words{{u"exam", false}, {u"ple", false}}));
    EXPECT_EQ(StreamWords(u"\u03B1 \u00E9t\u00E9!", 100), (Words{{u"\u00E9t\u00E9", false}}));
    EXPECT_EQ(StreamWords(u"abcde abcdef", 5), (Words{{u"abcde", false}, {u"abcde", true}}));
    EXPECT_EQ(StreamWords(u"", 5), Words{});
    EXPECT_EQ(StreamWords(u"word", 0xFFFFFFFF), (Words{{u"word", false}}));
    // Words across the reader's 4096-character blocks.
    std::u16string longText;
    for (int i = 0; i < 3000; ++i)
        longText += u"abc ";
    EXPECT_EQ(StreamWords(longText, 10).size(), 3000u);
}

TEST(LanguageObject, CountWords)
{
    const Language language(Language::PORTER_STEMMING);
    EXPECT_EQ(language.CountWords(u""), 0u);
    EXPECT_EQ(language.CountWords(u" , ,, "), 0u);
    EXPECT_EQ(language.CountWords(u"l'\u00E9t\u00E9 est l\u00E0"), 4u);
    EXPECT_EQ(language.CountWords(u"C++ and C# -\nfoo"), 4u);
}

TEST(LanguageObject, Excerpts)
{
    const Language language(Language::NO_STEMMING);
    const struct {
        const char16_t* text;
        std::uint32_t maxLength;
        const char16_t* excerpt;
    } cases[] = {
        {u"Hello wonderful world", 10, u"Hello"},
        {u"Hello", 3, u"Hel"},
        {u" Hello\t\tworld ", 50, u"Hello world"},
        {u"Hello\r\nworld", 50, u"Hello\r\nworld"},
        {u"abc def", 7, u"abc def"},
        {u"abc def", 6, u"abc"},
    };
    for (const auto& c : cases) {
        std::u16string out;
        language.GetExcerpt(c.text, out, c.maxLength);
        EXPECT_EQ(out, c.excerpt) << Vorsk::Testing::Utf8(c.text) << " " << c.maxLength;
    }
    // The stream form starts its walk one character earlier.
    const struct {
        const char16_t* text;
        std::uint32_t maxLength;
        const char16_t* excerpt;
    } streamCases[] = {
        {u"Hello wonderful world", 10, u"Hello"},
        {u"Hello", 3, u"Hel"},
        {u" Hello\t\tworld ", 50, u"Hello world"},
        {u"abc def", 7, u"abc def"},
        {u"abc def ghi", 8, u"abc def"},
    };
    for (const auto& c : streamCases) {
        Vorsk::ByteStreamBuf buffer(BytesOf(c.text));
        char16_t skip[2];
        buffer.Get(skip, 4);  // the excerpt rewinds first
        std::u16string out;
        language.GetExcerpt(buffer, out, c.maxLength);
        EXPECT_EQ(out, c.excerpt) << Vorsk::Testing::Utf8(c.text) << " " << c.maxLength;
    }
    // A huge limit over a small buffer reads only what is there.
    Vorsk::ByteStreamBuf small(BytesOf(u"tiny text"));
    std::u16string out;
    language.GetExcerpt(small, out, 0xFFFFFFF0);
    EXPECT_EQ(out, u"tiny text");
}

TEST(LanguageObject, PrepareString)
{
    const Language language(Language::NO_STEMMING);
    const struct {
        std::uint32_t options;
        const char16_t* expected;
    } cases[] = {
        {3, u"aesop uber"}, {0, u"AEsop \u00DCber"}, {1, u"aesop \u00FCber"}, {2, u"AEsop Uber"},
    };
    for (const auto& c : cases) {
        Vorsk::ByteStreamBuf in(BytesOf(u"\u00C6sop_\u00DCber")), out;
        language.PrepareString(in, out, c.options);
        EXPECT_EQ(TextOf(out.Bytes()), c.expected) << c.options;
    }
    Vorsk::ByteStreamBuf in(BytesOf(u"\u00DE\u0152\u00DF\uFF21")), out;
    language.PrepareString(in, out, 1);
    EXPECT_EQ(TextOf(out.Bytes()), u"\u00FEoess\uFF41");
}

// Folding (lower case and base letters) of every UTF-16 unit, with or
// without more option bits, is the language object's Fold of that unit,
// the underscore a blank.
TEST(LanguageObject, PrepareStringFoldsEveryUnitAsFoldDoes)
{
    std::u16string text;
    std::u16string expected;
    for (std::uint32_t unit = 1; unit < 0x10000; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        text.push_back(c);
        if (c == u'_')
            expected.push_back(u' ');
        else
            Language::Fold(std::u16string(1, c), expected);
    }
    for (const std::uint32_t options : {3u, 0x77u, 0x7Fu}) {
        Vorsk::ByteStreamBuf in(BytesOf(text)), out;
        Language(Language::NO_STEMMING).PrepareString(in, out, options);
        const std::u16string got = TextOf(out.Bytes());
        const auto differ = std::mismatch(got.begin(), got.end(), expected.begin(), expected.end());
        EXPECT_EQ(got, expected) << options << " from " << (differ.first - got.begin()) << " "
                                 << static_cast<int>(differ.first != got.end() ? *differ.first : 0) << " "
                                 << static_cast<int>(differ.second != expected.end() ? *differ.second : 0);
    }
}

// A buffer whose reads return an odd number of bytes.
class OddReadBuffer : public Vorsk::ByteStreamBuf {
public:
    using ByteStreamBuf::ByteStreamBuf;

protected:
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        return ByteStreamBuf::vGet(destination, std::min<std::uint32_t>(count, 4097));
    }
};

TEST(LanguageObject, PrepareStringCarriesAnOddByte)
{
    std::u16string text;
    for (int i = 0; i < 10000; ++i)
        text.push_back(static_cast<char16_t>(u'A' + i % 26));
    OddReadBuffer in(BytesOf(text));
    Vorsk::ByteStreamBuf out;
    Language(Language::NO_STEMMING).PrepareString(in, out, 1);
    std::u16string expected;
    for (char16_t c : text)
        expected.push_back(static_cast<char16_t>(c + 32));
    EXPECT_EQ(TextOf(out.Bytes()), expected);
}

TEST(LanguageObject, LanguageExceptionCopiesItsText)
{
    const VorskLanguage::LanguageException error(u"thesaurus broken");
    std::unique_ptr<Vorsk::BaseException> copy(error.Copy());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->What(), u"thesaurus broken");
    EXPECT_THROW(error.Throw(), VorskLanguage::LanguageException);
}

} // namespace
