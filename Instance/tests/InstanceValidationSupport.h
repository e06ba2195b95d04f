/*
 * Builds configuration XML by joining strings, and runs validation on a parsed configuration. The
 * pieces nest by passing one's result as another's content: sources go into a collection and
 * collections into a physical index, while slices go into a mirror and mirrors into the same
 * index. Arguments are inserted as they are, without escaping, so a caller passes text that is
 * already valid inside an attribute or element. Nothing here parses the result, so a misplaced
 * piece shows only when a test loads it.
 */
#pragma once
// Configurations for the validation tests, written as values documents
// from small pieces: every piece is valid on its own, and a test changes
// the one thing it is about.

#include "InstanceConfigSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <string>
#include <vector>

namespace Tolvan::Testing {

// Valid is the return value of the validation; Context and Text are the two strings it fills.
struct Outcome {
    bool Valid;
    std::u16string Context;
    std::u16string Text;
};

inline Outcome Validate(const VorskConfig::XMLConfig& config, bool skipNames = false)
{
    // The marker lets a test tell an output that validation never wrote from one it set to an
    // empty string.
    Outcome outcome{false, u"(untouched)", u"(untouched)"};
    outcome.Valid = ConfigHelpers::ValidateConfig(config, u"", outcome.Context, outcome.Text, skipNames);
    return outcome;
}

// The global section, its folders under `root`.
inline std::string GlobalXml(const std::string& root, const std::string& extra = std::string())
{
    // The result is two sibling elements, Global and Converters, so the caller has to put them
    // under a root element. A root of "/tmp/t" gives the folders "/tmp/t/log", "/tmp/t/index",
    // "/tmp/t/converter" and "/tmp/t/crawler".
    return "<Global><LogFilesPath value=\"" + root + "/log\"/><IndexFilesPath value=\"" + root +
           "/index\"/><ConverterFilesPath value=\"" + root + "/converter\"/><CrawlerFilesPath value=\"" + root +
           "/crawler\"/><MAPIProfileName value=\"\"/><PostConversionScriptPath value=\"\"/>"
           "<PostConversionScriptLanguage value=\"jscript\"/><MailAlertTo value=\"\"/>"
           "<MinimumDiskSpace value=\"0\"/><CustomConverters/>" +
           extra + "</Global><Converters><Converter ID=\"1\"><Name value=\"Local\"/></Converter></Converters>";
}

inline std::string FieldXml(const std::string& id, const std::string& name, const std::string& type,
                            const std::string& extra = std::string())
{
    // `extra` is added after the fixed values and replaces none of them: a DefaultValue passed
    // there would stand in the field twice.
    return "<Field ID=\"" + id + "\"><Name value=\"" + name + "\"/><Type value=\"" + type +
           "\"/><MergeWithLexicon value=\"false\"/><DefaultValue value=\"\"/><DateFormat value=\"\"/>" + extra +
           "</Field>";
}

inline std::string DocumentTypeXml(const std::string& id, const std::string& name,
                                   const std::string& extra = std::string())
{
    return "<DocumentType ID=\"" + id + "\"><Name value=\"" + name + "\"/><BindToConverter value=\"detect\"/>" +
           extra + "</DocumentType>";
}

// The three document types every source needs.
inline std::string FixedDocumentTypesXml()
{
    // These take the IDs 90 to 92, so a type that a test puts beside them needs another ID.
    return DocumentTypeXml("90", "other") + DocumentTypeXml("91", "no extension") +
           DocumentTypeXml("92", "exchange items");
}

struct SourceXml {
    std::string Id = "1";
    std::string Scheme = "files";
    std::string Addresses = "<StartingAddress ID=\"1\"><Address value=\"file:///srv/share/\"/></StartingAddress>";
    std::string Patterns = "<AddressPattern ID=\"1\"><Expression value=\"file:///srv/share/*\"/>"
                           "<Allowed value=\"true\"/></AddressPattern>";
    // Assigning this drops the three fixed types; append to it to keep them.
    std::string DocumentTypes = FixedDocumentTypesXml();
    std::string Fields;
    std::string Extra; // values and sections
    // Kept as text, like Depth, so a test can also write something that is no boolean or number.
    std::string Recursive = "true";
    std::string Depth = "0";

