#pragma once
// ASNParser: decodes ASN.1 data in the Basic Encoding Rules (and so DER)
// into a tree of typed nodes (VorskASNTree.h, VorskASNNode.h).
//
// Parse decodes every top-level value of an input from its start. Callers
// that walk an input value by value themselves (the TLS client over the
// certificates of a handshake record) install the input with SetInput and
// call ReadNextValue until it returns false.
//
// Values by tag number (the class of a tag does not matter, except that a
// context-specific tag wraps a value, below):
//   1 BOOLEAN, 3 BIT STRING, 4 OCTET STRING, 6 OBJECT IDENTIFIER, 9 REAL:
//     nodes of their own type; 5 NULL and 2 INTEGER and every tag number
//     without a type of its own: an integer (ASN_NULL when empty,
//     ASN_INTEGER up to 8 octets, ASN_BIG_INTEGER beyond);
//   12 UTF8String, 30 BMPString, 28 UniversalString and the 8-bit string
//     types (7, 18 to 22, 25 to 27, 29, taken as Windows-1252): UTF-16 text;
//   23 UTCTime, 24 GeneralizedTime: an ASNTimeNode. Two-digit years 50 to
//     99 are 1950 to 1999, 00 to 49 are 2000 to 2049; a zone offset is
//     applied and a time without a zone is taken as UTC;
//   0: the end-of-contents element that closes a value of indefinite
//     length; anywhere else it raises ASNEOCException.
// A constructed context-specific tag that holds exactly one value is an
// explicit tag: the node is that value, with Tag() the tag's number (a
// value that already carries a tag of its own stays one level down, as the
// only child of a node with the outer tag). One that holds no value or
// several is an implicitly tagged constructed value: a constructed node
// with that tag. A primitive context-specific tag is an implicitly tagged
// primitive value, whose type the decoder cannot know: an ASN_OCTET_STRING
// node with the content octets.
//
// Decoding is bounded: values nest at most MAX_NESTING_DEPTH deep, every
// length is checked against its enclosing value and read data, never
// allocated on the strength of a claimed length. Malformed input raises an
// ASNException (VorskASNException.h); the nodes appended before it stay in
// the tree, the failing top-level value is not added. A decoder and a tree
// are used by one thread at a time.

#include <VorskParser/VorskParserExport.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>

namespace VorskParser {

class ASNTree;
class BaseASNNode;

class VORSKPARSER_EXPORT ASNParser {
public:
    enum PrimitiveOrConstructed : std::int32_t { PRIMITIVE = 0, CONSTRUCTED = 1 };

    // Tag classes, from bits 8 and 7 of the first identifier octet.
    static constexpr std::int32_t UNIVERSAL_CLASS = 0;
    static constexpr std::int32_t APPLICATION_CLASS = 1;
    static constexpr std::int32_t CONTEXT_SPECIFIC_CLASS = 2;
    static constexpr std::int32_t PRIVATE_CLASS = 3;

    // What ReadLength returns for the indefinite form (length octet 0x80).
    static constexpr std::int64_t INDEFINITE_LENGTH = -1;
    // Values nested deeper than this raise ASNInvalidEncodingException.
    static constexpr unsigned MAX_NESTING_DEPTH = 64;

    ASNParser();
    ~ASNParser();
    ASNParser(const ASNParser&) = delete;
    ASNParser& operator=(const ASNParser&) = delete;

    // Decodes every value of `input`, from its start, and appends one node
    // per top-level value to `tree` (which is not emptied first). The
    // decoder reads `input` until the next SetInput or Parse; the caller
    // keeps it alive until then.
    void Parse(Vorsk::BinaryStreamBuf& input, ASNTree& tree);

    // Makes `input`, from its start, the decoder's input for ReadNextValue.
    void SetInput(Vorsk::BinaryStreamBuf& input);

    // Decodes the next value into a new node held by `node`. Returns false,
    // leaving `node` as it was, when the input (or the decoder's lack of
    // one) ends before the value's first octet.
    bool ReadNextValue(Vorsk::SmartPtr<BaseASNNode>& node);

    // The two steps of reading a value's header. ReadIdentifier raises
    // ASNEOFException when the input ends before the identifier; ReadLength
    // gives the content length, or INDEFINITE_LENGTH.
    void ReadIdentifier(std::int32_t& tagClass, PrimitiveOrConstructed& form, std::int32_t& tagNumber);
    std::int64_t ReadLength();

private:
    class Decoder;

    std::unique_ptr<Decoder> m_Decoder;
};

} // namespace VorskParser
