/*
 * Defines the exception classes of the ASN.1 decoder, one macro call for each, apart from the
 * header that declares them.
 */
#include <VorskParser/VorskASNException.h>

namespace VorskParser {

VORSK_DEFINE_EXCEPTION(ASNException)
VORSK_DEFINE_EXCEPTION(ASNEOFException)
VORSK_DEFINE_EXCEPTION(ASNPrematureEOFException)
VORSK_DEFINE_EXCEPTION(ASNEOCException)
VORSK_DEFINE_EXCEPTION(ASNInvalidEncodingException)
VORSK_DEFINE_EXCEPTION(ASNWrongNodeTypeException)
VORSK_DEFINE_EXCEPTION(ASNIndexOutOfRangeException)

} // namespace VorskParser
