/*
 * Hands the parse to MSXMLParser when the type is PARSER_MSXML, turning the external-entities flag
 * into one of two option words, and for any other type returns without touching buffer or handler.
 */
#include <VorskXML/VorskXMLParser.h>

#include <VorskXML/VorskMSXMLParser.h>

namespace VorskXML {

void Parser::Parse(Vorsk::BinaryStreamBuf& buffer, SAXInterface& handler, const std::u16string& baseURL,
                   const bool& includeExternalEntities, const std::string& encoding) const
{
    if (m_Type != PARSER_MSXML)
        return;
    MSXMLParser::Parse(buffer, handler, baseURL,
                       includeExternalEntities ? MSXMLParser::WORD_WITH_EXTERNAL_ENTITIES
                                               : MSXMLParser::WORD_WITHOUT_EXTERNAL_ENTITIES,
                       encoding);
}

} // namespace VorskXML
