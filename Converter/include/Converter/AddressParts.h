#pragma once
// The parts of a document's address that weigh its words and the document
// itself (DocumentWeights):
//   Text           the address the user sees: PrintableURI, else URI;
//   PartsAddress   the address as first found: OriginalURI, else
//                  PrintableURI, else URI (the first that is not empty);
//   Path           the parsed path of PartsAddress;
//   HomePageHost   PartsAddress's server when its path is empty or "/"
//                  (the document is a site's home page), else empty;
//   LastDirectory  the last directory name of Text: the name between its
//                  last two "/" ("a" in ".../a/b.html", and the server in
//                  "http://host/"); empty when those two are adjacent or
//                  missing, or when the last "/" is the first character;
//   Depth          the number of "/" in Path.
// An address that does not parse leaves Path and HomePageHost empty and
// Depth 0: it is not an error.
#include <Converter/ConverterExport.h>

#include <cstdint>
#include <string>

namespace Tolvan {

class Document;

struct CONVERTER_EXPORT AddressParts {
    std::u16string Text;
    std::u16string PartsAddress;
    std::u16string Path;
    std::u16string HomePageHost;
    std::u16string LastDirectory;
    std::uint32_t Depth = 0;

    static AddressParts Of(const Document& document);
    // The last directory name of an address text (see above).
    static std::u16string LastDirectoryName(const std::u16string& text);
};

} // namespace Tolvan
