#include <Converter/ConverterConfig.h>

#include <Tolvan/ExtensionSettings.h>

#include <VorskBase/VorskBinaryStream.h>

namespace Tolvan {

ConverterConfig::ConverterConfig(const Vorsk::Config& /*config*/, const std::u16string& /*name*/) {}

ConverterConfig::~ConverterConfig() = default;

void ConverterConfig::GetExtensionSettings(const std::u16string& extension, ExtensionSettings& settings) const
{
    if (!m_ExtMapping)
        return;
    // The mapping always answers (its default settings at worst).
    settings = *m_ExtMapping->GetExtensionSettings(extension);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConverterConfig& config)
{
    stream << static_cast<bool>(config.m_XMLDefinition) << static_cast<bool>(config.m_ExtMapping)
           << static_cast<bool>(config.m_AddrFilter) << config.m_StyleSheetFileName << config.m_StyleSheetIsMerged
           << config.m_MaxHTMLOutputSize << config.m_MaxTextOutputSize << config.m_Timeout;
    if (config.m_XMLDefinition)
        stream << *config.m_XMLDefinition;
    if (config.m_ExtMapping)
        stream << *config.m_ExtMapping;
    if (config.m_AddrFilter)
        stream << config.m_AddrFilter;
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConverterConfig& config)
{
    config.m_XMLDefinition.Reset();
    config.m_ExtMapping.Reset();
    config.m_AddrFilter.Reset();
    bool hasXMLDefinition = false;
    bool hasExtMapping = false;
    bool hasAddrFilter = false;
    stream >> hasXMLDefinition >> hasExtMapping >> hasAddrFilter >> config.m_StyleSheetFileName
        >> config.m_StyleSheetIsMerged >> config.m_MaxHTMLOutputSize >> config.m_MaxTextOutputSize
        >> config.m_Timeout;
    // Each object is attached once it is wholly read.
    if (hasXMLDefinition) {
        const VorskXML::XMLDefinitionPtr definition(new VorskXML::XMLDefinition(false));
        stream >> *definition;
        config.m_XMLDefinition = definition;
    }
    if (hasExtMapping) {
        const ExtensionMappingPtr mapping(new ExtensionMapping());
        stream >> *mapping;
        config.m_ExtMapping = mapping;
    }
    if (hasAddrFilter)
        stream >> config.m_AddrFilter;
    return stream;
}

} // namespace Tolvan
