// The SAX reader: events, errors, stops, charsets, external entities and
// the limits on entity expansion.

#include "XMLTestSupport.h"

#include <VorskXML/VorskMSXMLParser.h>
#include <VorskXML/VorskXMLExceptions.h>
#include <VorskXML/VorskXMLParser.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <stdexcept>

namespace SAXParserTests {

using namespace VorskXML;
using VorskXMLTesting::Buffer;
using VorskXMLTesting::EventRecorder;
using Vorsk::Testing::Utf8;

// The words select the parser's options: 24 leaves external entities unread, 30 reads them, and
// the plain 0 used in some tests turns namespace processing off.
constexpr std::int32_t WORD_24 = MSXMLParser::WORD_WITHOUT_EXTERNAL_ENTITIES;
constexpr std::int32_t WORD_30 = MSXMLParser::WORD_WITH_EXTERNAL_ENTITIES;

// Returns the recorded events of one parse. An exception from the parser loses them, so tests that
// expect one keep a recorder or handler of their own.
std::vector<std::string> Parse(const std::string& document, std::int32_t word = WORD_24,
                               const std::u16string& baseURL = std::u16string(),
                               const std::string& encoding = std::string())
{
    auto buffer = Buffer(document);
    EventRecorder recorder;
    MSXMLParser::Parse(buffer, recorder, baseURL, word, encoding);
    return recorder.events;
}

// The text events of a parse, joined.
std::string TextOf(const std::vector<std::string>& events)
{
    // Text may arrive in several events, so tests that care only about content compare the joined
    // string. The prefix "text " has five characters, hence substr(5).
    std::string text;
    for (const std::string& event : events) {
        if (event.rfind("text ", 0) == 0)
            text += event.substr(5);
    }
    return text;
}

TEST(SAXParser, WordsUsedByTheParser)
{
    // The tests pass these words on as numbers, so a change in their values should show up here
    // first.
    EXPECT_EQ(WORD_24, 24);
    EXPECT_EQ(WORD_30, 30);
}

TEST(SAXParser, EventsWithNamespaces)
{
    // The document mixes a default namespace, a prefix, a comment, an instruction and a CDATA
    // section to show the order of their events.
    const std::vector<std::string> events = Parse(
        "<?xml version=\"1.0\"?>\n"
        "<!-- head -->\n"
        "<r xmlns=\"urn:d\" xmlns:p=\"urn:p\" a=\"1\" p:b=\"2\">"
        "one\ntwo<p:c/><?pi data?><![CDATA[<x>]]>&amp;&#65;</r>");
    // Prefix events come before the start of the element that declares them, and their ends follow
    // its end in reverse order. The declarations are not listed as attributes, and the unprefixed
    // "a" has no namespace despite the default one. The XML declaration gives no event, and
    // "&amp;&#65;" arrives as the single text "&A".
    const std::vector<std::string> expected = {
        "startDocument",
        "comment  head ",
        "prefix =urn:d",
        "prefix p=urn:p",
        "start {urn:d}r r [{}a a CDATA=1] [{urn:p}b p:b CDATA=2]",
        "text one\ntwo",
        "start {urn:p}c p:c",
        "end {urn:p}c p:c",
        "pi pi data",
        "startCDATA",
        "text <x>",
        "endCDATA",
        "text &A",
        "end {urn:d}r r",
        "endPrefix p",
        "endPrefix ",
        "endDocument",
    };
    EXPECT_EQ(events, expected);
}

TEST(SAXParser, WithoutNamespaceProcessing)
{
    const std::vector<std::string> events = Parse("<p:r xmlns:p=\"urn:p\" p:a=\"1\"/>", 0);
    // The four events are the start and end of the document and of the element; no prefix events
    // are sent in this mode.
    ASSERT_EQ(events.size(), 4U);
    // Without namespace processing xmlns:p is an ordinary attribute, the namespace is empty, and
    // the local name equals the full one.
    EXPECT_EQ(events[1], "start {}p:r p:r [{}xmlns:p xmlns:p CDATA=urn:p] [{}p:a p:a CDATA=1]");
}

// The name and the value of an attribute, asked for alone, are those Item
// gives, with namespaces processed or not.
TEST(SAXParser, AttributeNamesAndValuesAlone)
{
    class Compare : public SAXInterface {
    public:
        std::vector<std::string> seen;
        bool StartElement(const std::u16string&, const std::u16string&, const std::u16string&,
                          const Attributes& attributes) override
        {
            // The loop deliberately runs one past the last attribute, to cover an index that is
            // out of range.
            for (std::int32_t i = 0; i <= attributes.Length(); ++i) {
                AttributeInfo info;
                attributes.Item(i, info);
                // The strings start with old contents, so each call must overwrite them, even when
                // it has nothing to give.
                std::u16string name = u"stale";
                std::u16string value = u"stale";
                attributes.QualifiedName(i, name);
                attributes.Value(i, value);
                EXPECT_EQ(name, info.QName);
                EXPECT_EQ(value, info.Value);
                seen.push_back(Utf8(name) + "=" + Utf8(value));
            }
            return true;
        }
    };
    for (const std::int32_t word : {WORD_24, 0}) {
        auto buffer = Buffer("<r xmlns:p=\"urn:p\" a=\"1\" p:b=\"\xC3\xA9\" c=\"\"/>");
        Compare handler;
        MSXMLParser::Parse(buffer, handler, u"", word);
        // The last "=" is the out-of-range index, where both name and value are empty. With word 0
        // the namespace declaration comes first as an attribute.
        const std::vector<std::string> expected =
            word == 0 ? std::vector<std::string>{"xmlns:p=urn:p", "a=1", "p:b=\xC3\xA9", "c=", "="}
                      : std::vector<std::string>{"a=1", "p:b=\xC3\xA9", "c=", "="};
        EXPECT_EQ(handler.seen, expected) << word;
    }
}

TEST(SAXParser, DeclarationEvents)
{
    // The internal subset has each kind of declaration, and the element sets only x, so that the
    // effect of attribute defaults shows in its start event.
    const std::vector<std::string> events = Parse(
        "<!DOCTYPE r [\n"
        "<!ELEMENT r (#PCDATA|a|b)*>\n"
        "<!ELEMENT a (b,(c|d)+,e?)>\n"
        "<!ELEMENT e EMPTY>\n"
        "<!ATTLIST r x CDATA #REQUIRED y (1|2) '1' z CDATA #IMPLIED w CDATA #FIXED 'f'>\n"
        "<!ENTITY in 'inside'>\n"
        "<!ENTITY % pe 'param'>\n"
        "<!ENTITY ex SYSTEM 'ex.xml'>\n"
        "<!NOTATION gif PUBLIC 'image/gif'>\n"
        "<!ENTITY pic SYSTEM 'pic.gif' NDATA gif>\n"
        "]><r x='1'>&in;</r>");
    // One ATTLIST gives one event per attribute, a parameter entity is marked by '%', and an
    // entity with NDATA is reported as unparsed, not as external. In the start event y and w
    // appear with their declared values, while the implied z is left out.
    const std::vector<std::string> expected = {
        "startDocument",
        "startDTD r  ",
        "elementDecl r (#PCDATA|a|b)*",
        "elementDecl a (b,(c|d)+,e?)",
        "elementDecl e EMPTY",
        "attributeDecl r x CDATA #REQUIRED ",
        "attributeDecl r y (1|2)  1",
        "attributeDecl r z CDATA #IMPLIED ",
        "attributeDecl r w CDATA #FIXED f",
        "internalEntityDecl in=inside",
        "internalEntityDecl %pe=param",
        "externalEntityDecl ex  ex.xml",
        "notationDecl gif image/gif ",
        "unparsedEntityDecl pic  pic.gif gif",
        "endDTD",
        "start {}r r [{}x x CDATA=1] [{}y y CDATA=1] [{}w w CDATA=f]",
        "text inside",
        "end {}r r",
        "endDocument",
    };
    EXPECT_EQ(events, expected);
}

TEST(SAXParser, WellFormedDocumentLeavesNoReports)
{
    auto buffer = Buffer("<a><b/></a>");
    // The base class works as a handler without any overrides: its callbacks let the parse run on,
    // and it keeps the reports for the caller to read.
    SAXInterface plain;
    Parser().Parse(buffer, plain, u"", false);
    EXPECT_TRUE(plain.Errors().empty());
    EXPECT_TRUE(plain.FatalErrors().empty());
    EXPECT_TRUE(plain.IgnorableWarnings().empty());
}

TEST(SAXParser, FatalErrorIsReportedAndRaised)
{
    auto buffer = Buffer("<a>\n  <b></a>");
    SAXInterface plain;
    // The handler receives the details and the caller gets an exception, so both ways of noticing
    // a failure work.
    EXPECT_THROW(Parser().Parse(buffer, plain, u"", false), XMLParsingException);
    ASSERT_EQ(plain.FatalErrors().size(), 1U);
    const auto& report = *plain.FatalErrors().front();
    EXPECT_EQ(Utf8(report.Message), "mismatched tag");
    EXPECT_EQ(report.Code, 7); // expat's XML_ERROR_TAG_MISMATCH
    EXPECT_EQ(report.LineNumber, 2);
    // Columns are counted from 1. In "  <b></a>" column 8 is the "a" of the end tag, just after
    // "</".
    EXPECT_EQ(report.ColumnNumber, 8);

    // A second parse with the same handler keeps the first report.
    auto second = Buffer("<x>");
    try {
        Parser().Parse(second, plain, u"", false);
        FAIL() << "no exception";
    } catch (const XMLParsingException& error) {
        // The exception has the position but no text; the message is found in the handler's
        // reports.
        EXPECT_TRUE(error.What().empty());
        EXPECT_EQ(error.Line(), 1);
    }
    // Reports pile up over parses, so a handler that is reused must be read from the end to find
    // the latest one.
    ASSERT_EQ(plain.FatalErrors().size(), 2U);
    EXPECT_EQ(Utf8(plain.FatalErrors()[1]->Message), "no element found");
}

TEST(SAXParser, CallbackStopsTheParse)
{
    auto buffer = Buffer("<a><b/><c/></a>");
    EventRecorder recorder;
    // Stops at the first event beginning with this text, which is the start of the inner element.
    recorder.stopAt = "start {}b";
    EXPECT_THROW(Parser().Parse(buffer, recorder, u"", false), XMLParsingException);
    EXPECT_EQ(recorder.events.back(), "start {}b b");
    // A stop by a callback raises the same exception type as an error but leaves no fatal report,
    // which is how a caller can tell them apart.
    EXPECT_TRUE(recorder.FatalErrors().empty());

    auto again = Buffer("<a/>");
    EventRecorder first;
    // The first event can stop the parse too, and then nothing follows it, not even the end of the
    // document.
    first.stopAt = "startDocument";
    EXPECT_THROW(Parser().Parse(again, first, u"", false), XMLParsingException);
    EXPECT_EQ(first.events, std::vector<std::string>{"startDocument"});
}

TEST(SAXParser, ExceptionOfACallbackPassesUnchanged)
{
    class Throwing : public SAXInterface {
    public:
        int elements = 0;
        bool StartElement(const std::u16string&, const std::u16string&, const std::u16string&,
                          const Attributes&) override
        {
            // Throws on the second element, so the third shows whether parsing went on after the
            // exception.
            if (++elements == 2)
                throw std::runtime_error("from the callback");
            return true;
        }
    };
    auto buffer = Buffer("<a><b/><c/></a>");
    Throwing handler;
    try {
        Parser().Parse(buffer, handler, u"", false);
        FAIL() << "no exception";
    } catch (const std::runtime_error& error) {
        // The caller sees the original type and text, not an XMLParsingException.
        EXPECT_STREQ(error.what(), "from the callback");
    }
    // No further callback was made after the one that threw.
    EXPECT_EQ(handler.elements, 2);
}

TEST(SAXParser, ReadsFromTheFirstByte)
{
    auto buffer = Buffer("<doc>text</doc>");
    char skipped[5];
    // Moves the buffer past "<doc>". A parser that went on from there would meet bare text and an
    // end tag without its start.
    buffer.Get(skipped, sizeof skipped);
    EXPECT_EQ(TextOf(Parse("<doc>text</doc>")), "text");
    EventRecorder recorder;
    Parser().Parse(buffer, recorder, u"", false);
    EXPECT_EQ(TextOf(recorder.events), "text");
}

// A buffer that states a size of its own choosing.
class MisstatedSize : public Vorsk::BinaryStreamBufWrapper {
public:
    MisstatedSize(Vorsk::BinaryStreamBuf& wrapped, std::uint32_t size) : BinaryStreamBufWrapper(wrapped), m_Size(size)
    {
    }

protected:
    // Only the size is changed; reading goes through to the wrapped buffer.
    std::uint32_t vSize() const override { return m_Size; }

private:
    std::uint32_t m_Size;
};

// A document goes to the reader whole or in pieces, as its buffer's size
// allows: either way every byte is read once, and characters of several
// bytes that straddle two pieces arrive whole.
TEST(SAXParser, WholeDocumentsAndPieces)
{
    // Characters of three, two and one bytes alternate unevenly, about 113,000 bytes per run, so
    // piece boundaries are likely to fall inside some of them. There is no carriage return in it,
    // since XML readers turn those into line feeds and the comparison would fail.
    std::string text;
    for (int i = 0; i < 40000; ++i)
        text += i % 7 == 0 ? "\xE2\x82\xAC" : (i % 5 == 0 ? "\xC3\xA9" : "ab\n");
    const std::string document = "<doc a=\"1\">" + text + "<e/>" + text + "</doc>";
    // The stated sizes are the true one, zero, far too small, one byte short, and double. None of
    // them may cut the document short or deliver a part twice.
    for (const std::uint32_t stated : {std::uint32_t(document.size()), std::uint32_t(0), std::uint32_t(10),
                                       std::uint32_t(document.size() - 1), std::uint32_t(document.size() * 2)}) {
        auto bytes = Buffer(document);
        MisstatedSize buffer(bytes, stated);
        EventRecorder recorder;
        MSXMLParser::Parse(buffer, recorder, u"", WORD_24);
        EXPECT_EQ(TextOf(recorder.events), text + text) << "stated size " << stated;
        // The single "e" between the two runs shows that the middle of the document was read just
        // once.
        EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "end {}e e"), 1) << stated;
    }
}

