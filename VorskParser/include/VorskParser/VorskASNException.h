#pragma once
// Errors of the ASN.1 decoder and its node tree.
//
// ASNException derives from Vorsk::Exception, not from ParserException, so
// a handler for the HTML parsers' errors does not catch them. The end-of-
// input classes carry an empty text; the others say what was wrong, in a
// fixed English text (the library registers no message catalogue).

#include <VorskBase/VorskException.h>

namespace VorskParser {

VORSK_DECLARE_EXCEPTION(ASNException, Vorsk::Exception);

// The input ended before the first octet of a value. ReadNextValue turns
// it into its false result; only ReadIdentifier lets it out.
VORSK_DECLARE_EXCEPTION(ASNEOFException, ASNException);
// The input ended inside a value.
VORSK_DECLARE_EXCEPTION(ASNPrematureEOFException, ASNException);
// An end-of-contents element outside a value of indefinite length.
VORSK_DECLARE_EXCEPTION(ASNEOCException, ASNException);
// The octets break the encoding rules or the decoder's limits: nesting too
// deep, a length beyond its enclosing value or of more than eight octets,
// an indefinite length on a primitive value, a malformed BIT STRING, REAL,
// OBJECT IDENTIFIER or time, a tag number beyond 32 bits.
VORSK_DECLARE_EXCEPTION(ASNInvalidEncodingException, ASNException);
// A node was asked for an operation of the other kind (a type of a
// constructed node, children of a primitive one).
VORSK_DECLARE_EXCEPTION(ASNWrongNodeTypeException, ASNException);
// A child or top-level node was asked for at an index beyond the count.
VORSK_DECLARE_EXCEPTION(ASNIndexOutOfRangeException, ASNException);

} // namespace VorskParser
