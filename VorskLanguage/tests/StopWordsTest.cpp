// Stop-word lists: the built-in list, files, equality and the binary form.

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>

#include <VorskFile/VorskFileExceptions.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using VorskLanguage::StopWords;

// Gives the exact bytes that the list writes, for comparison with bytes composed by hand.
std::string Written(const StopWords& list)
{
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << list;
    return buffer.Bytes();
}

// Starts from an empty own list, so every word and the flag in the result come from the stream.
StopWords ReadBack(const std::string& bytes)
{
    Vorsk::ByteStreamBuf buffer(bytes);
    Vorsk::BinaryStream stream(buffer);
    StopWords list(false);
    stream >> list;
    return list;
}

TEST(StopWordLists, TheBuiltInList)
{
    const StopWords builtIn(true);
    EXPECT_TRUE(builtIn.IsStopWord(u"the"));
    // The lookup doesn't fold its argument, so callers have to pass words that are already folded.
    EXPECT_FALSE(builtIn.IsStopWord(u"The"));
    EXPECT_EQ(builtIn.Words().size(), 63u);
    EXPECT_TRUE(StopWords().UsesDefaultList());
    const StopWords own(false);
    EXPECT_FALSE(own.IsStopWord(u"the"));
    // Asks the built-in list even when called on an object with its own words, as it belongs to
    // the class and not to the object.
    EXPECT_TRUE(own.IsDefaultStopWord(u"quoi"));
    EXPECT_TRUE(StopWords::IsDefaultStopWord(u"your"));
    EXPECT_FALSE(StopWords::IsDefaultStopWord(u"a"));
}

TEST(StopWordLists, Equality)
{
    EXPECT_EQ(StopWords(true), StopWords(true));
    // An own list holding exactly the 63 words equals the built-in list.
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    // Writes the own-list flag followed by the built-in words, a form that the built-in list
    // itself never produces.
    stream << false << StopWords(true).Words();
    const StopWords own = ReadBack(buffer.Bytes());
    EXPECT_FALSE(own.UsesDefaultList());
    // Equality goes by the words and not by the flag, which differs between these two.
    EXPECT_EQ(own, StopWords(true));
    EXPECT_NE(StopWords(false), StopWords(true));
    EXPECT_EQ(StopWords(false), StopWords(false));
}

TEST(StopWordLists, TheBinaryForm)
{
    // The built-in list is only its flag; its 63 words aren't written.
    EXPECT_EQ(Vorsk::Testing::Hex(Written(StopWords(true))), "01");
    Vorsk::ByteStreamBuf buffer;
    Vorsk::BinaryStream stream(buffer);
    stream << false << std::set<std::u16string>{u"bc", u"a"};
    // The flag 00, the count 2 in four bytes, then each word as a two-byte length and its UTF-16
    // letters, low byte first. The set sorts its words, so "a" comes before "bc" whatever order
    // they were given in.
    EXPECT_EQ(Vorsk::Testing::Hex(buffer.Bytes()), "00 02 00 00 00 01 00 61 00 02 00 62 00 63 00");
    const StopWords list = ReadBack(buffer.Bytes());
    EXPECT_EQ(Written(list), buffer.Bytes());
    EXPECT_TRUE(list.IsStopWord(u"bc"));
    // Reading the built-in flag empties the words.
    StopWords target = list;
    Vorsk::ByteStreamBuf one(std::string(1, '\x01'));
    Vorsk::BinaryStream oneStream(one);
    oneStream >> target;
    EXPECT_TRUE(target.UsesDefaultList());
    // A count that claims more words than arrive fails without reserving it.
    Vorsk::ByteStreamBuf lying(Vorsk::Testing::Bytes({0x00, 0xFF, 0xFF, 0xFF, 0x7F, 0x01, 0x00, 0x61, 0x00}));
    // The count is 7FFFFFFF, or 2147483647 words, but only "a" follows. Reading has to end at the
    // missing second word with the end-of-data exception and not with a failed allocation.
    Vorsk::BinaryStream lyingStream(lying);
    StopWords victim(false);
    EXPECT_THROW(lyingStream >> victim, Vorsk::BinaryStreamGetEOFException);
}

TEST(StopWordLists, Files)
{
    Vorsk::Testing::ScratchDirectory scratch;
    // Windows-1252: "Œuvre" is 8C, "Été" C9 74 E9.
    const std::string path = scratch.Create("stop.txt", std::string("\x8Cuvre extra words\r\n  ;; \n\xC9t\xE9\nete\n\nC++\n"));
    const StopWords list(path);
    EXPECT_FALSE(list.UsesDefaultList());
    EXPECT_EQ(list.Words(), (StopWords::WordSet{u"oeuvre", u"ete", u"c++"}));
    EXPECT_THROW(StopWords(scratch.File("missing.txt")), VorskFile::FileNotFoundException);
    StopWords reused(true);
    EXPECT_THROW(reused.LoadFromFile(scratch.File("missing.txt")), VorskFile::FileNotFoundException);
    // A failed load isn't undone: the object has already given up the built-in list and stays an
    // empty list of its own.
    EXPECT_FALSE(reused.UsesDefaultList());
    EXPECT_TRUE(reused.Words().empty());
}

// The French list of liblingua-stopwords-perl written as a Windows-1252
// file loads to its folded words.
TEST(StopWordLists, TheFrenchListOfLinguaStopwords)
{
    const std::string module = Vorsk::Testing::ReadFile("/usr/share/perl5/Lingua/StopWords/FR.pm");
    if (module.empty())
        GTEST_SKIP() << "liblingua-stopwords-perl is not installed";
    // Moves past "return " to the "q", and the 3 added further down skips "qw(". If the text isn't
    // found, npos + 7 wraps round to 6, which the assertion below catches before substr is
    // reached.
    const std::size_t start = module.find("return qw(") + 7;
    const std::size_t end = module.find(")", start);
    ASSERT_GT(start, 7u);
    std::istringstream words(module.substr(start + 3, end - start - 3));
    std::string content;
    std::set<std::u16string> expected;
    std::string utf8;
    while (words >> utf8) {
        const std::u16string wide = Platform::WidenUtf8(utf8);
        std::string narrow;
        for (char16_t c : wide) {
            // A letter has to fit in one byte. For the accented letters from A0 up, the
            // Windows-1252 byte equals the Unicode number, so the cast is the whole conversion.
            ASSERT_LT(c, 0x100) << utf8;
            narrow.push_back(static_cast<char>(c));
        }
        content += narrow + "\n";
        std::u16string folded;
        // Folded by the library's own function, so the test compares the loader with Fold; words
        // that fold alike merge in the set just as they do in the list.
        VorskLanguage::Language::Fold(wide, folded);
        expected.insert(folded);
    }
    Vorsk::Testing::ScratchDirectory scratch;
    const StopWords list(scratch.Create("fr.txt", content));
    EXPECT_EQ(list.Words(), expected);
    EXPECT_TRUE(list.IsStopWord(u"etaient"));
    // Guards against a parse that found only a few words, where both sets would still agree.
    EXPECT_GT(list.Words().size(), 100u);
}

} // namespace