TEST(SAXParser, OtherParserKindReadsNothing)
{
    auto buffer = Buffer("not xml");
    EventRecorder recorder;
    // The cast gives a kind other than the one Parser() uses. Parse then returns without reading,
    // so even this malformed text raises nothing.
    Parser(static_cast<Parser::PARSER_TYPE_ENUM>(1)).Parse(buffer, recorder, u"", false);
    EXPECT_TRUE(recorder.events.empty());
}

TEST(SAXParser, Charsets)
{
    using VorskXMLTesting::Utf16LE;
    // The text has one character inside the BMP and one outside, U+1D11E, so a surrogate pair has
    // to be joined on the way.
    const std::string document = "<?xml version=\"1.0\" encoding=\"UTF-16\"?><a t=\"\xC3\xA9\">\xE2\x82\xAC\xF0\x9D\x84\x9E</a>";
    const std::string expected = "\xE2\x82\xAC\xF0\x9D\x84\x9E";
    EXPECT_EQ(TextOf(Parse(Utf16LE(document, true))), expected);
    EXPECT_EQ(TextOf(Parse(Utf16LE(document, false))), expected);

    // Windows-1252 through the charset library's table.
    EXPECT_EQ(TextOf(Parse("<?xml version=\"1.0\" encoding=\"windows-1252\"?><a>\x80\x93\xE9</a>")),
              "\xE2\x82\xAC\xE2\x80\x9C\xC3\xA9");
    EXPECT_EQ(TextOf(Parse("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a>\xE9</a>")), "\xC3\xA9");
    // The caller's charset overrides the declaration.
    EXPECT_EQ(TextOf(Parse("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\x80</a>", WORD_24, u"",
                           "windows-1252")),
              "\xE2\x82\xAC");

    auto unknown = Buffer("<?xml version=\"1.0\" encoding=\"no-such-charset\"?><a/>");
    SAXInterface plain;
    // An unknown charset fails like any other fatal error, with one report and an exception, and
    // is not replaced by a default.
    EXPECT_THROW(MSXMLParser::Parse(unknown, plain, u"", WORD_24), XMLParsingException);
    ASSERT_EQ(plain.FatalErrors().size(), 1U);
    EXPECT_EQ(Utf8(plain.FatalErrors().front()->Message), "unknown encoding");
}

