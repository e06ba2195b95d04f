#pragma once
// Pieces of values documents for the tests of sources: values, starting
// addresses, address patterns, fields, and physical index 3 holding
// collection 1 "Docs" with the sources given.

#include "InstanceValidationSupport.h"

#include <string>

// In a namespace of their own: other tests of the program (unity-built)
// have helpers of these names.
namespace Tolvan::Testing::SourcePieces {

inline std::string Value(const std::string& name, const std::string& text)
{
    return "<" + name + " value=\"" + text + "\"/>";
}

inline std::string Address(const std::string& id, const std::string& text)
{
    return "<StartingAddress ID=\"" + id + "\">" + Value("Address", text) + "</StartingAddress>";
}

inline std::string Pattern(const std::string& id, const std::string& expression, const std::string& type,
                           const std::string& allowed)
{
    return "<AddressPattern ID=\"" + id + "\">" + Value("Expression", expression) + Value("PatternType", type) +
           Value("Allowed", allowed) + "</AddressPattern>";
}

// A field with its three flags given as "MergeWithLexicon", "IncludeInQuery"
// and "IncludeInResults" ('1' true), and more values.
inline std::string Field(const std::string& id, const std::string& name, const std::string& type,
                         const std::string& flags, const std::string& extra = std::string())
{
    return "<Field ID=\"" + id + "\">" + Value("Name", name) + Value("Type", type) +
           Value("MergeWithLexicon", flags[0] == '1' ? "true" : "false") +
           Value("IncludeInQuery", flags[1] == '1' ? "true" : "false") +
           Value("IncludeInResults", flags[2] == '1' ? "true" : "false") + extra + "</Field>";
}

// The physical indexes: index 3, stemmed as `stemming`, with one slice in
// `sliceFolder`, collection 1 "Docs" holding `sources`, and `extra`
// sections (FixedResults...).
inline std::string SourceIndexes(const std::string& sources, const std::string& stemming = "porter",
                                 const std::string& sliceFolder = "/nonexistent/slice",
                                 const std::string& extra = std::string())
{
    Tolvan::Testing::PhysicalIndexXml index;
    index.Collections = Tolvan::Testing::CollectionXml("1", sources, "Docs");
    index.Extra = extra;
    std::string xml = index.Xml(sliceFolder);
    const std::string porter = "<StemmingType value=\"porter\"/>";
    xml.replace(xml.find(porter), porter.size(), Value("StemmingType", stemming));
    return "<PhysicalIndexes>" + xml + "</PhysicalIndexes>";
}

} // namespace Tolvan::Testing::SourcePieces
