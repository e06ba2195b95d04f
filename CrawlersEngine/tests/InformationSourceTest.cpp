// Information sources: starting URIs, custom fields, the address filter,
// file-type rules and the stamping of documents.

#include <CrawlersEngine/CrawlersEngineException.h>
#include <CrawlersEngine/InformationSource.h>

#include "InformationSourceTestSupport.h"

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/ExtensionMapping.h>
#include <Tolvan/ExtensionSettings.h>
#include <VorskBase/VorskBinaryStream.h>

#include <gtest/gtest.h>

#include <string>

namespace Tolvan {
namespace {

using Testing::TestSource;

// Exercises an information source as a crawler's configuration object: its constructor and setters
// feed state that the getters, the address filter and SetupDocument then read back. Each test
// builds its own TestSource, so no state passes between tests, and the fixed key (2, 3, 7) and
// collection name given by that class are what the expectations compare with. Documents are filled
// in first and stamped afterwards, which shows which values the source overwrites and which it
// leaves. The helper here reads a system field of a stamped document as text.
std::u16string TextOf(const Document& document, CustomField::SYSTEM_FIELD_ID id)
{
    std::u16string text;
    // GetCustomField gives null for a field the document lacks, so callers may pass only ids they
    // know to be present.
    document.GetCustomField(id)->GetValue(text);
    return text;
}

TEST(InformationSourceTest, StartingURIsSortedAtConstructionOnly)
{
    // The order is by code unit, not alphabetical: 'B' (0x42) comes before 'a' (0x61), and 'a'
    // before 'b' (0x62).
    TestSource source({u"file:///srv/b", u"file:///srv/B", u"file:///srv/a"});
    EXPECT_EQ(source.StartingURIs(), (InformationSource::URIList{u"file:///srv/B", u"file:///srv/a", u"file:///srv/b"}));
    // The setter keeps the caller's order, so z stays ahead of a.
    source.StartingURIs({u"z", u"a"});
    EXPECT_EQ(source.StartingURIs(), (InformationSource::URIList{u"z", u"a"}));
    // An empty list is accepted here; the count is checked only when the list is read, so the
    // getter is what throws.
    source.StartingURIs(InformationSource::URIList{});
    EXPECT_THROW(source.StartingURIs(), WrongNbStartingURIsException);

    // A news source takes one starting URI; two are refused when asked for.
    const TestSource one({u"nntp://news.example.org/comp.lang.c"});
    EXPECT_EQ(one.StartingURIs().size(), 1u);
    const TestSource two({u"nntp://news.example.org/comp.lang.c", u"nntp://news.example.org/comp.lang.d"});
    EXPECT_THROW(two.StartingURIs(), WrongNbStartingURIsException);
    const TestSource web({u"http://a.example/", u"http://b.example/"});
    EXPECT_EQ(web.StartingURIs().size(), 2u);

    EXPECT_EQ(source.GetSourceKey(), SourceKey(2, 3, 7));
    EXPECT_EQ(source.CrawlerID(), "FILECRAWLER2.0");
}

TEST(InformationSourceTest, CustomFieldsIgnoreCaseOfNames)
{
    TestSource source({u"file:///srv"});
    source.AddCustomField("author", "author", CustomField::STATE_CREATE_CUSTOM_FIELD, std::string("first"));
    // Differs from the first name only by case, so it adds nothing and the first value stays. Five
    // calls therefore leave four fields.
    source.AddCustomField("Author", "author", 0, std::string("second"));
    source.AddCustomField("pages", "pages", 0, std::int32_t{12});
    source.AddCustomField("ratio", "ratio", 0, 0.5);
    source.AddCustomField("when", "when", 0, Vorsk::DateTime(86400), "%Y");
    ASSERT_EQ(source.GetCustomFields().size(), 4u);
    std::string value;
    source.GetCustomFields().find(std::string("AUTHOR"))->GetValue(value);
    EXPECT_EQ(value, "first");
    source.RemoveCustomField("PAGES");
    // Removing an unknown name does nothing: four fields less "pages" gives three.
    source.RemoveCustomField("missing");
    EXPECT_EQ(source.GetCustomFields().size(), 3u);
}

TEST(InformationSourceTest, SetupDocumentStampsIdentityFlagsAndFields)
{
    TestSource source({u"file:///srv"});
    source.AddCustomField("author", "author", 0, std::string("source"));
    source.AddCustomField("team", "team", 0, std::string("search"));

    struct Case {
        std::u16string fileName;
        std::u16string expectedName;
        std::u16string expectedExtension;
    };
    // The extension is what follows the last dot, so "report.final.doc" gives "doc". An empty file
    // name leaves both fields alone. With no dot, or nothing after it, the name is replaced but
    // the old extension stays.
    for (const Case& c : {Case{u"", u"old", u"old"}, Case{u"report.final.doc", u"report.final.doc", u"doc"},
                          Case{u"readme", u"readme", u"old"}, Case{u"archive.", u"archive.", u"old"}}) {
        // A new document for each case, since SetupDocument changes the one it is given.
        Document document;
        document.AddCustomField(CustomField(CustomField::SYSFILENAME, std::u16string(u"old")));
        document.AddCustomField(CustomField(CustomField::SYSFILEEXTENSION, std::u16string(u"old")));
        document.AddCustomField(CustomField(CustomField::SYSCOLLECTION, std::u16string(u"x")));
        // Clashes with the source's "author" in all but case; the document's own value must win,
        // while "team", which it lacks, is added.
        document.AddCustomField(CustomField("Author", "author", std::string("document")));
        document.IsAttachment(true);
        // This flag and the next are set opposite to the source's values, so the checks below fail
        // if stamping skips them. The attachment flag belongs to the document and must survive.
        document.GenerateContextualExcerpt(false);
        document.Beautify(true);
        source.SetupDocument(document, c.fileName);

        EXPECT_EQ(document.GetSourceKey(), SourceKey(2, 3, 7));
        EXPECT_TRUE(document.Summarize());
        EXPECT_TRUE(document.GenerateContextualExcerpt());
        EXPECT_FALSE(document.Beautify());
        EXPECT_TRUE(document.FilterDuplicate());
        EXPECT_FALSE(document.CaseSensitive());
        EXPECT_TRUE(document.IndexMeta());
        EXPECT_TRUE(document.IsAttachment());
        EXPECT_EQ(document.StemmingType(), static_cast<VorskLanguage::Language::StemmingType>(1));
        EXPECT_EQ(TextOf(document, CustomField::SYSFILENAME), c.expectedName);
        EXPECT_EQ(TextOf(document, CustomField::SYSFILEEXTENSION), c.expectedExtension);
        EXPECT_EQ(TextOf(document, CustomField::SYSCOLLECTION), u"Collection");
        // A system field the document lacks is not added.
        EXPECT_EQ(document.GetCustomField(CustomField::SYSSOURCE), nullptr);
        std::string author;
        document.GetCustomField("author")->GetValue(author);
        EXPECT_EQ(author, "document");
        ASSERT_NE(document.GetCustomField("team"), nullptr);
    }
}

TEST(InformationSourceTest, CopiesShareFilterPatternsRecordAndMapping)
{
    TestSource source({u"file:///srv"});
    source.AddAddressPattern(u"file:///srv/*", WILDCARD_PATTERN, true);
    source.AddAddressPattern(u"*.tmp", WILDCARD_PATTERN, false);
    // Matching ignores case, so the upper-case address still meets the allowed pattern.
    EXPECT_TRUE(source.IsURIAllowed(u"FILE:///SRV/a.txt"));
    // This address matches both patterns, and the excluding one wins.
    EXPECT_FALSE(source.IsURIAllowed(u"file:///srv/a.tmp"));
    EXPECT_TRUE(source.IsURIExcluded(u"file:///srv/a.tmp"));
    // Matches neither pattern: once an allowed pattern exists, an address outside it is refused.
    EXPECT_FALSE(source.IsURIAllowed(u"file:///etc/passwd"));
    // A malformed expression throws before anything is stored, so the allowed list still holds one
    // pattern.
    EXPECT_THROW(source.AddAddressPattern(u"(", REGEX_PATTERN, true), Vorsk::BaseException);
    EXPECT_EQ(source.GetAddressFilter().AllowedAddressPattern().size(), 1u);

    ExtensionMappingPtr mapping(new ExtensionMapping);
    source.SetExtensionMapping(mapping);
    // Raises the count to 1 so that the copy's 0 proves the reference count is not copied with the
    // rest.
    source.AddRef();
    const TestSource copy(source);
    EXPECT_EQ(copy.NbRef(), 0);
    ASSERT_EQ(copy.GetAddressFilter().AllowedAddressPattern().size(), 1u);
    // Compares pointers, not contents: the copy holds the same pattern object, not a duplicate.
    EXPECT_EQ(copy.GetAddressFilter().AllowedAddressPattern()[0].Get(),
              source.GetAddressFilter().AllowedAddressPattern()[0].Get());
    EXPECT_EQ(copy.GetExtensionMapping().Get(), mapping.Get());
    EXPECT_EQ(source.NbRef(), 1);

    // Without a mapping the lookups give nothing and fill nothing.
    TestSource bare({u"file:///srv"});
    EXPECT_TRUE(bare.GetExtensionSettings(u"doc").IsNull());
    EXPECT_TRUE(bare.GetExtensionSettings(u"doc", "text/plain").IsNull());
    ExtensionSettings out;
    bare.GetExtensionSettings(u"doc", out);
    bare.GetExchangeSettings(out);
    EXPECT_FALSE(out.IsValid());
}

} // namespace
} // namespace Tolvan
