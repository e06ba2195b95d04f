#pragma once
// RecordConverter: one record of an XML file, in the record stream form of
// the XML library (what XMLConverter attaches, or any document that starts
// with the record stream marker), into text and document information.
//
// The document starts titled with the converted document's URI. Its
// information gets the record's URI (the converted document's URI when the
// record has none), its title and its excerpt as summary (both also when
// empty, clearing what was there), and one field per record field, the
// name in UTF-8. A non-empty body is written as one string. The record's
// date, path, file name and original size are not used.
//
// An input that does not begin with a whole record marker (an empty or
// shorter input included) converts as an empty record; one that ends
// inside the record ends in CorruptedDocumentException (the pipeline's
// answer to a read past the end). Lengths inside the record are trusted only as far as the bytes
// behind them go. A stop ends the field loop; the body is still written.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT RecordConverter : public BaseConverter {
public:
    explicit RecordConverter(const std::string& temporaryPath);
    ~RecordConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
