#pragma once
// The converters of the Office binary formats (PowerPoint, Excel),
// with the type, file type and switches that are theirs. Until
// their readers replace them they convert as the void converter does: the
// document reaches the index under its URI, and the analyses their
// switches ask for run on that text.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoVoidConverter.h>

#include <string>

namespace ZorvoConvertersNS {

// "ppt", every switch but the summary step.
class ZORVOCONVERTERS_EXPORT PPTConverter : public VoidConverter {
public:
    explicit PPTConverter(const std::string& temporaryPath);
};

// "xls", every switch but the summary step.
class ZORVOCONVERTERS_EXPORT XLSConverter : public VoidConverter {
public:
    explicit XLSConverter(const std::string& temporaryPath);
};

} // namespace ZorvoConvertersNS
