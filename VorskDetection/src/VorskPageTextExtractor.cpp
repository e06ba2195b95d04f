#include "VorskPageTextExtractor.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskDetection/VorskDetectionMessageIds.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>
#include <VorskParser/VorskHtmlEntities.h>
#include <VorskParser/VorskHtmlNodeTypeTable.h>
#include <VorskParser/VorskHtmlStreamParser.h>

#include <algorithm>

namespace VorskDetectionImpl {

namespace {

// The page is read in parts of this size unless the tokenizer can read the
// buffer itself.
constexpr std::uint32_t PAGE_PART = 65536;
// Gathered text is cleaned and written in pieces of about this many bytes.
constexpr std::size_t GATHER_BYTES = 4096;
// The head of a page that may declare its charset.
constexpr std::size_t DECLARATION_WINDOW = 4096;

template <class T>
std::basic_string<T> Units(const char* ascii)
{
    return std::basic_string<T>(ascii, ascii + std::char_traits<char>::length(ascii));
}

template <class T>
std::u16string Widened(const std::basic_string<T>& units)
{
    return std::u16string(units.begin(), units.end());
}

} // namespace

template <class T>
PageTextExtractor<T>::PageTextExtractor(Vorsk::CHARSET charset)
    : m_Charset(charset), m_Alt(Units<T>("alt")), m_Name(Units<T>("name")), m_Content(Units<T>("content")),
      m_Subject(u"subject"), m_Author(u"author"), m_Creator(u"creator")
{
}

template <class T>
void PageTextExtractor<T>::Extract(Vorsk::BinaryStreamBuf& input, Vorsk::BinaryStreamBuf& output, unsigned length)
{
    input.DropLookAhead();
    input.SeekG(0);
    VorskParser::HtmlStreamParserT<T> tokenizer(m_Charset);
    const VorskNewParser::HtmlKeywordTable* keywords = VorskNewParser::HtmlKeywordTable::GetInstance();
    const T blank = static_cast<T>(' ');

    std::uint64_t written = 0;
    String gathered;
    String scratch;
    auto flush = [&]() {
        scratch.clear();
        Vorsk::BeautifyString(gathered, scratch, false, true);
        const std::uint64_t room = (length - std::min<std::uint64_t>(written, length)) / sizeof(T);
        const auto units = static_cast<std::uint32_t>(std::min<std::uint64_t>(scratch.size(), room));
        if (units > 0)
            output.Write(scratch.data(), units * static_cast<std::uint32_t>(sizeof(T)));
        written += units * sizeof(T);
        gathered.clear();
    };
    auto add = [&](const String& text) {
        gathered += text;
        if (gathered.size() * sizeof(T) > GATHER_BYTES)
            flush();
    };

    String element;
    std::u16string name;
    String attributes;
    String value;
    typename VorskParser::HtmlStreamParserBaseT<T>::AttributeMap values;
    // Reads the elements of what the tokenizer holds; returns a text
    // element to keep for the next part (a tag cut by the part's end).
    auto readElements = [&](bool partial, std::uint32_t partEnd) {
        String kept;
        while (!tokenizer.EndOfFile() && written < length) {
            unsigned start = 0;
            unsigned end = 0;
            const VorskParser::ElementType kind = tokenizer.GetNext(start, end, element);
            if (kind == VorskParser::ElementTag) {
                bool endTag = false;
                bool emptyTag = false;
                tokenizer.ParseTag(element, name, attributes, endTag, emptyTag);
                if (name.empty())
                    continue;
                const VorskNewParser::NodeTypeEnum type = keywords->NodeType(name);
                if (keywords->IsSpaceTag(type))
                    add(String(1, blank));
                if (attributes.empty())
                    continue;
                if (type == VorskNewParser::NODE_A || type == VorskNewParser::NODE_IMG) {
                    if (tokenizer.FindSingleAttributeKey(m_Alt, attributes, value) && !value.empty())
                        add(blank + value + blank);
                } else if (type == VorskNewParser::NODE_META) {
                    tokenizer.ParseAttributes(attributes, values);
                    const auto metaName = values.find(m_Name);
                    if (metaName == values.end() || metaName->second.empty())
                        continue;
                    std::u16string lowered = Widened(metaName->second);
                    Vorsk::ToLowerInPlace(lowered);
                    Vorsk::StripLeadingBlanks(lowered);
                    Vorsk::StripTrailingBlanks(lowered);
                    const bool named = lowered.find(m_Subject) != std::u16string::npos ||
                                       lowered.find(m_Creator) != std::u16string::npos ||
                                       lowered.find(m_Author) != std::u16string::npos;
                    const auto content = values.find(m_Content);
                    if (named && content != values.end() && !content->second.empty())
                        add(blank + content->second + blank);
                }
            } else if (kind == VorskParser::ElementText) {
                if (partial && end == partEnd && start != 0 && element.find(static_cast<T>('<')) != String::npos)
                    kept = element;
                else
                    add(element);
            }
        }
        return kept;
    };

    if ((input.GetMode() & 3) == 3) {
        // The tokenizer reads the page itself, no further than `length`.
        VorskFile::SubBinaryStreamBuf page(0, std::min<std::uint32_t>(input.Size(), length), input);
        tokenizer.SetBuffer(page);
        readElements(false, 0);
        tokenizer.ReleaseBuffer();
    } else {
        VorskFile::MemoryBuffer part(PAGE_PART);
        String kept;
        std::uint64_t read = 0;
        while (!input.EndOfFile() && read < length && written < length) {
            part.Clear();
            if (!kept.empty())
                part.Write(kept.data(), static_cast<std::uint32_t>(kept.size() * sizeof(T)));
            read += input.Copy(part, PAGE_PART);
            part.SeekG(0);
            tokenizer.SetBuffer(part);
            kept = readElements(!input.EndOfFile(), part.Size());
            tokenizer.ReleaseBuffer();
        }
    }
    flush();
}

template class PageTextExtractor<char>;
template class PageTextExtractor<char16_t>;

bool DeclaresUtf8(Vorsk::BinaryStreamBuf& buffer)
{
    std::string head;
    buffer.Copy(head, DECLARATION_WINDOW);
    for (char& c : head)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    for (const char* declaration : {"utf8", "utf-8"}) {
        const std::size_t at = head.find(declaration);
        if (at == std::string::npos)
            continue;
        const std::size_t open = head.rfind('<', at);
        if (open == std::string::npos)
            continue;
        const std::size_t close = std::min(head.find('>', open + 1), DECLARATION_WINDOW);
        const std::size_t equiv = head.find("http-equiv", open);
        if (open < at && at < close && open < equiv && equiv < close)
            return true;
    }
    return false;
}

void ToUtf8WithEntities(Vorsk::CHARSET charset, Vorsk::BinaryStreamBuf& buffer, std::string& out)
{
    if ((buffer.GetMode() & 1) == 0)
        throw Vorsk::BinaryStreamException(
            VORSK_MESSAGE(VorskDetection::Messages::MODULE, VorskDetection::Messages::BUFFER_NOT_SEEKABLE));
    bool ampersand = false;
    char piece[4096];
    for (std::uint32_t got = buffer.Get(piece, sizeof piece); got > 0 && !ampersand; got = buffer.Get(piece, sizeof piece))
        ampersand = std::find(piece, piece + got, '&') != piece + got;
    buffer.DropLookAhead();
    buffer.SeekG(0);
    if (!ampersand) {
        VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UTF8, buffer, out);
        return;
    }
    std::u16string wide;
    VorskCharset::Conv::ConvertToWide(charset, buffer, wide);
    std::u16string unescaped;
    VorskParser::HtmlEntities::GetInstance()->Unescape(wide, unescaped);
    if (unescaped.find(u'\u00A0') != std::u16string::npos) {
        std::u16string clean;
        Vorsk::BeautifyString(unescaped, clean, true, true);
        unescaped.swap(clean);
    }
    VorskCharset::Conv::ConvertFromWide(Vorsk::CHARSET_UTF8, unescaped, out);
}

} // namespace VorskDetectionImpl
