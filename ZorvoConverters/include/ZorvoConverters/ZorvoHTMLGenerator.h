#pragma once
// HTMLGenerator: writes the text of the XHTML 1.0 Strict page, in UTF-8,
// that the HTML output device produces.
//
// It writes tags with their attributes, escaped document text, the document
// head, the frame of each page, the tables, rows, cells, divisions and
// spans that carry the device's CSS classes, absolutely positioned text and
// the CSS rules of the registered styles. It knows nothing of the device's
// element stack or of the style registries: the device and the style
// manager say what to write.
//
// A generator writes into one buffer it does not own. The tags of an
// element are gathered in a pending text and written with one Put by Flush;
// escaped document text is written straight to the buffer once the pending
// text is out. Every operation from WriteDocumentHead on leaves the pending
// text empty.
//
// Texts and numbers:
// - attribute values are written as given, without escaping: links arrive
//   here escaped, class names and the document type come from converters
//   and the configuration;
// - document text, titles and links are escaped character by character:
//   a tab becomes "&#09;", a character with an HTML 4.01 entity name that
//   entity ("&lt;", "&eacute;"...), any other character from U+0100 up a
//   decimal reference, control characters a blank, and the two code units
//   U+FFFE and U+FFFF, which no XML document may hold, a blank too; the
//   result goes out in UTF-8;
// - numbers are unsigned decimal; a capped number above 5000 is written as
//   5000 (values are unsigned, so a negative product that wrapped is capped
//   too); NOT_SET (0xFFFFFFFF) means unset; colours are written "#rrggbb"
//   from their 0x00BBGGRR value.

#include <ZorvoConverters/ZorvoLayoutValues.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <compare>
#include <cstddef>
#include <memory>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ZorvoConvertersNS {

class ConverterString;

// The values of a table style, compared field by field.
struct TableStyle {
    std::uint32_t Width = NOT_SET;
    std::uint32_t BorderWidth = NOT_SET;
    std::uint32_t BorderColor = NOT_SET;

    auto operator<=>(const TableStyle&) const = default;
};

// The values of a cell style, compared field by field.
struct CellStyle {
    std::uint32_t Width = NOT_SET;
    std::uint32_t BackgroundColor = NOT_SET;
    std::uint32_t LeftBorderWidth = NOT_SET;
    std::uint32_t LeftBorderColor = NOT_SET;
    std::uint32_t RightBorderWidth = NOT_SET;
    std::uint32_t RightBorderColor = NOT_SET;
    std::uint32_t TopBorderWidth = NOT_SET;
    std::uint32_t TopBorderColor = NOT_SET;
    std::uint32_t BottomBorderWidth = NOT_SET;
    std::uint32_t BottomBorderColor = NOT_SET;

    auto operator<=>(const CellStyle&) const = default;
};

class HTMLGenerator {
public:
    // Names of tags and attributes: indexes into one table of 38 names.
    enum Name : std::uint32_t {
        TAG_A = 0,
        TAG_B = 1,
        TAG_BODY = 2,
        TAG_BR = 3,
        TAG_DIV = 4,
        TAG_DOCTYPE = 5, // "!DOCTYPE html PUBLIC" and the XHTML 1.0 Strict public identifier
        TAG_HEAD = 6,
        TAG_HTML = 7,
        TAG_I = 8,
        TAG_LINK = 9,
        TAG_META = 10,
        TAG_NOBR = 11,
        TAG_SPAN = 12,
        TAG_STYLE = 13,
        TAG_TABLE = 14,
        TAG_TITLE = 15,
        TAG_TD = 16,
        TAG_TR = 17,
        TAG_U = 18,
        TAG_PRE = 19,
        ATTR_VALUE_ONLY = 20, // no name: the quoted value alone
        ATTR_ALIGN = 21,
        ATTR_CELLPADDING = 22,
        ATTR_CELLSPACING = 23,
        ATTR_CLASS = 24,
        ATTR_COLSPAN = 25,
        ATTR_CONTENT = 26,
        ATTR_HEIGHT = 27,
        ATTR_HREF = 28,
        ATTR_HTTP_EQUIV = 29,
        ATTR_NAME = 30,
        ATTR_REL = 31,
        ATTR_ROWSPAN = 32,
        ATTR_STYLE = 33,
        ATTR_TYPE = 34,
        ATTR_VALIGN = 35,
        ATTR_WIDTH = 36,
        ATTR_XMLNS = 37,
    };

    enum TagKind : std::uint32_t { START_TAG = 0, END_TAG = 1, EMPTY_TAG = 2 };

    struct Attribute {
        std::uint32_t Name;
        std::string Value;
    };
    using AttributeList = std::vector<Attribute>;
    using ClassList = std::vector<std::string>;

    // "ZorvoConverters 1.10 (Build 791)", the GENERATOR meta of every page.
    static const std::string BANNER;
    static constexpr char XHTML_STRICT_PUBLIC_ID[] = "-//W3C//DTD XHTML 1.0 Strict//EN";
    // The usual second identifier of the DOCTYPE (the configuration's default).
    static constexpr char XHTML_STRICT_SYSTEM_ID[] = "http://www.w3.org/TR/xhtml1/DTD/xhtml1-strict.dtd";
    static constexpr char XHTML_NAMESPACE[] = "http://www.w3.org/1999/xhtml";
    // Entities the device writes.
    static constexpr char NBSP[] = "&nbsp;";
    static constexpr char BULLET[] = "&bull;";
    static constexpr char TAB[] = "&#09;";
    // The largest pixel value written.
    static constexpr std::uint32_t MAX_PIXELS = 5000;

    // `output`: where everything goes; it must outlive the generator.
    explicit HTMLGenerator(Vorsk::BinaryStreamBuf& output);
    ~HTMLGenerator();

