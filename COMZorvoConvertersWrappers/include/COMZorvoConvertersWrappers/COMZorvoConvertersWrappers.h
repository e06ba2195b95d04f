#pragma once
// The conversion script objects, as the conversion framework makes them
// for one script run: the document's information, and the bytes before
// (custom conversion scripts) or after (post-conversion scripts) a
// conversion. The framework hands the objects to the script host, and
// after the script reads back the verdict and, guided by ModifiedFlags,
// the values the script changed.
//
// Each function returns a new object holding one reference (counted among
// the module's live objects), or null when it cannot be made (memory).
// The stream buffers stay the caller's: they must outlive every script
// that uses the objects. Objects are free-threaded: any thread may call
// them, and each serialises its own methods.

#include <COMZorvoConvertersWrappers/COMZorvoConvertersWrappersInterfaces.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskVariant.h>

#include <map>
#include <string>
#include <vector>

namespace COMZorvoConvertersWrappersNS {

// A document's named fields, names compared without regard to letter case.
using DocumentFields = std::map<std::u16string, Vorsk::Variant, Vorsk::WNoCase>;

// Copies the values; the file extension comes from the URI: the text after
// the last '.' of the URI's last name (the name before a query '?'), empty
// when the name has no '.'. Accepted starts true and ModifiedFlags at 0.
Vorsk::SmartPtr<IDocumentInfo> CreateDocumentInfoSP(const std::u16string& uri, const std::u16string& title,
                                                    const std::u16string& author, const Vorsk::DateTime& date,
                                                    const std::u16string& collection, const std::u16string& source,
                                                    const std::vector<std::u16string>& summarySentences,
                                                    const std::vector<std::u16string>& concepts,
                                                    const DocumentFields& fields);

// Binary data objects over `input` (the document's bytes) and `output`
// (where the script writes the document to convert next); files they write
// go to `temporaryDirectory`. A null buffer gives the object an empty
// memory buffer of its own.
Vorsk::SmartPtr<IPreConversion> CreatePreConversionSP(Vorsk::BinaryStreamBuf* input, Vorsk::BinaryStreamBuf* output,
                                                      const std::string& temporaryDirectory);

// A binary data object over the converted text; a null buffer (a
// conversion that produced no text) gives an empty one of its own.
Vorsk::SmartPtr<IPostConversion> CreatePostConversionSP(Vorsk::BinaryStreamBuf* convertedText,
                                                        const std::string& temporaryDirectory);

} // namespace COMZorvoConvertersWrappersNS