TEST(SAXParser, PositionsAreOneBased)
{
    class Positions : public SAXInterface {
    public:
        std::vector<std::string> seen;
        const Locator* locator = nullptr;
        bool DocumentLocator(const Locator& given) override
        {
            // Only the address is kept, because the locator's position moves on with the parse. It
            // is asked anew in each StartElement, and not after Parse returns.
            locator = &given;
            return true;
        }
        bool StartElement(const std::u16string&, const std::u16string& local, const std::u16string&,
                          const Attributes&) override
        {
            seen.push_back(Utf8(local) + "@" + std::to_string(locator->LineNumber()) + ":" +
                           std::to_string(locator->ColumnNumber()));
            return true;
        }
    };
    auto buffer = Buffer("<a>\n  <b/>\n<c/></a>");
    Positions handler;
    Parser().Parse(buffer, handler, u"", false);
    // The position given is that of the "<" of the start tag: two spaces put "<b/>" at column 3.
    EXPECT_EQ(handler.seen, (std::vector<std::string>{"a@1:1", "b@2:3", "c@3:1"}));
}

TEST(SAXParser, BillionLaughsStopsOnAmplification)
{
    // Each level refers ten times to the one below, so l10 would expand to ten thousand million
    // copies of "ha" from a document of a few hundred bytes.
    std::string document = "<!DOCTYPE l [<!ENTITY l0 'ha'>";
    for (int i = 1; i <= 10; ++i)
        document += "<!ENTITY l" + std::to_string(i) + " '" + std::string() +
                    [&] {
                        // Builds the value of one level: for i = 2 it is "&l1;" ten times over.
                        std::string refs;
                        for (int k = 0; k < 10; ++k)
                            refs += "&l" + std::to_string(i - 1) + ";";
                        return refs;
                    }() +
                    "'>";
    document += "]><l>&l10;</l>";
    auto buffer = Buffer(document);
    SAXInterface plain;
    EXPECT_THROW(Parser().Parse(buffer, plain, u"", false), XMLParsingException);
    ASSERT_EQ(plain.FatalErrors().size(), 1U);
    // Only part of the message is compared, enough to show that the amplification limit ended the
    // parse and not the cap on nesting.
    EXPECT_NE(Utf8(plain.FatalErrors().front()->Message).find("amplification"), std::string::npos);
}

