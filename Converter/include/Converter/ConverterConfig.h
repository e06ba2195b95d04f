#pragma once
// The conversion settings of one information source: what may be converted
// (address filter, extension mapping) and how (style sheet, output size
// limits, time-out, XML record definition).
//
// A record is counted and held by Vorsk::SmartPtr: the global conversion
// configuration keeps one per source and every copy of that configuration
// shares it. The three pointed objects are shared, never copied: copies and
// assignment take a reference to each, a setter releases the old object and
// takes the new one (nothing happens when it is the same object). The
// counts are atomic, so records held by converters on different threads
// share these objects safely; nothing else is synchronised.
//
// Stream form (no version field): three presence bytes (XML definition,
// extension mapping, address filter), the style sheet file name (narrow
// string), the merged flag (byte), the maximum HTML and text output sizes
// and the time-out (u32 each), then, for each presence byte that is 1 and
// in the same order, the XML definition, the extension mapping and the
// address filter in their own stream forms.

#include <Converter/ConverterExport.h>

#include <Tolvan/AddressFilter.h>
#include <Tolvan/ExtensionMapping.h>

#include <VorskXML/VorskXMLDefinition.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Vorsk {
class Config;
}

namespace Tolvan {

class ExtensionSettings;

class CONVERTER_EXPORT ConverterConfig : public Vorsk::RefCounted {
public:
    using XMLDefinitionConstPtr = Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>;

    // Every member at its default: no shared objects, no style sheet,
    // no output size limit and no time-out given (0).
    ConverterConfig() = default;
    // The same defaults: the source's section is not read (the instance
    // sets the members from its own configuration).
    ConverterConfig(const Vorsk::Config& config, const std::u16string& name);
    ConverterConfig(const ConverterConfig&) = default;
    ConverterConfig& operator=(const ConverterConfig&) = default;
    ~ConverterConfig() override;

    const AddressFilterConstPtr& AddrFilter() const { return m_AddrFilter; }
    void AddrFilter(const AddressFilterConstPtr& filter) { m_AddrFilter = filter; }
    const ExtensionMappingConstPtr& ExtMapping() const { return m_ExtMapping; }
    void ExtMapping(const ExtensionMappingConstPtr& mapping) { m_ExtMapping = mapping; }
    const XMLDefinitionConstPtr& XMLDefinition() const { return m_XMLDefinition; }
    void XMLDefinition(const XMLDefinitionConstPtr& definition) { m_XMLDefinition = definition; }

    const std::string& StyleSheetFileName() const { return m_StyleSheetFileName; }
    void StyleSheetFileName(const std::string& path) { m_StyleSheetFileName = path; }
    bool StyleSheetIsMerged() const { return m_StyleSheetIsMerged; }
    void StyleSheetIsMerged(bool merged) { m_StyleSheetIsMerged = merged; }
    std::uint32_t MaxHTMLOutputSize() const { return m_MaxHTMLOutputSize; }
    void MaxHTMLOutputSize(std::uint32_t size) { m_MaxHTMLOutputSize = size; }
    std::uint32_t MaxTextOutputSize() const { return m_MaxTextOutputSize; }
    void MaxTextOutputSize(std::uint32_t size) { m_MaxTextOutputSize = size; }
    std::uint32_t Timeout() const { return m_Timeout; }
    void Timeout(std::uint32_t timeout) { m_Timeout = timeout; }

    // Copies into `settings` (every value and the script) the settings the
    // extension mapping gives `extension`; without a mapping `settings` is
    // left as it is.
    void GetExtensionSettings(const std::u16string& extension, ExtensionSettings& settings) const;

    friend CONVERTER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream,
                                                            const ConverterConfig& config);
    // Releases the record's shared objects, reads the fixed fields, then a
    // new object for each presence byte set. A stream that ends early raises
    // BinaryStreamGetEOFException and leaves the record partly read.
    friend CONVERTER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConverterConfig& config);

private:
    AddressFilterConstPtr m_AddrFilter;
    ExtensionMappingConstPtr m_ExtMapping;
    XMLDefinitionConstPtr m_XMLDefinition;
    std::string m_StyleSheetFileName;
    bool m_StyleSheetIsMerged = false;
    std::uint32_t m_MaxHTMLOutputSize = 0;
    std::uint32_t m_MaxTextOutputSize = 0;
    std::uint32_t m_Timeout = 0;
};

using ConverterConfigPtr = Vorsk::SmartPtr<ConverterConfig>;

CONVERTER_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConverterConfig& config);
CONVERTER_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConverterConfig& config);

} // namespace Tolvan
