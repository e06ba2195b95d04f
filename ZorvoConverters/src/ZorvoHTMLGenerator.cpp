/*
 * Builds XHTML markup and CSS rules and writes them to a binary stream buffer. Tag methods gather
 * markup in m_Pending and Flush hands it on in one write, while body text goes from a scratch
 * block straight to the output, so pending tags must be flushed before it. A document needs the
 * order WriteDocumentHead, style rules, WriteHeadEnd, body, WriteDocumentEnd, because the head
 * leaves its style element open for the rules. The Open methods give elements class names such as
 * "cS4", and the style methods write rules under the same prefix and number.
 */
#include <ZorvoConverters/ZorvoHTMLGenerator.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include "ZorvoPixels.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskParser/VorskHtmlEntities.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace ZorvoConvertersNS {

namespace {

constexpr char VERSION[] = "1.10";
constexpr std::uint32_t BUILD = 791;

// Indexed directly by the tag and attribute constants of HTMLGenerator, so an entry may only be
// added or moved together with its constant. The DOCTYPE entry carries its public identifier,
// already quoted; the system identifier follows as a value without a name.
constexpr std::array<const char*, 38> NAMES = {
    "a", "b", "body", "br", "div", "!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 Strict//EN\"", "head", "html", "i",
    "link", "meta", "nobr", "span", "style", "table", "title", "td", "tr", "u", "pre",
    "", "align", "cellpadding", "cellspacing", "class", "colspan", "content", "height", "href", "http-equiv", "name",
    "rel", "rowspan", "style", "type", "valign", "width", "xmlns",
};

// A number past the end of the table gives an empty name instead of reading out of bounds.
const char* NameText(std::uint32_t name)
{
    return name < NAMES.size() ? NAMES[name] : "";
}

// Gives "ZorvoConverters 1.10 (Build 791)". It runs during static initialisation, which works
// because VERSION and BUILD are compile-time constants and so exist before BANNER is built.
std::string MakeBanner()
{
    std::string banner = "ZorvoConverters";
    banner += ' ';
    banner += VERSION;
    banner += " (Build ";
    HTMLGenerator::AppendNumber(BUILD, banner);
    banner += ')';
    return banner;
}

// How the escaping writes each ASCII character: `plain` when it stands for
// itself, otherwise its replacement. Taken from the entity table once, so
// the fast path writes exactly what the table would. Carriage returns and
// line feeds are never plain: they may break lines.
struct AsciiEscapes {
    AsciiEscapes()
    {
        const VorskParser::HtmlEntities* entities = VorskParser::HtmlEntities::GetInstance();
        for (char16_t c = 0; c < 128; ++c) {
            std::u16string escaped;
            // The tab gets a numeric reference here and again in EscapeCharacter; the two must
            // agree, or a tab would be written differently depending on the path taken.
            if (c == u'\t')
                escaped = u"&#09;";
            else
                entities->Escape(c, escaped, true, true);
            // One unchanged unit means that the character can be copied as a single byte.
            // Excluding both line end characters sends them to the slower branches of
            // AppendEscaped, where breakLines is looked at.
            plain[c] = escaped.size() == 1 && escaped[0] == c && c != u'\r' && c != u'\n';
            for (const char16_t unit : escaped)
                replacement[c].push_back(static_cast<char>(unit));
        }
    }
    std::array<bool, 128> plain;
    std::array<std::string, 128> replacement;
};

// The table is built on first use, and C++ guarantees that a local static is initialised once even
// if several threads arrive together.
const AsciiEscapes& Ascii()
{
    static const AsciiEscapes escapes;
    return escapes;
}

// Writes the UTF-8 form of `code` at `out`; returns the end.
char* PutUtf8(std::uint32_t code, char* out)
{
    // The number of bytes grows with the code: one below 0x80, two below 0x800, three below
    // 0x10000, otherwise four. For example, 0x20AC gives E2 82 AC. Nothing checks the room at
    // `out`, so the caller must have reserved it, and surrogates must be dealt with before the
    // call.
    if (code < 0x80) {
        *out++ = static_cast<char>(code);
    } else if (code < 0x800) {
        *out++ = static_cast<char>(0xC0 | (code >> 6));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (code >> 12));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (code >> 18));
        *out++ = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (code & 0x3F));
    }
    return out;
}

