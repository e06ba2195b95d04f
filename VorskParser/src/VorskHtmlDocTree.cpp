#include <VorskParser/VorskHtmlDocTree.h>

#include <VorskParser/VorskParserInvalidEncodingException.h>
#include <VorskParser/VorskSGMLDecoder.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <algorithm>
#include <ostream>

namespace VorskParser {

using KT = HtmlKeywordTable;
using Node = HtmlDocTree::HtmlTreeNode;

namespace {

// Text blocks and hidden-text nodes carry text; so does any keyword id
// sharing one of these bits, though the parser gives no other node a text.
constexpr std::uint32_t TEXT_KIND_BITS = 0x49;
constexpr std::uint32_t OUTPUT_CHUNK_SIZE = 4096;

Vorsk::CHARSET CharsetOf(const Node& node)
{
    return node.Tree != nullptr ? node.Tree->GetCharset() : Vorsk::CHARSET_UNSUPPORTED;
}

// Puts up to `count` bytes, never letting the buffer grow past `limit`
// bytes; `even` keeps UTF-16 units whole.
void PutLimited(Vorsk::BinaryStreamBuf& buffer, const void* data, std::uint32_t count, std::uint32_t limit, bool even)
{
    if (limit != 0xFFFFFFFF) {
        const std::uint32_t size = buffer.Size();
        const std::uint32_t room = size >= limit ? 0 : limit - size;
        count = std::min(count, room);
        if (even)
            count &= ~1u;
    }
    if (count != 0)
        buffer.Put(data, count);
}

// UTF-16 as the wide characters of the C++ streams (UTF-32 here); a lone
// surrogate becomes U+FFFD.
void WriteWide(std::wostream& stream, const std::u16string& text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            stream.put(static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00)));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            stream.put(L'\xFFFD');
        } else {
            stream.put(static_cast<wchar_t>(unit));
        }
    }
}

} // namespace

const std::u16string HtmlDocTree::LinkSeparator = u" ";

// ---- Nodes ----------------------------------------------------------------------

void Node::GetText(std::u16string& text) const
{
    if ((ID & 0xFF & TEXT_KIND_BITS) == 0) {
        text.clear();
        return;
    }
    DecodeSGMLText(CharsetOf(*this), Text, Text != nullptr ? TextSize : 0, text);
}

void Node::GetRawText(std::string& text) const
{
    if ((ID & 0xFF & TEXT_KIND_BITS) == 0) {
        text.clear();
        return;
    }
    if (Text != nullptr)
        text.append(Text, TextSize);
}

void Node::GetParam(const std::string& name, std::string& value) const
{
    if (Params) {
        const auto found = Params->find(name);
        if (found != Params->end()) {
            value = found->second;
            return;
        }
    }
    value.clear();
}

void Node::GetParam(const std::string& name, std::u16string& value) const
{
    if (Params) {
        const auto found = Params->find(name);
        if (found != Params->end()) {
            DecodeSGMLText(CharsetOf(*this), found->second, value);
            return;
        }
    }
    value.clear();
}

bool Node::IsParam(const std::string& name) const
{
    if (!Params)
        return false;
    const auto found = Params->find(name);
    return found != Params->end() && !found->second.empty();
}

// ---- The tree ---------------------------------------------------------------------

HtmlDocTree::HtmlDocTree() : HtmlDocTree(Vorsk::CHARSET_UNSUPPORTED) {}

HtmlDocTree::HtmlDocTree(Vorsk::CHARSET charset)
    : m_Charset(charset), m_StringStore(STRING_BLOCK_SIZE, true, STRING_INDEX_LIMIT)
{
}

HtmlDocTree::~HtmlDocTree() = default;

void HtmlDocTree::Reset()
{
    m_Nodes.clear();
    m_MetaMap.clear();
    m_NodeNumber = 0;
    m_Charset = Vorsk::CHARSET_UNSUPPORTED;
}

void HtmlDocTree::GetMetaInfo(std::u16string& value, const std::string& name) const
{
    value.clear();
    const auto found = m_MetaMap.find(name);
    if (found != m_MetaMap.end())
        value = found->second;
}

