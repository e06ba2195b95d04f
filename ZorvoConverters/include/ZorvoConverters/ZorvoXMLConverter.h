#pragma once
// XMLConverter: cuts an XML file into the records its XML document
// definition picks out and hands each one to the output device as an
// attached document bound to the record converter. It writes no text.
//
// The file is parsed once, by the XML library's record extraction; every
// record, as soon as its element ends, becomes a Document whose URI is the
// converted document's URI, "?" and the record's path, whose file name is
// that path, whose date and original size are the record's, and whose data
// is the record's stream form as one zlib stream (level 1, memory level 8,
// 15 window bits). Records go to the device one at a time, in document
// order, and stay there when a later part of the file fails.
//
// Failures:
//   - no definition: CannotConvertException, "No XML document definition
//     specified.", before any event reaches the device;
//   - the XML reader cannot be created: CannotConvertException, "Unable to
//     initialize MSXML.";
//   - the file is not well-formed (or the reader refuses it, an entity bomb
//     included): CannotConvertException, "An error occurred while parsing
//     the XML document: %1", %1 listing every error and fatal error the
//     reader reported as "message (Line n, Position m). ";
//   - the stop flag raised while parsing: StopException, never the parse
//     error the stop caused.
// External entities are read only when the definition asks for them, and
// then only as the XML library allows (regular files in the document's own
// folder).

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoBaseConverter.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>

namespace VorskXML {
class XMLDefinition;
}

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT XMLConverter : public BaseConverter {
public:
    // `definition` (possibly null) is shared with the factory's
    // configuration and held for the converter's life.
    XMLConverter(const std::string& temporaryPath, const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& definition);
    ~XMLConverter() override;

    const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& Definition() const { return m_Definition; }

protected:
    void vConvert(const ConvertParams& params) const override;

private:
    const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition> m_Definition;
};

} // namespace ZorvoConvertersNS
