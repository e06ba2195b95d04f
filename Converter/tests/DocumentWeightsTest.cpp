// Language acceptance and names, the address parts, and the term and
// document weights, as tables of cases.

#include "ConvertedRecordTestSupport.h"

#include <Converter/CNVException.h>
#include <Converter/AddressParts.h>
#include <Converter/DocumentLanguage.h>
#include <Converter/DocumentWeights.h>

#include <Tolvan/Document.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordLookup.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace DocumentWeightsTests {

using namespace Tolvan;
using namespace Tolvan::Testing;

// Pins the rules that turn a document's language, address and words into compact weight values,
// mostly as tables with one row per rule or boundary. Accept yields a text of language names, and
// LanguageBits turns such a text into the bits that CreateDocWeight stores. Address depths and
// class tables are likewise inputs to the weights. Rows on either side of a limit show which side
// the limit belongs to, so a change of rule should move a row's expected value rather than drop
// the row.
TEST(DocumentLanguage, NamesAndSupport)
{
    EXPECT_EQ(DocumentLanguage::LANGUAGE_NAME,
              (DocumentLanguage::LanguageName{"english", "french", "spanish", "german", "dutch", "portuguese",
                                              "italian"}));
    // Runs past both ends of the supported identifiers. The name argument is left as it was for an
    // unsupported language, so a caller must not expect it to be cleared.
    for (Vorsk::LANGUAGE language = -1; language <= 36; ++language) {
        const bool supported = language == 1 || language == 2 || language == 4 || language == 5 || language == 7 ||
                               language == 8 || language == 10;
        EXPECT_EQ(DocumentLanguage::IsLanguageSupported(language), supported) << language;
        std::string name = "unchanged";
        DocumentLanguage::GetLanguageString(language, name);
        EXPECT_EQ(name != "unchanged", supported) << language;
    }
    // The weight's bits follow their own order: Italian before Portuguese.
    EXPECT_EQ(DocumentLanguage::LanguageBits(""), 0);
    // Each name sets one bit and the bits combine: 0x01 | 0x02 is 0x03, and 0x04 | 0x08 is 0x0C.
    EXPECT_EQ(DocumentLanguage::LanguageBits("english french"), 0x03);
    EXPECT_EQ(DocumentLanguage::LanguageBits("spanish german"), 0x0C);
    EXPECT_EQ(DocumentLanguage::LanguageBits("dutch"), 0x10);
    EXPECT_EQ(DocumentLanguage::LanguageBits("italian"), 0x20);
    // The leading space is deliberate: Accept returns such a text when the first of two candidates
    // has no name, as in " french" below.
    EXPECT_EQ(DocumentLanguage::LanguageBits(" portuguese"), 0x40);
}

