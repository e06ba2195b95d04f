// The HTML document parser's handling of tag parameters and meta data, and
// its clean-up of texts: blanks normalised, fragments of tags wiped from
// texts, and tags whose parameter values hold tags of their own repaired.

#include <VorskParser/VorskHtmlDocParser.h>

#include <VorskParser/VorskSGMLDecoder.h>

#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskFile/VorskBinaryStreamParser.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include "VorskAsciiText.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <vector>

namespace VorskParser {

using KT = HtmlKeywordTable;
using Node = HtmlDocTree::HtmlTreeNode;

namespace {

// A parameter name counts only between two of these.
constexpr std::string_view PARAM_DELIMITERS = "; \"'=\r\n\t";
// The value follows the next of these after the name.
constexpr std::string_view VALUE_SEPARATORS = "=:";
// Skipped before a value; removed from link values.
constexpr std::string_view BLANK_CHARS = "\r\n\t ";
// End an unquoted value.
constexpr std::string_view VALUE_END_CHARS = "\r\n\t'\" >";
constexpr std::string_view META_NAME_PARAM = "name";
constexpr std::string_view META_CONTENT_PARAM = "content";
constexpr std::u16string_view LIST_SEPARATOR = u", ";
constexpr std::u16string_view LINE_SEPARATOR = u"\n";
constexpr const char* HIDDEN_TEXT_FORMAT = "hidden-text-block ( 0x%08x )";

constexpr std::uint32_t PIECE_SIZE = 4096;
constexpr std::uint32_t KEYWORD_SIZE = VorskFile::BinaryStreamParser::KEYWORD_SIZE;
// The longest known tag name is 15 characters: a name probe of 18 (one
// skipped '<' or '/', 16 characters and one more) decides IsHtmlKeyword
// exactly as the whole name would.
constexpr std::size_t NAME_PROBE = 18;

bool IsIn(std::string_view set, char c)
{
    return set.find(c) != std::string_view::npos;
}

// Charset names, authors, keywords and subjects as UTF-16. Bytes of a
// charset the library does not convert are taken as Latin-1 rather than
// paired into meaningless UTF-16 units.
void AppendWide(Vorsk::CHARSET charset, const std::string& value, std::u16string& target)
{
    if (!VorskCharset::Conv::IsImplemented(charset)) {
        for (const char c : value)
            target.push_back(static_cast<unsigned char>(c));
        return;
    }
    VorskCharset::Conv::ConvertToWide(charset, value, target);
}

} // namespace

// ---- Parameters -----------------------------------------------------------------

namespace {

// The ASCII lower-case form of `text`, in `lowered`.
std::string_view LowerInto(std::string_view text, std::string& lowered)
{
    lowered.resize(text.size());
    std::transform(text.begin(), text.end(), lowered.begin(), Ascii::Lower);
    return lowered;
}

// IsParamFound over a text and its lower-case form: the name's occurrences,
// ignoring ASCII case, are found by a search of the lower-case text.
bool FindParam(std::string_view text, std::string_view lowered, std::size_t& position, std::string_view name,
               std::string& nameScratch)
{
    if (text.size() <= name.size() + 2 || name.empty())
        return false;
    const std::string_view lowerName = LowerInto(name, nameScratch);
    for (std::size_t from = position; from + name.size() <= text.size();) {
        const std::size_t at = lowered.find(lowerName, from);
        // An occurrence needs a character after it.
        if (at == std::string_view::npos || at + name.size() >= text.size())
            return false;
        if (at > 0 && IsIn(PARAM_DELIMITERS, text[at - 1]) && IsIn(PARAM_DELIMITERS, text[at + name.size()])) {
            position = at + name.size();
            return true;
        }
        from = at + 1;
    }
    return false;
}

} // namespace

bool HtmlDocParser::IsParamFound(std::string_view text, std::size_t& position, std::string_view name) const
{
    std::string lowered;
    std::string nameScratch;
    return FindParam(text, LowerInto(text, lowered), position, name, nameScratch);
}

bool HtmlDocParser::ExtractValue(std::string_view text, std::size_t& position, std::string& value) const
{
    value.clear();
    const std::size_t separator = text.find_first_of(VALUE_SEPARATORS, position);
    if (separator == std::string_view::npos)
        return false;
    const std::size_t start = text.find_first_not_of(BLANK_CHARS, separator + 1);
    if (start == std::string_view::npos)
        return false;
    const char first = text[start];
    if (first == '"' || first == '\'') {
        const std::size_t end = text.find(first, start + 1);
        value.assign(text.substr(start + 1, end == std::string_view::npos ? std::string_view::npos : end - start - 1));
    } else {
        const std::size_t end = text.find_first_of(VALUE_END_CHARS, start);
        value.assign(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    }
    position = 0;
    return !value.empty();
}

void HtmlDocParser::ParseParam(const KeywordInfo& keyword, NodeList& children, Node* node) const
{
    const std::string_view text = KeywordText();
    const auto& params = KT::FindParamInfo(static_cast<KT::KeywordID>(keyword.ID & 0xFF));
    // The tag's lower-case form, made once for all its parameters' names.
    const std::string_view lowered = LowerInto(text, m_LowerScratch);
    std::string value;
    for (const KT::ParamInfo& param : params) {
        std::size_t position = 0;
        if (!FindParam(text, lowered, position, param.Name, m_NameScratch) || !ExtractValue(text, position, value))
            continue;
        const std::size_t nul = value.find('\0');
        if (nul != std::string::npos)
            value.resize(nul);
        const std::uint32_t usage = param.Usage;
        if ((usage & (KT::PARAM_LINK | KT::PARAM_REDIRECT | KT::PARAM_BASE)) != 0) {
            Vorsk::StripLeadingBlanks(value);
            Vorsk::StripTrailingBlanks(value);
            value.erase(std::remove_if(value.begin(), value.end(),
                                       [](char c) { return c == '\r' || c == '\n' || c == '\t'; }),
                        value.end());
        }
        if (value.empty())
            continue;

        if (node != nullptr) {
            if (!node->Params)
                node->Params = Vorsk::RefCount<HtmlDocTree::ParamMap>(new HtmlDocTree::ParamMap);
            node->Params->emplace(param.Name, value);
            if ((usage & KT::PARAM_LINK) != 0)
                node->ID |= KT::ATT_LINK;
        }
        const Vorsk::CHARSET charset = m_Tree.m_Charset;
        if ((usage & KT::PARAM_REDIRECT) != 0 && m_Tree.m_MetaRedirectUri.empty())
            DecodeSGMLURI(charset, value, m_Tree.m_MetaRedirectUri);
        if ((usage & KT::PARAM_CHARSET) != 0 && m_Tree.m_MetaCharset.empty())
            AppendWide(charset, value, m_Tree.m_MetaCharset);
        if ((usage & KT::PARAM_CAPTION) != 0) {
            char name[64];
            std::snprintf(name, sizeof(name), HIDDEN_TEXT_FORMAT, param.Hidden);
            NodeRef hidden = NewNode(name, (param.Hidden & ~0xFFu) | KT::KW_HIDDEN_TEXT);
            hidden->Text = m_Tree.m_StringStore.Add(value, true);
            hidden->TextSize = static_cast<std::uint32_t>(value.size());
            (node != nullptr ? node->Children : children).push_back(hidden);
        }
        const auto appendSummary = [&](std::u16string& field, std::u16string_view separator) {
            std::u16string wide;
            AppendWide(charset, value, wide);
            if (!field.empty())
                field += separator;
            field += wide;
        };
        if ((usage & KT::PARAM_KEYWORDS) != 0)
            appendSummary(m_Tree.m_Summary.Keywords, LIST_SEPARATOR);
        if ((usage & KT::PARAM_AUTHOR) != 0)
            appendSummary(m_Tree.m_Summary.Author, LIST_SEPARATOR);
        if ((usage & KT::PARAM_SUBJECT) != 0)
            appendSummary(m_Tree.m_Summary.Subject, LINE_SEPARATOR);
        if ((usage & KT::PARAM_BASE) != 0 && m_Tree.m_BaseUri.empty())
            DecodeSGMLURI(charset, value, m_Tree.m_BaseUri);
    }
}

void HtmlDocParser::ParseMetaInfo(std::string_view text) const
{
    std::size_t position = 0;
    std::string name;
    if (!IsParamFound(text, position, META_NAME_PARAM) || !ExtractValue(text, position, name))
        return;
    position = 0;
    std::string content;
    if (IsParamFound(text, position, META_CONTENT_PARAM))
        ExtractValue(text, position, content);
    std::u16string wide;
    if (!content.empty())
        DecodeSGMLText(m_Tree.m_Charset, content, wide);
    // The first meta tag of a name wins.
    m_Tree.m_MetaMap.emplace(name, std::move(wide));
}

// ---- Clean-up ----------------------------------------------------------------------

void HtmlDocParser::RepairEmbeddedTags(const KeywordInfo& keyword)
{
    VorskFile::BinaryStreamParser& stream = *m_StreamParser;
    std::string tagText(KeywordText());
    // The fetch of a tag stopped at the first '>', which may belong to a tag
    // written inside a parameter value. Extending stops once the tag text
    // reaches the keyword buffer's size, beyond which it is never read, so
    // that no page can make the repair grow without bound.
    while (tagText.size() < KEYWORD_SIZE) {
        const std::string_view piece = KeywordText();
        const std::size_t last = piece.rfind('<');
        if (last == std::string_view::npos || last == 0)
            break;
        const std::string_view tail = piece.substr(last);
        if (KT::IsHtmlKeyword(tail) &&
            KT::CompareKeywords(tail.data(), static_cast<std::uint32_t>(tail.size()), keyword, nullptr) ==
                KT::CMP_CLOSE) {
            // A real tag that ends this one.
            tagText.resize(tagText.size() - tail.size());
            SetKeywordText(tagText);
            continue;
        }
        tagText.push_back('>');
        if (!stream.Fetch(1, false, false))
            break;
        const bool fetched = stream.FetchTo('>', true);
        tagText.append(KeywordText());
        if (!fetched)
            break;
    }
    WipeEmbeddedTag(tagText);
    if (tagText.size() < KEYWORD_SIZE)
        SetKeywordText(tagText);
}

namespace {

// The doubly linked characters of a text, for the backward pass of
// WipeEmbeddedTag: erasing a run costs nothing and indexes stay in text
// order.
class LinkedText {
public:
    static constexpr std::uint32_t NONE = std::numeric_limits<std::uint32_t>::max();

    explicit LinkedText(const std::string& text) : m_Text(text), m_Prev(text.size()), m_Next(text.size())
    {
        for (std::uint32_t i = 0; i < text.size(); ++i) {
            m_Prev[i] = i == 0 ? NONE : i - 1;
            m_Next[i] = i + 1 < text.size() ? i + 1 : NONE;
        }
        m_Head = text.empty() ? NONE : 0;
        m_Tail = text.empty() ? NONE : static_cast<std::uint32_t>(text.size() - 1);
    }

    char At(std::uint32_t i) const { return m_Text[i]; }
    std::uint32_t Prev(std::uint32_t i) const { return m_Prev[i]; }
    std::uint32_t Next(std::uint32_t i) const { return m_Next[i]; }
    std::uint32_t Tail() const { return m_Tail; }

    // Removes the characters from `first` through `last`.
    void Erase(std::uint32_t first, std::uint32_t last)
    {
        const std::uint32_t before = m_Prev[first];
        const std::uint32_t after = m_Next[last];
        (before == NONE ? m_Head : m_Next[before]) = after;
        (after == NONE ? m_Tail : m_Prev[after]) = before;
    }

    std::string Collect() const
    {
        std::string text;
        text.reserve(m_Text.size());
        for (std::uint32_t i = m_Head; i != NONE; i = m_Next[i])
            text.push_back(m_Text[i]);
        return text;
    }

private:
    const std::string& m_Text;
    std::vector<std::uint32_t> m_Prev;
    std::vector<std::uint32_t> m_Next;
    std::uint32_t m_Head;
    std::uint32_t m_Tail;
};

// Forward: from the second character, each '<' whose name (up to the next
// space or '>') is a known tag is erased through that space or '>'.
void WipeForward(std::string& text)
{
    if (text.size() < 2 || text.find('<', 1) == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size());
    out.push_back(text[0]);
    std::size_t read = 1;
    // The first space or '>' after the last '<' examined; it serves every
    // '<' before it, so the text is scanned once.
    std::size_t delimiter = 0;
    while (read < text.size()) {
        const std::size_t open = text.find('<', read);
        if (open == std::string::npos) {
            out.append(text, read, std::string::npos);
            break;
        }
        out.append(text, read, open - read);
        if (delimiter <= open)
            delimiter = text.find_first_of(" >", open + 1);
        if (delimiter == std::string::npos) {
            // No later '<' has a name end either.
            out.append(text, open, std::string::npos);
            break;
        }
        const std::string_view name(text.data() + open + 1, std::min(delimiter - open - 1, NAME_PROBE));
        if (HtmlKeywordTable::IsHtmlKeyword(name)) {
            read = delimiter + 1;
        } else {
            out.push_back('<');
            read = open + 1;
        }
    }
    text.swap(out);
}

// Backward: from the end, each '>' whose name (back to the last space or
// '<' before it) is a known tag is erased from that space or '<'; the
// search goes on at the same place. The last space or '<' found is reused
// for every '>' after it, so each character is visited a bounded number of
// times.
void WipeBackward(std::string& text)
{
    if (text.find('>') == std::string::npos || text.size() >= LinkedText::NONE)
        return;
    LinkedText linked(text);
    constexpr std::uint32_t NONE = LinkedText::NONE;
    bool cached = false;
    std::uint32_t cachedOpen = NONE; // the last space or '<' before cachedTop
    std::uint32_t cachedTop = NONE;
    bool erased = false;
    std::uint32_t current = linked.Tail();
    while (current != NONE) {
        std::uint32_t close = current;
        while (close != NONE && linked.At(close) != '>')
            close = linked.Prev(close);
        if (close == NONE)
            break;
        std::uint32_t open;
        if (cached && close <= cachedTop && (cachedOpen == NONE || cachedOpen < close)) {
            open = cachedOpen;
        } else {
            open = linked.Prev(close);
            while (open != NONE && linked.At(open) != ' ' && linked.At(open) != '<')
                open = linked.Prev(open);
            cached = true;
            cachedOpen = open;
            cachedTop = close;
        }
        if (open == NONE) {
            current = linked.Prev(close);
            continue;
        }
        char probe[NAME_PROBE];
        std::size_t length = 0;
        for (std::uint32_t i = linked.Next(open); i != close && length < NAME_PROBE; i = linked.Next(i))
            probe[length++] = linked.At(i);
        if (HtmlKeywordTable::IsHtmlKeyword(std::string_view(probe, length))) {
            const std::uint32_t before = linked.Prev(open);
            const std::uint32_t after = linked.Next(close);
            linked.Erase(open, close);
            erased = true;
            cached = false;
            current = after != NONE ? after : before;
        } else {
            current = linked.Prev(close);
        }
    }
    if (erased)
        text = linked.Collect();
}

} // namespace

bool HtmlDocParser::WipeEmbeddedTag(std::string& text) const
{
    const std::size_t length = text.size();
    WipeForward(text);
    WipeBackward(text);
    return text.size() != length;
}

bool HtmlDocParser::BeautifyString(VorskFile::MemoryBuffer& buffer) const
{
    if (buffer.Size() == 0)
        return false;
    buffer.SeekG(0);
    buffer.SeekP(0);
    // The clean text is never longer than what was read, so it is written
    // back behind the read position.
    std::string& piece = m_PieceScratch;
    std::string& clean = m_CleanScratch;
    bool lastEndsWithSpace = false;
    bool wrote = false;
    for (;;) {
        piece.clear();
        const std::uint32_t got = buffer.Copy(piece, PIECE_SIZE);
        if (got == 0)
            break;
        clean.clear();
        Vorsk::BeautifyString(piece, clean, false, true);
        if (clean.empty())
            continue;
        std::string_view out = clean;
        if (wrote && lastEndsWithSpace && out.front() == ' ')
            buffer.SeekP(buffer.TellP() - 1);
        buffer.Put(out.data(), static_cast<std::uint32_t>(out.size()));
        lastEndsWithSpace = out.back() == ' ';
        wrote = true;
    }
    buffer.ClearEnd();
    return buffer.Size() == 1 && lastEndsWithSpace;
}

} // namespace VorskParser
