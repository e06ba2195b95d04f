#pragma once
// Raised when text of a document must be decoded but its character set is
// not supported (Vorsk::CHARSET_UNSUPPORTED). Its text is empty.

#include <VorskParser/VorskParserException.h>

namespace VorskParser {

VORSK_DECLARE_EXCEPTION(ParserInvalidEncodingException, ParserException);

} // namespace VorskParser
