#pragma once
// The SAX reader behind Parser: expat, driven for one document per call,
// its events forwarded to a SAXInterface.
//
// The feature word is a bit set. The bits that have a meaning here:
// - FEATURE_NAMESPACES: namespace processing. Elements and attributes
//   arrive with their namespace URI, local name and qualified name; prefix
//   mappings reach StartPrefixMapping and EndPrefixMapping; namespace
//   declarations are not listed among the attributes. Without it the
//   namespace URI is empty and the local name is the qualified name.
// - FEATURE_EXTERNAL_GENERAL_ENTITIES, FEATURE_EXTERNAL_PARAMETER_ENTITIES:
//   external general entities, respectively the external DTD subset and
//   external parameter entities, are read. Only a file may be read, named
//   by a relative system id (no "..", no scheme but "file:") that leads,
//   links resolved, to a regular file inside the folder of the base URL (a
//   "file://" URI or an absolute path); any other entity is left out. A
//   document without a base URL reads no external entity.
// The other bits (exhaustive errors, lexical parameter entities,
// namespace prefixes, preserved system identifiers, schema validation,
// server HTTP requests) have no counterpart and are ignored; so are the
// callbacks IgnorableWhitespace, startEntity and endEntity, which are
// never called.
//
// The reader:
// - reads the whole buffer from its first byte (its look-ahead block
//   dropped), in chunks;
// - reads UTF-8, UTF-16 with or without a byte-order mark, ISO-8859-1 and
//   US-ASCII itself, and the other declared single-byte charsets through
//   the charset library's tables; `encoding` (a charset name) overrides the
//   document's declaration;
// - gives 1-based lines and columns;
// - reports a document that is not well-formed to FatalError with the
//   reader's text and error number, then raises XMLParsingException;
// - raises XMLParsingException when a callback answers false, and raises
//   again, once the reader has stopped, an exception a callback threw;
// - keeps expat's limits on entity amplification, and refuses entity
//   references nested more than MAX_ENTITY_NESTING levels deep, which
//   would exhaust the stack (a fatal error with code ENTITY_NESTING_ERROR).
// Consecutive character data is delivered in one Characters call.

#include <VorskXML/VorskXMLExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <string>

namespace VorskXML {

class SAXInterface;

class VORSKXML_EXPORT MSXMLParser {
public:
    enum Feature : std::int32_t {
        FEATURE_EXHAUSTIVE_ERRORS = 1 << 0,
        FEATURE_EXTERNAL_GENERAL_ENTITIES = 1 << 1,
        FEATURE_EXTERNAL_PARAMETER_ENTITIES = 1 << 2,
        FEATURE_LEXICAL_PARAMETER_ENTITIES = 1 << 3,
        FEATURE_NAMESPACES = 1 << 4,
        FEATURE_NAMESPACE_PREFIXES = 1 << 5,
        FEATURE_PRESERVE_SYSTEM_IDENTIFIERS = 1 << 6,
        FEATURE_SCHEMA_VALIDATION = 1 << 7,
        FEATURE_SERVER_HTTP_REQUEST = 1 << 8,
    };

    // The two words Parser uses: namespaces without external entities, and
    // with them.
    static constexpr std::int32_t WORD_WITHOUT_EXTERNAL_ENTITIES =
        FEATURE_LEXICAL_PARAMETER_ENTITIES | FEATURE_NAMESPACES;
    static constexpr std::int32_t WORD_WITH_EXTERNAL_ENTITIES = WORD_WITHOUT_EXTERNAL_ENTITIES |
                                                               FEATURE_EXTERNAL_GENERAL_ENTITIES |
                                                               FEATURE_EXTERNAL_PARAMETER_ENTITIES;

    // Deepest chain of entity references a document may declare.
    static constexpr std::int32_t MAX_ENTITY_NESTING = 64;
    // Deepest nesting of external entities read inside each other.
    static constexpr std::int32_t MAX_EXTERNAL_ENTITY_NESTING = 8;
    // The code of the fatal error of a chain deeper than MAX_ENTITY_NESTING
    // (expat's own error numbers are small).
    static constexpr std::int32_t ENTITY_NESTING_ERROR = 1001;

    MSXMLParser() = delete;

    // Parses the document in `buffer` into `handler`. XMLMSXMLCreationException
    // when no reader can be made; XMLParsingException when the parse fails;
    // exceptions of the buffer and of the callbacks pass unchanged.
    static void Parse(Vorsk::BinaryStreamBuf& buffer, SAXInterface& handler, const std::u16string& baseURL,
                      std::int32_t features, const std::string& encoding = std::string());
};

} // namespace VorskXML