// A chain of `depth` entities, each referring to the next; declared from
// the top of the chain down or from its bottom up.
std::string EntityChain(int depth, bool topFirst)
{
    std::string declarations;
    for (int k = 0; k < depth; ++k) {
        // Turns the loop count into an entity number. With a depth of 3 the order is e0, e1, e2
        // from the top, or e2, e1, e0 from the bottom.
        const int i = topFirst ? k : depth - 1 - k;
        // The last entity holds the text "end", and each one before it refers to the next: e0 is
        // "&e1;", e1 is "&e2;", e2 is "end".
        const std::string value = i + 1 < depth ? "&e" + std::to_string(i + 1) + ";" : std::string("end");
        declarations += "<!ENTITY e" + std::to_string(i) + " '" + value + "'>";
    }
    return "<!DOCTYPE r [" + declarations + "]><r>&e0;</r>";
}

TEST(SAXParser, EntityNestingIsCapped)
{
    const int limit = MSXMLParser::MAX_ENTITY_NESTING;
    // Both orders matter: from the top down, each entity refers to one that is not declared yet,
    // so its depth isn't known when it is read.
    for (const bool topFirst : {true, false}) {
        // A chain of exactly the limit still has to expand; the cap applies only beyond it.
        EXPECT_EQ(TextOf(Parse(EntityChain(limit, topFirst))), "end");
        auto buffer = Buffer(EntityChain(100000, topFirst));
        SAXInterface plain;
        EXPECT_THROW(Parser().Parse(buffer, plain, u"", false), XMLParsingException);
        ASSERT_EQ(plain.FatalErrors().size(), 1U);
        // The code is the parser's own, which sets this error apart from those reported by expat.
        EXPECT_EQ(plain.FatalErrors().front()->Code, MSXMLParser::ENTITY_NESTING_ERROR);
        EXPECT_EQ(Utf8(plain.FatalErrors().front()->Message),
                  "Entity references are nested more than " + std::to_string(limit) + " levels deep.");
    }
    // A cycle can only fail.
    auto cycle = Buffer("<!DOCTYPE r [<!ENTITY a '&b;'><!ENTITY b '&a;'>]><r/>");
    SAXInterface plain;
    // The root element refers to neither entity, so the error comes from the declarations alone.
    EXPECT_THROW(Parser().Parse(cycle, plain, u"", false), XMLParsingException);
    ASSERT_EQ(plain.FatalErrors().size(), 1U);
    EXPECT_EQ(plain.FatalErrors().front()->Code, MSXMLParser::ENTITY_NESTING_ERROR);
}

