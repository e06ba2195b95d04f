// Validating sources: starting addresses and their containment, address
// patterns, document types, fields and XML indexing.

#include "InstanceValidationSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <gtest/gtest.h>

#include <VorskBase/VorskString.h>

#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>

namespace Tolvan {
namespace {

using CH = ConfigHelpers;
using namespace Testing;

// A test takes a SourceXml, which passes as it is, changes it, and hands it to Check; several
// sources in one configuration go through Build. Both place the sources in collection 1 of a
// default index with identifier 3, and SOURCE below spells that path for the expected contexts. An
// Outcome carries one Text and one Context, so a case must break one rule and leave the rest
// intact.
class SourceValidation : public ::testing::Test {
protected:
    VorskConfig::XMLConfigPtr Build(const std::vector<SourceXml>& sources, const std::string& globalExtra = "")
    {
        std::string xml;
        for (const SourceXml& source : sources)
            xml += source.Xml();
        PhysicalIndexXml index;
        index.Collections = CollectionXml("1", xml);
        return Kyto(GlobalXml(m_Folder.Path(), globalExtra) + "<PhysicalIndexes>" +
                    index.Xml(m_Folder.File("slice")) + "</PhysicalIndexes>");
    }

    Outcome Check(const SourceXml& source, const std::string& globalExtra = "")
    {
        return Validate(*Build({source}, globalExtra));
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
};

// Made of the default index's identifier 3, the collection 1 that Build names and the default
// source's identifier 1; it has to follow if one of these changes.
const char16_t* const SOURCE = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";

std::string Address(const std::string& id, const std::string& text)
{
    return "<StartingAddress ID=\"" + id + "\"><Address value=\"" + text + "\"/></StartingAddress>";
}

std::string Pattern(const std::string& id, const std::string& expression, const std::string& allowed)
{
    // An empty allowed leaves the Allowed element out altogether, which is how the case of a
    // pattern without Allowed is made.
    return "<AddressPattern ID=\"" + id + "\"><Expression value=\"" + expression + "\"/>" +
           (allowed.empty() ? "" : "<Allowed value=\"" + allowed + "\"/>") + "</AddressPattern>";
}

std::string Items(const std::string& list, const std::vector<std::string>& items)
{
    // A sequence is an outer element holding repeated elements of its own name: Items("Extension",
    // {"rtf", "doc"}) gives one Extension around two Extension elements with the values rtf and
    // doc.
    std::string xml = "<" + list + " valuesequence=\"true\">";
    for (const std::string& item : items)
        xml += "<" + list + " value=\"" + item + "\"/>";
    return xml + "</" + list + ">";
}

TEST_F(SourceValidation, ValidSourcePasses)
{
    const Outcome outcome = Check(SourceXml());
    EXPECT_TRUE(outcome.Valid) << N(outcome.Text) << " at " << N(outcome.Context);
}

TEST_F(SourceValidation, StartingAddressContainment)
{
    struct Case {
        const char* What;
        std::string Scheme;
        std::string First;
        std::string Second;
        std::string Recursive;
        std::string Depth;
        bool Conflicts;
    };
    const Case cases[] = {
        {"recursive, any depth", "files", "file:///srv/share/", "file:///srv/share/docs/", "true", "0", true},
        {"not recursive, distance 2", "files", "file:///srv/share/", "file:///srv/share/docs/", "false", "0", false},
        {"not recursive, distance 1", "files", "file:///srv/share/", "file:///srv/share/docs", "false", "0", true},
        {"depth 1, distance 2", "files", "file:///srv/share/", "file:///srv/share/docs/2024", "true", "1", false},
        {"depth 2, distance 2", "files", "file:///srv/share/", "file:///srv/share/docs/2024", "true", "2", true},
        {"no final slash contains nothing", "files", "file:///srv/share", "file:///srv/share/docs/", "true", "0",
         false},
        {"mail stores too", "exchange", "mapi://Mailbox - Jane/", "mapi://Mailbox - Jane/Inbox", "true", "0", true},
        {"web sources never", "web", "http://www.example.org/", "http://www.example.org/docs/", "true", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SourceXml source;
        source.Scheme = c.Scheme;
        // The covering address stands first and has the higher identifier 4. The context "4" thus
        // names the address that covers, not the one covered, and is the bare identifier instead
        // of a path.
        source.Addresses = Address("4", c.First) + Address("2", c.Second);
        source.Recursive = c.Recursive;
        source.Depth = c.Depth;
        const Outcome outcome = Check(source);
        EXPECT_EQ(outcome.Valid, !c.Conflicts) << N(outcome.Text);
        if (c.Conflicts) {
            EXPECT_EQ(outcome.Text, W("The starting address " + c.First + " conflicts with another starting address."));
            EXPECT_EQ(outcome.Context, u"4");
        }
    }
}

struct RuleCase {
    const char* What;
    // Gets a default source. Assigning to a member replaces the default content, while += adds to
    // it, so a rule about duplicates can meet what the default already holds.
    std::function<void(SourceXml&)> Change;
    std::u16string Text;
    std::u16string Context;
};

TEST_F(SourceValidation, Rules)
{
    const std::u16string source = SOURCE;
    const std::u16string types = source + u"/DocumentTypes";
    const RuleCase cases[] = {
        {"file address in a web source", [](SourceXml& s) { s.Scheme = "web"; },
         u"The URI file:///srv/share/ does not have a valid source type.", u"1"},
        {"Web is no scheme", [](SourceXml& s) { s.Scheme = "Web"; },
         u"The URI file:///srv/share/ does not have a valid source type.", u"1"},
        {"no starting address", [](SourceXml& s) { s.Addresses = ""; }, u"The starting address list is empty.",
         source},
        {"web address without host",
         [](SourceXml& s) {
             // With the web scheme the address fits the source type, so validation gets as far as
             // the empty host between the second and third slash.
             s.Scheme = "web";
             s.Addresses = Address("3", "http:///docs/");
         },
         u"http:///docs/ is not a valid URI.", u"3"},
        {"duplicate address", [](SourceXml& s) { s.Addresses += Address("2", "file:///srv/share/"); },
         u"The starting address file:///srv/share/ is already present for the source.", u"2"},
        {"only a refusing pattern", [](SourceXml& s) { s.Patterns = Pattern("1", "*.tmp", "false"); },
         u"The source 1 does not have any \"Allowed\" address pattern.", source + u"/AddressPatterns/1"},
        {"no patterns", [](SourceXml& s) { s.Patterns = ""; },
         u"The source 1 does not have any \"Allowed\" address pattern.", source + u"/AddressPatterns"},
        {"duplicate expression", [](SourceXml& s) { s.Patterns += Pattern("2", "file:///srv/share/*", "false"); },
         u"The address pattern file:///srv/share/* is already present for the source.",
         source + u"/AddressPatterns/2"},
        {"pattern without Allowed", [](SourceXml& s) { s.Patterns += Pattern("2", "*.bak", ""); },
         u"The address pattern is invalid.", source + u"/AddressPatterns/2"},
        {"no exchange items",
         [](SourceXml& s) { s.DocumentTypes = DocumentTypeXml("1", "Other") + DocumentTypeXml("2", "no extension"); },
         u"The extension exchange items does not exist.", types},
        {"no other", [](SourceXml& s) { s.DocumentTypes = DocumentTypeXml("2", "no extension"); },
         u"The extension other does not exist.", types},
        {"extension in two types",
         [](SourceXml& s) {
             // DOC and doc count as one extension, found although rtf comes before it in the
             // second list. The message names the later type first and puts both type names in
             // lower case.
             s.DocumentTypes += DocumentTypeXml("1", "Word 1", Items("Extension", {"DOC"})) +
                                DocumentTypeXml("2", "Word 2", Items("Extension", {"rtf", "doc"}));
         },
         u"The doc extension is already mapped (word 2 and word 1).", types + u"/2"},
        {"content type in two types",
         [](SourceXml& s) {
             s.DocumentTypes += DocumentTypeXml("1", "A", Items("ContentType", {"text/plain"})) +
                                DocumentTypeXml("2", "B", Items("ContentType", {"Text/Plain"}));
         },
         u"The content type Text/Plain is already mapped (b and a).", types + u"/2"},
        {"complex extension",
         [](SourceXml& s) { s.DocumentTypes += DocumentTypeXml("1", "A", Items("Extension", {"TAR.GZ.X"})); },
         u"Complex extensions are not supported. (tar.gz.x).", types + u"/1"},
        {"other with an extension",
         [](SourceXml& s) { s.DocumentTypes = DocumentTypeXml("90", "other", Items("Extension", {"x"})); },
         u"The File Extensions and Content Type fields of an \"Other\" or \"Empty\" document type must be empty.",
         types + u"/90"},
        {"two others", [](SourceXml& s) { s.DocumentTypes += DocumentTypeXml("93", "OTHER"); },
         u"The extension other is already mapped.", types + u"/93"},
        {"two exchange items", [](SourceXml& s) { s.DocumentTypes += DocumentTypeXml("93", "Exchange Items"); },
         u"The extension 93 is already mapped.", types + u"/93"},
        {"exchange items ignored",
         [](SourceXml& s) {
             // The list is replaced, not extended, because a second exchange items type would be
             // refused as a duplicate. The type other has to be listed too, as its absence is an
             // error of its own.
             s.DocumentTypes = DocumentTypeXml("90", "other") + DocumentTypeXml("91", "no extension") +
                               DocumentTypeXml("92", "exchange items", "<Action value=\"ignore\"/>");
         },
         u"The action of the \"Exchange Items\" document type cannot be set to \"Ignore\".", types + u"/92"},
        {"custom converter missing",
         [](SourceXml& s) {
             s.DocumentTypes += "<DocumentType ID=\"1\"><Name value=\"Sheets\"/><BindToConverter value=\"custom\"/>"
                                "<CustomConverter value=\"\"/></DocumentType>";
         },
         u"A custom converter must be specified for the Sheets document type.", types + u"/1"},
        {"custom converter unknown",
         [](SourceXml& s) {
             s.DocumentTypes += "<DocumentType ID=\"1\"><Name value=\"Sheets\"/><BindToConverter value=\"custom\"/>"
                                "<CustomConverter value=\"9\"/></DocumentType>";
         },
         u"The custom converter 9 does not exist for the Sheets document type.", types + u"/1"},
        {"field twice",
         [](SourceXml& s) { s.Fields = FieldXml("1", "Title", "string") + FieldXml("2", "Title", "string"); },
         u"The name Title is already used.", source + u"/Fields/2"},
        {"field name", [](SourceXml& s) { s.Fields = FieldXml("1", "my_title", "string"); },
         u"The field name my_title is invalid.", source + u"/Fields/1"},
        {"field type", [](SourceXml& s) { s.Fields = FieldXml("1", "Pages", "integer"); },
         u"The value integer is not a valid field type.", source + u"/Fields/1"},
        {"merged long",
         [](SourceXml& s) {
             s.Fields = "<Field ID=\"1\"><Name value=\"Pages\"/><Type value=\"Long\"/>"
                        "<MergeWithLexicon value=\"true\"/><DefaultValue value=\"\"/></Field>";
         },
         u"To be merged with the lexicon, the user field's type must be set to \"string\".", source + u"/Fields/1"},
    };
    for (const RuleCase& c : cases) {
        SCOPED_TRACE(c.What);
        SourceXml source;
        c.Change(source);
        const Outcome outcome = Check(source);
        EXPECT_FALSE(outcome.Valid);
        EXPECT_EQ(outcome.Text, c.Text);
        EXPECT_EQ(outcome.Context, c.Context);
    }
}

TEST_F(SourceValidation, ThingsThatPass)
{
    // Near misses of the rules above. Field names of one source are compared with letter case, so
    // Title and title are two fields, although Title twice is refused.
    const std::function<void(SourceXml&)> changes[] = {
        [](SourceXml& s) { s.Fields = FieldXml("1", "Title", "string") + FieldXml("2", "title", "string"); },
        [](SourceXml& s) {
            // The default value of a double may be negative and fractional, the type's letter case
            // is ignored, and MergeWithLexicon takes 0 as well as false.
            s.Fields = "<Field ID=\"1\"><Name value=\"Ratio\"/><Type value=\"double\"/><MergeWithLexicon value=\"0\"/>"
                       "<DefaultValue value=\"-2.5\"/></Field>"
                       "<Field ID=\"2\"><Name value=\"Zero\"/><Type value=\"DOUBLE\"/>"
                       "<MergeWithLexicon value=\"false\"/><DefaultValue value=\"0\"/></Field>";
        },
        [](SourceXml& s) {
            // The names of the required types are found in other letter case, but the action is
            // not: "ignore" is refused for exchange items in Rules, "Ignore" passes.
            s.DocumentTypes = DocumentTypeXml("90", "Other") + DocumentTypeXml("91", "No Extension") +
                              DocumentTypeXml("92", "exchange items", "<Action value=\"Ignore\"/>");
        },
        [](SourceXml& s) {
            // Converter 4 is the one the loop below adds. The extension .DOT shows that a leading
            // dot and capitals are accepted.
            s.DocumentTypes += "<DocumentType ID=\"1\"><Name value=\"Sheets\"/><BindToConverter value=\"custom\"/>"
                               "<CustomConverter value=\"4\"/></DocumentType>" +
                               DocumentTypeXml("2", "Word", Items("Extension", {"doc", ".DOT"}));
        },
    };
    const std::string customConverter = "<CustomConverter ID=\"4\"><Name value=\"Sheets\"/>";
    const std::string script = m_Folder.Create("sheets.js", "//\n");
    for (std::size_t i = 0; i < std::size(changes); ++i) {
        SCOPED_TRACE(i);
        SourceXml source;
        changes[i](source);
        const auto config = Build({source});
        const auto converters = config->GetSection(u"/Kyto/Global/CustomConverters");
        // The converter is added to the built configuration in each pass, though just the last
        // change refers to it; its section identifier 4 is what CustomConverter holds.
        const auto converter = converters->CreateSection(u"4", u"CustomConverter");
        converter->CreateValue(CH::NAME, u"Sheets");
        converter->CreateValue(CH::CUSTOM_CONVERTER_SCRIPT_PATH, script);
        converter->CreateValue(CH::CUSTOM_CONVERTER_SCRIPT_LANGUAGE, u"jscript");
        const Outcome outcome = Validate(*config);
        EXPECT_TRUE(outcome.Valid) << N(outcome.Text) << " at " << N(outcome.Context);
    }
}

TEST_F(SourceValidation, SourceNamesAndIdentifiers)
{
    SourceXml seven;
    seven.Id = "7";
    SourceXml zeroSeven;
    zeroSeven.Id = "07";
    const Outcome outcome = Validate(*Build({seven, zeroSeven}));
    EXPECT_EQ(outcome.Text, u"The name 07 is already used.");
    SourceXml eight;
    eight.Id = "8";
    // The two sources differ in nothing but the identifier and share their starting address, so
    // the rule against repeated addresses holds within one source.
    EXPECT_TRUE(Validate(*Build({seven, eight})).Valid);
}

std::string Record(const std::string& id, const std::string& element, const std::string& extra = "")
{
    // Body is the one value with a format, %[body], where the brackets hold an element's path; the
    // others are empty, which is accepted. What extra holds lands inside the record, such as
    // MetaFields.
    return "<RecordDefinition ID=\"" + id + "\"><XMLElement value=\"" + element +
           "\"/><UID value=\"\"/><Body value=\"%[body]\"/><Title value=\"\"/><URI value=\"\"/><Date value=\"\"/>"
           "<Excerpt value=\"\"/>" +
           extra + "</RecordDefinition>";
}

std::string XmlIndexing(const std::vector<std::string>& documents)
{
    // Each string is the content of one document's RecordDefinitions, and documents are numbered
    // from 1 by position, which gives the 1 and 2 in the expected contexts.
    std::string xml = "<XMLIndexing><XMLDocumentDefinitions>";
    for (std::size_t i = 0; i < documents.size(); ++i)
        xml += "<XMLDocumentDefinition ID=\"" + std::to_string(i + 1) + "\"><RecordDefinitions>" + documents[i] +
               "</RecordDefinitions></XMLDocumentDefinition>";
    return xml + "</XMLDocumentDefinitions></XMLIndexing>";
}

std::string Meta(const std::string& id, const std::string& name, const std::string& value)
{
    return "<MetaField ID=\"" + id + "\"><MetaName value=\"" + name + "\"/><MetaValue value=\"" + value +
           "\"/></MetaField>";
}

TEST_F(SourceValidation, XmlIndexing)
{
    const std::u16string documents = std::u16string(SOURCE) + u"/XMLIndexing/XMLDocumentDefinitions";
    struct Case {
        const char* What;
        std::string Xml;
        std::u16string Text; // empty: valid
        std::u16string Context;
    };
    // Record paths are unique across the documents of a source, even where the identifiers repeat:
    // both records are number 1, each in its own document. They are relative, so catalog/book
    // passes and /catalog/book does not. Meta field names ignore letter case, and a meta value is
    // checked by the path inside its brackets, so %[author] passes and %[/author] fails, while an
    // empty value is accepted. IncludeExternalEntities alone or a document without records is
    // valid.
    const Case cases[] = {
        {"valid", XmlIndexing({Record("1", "catalog/book", "<MetaFields>" + Meta("1", "Author", "%[author]") +
                                                              Meta("2", "Year", "") + "</MetaFields>")}),
         u"", u""},
        {"the switch alone", "<XMLIndexing><IncludeExternalEntities value=\"true\"/></XMLIndexing>", u"", u""},
        {"a document without record definitions",
         "<XMLIndexing><XMLDocumentDefinitions><XMLDocumentDefinition ID=\"1\"/></XMLDocumentDefinitions>"
         "</XMLIndexing>",
         u"", u""},
        {"record path repeated in two documents",
         XmlIndexing({Record("1", "catalog/book"), Record("1", "catalog/book")}),
         u"The record XML path catalog/book is already used.", documents + u"/2/RecordDefinitions/1"},
        {"record path with a leading slash", XmlIndexing({Record("1", "/catalog/book")}),
         u"The root XML path cannot be empty, cannot start with a slash ( / ) nor contain the following characters: "
         u"< > \\ and space.",
         documents + u"/1/RecordDefinitions/1"},
        {"meta fields in two cases",
         XmlIndexing({Record("1", "book", "<MetaFields>" + Meta("1", "Author", "") + Meta("2", "AUTHOR", "") +
                                              "</MetaFields>")}),
         u"The meta field name AUTHOR is already used.", documents + u"/1/RecordDefinitions/1/MetaFields/2"},
        {"empty meta name", XmlIndexing({Record("1", "book", "<MetaFields>" + Meta("1", "", "") + "</MetaFields>")}),
         u"The name of a meta field cannot be empty.", documents + u"/1/RecordDefinitions/1/MetaFields/1"},
        {"bad meta value",
         XmlIndexing({Record("1", "book", "<MetaFields>" + Meta("1", "Author", "%[/author]") + "</MetaFields>")}),
         u"The XML element of the Author field cannot start with a slash ( / ) nor contain the following "
         u"characters: < > \\ and space.",
         documents + u"/1/RecordDefinitions/1/MetaFields/1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        SourceXml source;
        source.Extra = c.Xml;
        const Outcome outcome = Check(source);
        EXPECT_EQ(outcome.Valid, c.Text.empty()) << N(outcome.Text);
        if (!c.Text.empty()) {
            EXPECT_EQ(outcome.Text, c.Text);
            EXPECT_EQ(outcome.Context, c.Context);
        }
    }
    // A format the record's own value refuses.
    SourceXml source;
    // Written out because Record leaves UID empty. The blank in "i d" is what the path rule
    // refuses, and since UID belongs to the record itself the context ends there, with no
    // MetaFields part.
    source.Extra = XmlIndexing({"<RecordDefinition ID=\"1\"><XMLElement value=\"book\"/><UID value=\"%[i d]\"/>"
                                "<Body value=\"\"/><Title value=\"\"/><URI value=\"\"/><Date value=\"\"/>"
                                "<Excerpt value=\"\"/></RecordDefinition>"});
    const Outcome outcome = Check(source);
    EXPECT_EQ(outcome.Text, u"The XML element of the UID field cannot start with a slash ( / ) nor contain the "
                            u"following characters: < > \\ and space.");
    EXPECT_EQ(outcome.Context, documents + u"/1/RecordDefinitions/1");
}

// One document type per MIME type of the system's list, with its extensions.
TEST_F(SourceValidation, SystemMimeTypes)
{
    std::ifstream list("/etc/mime.types");
    if (!list)
        GTEST_SKIP() << "/etc/mime.types (media-types) is not installed";
    // A vector of pairs keeps the order of the list; the first repetition and its error depend on
    // that order.
    std::vector<std::pair<std::string, std::vector<std::string>>> types;
    std::string line;
    while (std::getline(list, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // The first word of a line is the type and the rest are its extensions, so a line with one
        // word yields none and is dropped.
        std::istringstream words(line);
        std::string type;
        words >> type;
        std::vector<std::string> extensions;
        for (std::string extension; words >> extension;)
            extensions.push_back(extension);
        if (!extensions.empty())
            types.emplace_back(type, extensions);
    }
    ASSERT_GT(types.size(), 100u);

    // The first extension listed twice (letter case aside: "amr" and "AMR"
    // of audio/AMR), in listing order.
    std::map<std::string, std::string> owner;
    std::string repeated, first, second;
    for (const auto& [type, extensions] : types) {
        for (const std::string& extension : extensions) {
            // emplace leaves an existing entry alone, so at points to the type that had the
            // extension first. With amr and then AMR in audio/AMR, the second is not added:
            // repeated becomes AMR, and first and second are both audio/AMR.
            const auto [at, added] = owner.emplace(Vorsk::ToLower(extension), type);
            if (!added && repeated.empty()) {
                repeated = extension;
                first = at->second;
                second = type;
            }
        }
    }

    const auto build = [&](bool dropRepeats) {
        SourceXml source;
        std::set<std::string> seen;
        for (std::size_t i = 0; i < types.size(); ++i) {
            std::vector<std::string> extensions;
            for (const std::string& extension : types[i].second) {
                // insert comes first in the condition so that seen is filled in both modes; a
                // repeated extension then stays only if repeats are kept.
                if (seen.insert(Vorsk::ToLower(extension)).second || !dropRepeats)
                    extensions.push_back(extension);
            }
            // A type that lost all its extensions is left out, which leaves a gap in the
            // identifiers, as they are 1000 plus the position in the list.
            if (!extensions.empty())
                source.DocumentTypes += DocumentTypeXml(std::to_string(1000 + i), types[i].first,
                                                        Items("Extension", extensions));
        }
        return Build({source});
    };
    // Every extension of the list passes the character and dot rules.
    for (const auto& [type, extensions] : types) {
        for (const std::string& extension : extensions)
            EXPECT_NO_THROW(CH::ValidateDocumentExtension(Vorsk::ToLower(W(extension)))) << extension;
    }
    if (!repeated.empty()) {
        const Outcome outcome = Validate(*build(false));
        // The type names appear in lower case and the later one first, as in Rules; a repetition
        // within one type names that type twice.
        EXPECT_EQ(outcome.Text, W("The " + repeated + " extension is already mapped (" + Vorsk::ToLower(second) +
                                  " and " + Vorsk::ToLower(first) + ")."));
    }
    const Outcome outcome = Validate(*build(true));
    EXPECT_TRUE(outcome.Valid) << N(outcome.Text) << " at " << N(outcome.Context);
}

} // namespace
} // namespace Tolvan