    std::string Xml() const
    {
        // The name follows the ID: Id "2" gives "Source 2", so sources with different IDs also
        // differ in name.
        return "<Source ID=\"" + Id + "\"><Name value=\"Source " + Id + "\"/><SchemeType value=\"" + Scheme +
               "\"/><Recursive value=\"" + Recursive + "\"/><CrawlingDepth value=\"" + Depth +
               "\"/><StartingAddresses>" + Addresses + "</StartingAddresses><AddressPatterns>" + Patterns +
               "</AddressPatterns><DocumentTypes>" + DocumentTypes + "</DocumentTypes><Fields>" + Fields +
               "</Fields>" + Extra + "</Source>";
    }
};

inline std::string CollectionXml(const std::string& id, const std::string& sources, const std::string& name = "")
{
    // An empty `name` means the default, such as "Collection 4" for ID 4, so this function cannot
    // write a collection with an empty name.
    return "<Collection ID=\"" + id + "\"><Name value=\"" + (name.empty() ? "Collection " + id : name) +
           "\"/><Sources>" + sources + "</Sources></Collection>";
}

inline std::string SliceXml(const std::string& id, const std::string& folder, const std::string& name = "")
{
    return "<Slice ID=\"" + id + "\"><Name value=\"" + (name.empty() ? "Slice " + id : name) +
           "\"/><IndexFilesPath value=\"" + folder + "\"/></Slice>";
}

inline std::string MirrorXml(const std::string& id, const std::string& slices, const std::string& name = "")
{
    return "<Mirror ID=\"" + id + "\"><Name value=\"" + (name.empty() ? "Mirror " + id : name) + "\"/><Slices>" +
           slices + "</Slices></Mirror>";
}

struct PhysicalIndexXml {
    std::string Id = "3";
    std::string Name = "Main";
    std::string Mirrors; // the content of <Mirrors>; see Build
    // Unlike Mirrors, an empty string here has no fallback and writes an empty Collections
    // element.
    std::string Collections = CollectionXml("1", SourceXml().Xml());
    // FixedResults, FieldAliases...: empty ones by default, as a new
    // physical index of the definitions has them.
    std::string Extra = "<FieldAliases/><FixedResults/>";
    // False leaves the whole element out, which is a different document from one with an empty
    // element.
    bool WithMirrors = true;
    bool WithCollections = true;

    std::string Xml(const std::string& sliceFolder) const
    {
        // Empty Mirrors stand for one mirror with one slice in `sliceFolder`. Once a test sets
        // Mirrors, `sliceFolder` is ignored and the folders are those in its own slices.
        const std::string mirrors = Mirrors.empty() ? MirrorXml("1", SliceXml("1", sliceFolder)) : Mirrors;
        return "<PhysicalIndex ID=\"" + Id + "\"><Name value=\"" + Name +
               "\"/><StemmingType value=\"porter\"/>" + (WithMirrors ? "<Mirrors>" + mirrors + "</Mirrors>" : "") +
               (WithCollections ? "<Collections>" + Collections + "</Collections>" : "") + Extra +
               "</PhysicalIndex>";
    }
};

// A pinned-results entry: its queries, and its results, each an address,
// a collection, a source and a rank.
inline std::string FixedResultXml(const std::string& id, const std::vector<std::string>& queries,
                                  const std::vector<std::vector<std::string>>& results, bool enabled = true)
{
    const auto value = [](const std::string& name, const std::string& text) {
        return "<" + name + " value=\"" + text + "\"/>";
    };
    std::string xml = "<FixedResult ID=\"" + id + "\">" + value("Enabled", enabled ? "true" : "false") + "<Queries>";
    // IDs count from 1 in the order given: the queries "a" and "b" become Query 1 and Query 2. The
    // results below are numbered the same way.
    for (std::size_t i = 0; i < queries.size(); ++i)
        xml += "<Query ID=\"" + std::to_string(i + 1) + "\">" + value("Value", queries[i]) + "</Query>";
    // Each result must hold at least four strings, since they are read by position without a
    // check.
    xml += "</Queries><Results>";
    for (std::size_t i = 0; i < results.size(); ++i)
        xml += "<Result ID=\"" + std::to_string(i + 1) + "\">" + value("URI", results[i][0]) +
               value("CollectionID", results[i][1]) + value("SourceID", results[i][2]) + value("Rank", results[i][3]) +
               "</Result>";
    return xml + "</Results></FixedResult>";
}

} // namespace Tolvan::Testing