// Copies without a terminating zero and returns the new end, so that calls can be chained like
// those of PutUtf8.
char* PutText(std::string_view text, char* out)
{
    return std::copy(text.begin(), text.end(), out);
}

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

// Limits a pixel value to MAX_PIXELS, so that a wrapped or huge unsigned result still gives a
// bounded CSS length.
std::uint32_t Capped(std::uint32_t value)
{
    return value > HTMLGenerator::MAX_PIXELS ? HTMLGenerator::MAX_PIXELS : value;
}

// The lowest byte is written first, so it is the red part: 0x00112233 becomes "#332211". The top
// byte is ignored.
void AppendColor(std::uint32_t color, std::string& text)
{
    static constexpr char HEX[] = "0123456789abcdef";
    text.push_back('#');
    for (const std::uint32_t component : {color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF}) {
        text.push_back(HEX[component >> 4]);
        text.push_back(HEX[component & 0xF]);
    }
}

// `name` must bring its own leading space and colon, as in " width:", because the declarations are
// simply strung together; with 20 this adds " width:20px;".
void AppendPixels(const char* name, std::uint32_t value, std::string& text)
{
    text += name;
    HTMLGenerator::AppendNumber(Capped(value), text);
    text += "px;";
}

// A border needs both a width other than zero and a colour. Callers ask this before AppendBorder,
// which writes whatever it is given.
bool HasBorder(std::uint32_t width, std::uint32_t color)
{
    return width != NOT_SET && width != 0 && color != NOT_SET;
}

void AppendBorder(const char* name, std::uint32_t width, std::uint32_t color, std::string& text)
{
    text += name;
    HTMLGenerator::AppendNumber(width, text);
    text += "px solid ";
    AppendColor(color, text);
    text += ';';
}

} // namespace

const std::string HTMLGenerator::BANNER = MakeBanner();

// The scratch area is sized for the worst case, in which every unit of a block turns into the
// longest escape. AppendEscaped relies on this and does no bounds checks while it fills the area.
HTMLGenerator::HTMLGenerator(Vorsk::BinaryStreamBuf& output)
    : m_Output(output), m_Scratch(new char[ESCAPE_BLOCK * MAX_ESCAPE_BYTES])
{
}

HTMLGenerator::~HTMLGenerator() = default;

// Only adds to m_Pending; nothing reaches the output until Flush. Tabs go before the tag and line
// feeds after it, so TAG_BR as EMPTY_TAG with 0 and 1 gives "<br />" and a line feed. Attribute
// values are copied between the quotes unchanged, so a caller must already have escaped quotes and
// ampersands in them.
void HTMLGenerator::WriteTag(std::uint32_t name, TagKind kind, std::uint32_t tabs, std::uint32_t lineFeeds,
                             const AttributeList& attributes)
{
    m_Pending.append(tabs, '\t');
    m_Pending += '<';
    if (kind == END_TAG)
        m_Pending += '/';
    m_Pending += NameText(name);
    for (const Attribute& attribute : attributes) {
        m_Pending += ' ';
        // ATTR_VALUE_ONLY drops the name and the equals sign, leaving just a quoted string, which
        // is the form the DOCTYPE needs for its system identifier.
        if (attribute.Name != ATTR_VALUE_ONLY) {
            m_Pending += NameText(attribute.Name);
            m_Pending += '=';
        }
        m_Pending += '"';
        m_Pending += attribute.Value;
        m_Pending += '"';
    }
    if (kind == EMPTY_TAG)
        m_Pending += " /";
    m_Pending += '>';
    m_Pending.append(lineFeeds, '\n');
}

// Uses the member list m_Attributes so that its storage serves again from call to call. The list
// must be empty on entry and is emptied again afterwards; a leftover entry would turn up on the
// next tag.
void HTMLGenerator::WriteTagWithAttribute(std::uint32_t name, TagKind kind, std::uint32_t tabs,
                                          std::uint32_t lineFeeds, std::uint32_t attribute, std::string value)
{
    m_Attributes.push_back({attribute, std::move(value)});
    WriteTag(name, kind, tabs, lineFeeds, m_Attributes);
    m_Attributes.clear();
}

// Does nothing when no markup is waiting, so extra calls cost no empty write. Clearing the string
// afterwards is what keeps markup from being written twice.
void HTMLGenerator::Flush()
{
    if (m_Pending.empty())
        return;
    m_Output.Write(m_Pending.data(), static_cast<std::uint32_t>(m_Pending.size()));
    m_Pending.clear();
}

