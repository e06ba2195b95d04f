#pragma once
// ConvertersFactoryConfig: what a converters factory gives the converters
// and devices it makes: the HTML device's style sheet and document type,
// the XML converter's record definition, the three devices' output limits
// and the time-out of one out-of-process conversion. Shared by factories
// (counted) and sent to the conversion module in its stream form:
//   style sheet present (u8), the style sheet when 1;
//   XML definition present (u8), the definition when 1;
//   MaxHTMLOutputSize, MaxTextOutputSize, MaxXMLOutputSize, TimeoutValue
//   (u32 each, little-endian);
//   HTMLDocType (the binary stream's narrow string: u16 byte count below
//   0xFFFF, else 0xFFFF and a u32 count; then the bytes).
// The reader replaces every value: a style sheet starts from the default
// one and a definition from an empty one before their own data are read;
// an absent one leaves the member unset. The bytes come from another
// process: nothing is sized by a count read, and a short stream ends in
// the end-of-data exception with the values read so far in place.

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace VorskXML {
class XMLDefinition;
}

namespace ZorvoConvertersNS {

class HTMLStyleSheet;

class ConvertersFactoryConfig : public Vorsk::RefCounted {
public:
    // The XHTML 1.0 Strict document type definition.
    static const std::string DEFAULT_HTML_DOC_TYPE;

    // The default style sheet, no definition, no limits, no time-out.
    ConvertersFactoryConfig();
    ~ConvertersFactoryConfig() override;

    ConvertersFactoryConfig(const ConvertersFactoryConfig&) = delete;
    ConvertersFactoryConfig& operator=(const ConvertersFactoryConfig&) = delete;

    const Vorsk::SmartPtrToConst<HTMLStyleSheet>& StyleSheet() const { return m_StyleSheet; }
    void StyleSheet(const Vorsk::SmartPtrToConst<HTMLStyleSheet>& styleSheet);
    const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& XMLDef() const { return m_XMLDef; }
    void XMLDef(const Vorsk::SmartPtrToConst<VorskXML::XMLDefinition>& definition);
    // Output limits in bytes; 0 for none.
    std::uint32_t MaxHTMLOutputSize() const { return m_MaxHTMLOutputSize; }
    void MaxHTMLOutputSize(std::uint32_t size) { m_MaxHTMLOutputSize = size; }
    std::uint32_t MaxTextOutputSize() const { return m_MaxTextOutputSize; }
    void MaxTextOutputSize(std::uint32_t size) { m_MaxTextOutputSize = size; }
    std::uint32_t MaxXMLOutputSize() const { return m_MaxXMLOutputSize; }
    void MaxXMLOutputSize(std::uint32_t size) { m_MaxXMLOutputSize = size; }
    // Seconds one out-of-process conversion may stay silent; 0 for none.
    std::uint32_t TimeoutValue() const { return m_TimeoutValue; }
    void TimeoutValue(std::uint32_t seconds) { m_TimeoutValue = seconds; }
    const std::string& HTMLDocType() const { return m_HTMLDocType; }
    void HTMLDocType(const std::string& docType) { m_HTMLDocType = docType; }

private:
    friend Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersFactoryConfig& config);

    Vorsk::SmartPtrToConst<HTMLStyleSheet> m_StyleSheet;
    Vorsk::SmartPtrToConst<VorskXML::XMLDefinition> m_XMLDef;
    std::uint32_t m_MaxHTMLOutputSize = 0;
    std::uint32_t m_MaxTextOutputSize = 0;
    std::uint32_t m_MaxXMLOutputSize = 0;
    std::uint32_t m_TimeoutValue = 0;
    std::string m_HTMLDocType;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const ConvertersFactoryConfig& config);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, ConvertersFactoryConfig& config);

} // namespace ZorvoConvertersNS
