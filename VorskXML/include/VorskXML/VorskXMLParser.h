#pragma once
// The front door of a parse: picks the reader by its kind and hands it the
// feature word.

#include <VorskXML/VorskXMLExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace VorskXML {

class SAXInterface;

class VORSKXML_EXPORT Parser {
public:
    enum PARSER_TYPE_ENUM : std::int32_t {
        PARSER_MSXML = 0, // the SAX reader of MSXMLParser
    };

    explicit Parser(PARSER_TYPE_ENUM type = PARSER_MSXML) : m_Type(type) {}

    PARSER_TYPE_ENUM Type() const { return m_Type; }

    // Parses the whole document held in `buffer` (from its first byte) into
    // `handler`. `baseURL` locates the document for relative references;
    // external entities are read (only local files beside the document,
    // see MSXMLParser) when `includeExternalEntities` is set: feature word
    // 30, else 24. A non-empty `encoding` names the charset of the bytes
    // and overrides the document's declaration. A kind other than
    // PARSER_MSXML parses nothing. Raises what MSXMLParser::Parse raises.
    void Parse(Vorsk::BinaryStreamBuf& buffer, SAXInterface& handler, const std::u16string& baseURL,
               const bool& includeExternalEntities, const std::string& encoding = std::string()) const;

private:
    PARSER_TYPE_ENUM m_Type;
};

} // namespace VorskXML