void HTMLGenerator::AppendNumber(std::uint32_t value, std::string& text)
{
    // The largest 32-bit value has 10 digits, so the conversion cannot run out of room and its
    // error code needs no check. The result does not depend on the locale.
    char digits[16];
    const auto result = std::to_chars(digits, digits + sizeof digits, value);
    text.append(digits, result.ptr);
}

// A space goes in only when the text already holds something, so the same call works for an empty
// string and for one that starts with a style class: "cS3" with the classes a and b becomes "cS3 a
// b".
void HTMLGenerator::AppendClasses(const ClassList& classes, std::string& text)
{
    for (const std::string& name : classes) {
        if (!text.empty())
            text += ' ';
        text += name;
    }
}

// Appends to `text` and does not clear it. U+FFFE and U+FFFF are not allowed in XML, not even as
// references, so a blank takes their place.
void HTMLGenerator::EscapeCharacter(char16_t c, std::u16string& text)
{
    if (c == u'\t')
        text += u"&#09;";
    else if (c == 0xFFFE || c == 0xFFFF)
        text += u' ';
    else
        VorskParser::HtmlEntities::GetInstance()->Escape(c, text, true, true);
}

// Turns UTF-16 into escaped UTF-8. With `out` the result is appended there; with a null `out` it
// goes directly to m_Output and overtakes anything in m_Pending, so the caller must call Flush
// first. Empty text writes nothing.
void HTMLGenerator::AppendEscaped(const std::u16string& text, std::string* out, bool breakLines)
{
    const AsciiEscapes& ascii = Ascii();
    std::u16string escaped;
    const char16_t* p = text.data();
    const char16_t* const end = p + text.size();
    while (p < end) {
        // A block at a time into the scratch area, which holds the longest
        // escape of every unit of it; then one append.
        const char16_t* const blockEnd = p + std::min<std::size_t>(static_cast<std::size_t>(end - p), ESCAPE_BLOCK);
        char* const start = m_Scratch.get();
        char* q = start;
        while (p < blockEnd) {
            const char16_t c = *p++;
            if (c < 0x80) {
                if (ascii.plain[c]) {
                    *q++ = static_cast<char>(c);
                } else if ((c == u'\r' || c == u'\n') && breakLines) {
                    q = PutText("<br />\n", q);
                    // A carriage return followed by a line feed is one line end and gives one
                    // break. The test is against `end`, not `blockEnd`, so a pair split between
                    // two blocks still counts as one; p may then stand one past blockEnd, which
                    // the loop condition allows for.
                    if (c == u'\r' && p < end && *p == u'\n')
                        ++p;
                } else if (c == u'\r' || c == u'\n') {
                    *q++ = static_cast<char>(c);
                } else {
                    q = PutText(ascii.replacement[c], q);
                }
                continue;
            }
            // A surrogate pair is joined into one code before encoding: D83D DE00 gives 0x10000 +
            // 0xF400 + 0x200 = 0x1F600. Here too the second unit may lie in the next block. The
            // scratch area still suffices, since each turn of the loop writes one character and
            // there are at most ESCAPE_BLOCK turns.
            if (IsHighSurrogate(c) && p < end && IsLowSurrogate(*p)) {
                q = PutUtf8(0x10000 + ((std::uint32_t(c) - 0xD800) << 10) + (*p - 0xDC00), q);
                ++p;
                continue;
            }
            // The string is reused for the whole text, and EscapeCharacter appends, so it has to
            // be emptied for each character.
            escaped.clear();
            EscapeCharacter(c, escaped);
            if (escaped.size() == 1 && escaped[0] == c) {
                // The unit came back unchanged, so it is written as itself in UTF-8. A surrogate
                // that gets this far has no partner and no valid UTF-8 form, so it becomes a
                // blank.
                q = PutUtf8(IsHighSurrogate(c) || IsLowSurrogate(c) ? u' ' : c, q);
            } else {
                // An entity or a reference: ASCII only.
                for (const char16_t unit : escaped)
                    *q++ = static_cast<char>(unit);
            }
        }
        if (out != nullptr)
            out->append(start, q);
        else
            m_Output.Write(start, static_cast<std::uint32_t>(q - start));
    }
}

