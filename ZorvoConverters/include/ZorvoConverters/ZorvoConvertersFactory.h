#pragma once
// ConvertersFactory: where callers get converters (by converter type, by
// document type, or by detecting the type of a document's bytes) and
// output devices (text, HTML, XML). It hands its temporary path to all it
// makes, and its shared configuration's limits, style sheet, document type
// and XML definition to the devices and converters that use them.
//
// Converter types with no converter (0, 5, 6, the custom type 16, which
// only the script overload makes, and the formats whose converters are not
// part of the library yet) and document
// types no converter serves give null; the caller decides what a missing
// converter means. Each CreateConverter calls the InternalCreateConverter
// of the same arguments, so that a derived factory which overrides
// CreateConverter still reaches the base creation.
//
// Creation only reads the factory, so creations may run in parallel;
// Config replaces the configuration while none runs. Converters keep a
// copy of the temporary path, not the factory.

#include <ZorvoConverters/ZorvoConvertersExport.h>
#include <ZorvoConverters/ZorvoConverterType.h>
#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskDetection/VorskFileDetection.h>

#include <cstdint>
#include <string>

namespace VorskCOM {
class ScriptFile;
}

namespace ZorvoConvertersNS {

class BaseConverter;

class ZORVOCONVERTERS_EXPORT ConvertersFactory : public Vorsk::RefCounted {
public:
    // A null configuration is replaced by a default one.
    ConvertersFactory(const std::string& temporaryPath,
                      const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config);
    ~ConvertersFactory() override;

    ConvertersFactory(const ConvertersFactory&) = delete;
    ConvertersFactory& operator=(const ConvertersFactory&) = delete;

    const std::string& TemporaryPath() const { return m_TemporaryPath; }
    const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& Config() const { return m_Config; }
    // Later creations use the new configuration; what was made keeps its own.
    virtual void Config(const Vorsk::SmartPtrToConst<ConvertersFactoryConfig>& config);

    // A custom converter (CustomConverter) that runs `script` over each
    // document and converts what it writes with `postConversionScript` as
    // that conversion's post-conversion script; it holds this factory,
    // which must therefore be a counted one (made with new and held).
    virtual Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(const VorskCOM::ScriptFile& script,
                                                                  const VorskCOM::ScriptFile& postConversionScript) const;
    // The converter of the type of `input`. A compressed input is read
    // through a decompressor; when that hides the kind of a compound
    // document (document type 70), the whole decompressed document is
    // copied into `decompressedCopy` (none is made when it is null; it
    // takes at most 4 GiB - 1 bytes: CorruptedDocumentException past
    // that), `usedCopy` is set, and the type is that of the copy: the
    // caller converts the copy, uncompressed. Otherwise neither is touched.
    virtual Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(Vorsk::BinaryStreamBuf& input, bool compressed,
                                                                  Vorsk::BinaryStreamBuf* decompressedCopy,
                                                                  bool& usedCopy) const;
    virtual Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(VorskDetection::DocumentTypes type) const;
    virtual Vorsk::SmartPtrToConst<BaseConverter> CreateConverter(CONVERTER_TYPE_ENUM type) const;

    // The device of one output type (OutputDevice::OUTPUT_TEXT, _HTML or
    // _XML) with the configuration's limit (and, for HTML, style sheet and
    // document type); null for any other value, combinations included.
    Vorsk::SmartPtr<OutputDevice> CreateOutputDevice(std::uint32_t outputTypes, std::uint32_t outputFlags,
                                                     Vorsk::BinaryStreamBuf* output,
                                                     const OutputDevice::Buffers& extra) const;

    // The converter type that serves a document type; CONVERTER_TYPE_NONE
    // for none.
    static CONVERTER_TYPE_ENUM DocumentTypeToConverterType(VorskDetection::DocumentTypes type);

protected:
    virtual Vorsk::SmartPtrToConst<BaseConverter> InternalCreateConverter(Vorsk::BinaryStreamBuf& input,
                                                                          bool compressed,
                                                                          Vorsk::BinaryStreamBuf* decompressedCopy,
                                                                          bool& usedCopy) const;
    virtual Vorsk::SmartPtrToConst<BaseConverter> InternalCreateConverter(VorskDetection::DocumentTypes type) const;
    virtual Vorsk::SmartPtrToConst<BaseConverter> InternalCreateConverter(CONVERTER_TYPE_ENUM type) const;

private:
    static VorskDetection::DocumentTypes DetectDocumentType(Vorsk::BinaryStreamBuf& input, bool compressed,
                                                            Vorsk::BinaryStreamBuf* decompressedCopy,
                                                            bool& usedCopy);

    const std::string m_TemporaryPath;
    Vorsk::SmartPtrToConst<ConvertersFactoryConfig> m_Config;
};

} // namespace ZorvoConvertersNS