    HTMLGenerator(const HTMLGenerator&) = delete;
    HTMLGenerator& operator=(const HTMLGenerator&) = delete;

    Vorsk::BinaryStreamBuf& Output() const { return m_Output; }

    // While set, WriteText keeps line feeds and carriage returns as they are.
    bool Preformatted() const { return m_Preformatted; }
    void Preformatted(bool preformatted) { m_Preformatted = preformatted; }

    // ---- The pending text ----
    // Appends one tag: tabs, "<", "/" for an end tag, the name, each
    // attribute (a blank, name="value"; the quoted value alone for
    // ATTR_VALUE_ONLY), " /" for an empty-element tag, ">", line feeds.
    void WriteTag(std::uint32_t name, TagKind kind, std::uint32_t tabs = 0, std::uint32_t lineFeeds = 0,
                  const AttributeList& attributes = AttributeList());
    // The same with one attribute.
    void WriteTagWithAttribute(std::uint32_t name, TagKind kind, std::uint32_t tabs, std::uint32_t lineFeeds,
                               std::uint32_t attribute, std::string value);
    // Appends raw text (entities, tabs, line feeds).
    void Append(std::string_view text) { m_Pending.append(text); }
    // Writes the pending text to the output; nothing when it is empty.
    void Flush();

    // Appends `value` in decimal to `text`.
    static void AppendNumber(std::uint32_t value, std::string& text);
    // Appends the classes separated by blanks, with one blank before them
    // when `text` was not empty.
    static void AppendClasses(const ClassList& classes, std::string& text);
    // Appends the escape of one character (see above) to `text`.
    static void EscapeCharacter(char16_t c, std::u16string& text);

    // ---- Elements ----
    // The DOCTYPE, "html", "head", "title", the three metas, the style
    // sheet link when `styleSheetLink` is not empty, and the opening
    // "style" tag.
    void WriteDocumentHead(const std::u16string& title, const std::string& styleSheetLink,
                           const std::string& documentType);
    // The closing "style" and "head" tags and the opening "body" and "div".
    void WriteHeadEnd();
    // The closing "div", "body" and "html" tags.
    void WriteDocumentEnd();
    // A string in "b", "i", an underline span and a link as its attributes
    // bits 0x1, 0x2, 0x4 and the link ask, escaped.
    void WriteText(const ConverterString& text, const std::u16string& link);
    // The same inside a span placed at the string's position on a page of
    // `pageHeight` units: X times `xFactor`; Y from the top as it stands
    // when `fromTop`, else the page height less Y and the font size, times
    // `yFactor`. Without a position the span only keeps the text on one line.
    void WritePositionedText(const ConverterString& text, const std::u16string& link, bool fromTop,
                             std::uint32_t pageHeight, float xFactor, float yFactor);
    // A page's header table ("Page N - title") and the opening of its
    // content cell, of the given height and width in pixels when set.
    void OpenPage(std::uint32_t number, std::uint32_t height, std::uint32_t width, const std::u16string& title,
                  const ClassList& classes);
    // Closes what OpenPage opened.
    void ClosePage();
    // A "table" start tag with the class of style `styleId` (when set), the
    // classes, and an absolute position when `left` or `top` is set (the
    // other one then written as 5000).
    void OpenTable(std::uint32_t styleId, std::uint32_t left, std::uint32_t top, const ClassList& classes);
    void OpenRow(std::uint32_t styleId, const ClassList& classes);
    // A "td" start tag with the classes of the cell style, the classes, the
    // font, the alignments, and the spans when they are set and not 1.
    void OpenCell(std::uint32_t styleId, std::uint32_t columnSpan, std::uint32_t rowSpan, AlignmentTypes alignment,
                  VerticalAlignmentTypes verticalAlignment, std::uint32_t fontId, const ClassList& classes);
    void OpenAlignmentDiv(AlignmentTypes alignment);
    void OpenFontSpan(std::uint32_t fontId);
    // A lone tag without tabs or line feeds, such as "</td>", flushed.
    void WriteSimpleTag(std::uint32_t name, TagKind kind);

    // ---- CSS rules, one line each ----
    void WriteFontStyle(std::uint32_t id, const std::string& family, std::uint32_t size, std::uint32_t color);
    void WriteTableStyle(std::uint32_t id, const TableStyle& style);
    // Nothing when the height is unset.
    void WriteRowStyle(std::uint32_t id, std::uint32_t height);
    // One "border" for four equal sides, else a rule per side that has a
    // width other than 0 and a colour.
    void WriteCellStyle(std::uint32_t id, const CellStyle& style);

private:
    // Escaping goes a block of units at a time through a scratch area that
    // holds the longest escape of each: "&thetasym;", 10 bytes.
    static constexpr std::size_t ESCAPE_BLOCK = 4096;
    static constexpr std::size_t MAX_ESCAPE_BYTES = 10;

    // Appends `text` escaped and in UTF-8 to `out`, or writes it to the
    // output when `out` is null, in one pass. With `breakLines`,
    // a carriage return, a line feed or the pair of them becomes "<br />"
    // and a line feed. A surrogate pair becomes its character (cleaned
    // strings hold none; titles and links may); a lone half becomes a blank.
    void AppendEscaped(const std::u16string& text, std::string* out, bool breakLines);

    Vorsk::BinaryStreamBuf& m_Output;
    std::string m_Pending;
    AttributeList m_Attributes;
    ClassList m_Classes;
    bool m_Preformatted = false;
    // Scratch text kept for its capacity.
    std::string m_Narrow;
    std::unique_ptr<char[]> m_Scratch;
};

} // namespace ZorvoConvertersNS