// Ends with the style element still open: the caller writes its rules next and then calls
// WriteHeadEnd. The link and the document type are inserted as they are, whereas the title is
// escaped.
void HTMLGenerator::WriteDocumentHead(const std::u16string& title, const std::string& styleSheetLink,
                                      const std::string& documentType)
{
    WriteTagWithAttribute(TAG_DOCTYPE, START_TAG, 0, 1, ATTR_VALUE_ONLY, documentType);
    WriteTagWithAttribute(TAG_HTML, START_TAG, 0, 1, ATTR_XMLNS, XHTML_NAMESPACE);
    WriteTag(TAG_HEAD, START_TAG, 1, 1);
    WriteTag(TAG_TITLE, START_TAG, 2, 0);
    // The title goes into m_Pending, which keeps it between its tags without a flush. Line ends
    // stay raw, because a title element cannot contain a break tag.
    AppendEscaped(title, &m_Pending, false);
    WriteTag(TAG_TITLE, END_TAG, 0, 1);
    WriteTag(TAG_META, EMPTY_TAG, 2, 1, {{ATTR_NAME, "GENERATOR"}, {ATTR_CONTENT, BANNER}});
    WriteTag(TAG_META, EMPTY_TAG, 2, 1, {{ATTR_NAME, "DESCRIPTION"}, {ATTR_CONTENT, "Generated HTML Document"}});
    WriteTag(TAG_META, EMPTY_TAG, 2, 1, {{ATTR_HTTP_EQUIV, "Content-Type"}, {ATTR_CONTENT, "text/html; charset=UTF-8"}});
    // Without a link the element is left out altogether.
    if (!styleSheetLink.empty())
        WriteTag(TAG_LINK, EMPTY_TAG, 2, 1, {{ATTR_REL, "Stylesheet"}, {ATTR_HREF, styleSheetLink}});
    WriteTagWithAttribute(TAG_STYLE, START_TAG, 2, 1, ATTR_TYPE, "text/css");
    Flush();
}

// Closes the style element and the head, then opens the body and the outer div that
// WriteDocumentEnd closes. The flush matters because a caller may write the body to the same
// output without going through this generator.
void HTMLGenerator::WriteHeadEnd()
{
    WriteTag(TAG_STYLE, END_TAG, 2, 1);
    WriteTag(TAG_HEAD, END_TAG, 1, 1);
    WriteTag(TAG_BODY, START_TAG, 1, 1);
    WriteTag(TAG_DIV, START_TAG, 1, 1);
    Flush();
}

void HTMLGenerator::WriteDocumentEnd()
{
    WriteTag(TAG_DIV, END_TAG, 1, 1);
    WriteTag(TAG_BODY, END_TAG, 1, 1);
    WriteTag(TAG_HTML, END_TAG, 0, 1);
    Flush();
}

// Opens bold, italic, underline and link in that order and closes them in reverse, so that the
// elements nest properly. Underline is a styled span, since XHTML 1.0 Strict has no u element.
void HTMLGenerator::WriteText(const ConverterString& text, const std::u16string& link)
{
    const std::uint32_t attributes = text.StringAttributes();
    if (attributes & ConverterString::STRING_BOLD)
        WriteTag(TAG_B, START_TAG);
    if (attributes & ConverterString::STRING_ITALIC)
        WriteTag(TAG_I, START_TAG);
    if (attributes & ConverterString::STRING_UNDERLINE)
        WriteTagWithAttribute(TAG_SPAN, START_TAG, 0, 0, ATTR_STYLE, "text-decoration:underline;");
    if (!link.empty()) {
        // The link has to be escaped before it becomes an attribute value, because WriteTag copies
        // values unchanged. m_Narrow is only working space for this.
        m_Narrow.clear();
        AppendEscaped(link, &m_Narrow, false);
        WriteTagWithAttribute(TAG_A, START_TAG, 0, 0, ATTR_HREF, m_Narrow);
    }
    // The opening tags, then the text straight from the escaping.
    Flush();
    // Inside preformatted text the line ends stay as they are, since a pre element shows them
    // itself; elsewhere they become break tags.
    AppendEscaped(text.String(), nullptr, !m_Preformatted);
    if (!link.empty())
        WriteTag(TAG_A, END_TAG);
    if (attributes & ConverterString::STRING_UNDERLINE)
        WriteTag(TAG_SPAN, END_TAG);
    if (attributes & ConverterString::STRING_ITALIC)
        WriteTag(TAG_I, END_TAG);
    if (attributes & ConverterString::STRING_BOLD)
        WriteTag(TAG_B, END_TAG);
    Flush();
}

