#pragma once
// The charsets expat does not know itself, taught from the charset
// library's tables.

#include <expat.h>

namespace VorskXML::Detail {

// expat's unknown-encoding handler: fills the byte map of a single-byte
// charset that the charset library implements (by any of its names).
// A high byte the charset leaves undefined stands for the character of
// its own value (U+0080-U+009F). Refuses (XML_STATUS_ERROR, which expat reports as an unknown encoding)
// a name the library does not know, a multi-byte charset, and a charset
// whose ASCII range differs from ASCII, which expat cannot take.
int XMLCALL FillUnknownEncoding(void* data, const XML_Char* name, XML_Encoding* info);

} // namespace VorskXML::Detail
