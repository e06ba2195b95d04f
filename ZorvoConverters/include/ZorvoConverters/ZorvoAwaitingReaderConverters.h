#pragma once
// The converters of the Office binary formats whose readers are still to
// come (Word), with the type, file type and switches that are theirs.
// Until their readers replace them they convert as the void converter
// does: the document reaches the index under its URI, and the analyses
// their switches ask for run on that text.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoVoidConverter.h>

#include <string>

namespace ZorvoConvertersNS {

// "doc", every switch on.
class ZORVOCONVERTERS_EXPORT DOCConverter : public VoidConverter {
public:
    explicit DOCConverter(const std::string& temporaryPath);
};

} // namespace ZorvoConvertersNS