// Wraps the string in a span that carries its position. Each coordinate is optional, and with
// neither the span only prevents wrapping. Unless fromTop is set, Y is measured upwards from the
// bottom of the page, so pageHeight must be in the same unscaled units as Y.
void HTMLGenerator::WritePositionedText(const ConverterString& text, const std::u16string& link, bool fromTop,
                                        std::uint32_t pageHeight, float xFactor, float yFactor)
{
    std::string style = "white-space:nowrap;";
    const bool hasX = text.X() != ConverterString::NO_POSITION;
    const bool hasY = text.Y() != ConverterString::NO_POSITION;
    if (hasX || hasY) {
        style += " POSITION:absolute;";
        if (hasX)
            AppendPixels(" LEFT:", Detail::ScalePixels(text.X(), xFactor), style);
        if (hasY) {
            std::uint32_t top;
            if (fromTop) {
                top = Detail::TruncateToUnsigned(text.Y());
            } else {
                // Unsigned arithmetic: a string above the page wraps, and is capped.
                const std::uint32_t below = pageHeight - Detail::TruncateToUnsigned(text.Y());
                const std::uint32_t fontSize = Detail::TruncateToUnsigned(text.FontSize());
                // The top edge lies one font size above the string's position: with a page height
                // of 800, Y of 700 and size 12 it is 100 - 12 = 88, before yFactor. With Y of 795
                // only 5 remain, less than the size, so the result is held at 0 instead of
                // wrapping.
                top = below < fontSize ? 0 : below - fontSize;
                top = Detail::ScalePixels(static_cast<float>(top), yFactor);
            }
            AppendPixels(" TOP:", top, style);
        }
    }
    WriteTagWithAttribute(TAG_SPAN, START_TAG, 0, 0, ATTR_STYLE, std::move(style));
    WriteText(text, link);
    WriteSimpleTag(TAG_SPAN, END_TAG);
}

// Writes a heading table with the page number and title, then opens the table, row and cell that
// hold the page's content. These and the outer div stay open until ClosePage.
void HTMLGenerator::OpenPage(std::uint32_t number, std::uint32_t height, std::uint32_t width,
                             const std::u16string& title, const ClassList& classes)
{
    WriteTag(TAG_DIV, START_TAG, 0, 1);
    std::string header = HTMLStyleSheet::CSS_PAGE_HEADER;
    AppendClasses(classes, header);
    WriteTagWithAttribute(TAG_TABLE, START_TAG, 0, 0, ATTR_CLASS, std::move(header));
    WriteTag(TAG_TR, START_TAG);
    WriteTag(TAG_TD, START_TAG);
    m_Pending += "Page ";
    AppendNumber(number, m_Pending);
    if (!title.empty()) {
        m_Pending += " - ";
        // WriteText flushes m_Pending before it writes the title, so the heading so far comes out
        // first.
        WriteText(ConverterString(title), std::u16string());
    }
    WriteTag(TAG_TD, END_TAG);
    WriteTag(TAG_TR, END_TAG);
    WriteTag(TAG_TABLE, END_TAG, 0, 1);
    WriteTag(TAG_BR, EMPTY_TAG, 0, 1);
    // The relative position makes this table the origin for the absolute LEFT and TOP of strings
    // and tables inside the page.
    std::string style = "POSITION:relative;";
    if (height != NOT_SET)
        AppendPixels(" height:", height, style);
    if (width != NOT_SET)
        AppendPixels(" width:", width, style);
    WriteTag(TAG_TABLE, START_TAG, 0, 0, {{ATTR_STYLE, std::move(style)}, {ATTR_CELLSPACING, "0"}, {ATTR_CELLPADDING, "0"}});
    WriteTag(TAG_TR, START_TAG);
    WriteTagWithAttribute(TAG_TD, START_TAG, 0, 1, ATTR_VALIGN, "top");
    Flush();
}

// Closes what OpenPage left open, in reverse order, so the two must be changed together.
void HTMLGenerator::ClosePage()
{
    m_Pending += '\n';
    WriteTag(TAG_TD, END_TAG);
    WriteTag(TAG_TR, END_TAG);
    WriteTag(TAG_TABLE, END_TAG);
    WriteTag(TAG_BR, EMPTY_TAG, 0, 1);
    WriteTag(TAG_DIV, END_TAG, 0, 1);
    Flush();
}

