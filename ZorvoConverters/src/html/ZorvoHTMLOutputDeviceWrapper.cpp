#include "ZorvoHTMLOutputDeviceWrapper.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <VorskBase/VorskString.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <algorithm>
#include <string_view>

namespace ZorvoConvertersNS {

namespace {

// At most this many line feeds, and this many tabs after them, stand for
// one run of white space.
constexpr std::size_t MAX_LINE_FEEDS = 3;
constexpr std::size_t MAX_TABS = 1;

// The characters that make a text white space only.
bool IsPageBlank(char16_t c)
{
    return c == u'\n' || c == u'\t' || c == u'\r' || c == u' ' || c == 0x00A0;
}

// The white space stripped at the ends of texts: the C library's class in
// its default locale, fixed here so that no locale changes the output.
bool IsStripBlank(char16_t c)
{
    return c == u' ' || (c >= u'\t' && c <= u'\r');
}

// The invisible characters that join what is on both sides of them: the
// soft hyphen (a hyphenation point), the word joiner and the zero-width
// no-break space. A reader sees "ab" where the page holds "a&shy;b", so the
// text says "ab" and the word is found as it is read. The zero-width space
// stays: it marks where a word ends in scripts written without spaces.
constexpr std::u16string_view JOINING_INVISIBLES = u"\u00AD\u2060\uFEFF";

void StripLeading(std::u16string& text)
{
    const auto first = std::find_if_not(text.begin(), text.end(), IsStripBlank);
    text.erase(text.begin(), first);
}

void StripTrailing(std::u16string& text)
{
    const auto last = std::find_if_not(text.rbegin(), text.rend(), IsStripBlank);
    text.erase(last.base(), text.end());
}

} // namespace

HTMLConverter::OutputDeviceWrapper::OutputDeviceWrapper(OutputDevice& device) : m_Device(device) {}

void HTMLConverter::OutputDeviceWrapper::AddText(const std::u16string& text, std::uint32_t attributes,
                                                 const std::u16string& link)
{
    if (text.empty())
        return;
    if (text.find_first_of(JOINING_INVISIBLES) != std::u16string::npos) {
        std::u16string visible = text;
        std::erase_if(visible, [](char16_t c) { return JOINING_INVISIBLES.find(c) != std::u16string_view::npos; });
        AddText(visible, attributes, link);
        return;
    }
    if (std::all_of(text.begin(), text.end(), IsPageBlank)) {
        AddWhiteSpace(text);
        return;
    }
    m_NothingWritten = false;
    TextChunk& chunk = m_Pending.emplace_back();
    Vorsk::BeautifyString(text, chunk.Text, false, false);
    chunk.Attributes = attributes;
    if (!link.empty())
        chunk.Link = ResolveLink(link);
    Flush(false);
}

void HTMLConverter::OutputDeviceWrapper::AddWhiteSpace(const std::u16string& text)
{
    if (text.empty() || m_NothingWritten)
        return;
    if (!m_Pending.empty() && m_Pending.back().IsWhiteSpace) {
        m_Pending.back().Text += text;
        return;
    }
    TextChunk chunk;
    chunk.IsWhiteSpace = true;
    chunk.Text = text;
    if (!m_Pending.empty()) {
        chunk.Attributes = m_Pending.back().Attributes;
        chunk.Link = m_Pending.back().Link;
    }
    m_Pending.push_back(std::move(chunk));
}

void HTMLConverter::OutputDeviceWrapper::AddAltText(std::uint32_t attributes, const std::u16string& alt,
                                                    const std::u16string& link)
{
    if (alt.empty())
        return;
    const std::u16string resolved = link.empty() ? std::u16string() : ResolveLink(link);
    attributes |= ConverterString::STRING_HIDDEN;
    Write(alt, attributes, resolved);
    Write(u"\n", attributes, resolved);
}

void HTMLConverter::OutputDeviceWrapper::Flush(bool final)
{
    if (final)
        AddWhiteSpace(u"\n\n");
    // Each pass removes at least one chunk, or ends the flush with the last
    // text held back.
    while (!m_Pending.empty()) {
        TextChunk& first = m_Pending.front();
        if (first.IsWhiteSpace) {
            const std::u16string& text = first.Text;
            const std::size_t lineFeeds = std::min<std::size_t>(
                MAX_LINE_FEEDS, static_cast<std::size_t>(std::count(text.begin(), text.end(), u'\n')));
            const std::size_t lastLineFeed = text.rfind(u'\n');
            const auto indent = lastLineFeed == std::u16string::npos ? text.begin() : text.begin() + lastLineFeed;
            const std::size_t tabs =
                std::min<std::size_t>(MAX_TABS, static_cast<std::size_t>(std::count(indent, text.end(), u'\t')));
            if (lineFeeds + tabs > 0) {
                Write(std::u16string(lineFeeds, u'\n') + std::u16string(tabs, u'\t'), first.Attributes, first.Link);
                PopFrontAndStripNext();
            } else {
                m_Pending.pop_front();
                if (!m_Pending.empty() && (m_Pending.front().Text.empty() || m_Pending.front().Text.front() != u' '))
                    m_Pending.front().Text.insert(0, 1, u' ');
            }
            continue;
        }
        if (m_Pending.size() == 1)
            return;
        TextChunk& next = m_Pending[1];
        if (!next.IsWhiteSpace) {
            if (!first.Text.empty() && first.Text.back() == u' ' && !next.Text.empty() && next.Text.front() == u' ')
                StripTrailing(first.Text);
            if (!first.Text.empty())
                Write(first.Text, first.Attributes, first.Link);
            m_Pending.pop_front();
            continue;
        }
        StripTrailing(first.Text);
        if (!first.Text.empty())
            Write(first.Text, first.Attributes, first.Link);
        m_Pending.pop_front();
        // The white space now comes first: with a line break the next pass
        // writes it, otherwise it becomes one blank here.
        TextChunk& blank = m_Pending.front();
        if (blank.Text.find(u'\n') != std::u16string::npos)
            continue;
        Write(blank.Text.find(u'\t') != std::u16string::npos ? u"\t" : u" ", blank.Attributes, blank.Link);
        PopFrontAndStripNext();
    }
}

void HTMLConverter::OutputDeviceWrapper::SetBaseURI(const std::u16string& base)
{
    m_Resolved.clear();
    try {
        m_Base = VorskNetwork::URI(base, false, true);
        m_HasBase = true;
    } catch (const VorskNetwork::NetworkException&) {
        m_HasBase = false;
    }
}

std::u16string HTMLConverter::OutputDeviceWrapper::ResolveLink(const std::u16string& link) const
{
    if (!m_HasBase)
        return link;
    const auto known = m_Resolved.find(link);
    if (known != m_Resolved.end())
        return known->second;
    std::u16string resolved;
    try {
        m_Base.CombineUnescaped(link, resolved, false);
    } catch (const VorskNetwork::NetworkException&) {
        resolved = link;
    }
    m_Resolved.emplace(link, resolved);
    return resolved;
}

void HTMLConverter::OutputDeviceWrapper::Write(const std::u16string& text, std::uint32_t attributes,
                                               const std::u16string& link)
{
    ConverterString string(text, attributes, ConverterString::NO_POSITION, ConverterString::NO_POSITION, 0, 0);
    m_Device.WriteString(string, link);
}

void HTMLConverter::OutputDeviceWrapper::PopFrontAndStripNext()
{
    m_Pending.pop_front();
    if (!m_Pending.empty())
        StripLeading(m_Pending.front().Text);
}

} // namespace ZorvoConvertersNS
