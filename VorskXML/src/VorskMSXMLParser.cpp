/*
 * Runs one parse: a stack-built adapter lives for the call, reads the buffer, and frees its parser
 * on return.
 */
#include <VorskXML/VorskMSXMLParser.h>

#include "VorskMSXMLSAXHandler.h"

namespace VorskXML {

void MSXMLParser::Parse(Vorsk::BinaryStreamBuf& buffer, SAXInterface& handler, const std::u16string& baseURL,
                        std::int32_t features, const std::string& encoding)
{
    MSXMLSAXHandler adapter(handler, baseURL, features);
    adapter.Run(buffer, encoding);
}

} // namespace VorskXML