TEST(DocumentLanguage, Acceptance)
{
    // A supported language gives its name. An unsupported one is accepted with an empty text when
    // the length is at most the tolerance, but tolerance 0 refuses even length 0. Language 0 is
    // undecided: from a score of 3.6 on, with at least one candidate supported, both names are
    // joined by a space, and an unsupported one leaves its side empty. The undecided rows use
    // length 101 against tolerance 100, so the tolerance cannot be what accepts them.
    const struct {
        const char* name;
        bool detected;
        Vorsk::LANGUAGE language, first;
        float score;
        Vorsk::LANGUAGE second;
        std::uint32_t length, tolerance;
        std::optional<std::string> text; // nullopt: refused
    } cases[] = {
        {"nothing detected", false, 3, -1, 0, -1, 100, 0, ""},
        {"supported", true, 1, -1, 0, -1, 100, 0, "english"},
        {"supported italian", true, 7, -1, 0, -1, 100, 0, "italian"},
        {"tolerance 0", true, 3, -1, 0, -1, 1, 0, std::nullopt},
        {"tolerance 0, empty text", true, 3, -1, 0, -1, 0, 0, std::nullopt},
        {"always accept", true, 3, -1, 0, -1, 1000000, 0xFFFFFFFF, ""},
        {"as long as the tolerance", true, 3, -1, 0, -1, 100, 100, ""},
        {"longer than the tolerance", true, 3, -1, 0, -1, 101, 100, std::nullopt},
        {"undecided at 3.6", true, 0, 1, 3.6f, 2, 101, 100, "english french"},
        {"undecided, first unnamed", true, 0, 3, 3.6f, 2, 101, 100, " french"},
        {"undecided, second unnamed", true, 0, 4, 5.0f, 6, 101, 100, "german "},
        {"undecided below 3.6", true, 0, 1, 3.59f, 2, 101, 100, std::nullopt},
        {"undecided, none supported", true, 0, 3, 4.0f, 6, 101, 100, std::nullopt},
        {"unsupported, not undecided", true, 3, 1, 4.0f, 2, 101, 100, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InformationSpec spec;
        spec.Detected = c.detected;
        spec.Language = c.language;
        spec.First = c.first;
        spec.FirstScore = c.score;
        spec.Second = c.second;
        const auto information = MakeInformation(spec);
        if (c.text) {
            EXPECT_EQ(DocumentLanguage::Accept(*information, c.length, c.tolerance), *c.text);
        } else {
            // Refusal is an exception and not an empty text, because an empty text already means
            // accepted without a named language.
            EXPECT_THROW(DocumentLanguage::Accept(*information, c.length, c.tolerance), UnsupportedLanguageException);
        }
    }
}

TEST(AddressParts, Parts)
{
    const struct {
        const char16_t* uri;
        const char16_t* printable;
        const char16_t* original;
        const char16_t* path;
        const char16_t* host;
        const char16_t* lastDirectory;
        std::uint32_t depth;
    } cases[] = {
        {u"http://www.kyto.example/", u"", u"", u"/", u"www.kyto.example", u"www.kyto.example", 1},
        {u"http://www.kyto.example", u"", u"", u"", u"www.kyto.example", u"", 0},
        {u"http://www.kyto.example/guide/api/", u"", u"", u"/guide/api/", u"", u"api", 3},
        {u"http://h/a/b.html", u"", u"", u"/a/b.html", u"", u"a", 2},
        {u"/", u"", u"", u"", u"", u"", 0},
        // The printable address gives the last directory, the original one
        // the path and host.
        {u"http://h/x/y/z", u"http://h/p/q/r", u"http://o/", u"/", u"o", u"q", 1},
        {u"file:///srv/docs/readme.txt", u"", u"", u"/srv/docs/readme.txt", u"", u"docs", 3},
    };
    for (const auto& c : cases) {
        // Narrows unit by unit for the trace message, which works because the addresses in the
        // table are plain ASCII.
        SCOPED_TRACE(std::string(c.uri, c.uri + std::char_traits<char16_t>::length(c.uri)));
        Document document(c.uri, u"", Vorsk::DateTime(0));
        // An empty printable or original address makes the document's URI serve in its place, as
        // the rows with two empty strings show.
        document.PrintableURI(c.printable);
        document.OriginalURI(c.original);
        const AddressParts address = AddressParts::Of(document);
        EXPECT_EQ(address.Path, c.path);
        EXPECT_EQ(address.HomePageHost, c.host);
        EXPECT_EQ(address.LastDirectory, c.lastDirectory);
        EXPECT_EQ(address.Depth, c.depth);
    }
}

// Without stemming and with an empty stop-word list, a table word matches a lookup exactly as it
// is spelled and none is filtered out.
class Weights : public testing::Test {
protected:
    VorskLanguage::Language m_Language{VorskLanguage::Language::NO_STEMMING};
    VorskLanguage::StopWords m_StopWords{false};

    VorskLanguage::WordLookup Lookup(const std::u16string& text) const
    {
        return VorskLanguage::WordLookup(text, &m_Language, m_StopWords, 25, true);
    }
};

TEST_F(Weights, TermWeightBits)
{
    // Seventeen concepts, concepta to conceptq, are one more than needed to see the rank pass the
    // end of its four bits.
    std::vector<std::u16string> concepts;
    for (int i = 0; i < 17; ++i)
        concepts.push_back(u"concept" + std::u16string(1, static_cast<char16_t>(u'a' + i)));
    const VorskLanguage::WordLookup summary = Lookup(u"summary"), title = Lookup(u"title"),
                                    underlined = Lookup(u"under"), big = Lookup(u"big"), bold = Lookup(u"bold"),
                                    address = Lookup(u"http://kyto.example/dir/page.html"),
                                    lastDirectory = Lookup(u"dir"), host = Lookup(u"www.kyto.abc");
    const VorskLanguage::WordLookup conceptLookup(concepts, &m_Language, m_StopWords, 25, true);
    // Both aggregates are filled by position with members of the same type, so swapping two
    // arguments would compile and merely exchange bits.
    const DocumentLookups document{summary, conceptLookup, title, underlined, big, bold};
    const AddressLookups addresses{address, lastDirectory, host};
    const ClassTable positions = PositionClasses();
    // Bits 12 and 13 hold the position class, with upper limits 100, 250 and 1000 included: 250
    // gives 0x1000 and 251 gives 0x2000. Bits 1 to 4 hold the concept's rank from 1, modulo 16:
    // concepto is 15th, 15 << 1 = 0x1E, conceptp is 16th and becomes 0, conceptq is 17th and reads
    // as 1. The word "dir" has the address bit 0x0080 and the directory bit 0x0800; "abc" occurs
    // in the host text but not in the address and gets neither.
    const struct {
        const char16_t* word;
        std::uint32_t first;
        std::uint16_t bits;
    } cases[] = {
        {u"title", 0, 0x0001},          {u"summary", 100, 0x0020},       {u"summary", 101, 0x1020},
        {u"other", 250, 0x1000},        {u"other", 251, 0x2000},         {u"other", 1000, 0x2000},
        {u"other", 1001, 0x3000},       {u"other", 0xFFFFFFFF, 0x3000},  {u"bold", 0, 0x0040},
        {u"page", 0, 0x0080},           {u"under", 0, 0x0100},           {u"big", 0, 0x0200},
        {u"dir", 0, 0x0880},            {u"kyto", 0, 0x0480},            {u"abc", 0, 0x0000},
        {u"concepta", 0, 0x0002},       {u"concepto", 0, 0x001E},        {u"conceptp", 0, 0x0000},
        {u"conceptq", 0, 0x0002},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.word, c.word + std::char_traits<char16_t>::length(c.word)) + " at " +
                     std::to_string(c.first));
        EXPECT_EQ(CreateTermDocWeight(c.word, c.first, document, addresses, positions).GetBits(), c.bits);
    }
}