void HtmlDocTree::RecursiveGetText(Vorsk::BinaryStreamBuf& buffer, NodeList::const_iterator first,
                                   NodeList::const_iterator last, bool decode, std::uint32_t mask,
                                   std::uint32_t inherited, std::uint32_t limit)
{
    static constexpr char NARROW_SPACE = ' ';
    static constexpr char16_t WIDE_SPACE = u' ';
    const auto writeSpace = [&] {
        if (decode)
            PutLimited(buffer, &WIDE_SPACE, 2, limit, true);
        else
            PutLimited(buffer, &NARROW_SPACE, 1, limit, false);
    };

    for (auto it = first; it != last; ++it) {
        if (limit != NO_LIMIT && buffer.Size() >= limit)
            return;
        const Node& node = **it;
        const std::uint32_t combined = node.ID | inherited;
        const bool selected = (combined & mask) != 0;
        const KT::KeywordID id = node.GetKeywordID();
        if (id == KT::KW_TEXT) {
            if (!selected)
                continue;
            if (decode) {
                std::u16string text;
                node.GetText(text);
                if (!text.empty())
                    PutLimited(buffer, text.data(), static_cast<std::uint32_t>(text.size() * 2), limit, true);
            } else if (node.Text != nullptr) {
                PutLimited(buffer, node.Text, node.TextSize, limit, false);
            }
            continue;
        }
        // Only selected space tags separate words: the text under a mask
        // (a title) gets no spaces from the tags around it.
        const bool isSpace = selected && KT::IsSpaceTag(id);
        if (isSpace && !KT::KeywordPrefixSpaces(id).empty())
            writeSpace();
        if (node.HasChild()) {
            RecursiveGetText(buffer, node.Begin(), node.End(), decode, mask, combined, limit);
            if (isSpace && !KT::KeywordPostfixSpaces(id).empty())
                writeSpace();
        }
    }
}

void HtmlDocTree::GetText(Vorsk::BinaryStreamBuf& buffer)
{
    RecursiveGetText(buffer, m_Nodes.begin(), m_Nodes.end(), true, KT::ATT_ALL, 0, NO_LIMIT);
}

void HtmlDocTree::GetText(std::u16string& text)
{
    CollectText(text, KT::ATT_ALL);
}

void HtmlDocTree::GetText(Vorsk::BinaryStreamBuf& buffer, KT::NodeAtt mask)
{
    if (m_Charset == Vorsk::CHARSET_UNSUPPORTED)
        throw ParserInvalidEncodingException();
    RecursiveGetText(buffer, m_Nodes.begin(), m_Nodes.end(), true, mask, 0, NO_LIMIT);
}

void HtmlDocTree::GetText(std::u16string& text, KT::NodeAtt mask)
{
    if (m_Charset == Vorsk::CHARSET_UNSUPPORTED)
        throw ParserInvalidEncodingException();
    CollectText(text, mask);
}

void HtmlDocTree::CollectText(std::u16string& text, std::uint32_t mask)
{
    VorskFile::MemoryBuffer buffer(OUTPUT_CHUNK_SIZE);
    RecursiveGetText(buffer, m_Nodes.begin(), m_Nodes.end(), true, mask, 0, NO_LIMIT);
    const std::uint32_t size = buffer.Size();
    text.reserve(text.size() + size / 2);
    buffer.SeekG(0);
    buffer.Copy(text, size);
}

void HtmlDocTree::GetRawText(Vorsk::BinaryStreamBuf& buffer, std::uint32_t limit)
{
    RecursiveGetText(buffer, m_Nodes.begin(), m_Nodes.end(), false, KT::ATT_ALL, 0, limit);
}

void HtmlDocTree::RecursiveGetHiddenText(std::string& text, std::uint32_t mask, NodeList::const_iterator first,
                                         NodeList::const_iterator last)
{
    for (auto it = first; it != last; ++it) {
        const Node& node = **it;
        if (node.IsMatch(KT::KW_HIDDEN_TEXT) && (node.ID & mask) != 0 && node.TextSize != 0 &&
            node.Text != nullptr) {
            text.append(node.Text, node.TextSize);
            text.push_back(' ');
        }
        RecursiveGetHiddenText(text, mask, node.Begin(), node.End());
    }
}

void HtmlDocTree::GetHiddenText(std::u16string& text, std::uint32_t mask)
{
    if (m_Charset == Vorsk::CHARSET_UNSUPPORTED)
        throw ParserInvalidEncodingException();
    std::string work;
    work.reserve(1024);
    RecursiveGetHiddenText(work, mask, m_Nodes.begin(), m_Nodes.end());
    if (!work.empty())
        DecodeSGMLText(m_Charset, work, text);
}

