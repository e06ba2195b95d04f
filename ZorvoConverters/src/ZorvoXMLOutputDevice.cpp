#include <ZorvoConverters/ZorvoXMLOutputDevice.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskXML/VorskEntities.h>

#include <charconv>

namespace ZorvoConvertersNS {

namespace {

// Appends `text` escaped for XML character data.
void AppendXmlEscaped(const std::u16string& text, std::u16string& out)
{
    VorskXML::Entities::Escape(text, out, true, true);
}

} // namespace

XMLOutputDevice::XMLOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath,
                                 std::uint32_t outputFlags, std::uint32_t maxOutputSize, const Buffers& extra)
    : OutputDevice(output, temporaryPath, outputFlags, maxOutputSize, extra)
{
    SetStyleManager(Vorsk::SmartPtr<HTMLStyleManager>(new HTMLStyleManager));
}

XMLOutputDevice::~XMLOutputDevice() = default;

VorskDetection::DocumentTypes XMLOutputDevice::GetOutputFileFormat() const
{
    return VorskDetection::DOC_XML;
}

std::uint32_t XMLOutputDevice::GetOutputTypes() const
{
    return OUTPUT_XML;
}

std::uint32_t XMLOutputDevice::Size() const
{
    return OutputBuffer() != nullptr ? OutputBuffer()->Size() : 0;
}

void XMLOutputDevice::Put(std::u16string_view text)
{
    if (IsOverridden() || OutputBuffer() == nullptr || text.empty())
        return;
    OutputBuffer()->Write(text.data(), static_cast<std::uint32_t>(text.size() * sizeof(char16_t)));
}

std::uint32_t XMLOutputDevice::DefineFontName(const DefineFontNameParams& params)
{
    return IsOverridden() ? NOT_SET : StyleManager()->RegisterFontFamily(params.Name, params.FixedPitch, params.Serif);
}

std::uint32_t XMLOutputDevice::DefineFont(const DefineFontParams& params)
{
    return IsOverridden() ? NOT_SET : StyleManager()->RegisterFont(params.FontNameID, params.Size, params.Color);
}

void XMLOutputDevice::vStartDocument(const StartDocumentParams& params)
{
    if (IsOverridden())
        return;
    std::u16string text = u"<?xml version=\"1.0\"?><document><title>";
    AppendXmlEscaped(GenerateDocumentTitle(params.Title), text);
    text += u"</title>";
    Put(text);
    m_Open = true;
}

void XMLOutputDevice::EndDocument()
{
    if (IsOverridden() || !m_Open)
        return;
    Put(u"</document>");
    m_Open = false;
}

void XMLOutputDevice::StartPage(const StartPageParams&)
{
    if (IsOverridden())
        return;
    CountPage();
    Put(u"<page>");
}

void XMLOutputDevice::EndPage() { Put(u"</page>"); }
void XMLOutputDevice::StartParagraph(const StartParagraphParams&) { Put(u"<paragraph>"); }
void XMLOutputDevice::EndParagraph() { Put(u"</paragraph>"); }
void XMLOutputDevice::StartTable(const StartTableParams&) { Put(u"<table>"); }
void XMLOutputDevice::EndTable() { Put(u"</table>"); }
void XMLOutputDevice::StartRow(const StartRowParams&) { Put(u"<row>"); }
void XMLOutputDevice::EndRow() { Put(u"</row>"); }
void XMLOutputDevice::StartCell(const StartCellParams&) { Put(u"<cell>"); }
void XMLOutputDevice::EndCell() { Put(u"</cell>"); }

void XMLOutputDevice::StartFont(const StartFontParams& params)
{
    const HTMLStyleManager::Font* font = StyleManager()->GetFont(params.FontID);
    if (IsOverridden() || font == nullptr)
        return; // not an id DefineFont gave
    std::u16string family;
    VorskCharset::Conv::ConvertToWide(Vorsk::CHARSET_US_ASCII, StyleManager()->FontFamily(font->FamilyID), family);
    std::u16string text = u"<font><name>";
    AppendXmlEscaped(family, text);
    text += u"</name><size>";
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, font->Size).ptr;
    text.append(digits, end);
    text += u"</size></font>";
    Put(text);
}

void XMLOutputDevice::vWriteString(const ConverterString& text, const std::u16string& link)
{
    if (IsOverridden() || (text.StringAttributes() & ConverterString::STRING_DROPPED_FROM_TEXT) != 0)
        return;
    m_Element.clear();
    if (link.empty()) {
        m_Element += u"<string>";
        AppendXmlEscaped(text.String(), m_Element);
        m_Element += u"</string>";
    } else {
        m_Element += u"<link><uri>";
        AppendXmlEscaped(link, m_Element);
        m_Element += u"</uri><description>";
        AppendXmlEscaped(text.String(), m_Element);
        m_Element += u"</description></link>";
    }
    Put(m_Element);
}

void XMLOutputDevice::vClear()
{
    m_Open = false;
}

} // namespace ZorvoConvertersNS
