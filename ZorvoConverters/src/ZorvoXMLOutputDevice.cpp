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

// Whether the XML library's escape leaves the code unit as it is.
bool StandsForItself(char16_t c)
{
    if (c >= 0x20 && c < 0xD800)
        return c != u'&' && c != u'<' && c != u'>' && c != u'"' && c != u'\'';
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0xE000 && c <= 0xFFFD);
}

bool IsSurrogatePair(const std::u16string& text, std::size_t at)
{
    return at + 1 < text.size() && text[at] >= 0xD800 && text[at] <= 0xDBFF && text[at + 1] >= 0xDC00 &&
           text[at + 1] <= 0xDFFF;
}

// Appends `text` escaped for XML character data. Strings arrive cleaned;
// titles and links may hold what no XML document may: a surrogate pair
// stays the character it encodes, and a code unit XML does not allow
// (controls, a lone surrogate half, U+FFFE, U+FFFF) becomes a blank, as
// cleaning would make it, since a reference to it would not be
// well-formed either. Runs that need no escaping are copied as they stand.
void AppendXmlEscaped(const std::u16string& text, std::u16string& out)
{
    std::u16string markup;
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t plain = i;
        while (i < text.size() && StandsForItself(text[i]))
            ++i;
        out.append(text, plain, i - plain);
        if (i == text.size())
            break;
        if (IsSurrogatePair(text, i)) {
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        const char16_t c = text[i++];
        if (c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\'') {
            markup.assign(1, c);
            VorskXML::Entities::Escape(markup, out, true, true);
        } else {
            out.push_back(u' ');
        }
    }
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
