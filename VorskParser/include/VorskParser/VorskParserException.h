#pragma once
// The root of the parser library's own errors.
//
// The HTML parsers derive their errors from ParserException; the ASN.1
// decoder's errors derive from Vorsk::Exception directly
// (VorskASNException.h). The library registers no message catalogue: its
// errors carry an empty text unless a class says otherwise.

#include <VorskBase/VorskException.h>

namespace VorskParser {

VORSK_DECLARE_EXCEPTION(ParserException, Vorsk::Exception);

} // namespace VorskParser