// The style number becomes the class "tS" plus the number, which must match the rule from
// WriteTableStyle. With no style, classes or position the result is a bare table tag.
void HTMLGenerator::OpenTable(std::uint32_t styleId, std::uint32_t left, std::uint32_t top, const ClassList& classes)
{
    std::string names;
    if (styleId != NOT_SET) {
        names = "tS";
        AppendNumber(styleId, names);
    }
    AppendClasses(classes, names);
    if (!names.empty())
        m_Attributes.push_back({ATTR_CLASS, std::move(names)});
    if (styleId != NOT_SET)
        m_Attributes.push_back({ATTR_CELLSPACING, "0"});
    if (left != NOT_SET || top != NOT_SET) {
        std::string style = "POSITION:absolute;";
        AppendPixels(" LEFT:", left, style);
        AppendPixels(" TOP:", top, style);
        m_Attributes.push_back({ATTR_STYLE, std::move(style)});
    }
    // The attributes were gathered in the shared m_Attributes, which has to be emptied right after
    // use, as other methods expect to find it empty.
    WriteTag(TAG_TABLE, START_TAG, 0, 0, m_Attributes);
    m_Attributes.clear();
    Flush();
}

void HTMLGenerator::OpenRow(std::uint32_t styleId, const ClassList& classes)
{
    std::string names;
    if (styleId != NOT_SET) {
        names = "rS";
        AppendNumber(styleId, names);
    }
    AppendClasses(classes, names);
    if (names.empty())
        WriteTag(TAG_TR, START_TAG);
    else
        WriteTagWithAttribute(TAG_TR, START_TAG, 0, 0, ATTR_CLASS, std::move(names));
    Flush();
}

// The class attribute lists the cell style first, then the caller's classes, then font, horizontal
// and vertical alignment: style 2, class x and font 5 give "cS2 x f5". m_Classes, like
// m_Attributes, is shared working space and is left empty.
void HTMLGenerator::OpenCell(std::uint32_t styleId, std::uint32_t columnSpan, std::uint32_t rowSpan,
                             AlignmentTypes alignment, VerticalAlignmentTypes verticalAlignment, std::uint32_t fontId,
                             const ClassList& classes)
{
    if (fontId != NOT_SET) {
        std::string font = "f";
        AppendNumber(fontId, font);
        m_Classes.push_back(std::move(font));
    }
    if (const char* name = HTMLStyleSheet::CSS_Alignment(alignment); *name != '\0')
        m_Classes.emplace_back(name);
    if (const char* name = HTMLStyleSheet::CSS_VertAlignment(verticalAlignment); *name != '\0')
        m_Classes.emplace_back(name);
    std::string names;
    if (styleId != NOT_SET) {
        names = "cS";
        AppendNumber(styleId, names);
    }
    AppendClasses(classes, names);
    AppendClasses(m_Classes, names);
    m_Classes.clear();
    if (!names.empty())
        m_Attributes.push_back({ATTR_CLASS, std::move(names)});
    for (const auto& [span, attribute] : {std::pair{columnSpan, ATTR_COLSPAN}, std::pair{rowSpan, ATTR_ROWSPAN}}) {
        // A span of 1 is the HTML default, so it is not written.
        if (span != NOT_SET && span != 1) {
            std::string value;
            AppendNumber(span, value);
            m_Attributes.push_back({attribute, std::move(value)});
        }
    }
    WriteTag(TAG_TD, START_TAG, 0, 0, m_Attributes);
    m_Attributes.clear();
    Flush();
}

// Opens a div even when the alignment has no class, so that whoever closes it can write one end
// tag without asking.
void HTMLGenerator::OpenAlignmentDiv(AlignmentTypes alignment)
{
    const char* name = HTMLStyleSheet::CSS_Alignment(alignment);
    if (*name == '\0')
        WriteTag(TAG_DIV, START_TAG);
    else
        WriteTagWithAttribute(TAG_DIV, START_TAG, 0, 0, ATTR_CLASS, name);
    Flush();
}