void HtmlDocTree::RecursiveGetLinksWithCaptions(LinkCaptionList& links, NodeList::const_iterator first,
                                                NodeList::const_iterator last, std::u16string* caption)
{
    for (auto it = first; it != last; ++it) {
        const Node& node = **it;
        const KT::KeywordID id = node.GetKeywordID();
        if (id == KT::KW_TEXT) {
            if (caption != nullptr) {
                std::u16string text;
                node.GetText(text);
                std::u16string clean;
                Vorsk::BeautifyString(text, clean, false, true);
                caption->append(clean);
            }
            continue;
        }
        if ((node.ID & KT::ATT_LINK) != 0) {
            const Vorsk::CHARSET charset = CharsetOf(node);
            LinkCaption link;
            std::string raw;
            for (const KT::ParamInfo& param : KT::FindParamInfo(id)) {
                if (link.Link.empty() && (param.Usage & KT::PARAM_LINK) != 0) {
                    node.GetParam(param.Name, raw);
                    DecodeSGMLURI(charset, raw, link.Link);
                }
                if ((param.Usage & KT::PARAM_CAPTION) != 0 && (param.Hidden & KT::HIDDEN_CAPTION) != 0) {
                    node.GetParam(param.Name, raw);
                    std::u16string decoded;
                    DecodeSGMLText(charset, raw, decoded);
                    if (!decoded.empty()) {
                        if (!link.Caption.empty())
                            link.Caption += LinkSeparator;
                        Vorsk::BeautifyString(decoded, link.Caption, true, true);
                    }
                }
            }
            if (!link.Link.empty()) {
                std::u16string* inner = id == KT::KW_A ? &link.Caption : caption;
                RecursiveGetLinksWithCaptions(links, node.Begin(), node.End(), inner);
                links.push_back(std::move(link));
            }
            continue;
        }
        const bool isSpace = KT::IsSpaceTag(id);
        if (isSpace && caption != nullptr)
            caption->append(KT::KeywordPrefixSpaces(id));
        if (node.HasChild()) {
            RecursiveGetLinksWithCaptions(links, node.Begin(), node.End(), caption);
            if (isSpace && caption != nullptr)
                caption->append(KT::KeywordPostfixSpaces(id));
        }
    }
}

void HtmlDocTree::GetLinks(LinkCaptionList& links) const
{
    if (!m_MetaRedirectUri.empty())
        links.push_back(LinkCaption{m_MetaRedirectUri, std::u16string()});
    RecursiveGetLinksWithCaptions(links, m_Nodes.begin(), m_Nodes.end(), nullptr);
}

void HtmlDocTree::DumpLink(std::wostream& stream) const
{
    LinkCaptionList links;
    GetLinks(links);
    for (const LinkCaption& link : links) {
        WriteWide(stream, link.Link);
        stream.put(L'\n');
    }
}

void HtmlDocTree::DumpTree(std::ostream& stream)
{
    stream << "\n\nTOP OF TREE\n-----------\n\n";
    RecursiveDumpTree(m_Nodes.begin(), m_Nodes.end(), stream, 0);
    stream.flush();
}

void HtmlDocTree::RecursiveDumpTree(NodeList::const_iterator first, NodeList::const_iterator last,
                                    std::ostream& stream, std::uint32_t depth)
{
    const std::string indent = depth == 0 ? std::string() : std::string(3 + 4 * (depth - 1), ' ');
    for (auto it = first; it != last; ++it) {
        const Node& node = **it;
        const char* tagName = node.TagName != nullptr ? node.TagName : "";
        const std::string text = node.Text != nullptr ? std::string(node.Text, node.TextSize) : std::string();
        const std::uint32_t id = node.GetKeywordID();
        if (id == KT::KW_HIDDEN_TEXT || id == KT::KW_TEXT || id == KT::KW_TEXT + 1) {
            if (depth == 0)
                stream << "|\no-- " << tagName << "\n|   \"" << text << "\"\n";
            else
                stream << '|' << indent << "|\n|" << indent << "o-- " << tagName << "\n|    " << indent << '"'
                       << text << "\"\n";
        } else {
            if (depth == 0)
                stream << "|\no-- <" << tagName << ">\n";
            else
                stream << '|' << indent << "|\n|" << indent << "o-- <" << tagName << ">\n";
            if (node.Params && !node.Params->empty()) {
                for (const auto& [name, value] : *node.Params) {
                    if (depth == 0)
                        stream << "\n PARAM:  " << name << " = \"" << value << "\"\n";
                    else
                        stream << '|' << indent << "    PARAM:  " << name << " = \"" << value << "\"\n";
                }
                stream << "|\n";
            }
        }
        RecursiveDumpTree(node.Begin(), node.End(), stream, depth + 1);
    }
}

} // namespace VorskParser