// Sets up two directories, the document's folder and one outside it, so that each test can ask for
// files on either side of the boundary.
class ExternalEntities : public ::testing::Test {
protected:
    void SetUp() override
    {
        // This file is only named and never created: documents are parsed from memory, and the
        // path serves as the base that system identifiers are resolved against.
        m_Document = m_Folder.File("doc.xml");
        m_Folder.Create("sibling.ent", "from the sibling");
        m_Folder.Create("types.dtd", "<!ENTITY fromdtd 'declared outside'>");
        ::mkdir(m_Folder.File("sub").c_str(), 0700);
        m_Folder.Create("sub/inner.ent", "inner");
        // The link created below has a name inside the document's folder but leads to this file
        // outside it.
        m_Outside.Create("secret.ent", "secret");
        ::symlink(m_Outside.File("secret.ent").c_str(), m_Folder.File("link.ent").c_str());
    }

    // The text of a document that refers to `systemId`, parsed with `word`.
    std::string TextWith(const std::string& systemId, std::int32_t word, const std::u16string& base)
    {
        // The brackets make an entity that was not read visible as "[]", and show that the rest of
        // the document was still parsed.
        return TextOf(Parse("<!DOCTYPE r [<!ENTITY x SYSTEM '" + systemId + "'>]><r>[&x;]</r>", word, base));
    }

