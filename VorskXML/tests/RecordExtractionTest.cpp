// Record extraction: record paths, field collection, dates, stops, and
// real documents.

#include "XMLTestDefinitions.h"
#include "XMLTestSupport.h"

#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>
#include <VorskXML/VorskXMLRecordExtractor.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <set>

namespace RecordExtractionTests {

using namespace VorskXML;
using VorskXMLTesting::Buffer;
using Vorsk::Testing::Utf8;

// Keeps the exported records in the order of their arrival, which the tests rely on when they
// index the list.
class Collector : public XMLRecordExportInterface {
public:
    std::vector<RecordPtr> records;
    bool ExportRecord(RecordPtr& record) override
    {
        // The copied pointer has to keep its record alive, because Extract returns the list after
        // the extractor is gone.
        records.push_back(record);
        return true;
    }
};

XMLMetaFieldDefinitionPtr Field(const std::u16string& format) { return new XMLMetaFieldDefinition(format); }

// A definition set of one record path.
XMLDefinitionPtr Definition(const std::u16string& path, const VorskXMLTesting::DefinitionFields& fields,
                            bool unescape = true, const std::string& dateFormat = std::string())
{
    return VorskXMLTesting::RecordDefinition(path, fields, unescape, dateFormat);
}

// Every call has its own extractor and buffer, so record numbers never carry over from one call to
// the next.
std::vector<RecordPtr> Extract(const XMLDefinition& definition, const std::string& document)
{
    Collector collector;
    const std::u16string name = u"doc.xml";
    // The extractor watches this variable during the parse, so it must be a named object that
    // outlives the extractor. It stays false here; StopFlag shows what happens when it changes.
    const bool stop = false;
    SAXXMLRecordExtractor extractor(definition, collector, name, stop);
    auto buffer = Buffer(document);
    // Whether external entities are read is a property of the definition set, so it is passed on
    // to the parser from there.
    Parser().Parse(buffer, extractor, u"", definition.IncludeExternalEntities());
    return collector.records;
}

std::vector<std::string> Paths(const std::vector<RecordPtr>& records)
{
    std::vector<std::string> paths;
    for (const RecordPtr& record : records)
        paths.push_back(Utf8(record->Path()));
    return paths;
}

using V = std::vector<std::string>;

TEST(RecordExtraction, RecordsAndTheirNumbers)
{
    const auto records = Extract(*Definition(u"catalog/book", {{u"Title", u"%[title]"}}),
                                 "<catalog><book><title>A</title></book><book><title>B</title></book>"
                                 "<book><title>C</title></book></catalog>");
    // The first record of a path carries no number; numbering becomes visible with the second, as
    // "[2]".
    EXPECT_EQ(Paths(records), (V{"catalog/book", "catalog/book[2]", "catalog/book[3]"}));
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(Utf8(records[0]->Title()), "A");
    EXPECT_EQ(Utf8(records[1]->Title()), "B");
    EXPECT_EQ(Utf8(records[0]->XMLFileName()), "doc.xml");
    // Record parts without a format in the definition stay empty, and the date stays 0.
    EXPECT_TRUE(records[0]->Body().empty());
    EXPECT_EQ(records[0]->Date().UTCTime(), 0);
}

TEST(RecordExtraction, UIDsInPaths)
{
    // The UID is put in brackets after the path, and records are counted separately for each
    // resulting path.
    const auto definition = Definition(u"catalog/book", {{u"UID", u"%[@id]"}});
    // The second id "7" therefore gets "[7][2]". An absent id and an empty one both count as no
    // UID, so those two share the plain path and become "catalog/book" and "catalog/book[2]". The
    // text of a UID is not escaped, as "a/]b" shows.
    EXPECT_EQ(Paths(Extract(*definition, "<catalog><book id=\"7\"/><book id=\"9\"/><book id=\"7\"/><book/>"
                                         "<book id=\"\"/><book id=\"a/]b\"/></catalog>")),
              (V{"catalog/book[7]", "catalog/book[9]", "catalog/book[7][2]", "catalog/book", "catalog/book[2]",
                 "catalog/book[a/]b]"}));
    // Numbering starts afresh with each extractor.
    EXPECT_EQ(Paths(Extract(*definition, "<catalog><book id=\"7\"/></catalog>")), V{"catalog/book[7]"});

    // Many paths, each met several times, the records of one attribute
    // value scattered over the document.
    std::string document = "<catalog>";
    V expected;
    // The outer loop runs over the rounds, so equal ids lie 500 elements apart and all 500
    // counters must be kept through the whole document. Id 0 gives "[0]", "[0][2]" and "[0][3]".
    for (int round = 1; round <= 3; ++round) {
        for (int id = 0; id < 500; ++id) {
            document += "<book id=\"" + std::to_string(id) + "\"/>";
            expected.push_back("catalog/book[" + std::to_string(id) + "]" +
                               (round > 1 ? "[" + std::to_string(round) + "]" : ""));
        }
    }
    EXPECT_EQ(Paths(Extract(*definition, document + "</catalog>")), expected);
}

TEST(RecordExtraction, TextIsJoinedAtElementBoundaries)
{
    // "%[/]" collects the text of the element and all its descendants, "%[]" only the text
    // directly inside it.
    const auto records = Extract(*Definition(u"r/rec", {{u"Body", u"%[/]"}, {u"Title", u"%[]"}}),
                                 "<r><rec>Hello <b>world</b>!</rec></r>");
    ASSERT_EQ(records.size(), 1U);
    // Pieces from different elements are separated by one space. "Hello " already ends in one and
    // gets no second, while "world" and "!" gain a space the document doesn't have.
    EXPECT_EQ(Utf8(records[0]->Body()), "Hello world !");
    EXPECT_EQ(Utf8(records[0]->Title()), "Hello !");
    // The size counts the collected characters without the added space: 6 + 5 + 1 = 12.
    EXPECT_EQ(records[0]->OriginalSize(), 12U);
}

TEST(RecordExtraction, ElementAndAttributeReferences)
{
    // Both authors match each author reference, but only the first has a lang attribute and only
    // the first has a mail child.
    const auto records = Extract(
        *Definition(u"lib/book", {{u"Body", u"%[author]"},
                                  {u"Title", u"%[author/name]"},
                                  {u"URI", u"http://x/%[@id]/%[author@lang]"},
                                  {u"Excerpt", u"%[/]"},
                                  {u"custom:empty", u"%[missing]"},
                                  {u"custom:literal", u"[%[missing]]"},
                                  {u"custom:direct", u"%[]"}}),
        "<lib><book id=\"b1\"><author lang=\"en\"><name>Ann</name><mail>a@x</mail></author>"
        "<author><name>Bob</name></author>tail</book></lib>");
    ASSERT_EQ(records.size(), 1U);
    const Record& record = *records[0];
    // A reference to an element takes in the text of its children, over all elements of that path.
    EXPECT_EQ(Utf8(record.Body()), "Ann a@x Bob");
    EXPECT_EQ(Utf8(record.Title()), "Ann Bob");
    // References may stand inside fixed text, and an attribute is reached either on the record
    // element or on an element below it.
    EXPECT_EQ(Utf8(record.URI()), "http://x/b1/en");
    EXPECT_EQ(Utf8(record.Excerpt()), "Ann a@x Bob tail");
    std::map<std::string, std::string> fields;
    for (auto field = record.FieldBegin(); field != record.FieldEnd(); ++field)
        fields[Utf8(field->first)] = Utf8(field->second);
    // A reference that matches nothing becomes empty text here, so "[%[missing]]" ends as "[]". A
    // field whose whole value is empty is not stored, and the "custom:" prefix is not part of the
    // stored name.
    EXPECT_EQ(fields, (std::map<std::string, std::string>{{"direct", "tail"}, {"literal", "[]"}}));
}

TEST(RecordExtraction, NestedRecordPathsBelongToTheOuterRecord)
{
    // While one record is open, elements that match another record path open no record of their
    // own; their text goes to the outer one.
    XMLDefinitionPtr definition = Definition(u"catalog", {{u"Body", u"%[/]"}});
    XMLRecordDefinitionPtr book(new XMLRecordDefinition);
    book->Body(Field(u"%[/]"));
    definition->AddRecordDefinition(u"catalog/book", book);
    // The same definition object serves two paths.
    definition->AddRecordDefinition(u"catalog/shelf/book", book);
    const auto records = Extract(*definition, "<catalog><book>one</book><book>two</book></catalog>");
    EXPECT_EQ(Paths(records), V{"catalog"});
    EXPECT_EQ(Utf8(records[0]->Body()), "one two");

    // A path is matched from the root, so the book below "x" is at "s/x/book" and gives no record.
    // The chapter only adds text to its book.
    const auto chapters = Extract(*Definition(u"s/book", {{u"Body", u"%[/]"}}),
                                  "<s><book>a<chapter>b</chapter></book><x><book>c</book></x></s>");
    EXPECT_EQ(Paths(chapters), V{"s/book"});
}

TEST(RecordExtraction, QualifiedNamesFormPaths)
{
    // Paths are compared by the names as written, prefix included, not by namespace.
    const auto records = Extract(*Definition(u"p:list/p:item", {{u"Title", u"%[p:name]"}}),
                                 "<p:list xmlns:p=\"urn:p\"><p:item><p:name>N</p:name></p:item></p:list>");
    ASSERT_EQ(records.size(), 1U);
    EXPECT_EQ(Utf8(records[0]->Title()), "N");
}

TEST(RecordExtraction, DatesAndUnescaping)
{
    const auto definition =
        Definition(u"r/e", {{u"Title", u"%[t]"}, {u"Date", u"%[d]"}}, true, "%Y-%m-%d");
    // The three entries have a date that fits the format, one that doesn't, and none. The last two
    // must still give records, with the date 0.
    const auto records = Extract(*definition, "<r><e><d>2004-12-10</d><t>a &amp;lt; b</t></e>"
                                              "<e><d>December</d></e><e/></r>");
    ASSERT_EQ(records.size(), 3U);
    EXPECT_EQ(records[0]->Date().UTCTime(), Vorsk::DateTime("2004-12-10", "%Y-%m-%d").UTCTime());
    // Without this check the comparison above would also hold if both sides had failed to read the
    // date.
    EXPECT_NE(records[0]->Date().UTCTime(), 0);
    // Collected text is unescaped once more.
    EXPECT_EQ(Utf8(records[0]->Title()), "a < b");
    EXPECT_EQ(records[1]->Date().UTCTime(), 0);
    EXPECT_EQ(records[2]->Date().UTCTime(), 0);

    // The parser itself turns "&amp;lt;" into "&lt;". With unescaping off the text stays that way,
    // where the definition above takes it on to "<".
    const auto kept = Extract(*Definition(u"r/e", {{u"Title", u"%[t]"}}, false), "<r><e><t>a &amp;lt; b</t></e></r>");
    EXPECT_EQ(Utf8(kept[0]->Title()), "a &lt; b");
}

TEST(RecordExtraction, StopFlag)
{
    // Holds a reference to the same variable that the extractor watches, so setting it from the
    // export call takes effect in the middle of the parse.
    class Stopper : public XMLRecordExportInterface {
    public:
        explicit Stopper(bool& stop) : m_Stop(stop) {}
        int count = 0;
        bool ExportRecord(RecordPtr&) override
        {
            // Becomes true at the second record.
            m_Stop = ++count == 2;
            // The return value still reports success, so the stop comes from the flag alone.
            return true;
        }

    private:
        bool& m_Stop;
    };
    bool stop = false;
    Stopper stopper(stop);
    const auto definition = Definition(u"r/e", {{u"Title", u"%[]"}});
    const std::u16string name = u"doc";
    SAXXMLRecordExtractor extractor(*definition, stopper, name, stop);
    auto buffer = Buffer("<r><e>1</e><e>2</e><e>3</e></r>");
    // A stop reaches the caller as the same exception type as a parse error. The count of 2 below
    // shows that the third record was never exported.
    EXPECT_THROW(Parser().Parse(buffer, extractor, u"", false), XMLParsingException);
    EXPECT_EQ(stopper.count, 2);
}

// ---- Real documents -------------------------------------------------------------------

std::string XmllintCount(const std::string& path, const std::string& expression)
{
    // Both arguments stand in single quotes for the shell, so neither may contain one; expressions
    // use double quotes inside. Error output is dropped, so without xmllint the result is an empty
    // string, which callers take as a sign to skip the comparison.
    const std::string command = "xmllint --xpath '" + expression + "' '" + path + "' 2>/dev/null";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return std::string();
    // At most 63 bytes are read, enough for a count or a short name; longer output would be cut.
    char line[64] = {};
    const std::size_t got = std::fread(line, 1, sizeof line - 1, pipe);
    ::pclose(pipe);
    std::string text(line, got);
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

TEST(RecordExtraction, LanguagesOfIsoCodes)
{
    const std::string path = "/usr/share/xml/iso-codes/iso_639-3.xml";
    // The data belongs to a system package, so its absence skips the test and doesn't fail it.
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "iso-codes is not installed";
    const auto definition =
        Definition(u"iso_639_3_entries/iso_639_3_entry", {{u"UID", u"%[@id]"}, {u"Title", u"%[@name]"}});
    const auto records = Extract(*definition, Vorsk::Testing::ReadFile(path));
    // xmllint serves as an independent reader, which keeps the expected count right when the
    // installed data changes.
    const std::string expected = XmllintCount(path, "count(//iso_639_3_entry)");
    if (!expected.empty()) {
        EXPECT_EQ(std::to_string(records.size()), expected);
    }
    // A lower bound that still applies when xmllint is not there to give the exact count.
    EXPECT_GT(records.size(), 7000U);
    std::set<std::u16string> paths;
    for (const RecordPtr& record : records) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test. The "[" in it requires that every entry has a UID.
        ASSERT_EQ(record->Path().rfind(u"iso_639_3_entries/iso_639_3_entry[", 0), 0U);
        EXPECT_FALSE(record->Title().empty());
        paths.insert(record->Path());
    }
    // Equal sizes mean that no path occurs twice.
    EXPECT_EQ(paths.size(), records.size());
    // The first entry and its name, as xmllint reads it.
    const std::string firstName = XmllintCount(path, "string(//iso_639_3_entry[1]/@name)");
    if (!firstName.empty()) {
        EXPECT_EQ(Utf8(records.front()->Title()), firstName);
    }
}

TEST(RecordExtraction, MimeTypesOfSharedMimeInfo)
{
    const std::string path = "/usr/share/mime/packages/freedesktop.org.xml";
    if (!std::filesystem::exists(path))
        GTEST_SKIP() << "shared-mime-info is not installed";
    const auto records = Extract(*Definition(u"mime-info/mime-type", {{u"UID", u"%[@type]"}, {u"Title", u"%[comment]"}}),
                                 Vorsk::Testing::ReadFile(path));
    // Matching by local-name() ignores namespaces, which a bare element name in XPath would not.
    // The record path needs no such step, since it compares names as written.
    const std::string expected = XmllintCount(path, "count(//*[local-name()=\"mime-type\"])");
    if (!expected.empty()) {
        EXPECT_EQ(std::to_string(records.size()), expected);
    }
    EXPECT_GT(records.size(), 500U);
    std::set<std::u16string> paths;
    for (const RecordPtr& record : records) {
        // The first "[" must come right after the 19 characters of the record path, so every
        // record has a UID.
        EXPECT_EQ(record->Path().find(u'['), std::u16string(u"mime-info/mime-type").size());
        paths.insert(record->Path());
    }
    EXPECT_EQ(paths.size(), records.size());
}

} // namespace RecordExtractionTests