TEST_F(Weights, DocumentWeight)
{
    const ClassTable lengths = LengthClasses();
    const struct {
        const char16_t* uri;
        std::uint32_t depth, distinct, title;
        const char* languages;
        std::uint8_t quality, lengthClass, titleLength, languageBits;
    } cases[] = {
        {u"http://h/INDEX.HTML", 1, 16, 0, "", 5, 0, 0, 0},
        {u"http://h/a/", 2, 17, 5, "english", 5, 1, 5, 1},
        {u"http://h/a/b/c/d/page.html", 5, 387222, 62, "english french", 0, 30, 62, 3},
        {u"http://h/a/b/c/d/default.asp", 5, 387223, 63, "", 1, 31, 63, 0},
        {u"http://h/a/b/c/d/e/f/", 7, 0, 100, "dutch", 2, 0, 63, 0x10},
        {u"c:\\docs\\index.htm", 0, 0, 0, "", 6, 0, 0, 0},
        {u"c:\\docs\\", 0, 0, 0, "", 7, 0, 0, 0},
        {u"index.html", 0, 0, 0, "", 5, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.uri, c.uri + std::char_traits<char16_t>::length(c.uri)));
        Document document(c.uri, u"", Vorsk::DateTime(0));
        // Different numbers for collection and source, so that exchanging the two fields would
        // show.
        document.SetCollectionID(9);
        document.SetSourceID(10);
        // The date comes from the argument: the document itself was made with DateTime(0), yet the
        // weight must hold 123456.
        const RankingEngineDocWeight weight =
            CreateDocWeight(document, Vorsk::DateTime(123456), c.depth, c.distinct, c.title, c.languages, lengths);
        EXPECT_EQ(weight.GetDocQuality(), c.quality);
        EXPECT_EQ(weight.GetDocumentLength(), c.lengthClass);
        EXPECT_EQ(weight.GetTitleLength(), c.titleLength);
        EXPECT_EQ(weight.GetLanguage(), c.languageBits);
        EXPECT_EQ(weight.GetDocumentDate(), 123456u);
        EXPECT_EQ(weight.GetLinkRank(), 0.0f);
        EXPECT_EQ(weight.GetCollectionID(), 9);
        EXPECT_EQ(weight.GetSourceID(), 10);
    }
}

TEST(ClassTables, LowerBound)
{
    const ClassTable lengths = LengthClasses();
    EXPECT_EQ(lengths.size(), 32u);
    EXPECT_TRUE(lengths.contains(907));
    EXPECT_EQ(ClassOf(lengths, 0), 0);
    // A bound belongs to its own class: 907 is the bound of class 12, and 908 falls into class 13.
    // The class is the index of the first bound not below the value.
    EXPECT_EQ(ClassOf(lengths, 907), 12);
    EXPECT_EQ(ClassOf(lengths, 908), 13);
    EXPECT_EQ(ClassOf(lengths, 0xFFFFFFFF), 31);
    // An empty table has no bounds to search and still answers class 0.
    EXPECT_EQ(ClassOf(ClassTable(), 5), 0);
}

} // namespace DocumentWeightsTests