    // Widens byte by byte, which is right only as long as the scratch path is plain ASCII.
    std::u16string Base() const { return std::u16string(m_Document.begin(), m_Document.end()); }

    Vorsk::Testing::ScratchDirectory m_Folder;
    Vorsk::Testing::ScratchDirectory m_Outside;
    std::string m_Document;
};

TEST_F(ExternalEntities, OnlyFilesInsideTheDocumentFolder)
{
    const std::u16string base = Base();
    // The same reference is tried with both words, so the difference is down to the option and not
    // to the file.
    EXPECT_EQ(TextWith("sibling.ent", WORD_24, base), "[]");
    EXPECT_EQ(TextWith("sibling.ent", WORD_30, base), "[from the sibling]");
    EXPECT_EQ(TextWith("sub/inner.ent", WORD_30, base), "[inner]");
    // The next three cases are other spellings of the same file: a "file:" scheme, an encoded dot,
    // and a base given as a file URL.
    EXPECT_EQ(TextWith("file:sibling.ent", WORD_30, base), "[from the sibling]");
    EXPECT_EQ(TextWith("sibling%2Eent", WORD_30, base), "[from the sibling]");
    EXPECT_EQ(TextWith("sibling.ent", WORD_30, u"file://" + base), "[from the sibling]");
    // Refused are steps upward, even where "sub/../sibling.ent" would end inside the folder,
    // absolute paths, other schemes, links, directories and files that don't exist. The last entry
    // shows that the check sees the name after percent-decoding.
    for (const std::string& refused : std::vector<std::string>
         {"../x", "sub/../sibling.ent", m_Outside.File("secret.ent"), "/etc/passwd", "file:///etc/passwd",
          "http://localhost/x", "link.ent", "sub", "missing.ent", "%2E%2E/x"}) {
        // A refused reference is no error: the entity gives no text and the parse goes on.
        EXPECT_EQ(TextWith(refused, WORD_30, base), "[]") << refused;
    }
    // Without a base URL nothing is read.
    EXPECT_EQ(TextWith("sibling.ent", WORD_30, u""), "[]");
    // A relative base doesn't say which folder is meant, so it is treated like none at all.
    EXPECT_EQ(TextWith("sibling.ent", WORD_30, u"relative/doc.xml"), "[]");
}

TEST_F(ExternalEntities, ExternalSubset)
{
    const std::string document = "<!DOCTYPE r SYSTEM 'types.dtd'><r>&fromdtd;</r>";
    // The option for external entities covers the external DTD subset as well, and the base is
    // needed to find it.
    EXPECT_EQ(TextOf(Parse(document, WORD_30, Base())), "declared outside");
    // Without it the entity is skipped.
    const std::vector<std::string> events = Parse(document, WORD_24, Base());
    // With the subset unread the entity is undeclared as far as the parser knows. It reports the
    // name as skipped and does not fail.
    EXPECT_NE(std::find(events.begin(), events.end(), "skipped fromdtd"), events.end());
}

TEST_F(ExternalEntities, ErrorInsideAnEntity)
{
    // The element is never closed, so the error arises within the entity while the document around
    // it is well formed.
    m_Folder.Create("broken.ent", "<open>");
    auto buffer = Buffer("<!DOCTYPE r [<!ENTITY x SYSTEM 'broken.ent'>]><r>&x;</r>");
    SAXInterface plain;
    EXPECT_THROW(MSXMLParser::Parse(buffer, plain, Base(), WORD_30), XMLParsingException);
    // The failure is reported once, not a second time for the document that refers to the entity.
    ASSERT_EQ(plain.FatalErrors().size(), 1U);
    // The report names the entity by its system identifier as the document wrote it, not by the
    // resolved path.
    EXPECT_EQ(Utf8(plain.FatalErrors().front()->SystemId), "broken.ent");
}

} // namespace SAXParserTests
