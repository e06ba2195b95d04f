#include <ZorvoConverters/ZorvoConvertersFactoryConfig.h>

#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskXML/VorskXMLDefinition.h>

namespace ZorvoConvertersNS {

const std::string ConvertersFactoryConfig::DEFAULT_HTML_DOC_TYPE =
    "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd";

namespace {

Vorsk::SmartPtrToConst<HTMLStyleSheet> DefaultStyleSheet()
{
    Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
    sheet->LoadDefault();
    return Vorsk::SmartPtrToConst<HTMLStyleSheet>(sheet);
}

} // namespace

ConvertersFactoryConfig::ConvertersFactoryConfig()
    : m_StyleSheet(DefaultStyleSheet()), m_HTMLDocType(DEFAULT_HTML_DOC_TYPE)
{
}

ConvertersFactoryConfig::~ConvertersFactoryConfig() = default;

void ConvertersFactoryConfig::StyleSheet(const Vorsk::SmartPtrToConst<HTMLStyleSheet>& styleSheet)
{
    m_StyleSheet = styleSheet;
}

void ConvertersFactoryConfig::XMLDef(const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& definition)
{
    m_XMLDef = definition;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConvertersFactoryConfig& config)
{
    stream << static_cast<std::uint8_t>(config.StyleSheet().IsNull() ? 0 : 1);
    if (!config.StyleSheet().IsNull())
        stream << *config.StyleSheet();
    stream << static_cast<std::uint8_t>(config.XMLDef().IsNull() ? 0 : 1);
    if (!config.XMLDef().IsNull())
        stream << *config.XMLDef();
    stream << config.MaxHTMLOutputSize() << config.MaxTextOutputSize() << config.MaxXMLOutputSize()
           << config.TimeoutValue() << config.HTMLDocType();
    return stream;
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersFactoryConfig& config)
{
    std::uint8_t present = 0;
    stream >> present;
    config.m_StyleSheet = nullptr;
    if (present != 0) {
        Vorsk::SmartPtr<HTMLStyleSheet> sheet(new HTMLStyleSheet);
        sheet->LoadDefault();
        stream >> *sheet;
        config.m_StyleSheet = sheet;
    }
    stream >> present;
    config.m_XMLDef = nullptr;
    if (present != 0) {
        Vorsk::SmartPtr<VorskXML::XMLDefinition> definition(new VorskXML::XMLDefinition(false));
        stream >> *definition;
        config.m_XMLDef = definition;
    }
    stream >> config.m_MaxHTMLOutputSize >> config.m_MaxTextOutputSize >> config.m_MaxXMLOutputSize >>
        config.m_TimeoutValue >> config.m_HTMLDocType;
    return stream;
}

} // namespace ZorvoConvertersNS