void HTMLGenerator::OpenFontSpan(std::uint32_t fontId)
{
    std::string name = "f";
    AppendNumber(fontId, name);
    WriteTagWithAttribute(TAG_SPAN, START_TAG, 0, 0, ATTR_CLASS, std::move(name));
    Flush();
}

// Also sends out whatever was already pending, ahead of this tag.
void HTMLGenerator::WriteSimpleTag(std::uint32_t name, TagKind kind)
{
    WriteTag(name, kind);
    Flush();
}

// Font 3 of family Arial, size 12 and colour 0x0000FF gives ".f3 { font-family:Arial;
// font-size:12pt; color:#ff0000; }". The ".f" prefix must match the class written by OpenFontSpan
// and OpenCell.
void HTMLGenerator::WriteFontStyle(std::uint32_t id, const std::string& family, std::uint32_t size,
                                   std::uint32_t color)
{
    m_Pending += ".f";
    AppendNumber(id, m_Pending);
    m_Pending += " { font-family:";
    m_Pending += family;
    m_Pending += "; font-size:";
    AppendNumber(size, m_Pending);
    m_Pending += "pt;";
    if (color != NOT_SET) {
        m_Pending += " color:";
        AppendColor(color, m_Pending);
        m_Pending += ';';
    }
    m_Pending += " }\n";
    Flush();
}

// With neither width nor border the rule is still written, with an empty body.
void HTMLGenerator::WriteTableStyle(std::uint32_t id, const TableStyle& style)
{
    m_Pending += ".tS";
    AppendNumber(id, m_Pending);
    m_Pending += " {";
    if (style.Width != NOT_SET)
        AppendPixels(" width:", style.Width, m_Pending);
    if (HasBorder(style.BorderWidth, style.BorderColor))
        AppendBorder(" border:", style.BorderWidth, style.BorderColor, m_Pending);
    m_Pending += " }\n";
    Flush();
}

void HTMLGenerator::WriteRowStyle(std::uint32_t id, std::uint32_t height)
{
    // A row rule holds nothing but the height, so without one there is no rule to write.
    if (height == NOT_SET)
        return;
    m_Pending += ".rS";
    AppendNumber(id, m_Pending);
    m_Pending += " {";
    AppendPixels(" height:", height, m_Pending);
    m_Pending += " }\n";
    Flush();
}

void HTMLGenerator::WriteCellStyle(std::uint32_t id, const CellStyle& style)
{
    m_Pending += ".cS";
    AppendNumber(id, m_Pending);
    m_Pending += " {";
    if (style.Width != NOT_SET)
        AppendPixels(" width:", style.Width, m_Pending);
    if (style.BackgroundColor != NOT_SET) {
        m_Pending += " background-color:";
        AppendColor(style.BackgroundColor, m_Pending);
        m_Pending += ';';
    }
    const bool left = HasBorder(style.LeftBorderWidth, style.LeftBorderColor);
    // The test for `left` comes first because four unset borders are equal too; without it they
    // would be written as a border. When all sides match, one "border" declaration replaces four;
    // otherwise each side is judged alone.
    const bool sameAllRound = left && style.RightBorderWidth == style.LeftBorderWidth &&
                              style.TopBorderWidth == style.LeftBorderWidth &&
                              style.BottomBorderWidth == style.LeftBorderWidth &&
                              style.RightBorderColor == style.LeftBorderColor &&
                              style.TopBorderColor == style.LeftBorderColor &&
                              style.BottomBorderColor == style.LeftBorderColor;
    if (sameAllRound) {
        AppendBorder(" border:", style.LeftBorderWidth, style.LeftBorderColor, m_Pending);
    } else {
        if (left)
            AppendBorder(" border-left:", style.LeftBorderWidth, style.LeftBorderColor, m_Pending);
        if (HasBorder(style.RightBorderWidth, style.RightBorderColor))
            AppendBorder(" border-right:", style.RightBorderWidth, style.RightBorderColor, m_Pending);
        if (HasBorder(style.TopBorderWidth, style.TopBorderColor))
            AppendBorder(" border-top:", style.TopBorderWidth, style.TopBorderColor, m_Pending);
        if (HasBorder(style.BottomBorderWidth, style.BottomBorderColor))
            AppendBorder(" border-bottom:", style.BottomBorderWidth, style.BottomBorderColor, m_Pending);
    }
    m_Pending += " }\n";
    Flush();
}

} // namespace ZorvoConvertersNS
