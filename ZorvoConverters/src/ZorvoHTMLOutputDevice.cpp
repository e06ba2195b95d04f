/*
 * Turns document events into an HTML page. The body is written through m_Body into a disk-backed
 * buffer while fonts and styles are registered with the style manager; only EndDocument knows all
 * styles, so it writes them through m_Head to the real output and then copies the body behind
 * them. Each Start method pushes a record on m_Elements and opens markup, and CloseTop writes the
 * matching end tags from that record. The records also carry what later events need, such as the
 * page height and a paragraph's first-line indent.
 */
#include <ZorvoConverters/ZorvoHTMLOutputDevice.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoHTMLGenerator.h>
#include <ZorvoConverters/ZorvoHTMLStyleManager.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>

#include "ZorvoPixels.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskDetection/VorskFileDetection.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <algorithm>

namespace ZorvoConvertersNS {

namespace {

using G = HTMLGenerator;

// The UTF-8 byte order mark, which is only valid as the very first bytes of the output.
constexpr unsigned char UTF8_MARK[] = {0xEF, 0xBB, 0xBF};
// The width of a bullet's cell, per level of bullets.
constexpr std::uint32_t BULLET_WIDTH = 40;
// Units of first-line indent per "&nbsp;".
constexpr std::uint32_t INDENT_PER_SPACE = 5;

bool IsSet(std::uint32_t value)
{
    return value != NOT_SET;
}

} // namespace

// m_Body writes into *m_BodyBuffer, so the buffer has to be constructed first. Members are
// initialised in the order of their declaration in the class, not in the order of this list, so
// that order must be kept there.
HTMLOutputDevice::HTMLOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath,
                                   std::uint32_t outputFlags, const Vorsk::SmartPtrToConst<HTMLStyleSheet>& styleSheet,
                                   const std::string& documentType, std::uint32_t maxOutputSize,
                                   const Buffers& extra)
    : OutputDevice(output, temporaryPath, outputFlags, maxOutputSize, extra),
      m_DocumentType(documentType),
      m_BodyBuffer(std::make_unique<VorskFile::DiskBuffer>(temporaryPath, BODY_CHUNK_SIZE, BODY_MEMORY_LIMIT)),
      m_Body(std::make_unique<HTMLGenerator>(*m_BodyBuffer)),
      m_StyleSheet(styleSheet)
{
    SetStyleManager(Vorsk::SmartPtr<HTMLStyleManager>(new HTMLStyleManager));
}

HTMLOutputDevice::~HTMLOutputDevice() = default;

VorskDetection::DocumentTypes HTMLOutputDevice::GetOutputFileFormat() const
{
    return VorskDetection::DOC_HTML;
}

std::uint32_t HTMLOutputDevice::GetOutputTypes() const
{
    return OUTPUT_HTML;
}

// Counts the buffered body only; the head and the style rules, which go straight to the output,
// are not part of it.
std::uint32_t HTMLOutputDevice::Size() const
{
    return m_BodyBuffer->Size();
}

// While the device is overridden nothing is registered, and NOT_SET is returned in place of an ID.
std::uint32_t HTMLOutputDevice::DefineFontName(const DefineFontNameParams& params)
{
    return IsOverridden() ? NOT_SET : StyleManager()->RegisterFontFamily(params.Name, params.FixedPitch, params.Serif);
}

std::uint32_t HTMLOutputDevice::DefineFont(const DefineFontParams& params)
{
    return IsOverridden() ? NOT_SET : StyleManager()->RegisterFont(params.FontNameID, params.Size, params.Color);
}

// ---- The element stack ----

void HTMLOutputDevice::StartElement(ELEMENT element, std::uint32_t param1, std::uint32_t param2, std::uint32_t param3)
{
    m_Elements.push_back(ElementInfo{element, param1, param2, param3, false});
}

// Content is passed on to the parent, so a cell counts as filled when only a paragraph or font
// inside it received text. The stack must not be empty.
void HTMLOutputDevice::EndElement()
{
    const bool hadContent = m_Elements.back().HasContent;
    m_Elements.pop_back();
    if (hadContent && !m_Elements.empty())
        m_Elements.back().HasContent = true;
}

std::uint32_t HTMLOutputDevice::GetElementCount(ELEMENT element) const
{
    return static_cast<std::uint32_t>(std::count_if(m_Elements.begin(), m_Elements.end(),
                                                    [element](const ElementInfo& info) { return info.Element == element; }));
}

// Searches from the bottom of the stack and so finds the outermost match, while End looks for the
// innermost. The pointer goes into m_Elements and is valid only until the next push or pop.
HTMLOutputDevice::ElementInfo* HTMLOutputDevice::GetElement(ELEMENT element)
{
    const auto found = std::find_if(m_Elements.begin(), m_Elements.end(),
                                    [element](const ElementInfo& info) { return info.Element == element; });
    return found != m_Elements.end() ? &*found : nullptr;
}

// Closes the innermost matching element and everything opened inside it, which keeps the tags
// nested when an end event is missing. An end without a matching start is ignored.
void HTMLOutputDevice::End(ELEMENT element)
{
    if (IsOverridden())
        return;
    const auto innermost = std::find_if(m_Elements.rbegin(), m_Elements.rend(),
                                        [element](const ElementInfo& info) { return info.Element == element; });
    if (innermost == m_Elements.rend())
        return;
    // The depth is the position of the match counted from the bottom. With page, table, row and
    // cell open, ending the table gives 2, and closing goes on until only the page is left.
    const std::size_t depth = static_cast<std::size_t>(m_Elements.rend() - innermost);
    while (m_Elements.size() >= depth)
        CloseTop();
}

// Writes the end tags for the innermost element and pops it. Each case mirrors what the Start
// method opened, so the two have to be changed together. The flushes move the tags into the body
// buffer, from which EndDocument copies.
void HTMLOutputDevice::CloseTop()
{
    // A copy, because EndElement removes the record from the stack.
    const ElementInfo record = m_Elements.back();
    switch (record.Element) {
    case ELEMENT_DOCUMENT:
        // Param1 is the number of document classes; the wrapping table was opened only if there
        // were some.
        if (record.Param1 > 0) {
            m_Body->WriteTag(G::TAG_TD, G::END_TAG);
            m_Body->WriteTag(G::TAG_TR, G::END_TAG);
            m_Body->WriteTag(G::TAG_TABLE, G::END_TAG);
            m_Body->Flush();
        }
        break;
    case ELEMENT_SECTION:
        m_Body->WriteTag(G::TAG_TD, G::END_TAG);
        m_Body->WriteTag(G::TAG_TR, G::END_TAG);
        m_Body->WriteTag(G::TAG_TABLE, G::END_TAG);
        m_Body->Flush();
        break;
    case ELEMENT_PAGE:
        m_Body->ClosePage();
        break;
    case ELEMENT_PARAGRAPH: {
        // These conditions must repeat those in StartParagraph, which decided whether a table was
        // opened. The bullet count is the same as then, because anything opened inside the
        // paragraph has been closed by now and the elements below it have not changed.
        const bool indented = IsSet(record.Param2) || IsSet(record.Param3);
        const bool bullets = GetElementCount(ELEMENT_BULLET) > 0;
        if (indented || bullets)
            m_Body->WriteTag(G::TAG_TD, G::END_TAG);
        // A right indent is an empty cell of that width after the text's cell, so it can only be
        // written once the text is complete.
        if (IsSet(record.Param3)) {
            CellStyle right;
            right.Width = record.Param3;
            m_Body->OpenCell(CellStyleOf(right), NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {});
            m_Body->WriteTag(G::TAG_TD, G::END_TAG);
        }
        if (indented || bullets) {
            m_Body->WriteTag(G::TAG_TR, G::END_TAG);
            m_Body->WriteTag(G::TAG_TABLE, G::END_TAG, 0, 1);
        }
        m_Body->Flush();
        break;
    }
    case ELEMENT_ALIGNMENT:
        m_Body->WriteSimpleTag(G::TAG_DIV, G::END_TAG);
        break;
    // A bullet has no markup of its own; it is on the stack to be counted by paragraphs.
    case ELEMENT_BULLET:
        break;
    case ELEMENT_TABLE:
        m_Body->WriteTag(G::TAG_TABLE, G::END_TAG, 0, 1);
        m_Body->Flush();
        break;
    case ELEMENT_ROW:
        m_Body->WriteTag(G::TAG_TR, G::END_TAG, 1, 1);
        m_Body->Flush();
        break;
    case ELEMENT_CELL:
        // A cell without any string gets a non-breaking space, as browsers may otherwise collapse
        // it or leave out its borders. In positioned output this is not done.
        if (!record.HasContent && !IsPositioned())
            m_Body->Append(G::NBSP);
        m_Body->WriteTag(G::TAG_TD, G::END_TAG, 0, 1);
        m_Body->Flush();
        break;
    case ELEMENT_FONT:
        m_Body->WriteSimpleTag(G::TAG_SPAN, G::END_TAG);
        break;
    case ELEMENT_PRE_FORMATTED_TEXT:
        // Without this reset, later text would keep its raw line ends instead of getting break
        // tags.
        m_Body->Preformatted(false);
        m_Body->WriteSimpleTag(G::TAG_PRE, G::END_TAG);
        break;
    }
    EndElement();
}

void HTMLOutputDevice::Body(const char* text)
{
    m_Body->Append(text);
    m_Body->Flush();
}

// Registers the style and returns its ID, which OpenCell turns into the class "cS" plus the
// number.
std::uint32_t HTMLOutputDevice::CellStyleOf(const CellStyle& style)
{
    return StyleManager()->RegisterCellStyle(style);
}

// ---- The document ----

void HTMLOutputDevice::vStartDocument(const StartDocumentParams& params)
{
    if (IsOverridden() || OutputBuffer() == nullptr)
        return;
    // The class count is stored so that CloseTop knows whether to close the table opened below.
    StartElement(ELEMENT_DOCUMENT, static_cast<std::uint32_t>(params.CSSClasses.size()));
    OutputBuffer()->Write(UTF8_MARK, sizeof UTF8_MARK);
    // From here on a non-null m_Head means that a document is in progress, and EndDocument does
    // nothing without it.
    m_Head = std::make_unique<HTMLGenerator>(*OutputBuffer());
    // A merged style sheet is written into the page by EndDocument, so only one kept apart needs a
    // link.
    const std::string link =
        m_StyleSheet.IsNull() || m_StyleSheet->IsMerged() ? std::string() : m_StyleSheet->FileName();
    m_Head->WriteDocumentHead(GenerateDocumentTitle(params.Title), link, m_DocumentType);
    if (!params.CSSClasses.empty()) {
        // The document's classes are attached to a table with one cell that encloses the whole
        // body.
        m_Body->OpenTable(NOT_SET, NOT_SET, NOT_SET, params.CSSClasses);
        m_Body->OpenRow(NOT_SET, {});
        m_Body->OpenCell(NOT_SET, NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {});
    }
}

// Puts the page together: style rules into the open style element, end of the head, buffered body,
// closing tags. This order is fixed, since the output is written front to back.
void HTMLOutputDevice::EndDocument()
{
    if (IsOverridden() || m_Head == nullptr)
        return;
    // Whatever is still open (after an overflow, or in a damaged document)
    // closes first, so that the page stays whole.
    const auto document = std::find_if(m_Elements.rbegin(), m_Elements.rend(),
                                       [](const ElementInfo& info) { return info.Element == ELEMENT_DOCUMENT; });
    if (document != m_Elements.rend()) {
        const std::size_t depth = static_cast<std::size_t>(m_Elements.rend() - document);
        while (m_Elements.size() >= depth)
            CloseTop();
    }
    // Takes care of records below the document's, or of all of them when there is no document
    // record.
    while (!m_Elements.empty())
        CloseTop();
    // The merged sheet comes before the generated styles, so where both have rules of equal weight
    // the generated ones win in CSS.
    if (!m_StyleSheet.IsNull() && m_StyleSheet->IsMerged())
        m_StyleSheet->Output(*m_Head);
    StyleManager()->OutputStyles(*m_Head);
    m_Head->WriteHeadEnd();
    // The read position has to be at the start for the copy to take in the whole body.
    // WriteHeadEnd has flushed m_Head by now, so the copied bytes land behind the head.
    m_BodyBuffer->SeekG(0);
    m_BodyBuffer->Copy(*OutputBuffer(), 0xFFFFFFFF);
    m_BodyBuffer->Clear();
    m_Head->WriteDocumentEnd();
    // Dropping the head generator makes a second EndDocument a no-op.
    m_Head.reset();
}

// ---- Structure ----

void HTMLOutputDevice::StartSection(const StartSectionParams& params)
{
    if (!Flowing())
        return;
    StartElement(ELEMENT_SECTION, params.Width);
    m_Body->OpenTable(StyleManager()->RegisterTableStyle(TableStyle{params.Width}), NOT_SET, NOT_SET,
                      params.CSSClasses);
    m_Body->OpenRow(NOT_SET, {});
    CellStyle cell;
    cell.Width = params.Width;
    m_Body->OpenCell(CellStyleOf(cell), NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {});
}

void HTMLOutputDevice::EndSection()
{
    if (Flowing())
        End(ELEMENT_SECTION);
}

void HTMLOutputDevice::StartPage(const StartPageParams& params)
{
    if (IsOverridden())
        return;
    // The record keeps the unscaled height, because vWriteString hands it to WritePositionedText,
    // which compares it with unscaled string positions; only the markup below gets scaled values.
    StartElement(ELEMENT_PAGE, params.Height, params.Width);
    // The page is counted first, so PageCount() already includes it when the heading is written.
    CountPage();
    m_Body->OpenPage(PageCount(), Detail::ScaleField(params.Height, YFactor()),
                     Detail::ScaleField(params.Width, XFactor()), params.Title, params.CSSClasses);
}

void HTMLOutputDevice::EndPage()
{
    End(ELEMENT_PAGE);
}

// Indents and bullets are laid out as one table row: an empty cell for the left indent, a cell for
// the bullet, then the cell that receives the text. A paragraph with neither opens no markup at
// all. The right indent is added on closing.
void HTMLOutputDevice::StartParagraph(const StartParagraphParams& params)
{
    if (!Flowing())
        return;
    StartElement(ELEMENT_PARAGRAPH, params.FirstLineIndent, params.LeftIndent, params.RightIndent);
    const bool indented = IsSet(params.LeftIndent) || IsSet(params.RightIndent);
    const std::uint32_t bullets = GetElementCount(ELEMENT_BULLET);
    if (indented || bullets > 0) {
        m_Body->OpenTable(NOT_SET, NOT_SET, NOT_SET, {});
        m_Body->OpenRow(NOT_SET, {});
    }
    if (IsSet(params.LeftIndent)) {
        CellStyle left;
        left.Width = params.LeftIndent;
        m_Body->OpenCell(CellStyleOf(left), NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {});
        m_Body->WriteTag(G::TAG_TD, G::END_TAG);
        Body("\n\t");
    }
    if (bullets > 0) {
        CellStyle bullet;
        // The bullet moves right with each open level: two nested bullets give a cell of 40 * 2 =
        // 80.
        bullet.Width = BULLET_WIDTH * bullets;
        m_Body->OpenCell(CellStyleOf(bullet), NOT_SET, NOT_SET, ALIGN_CENTER, VERT_ALIGN_TOP, NOT_SET, {});
        m_Body->OpenAlignmentDiv(ALIGN_RIGHT);
        m_Body->Append(G::BULLET);
        for (int i = 0; i < 4; ++i)
            m_Body->Append(G::NBSP);
        m_Body->WriteTag(G::TAG_DIV, G::END_TAG);
        m_Body->WriteSimpleTag(G::TAG_TD, G::END_TAG);
    }
    if (indented || bullets > 0)
        m_Body->OpenCell(NOT_SET, NOT_SET, NOT_SET, ALIGN_NONE, VERT_ALIGN_NONE, NOT_SET, {});
}

void HTMLOutputDevice::EndParagraph()
{
    if (Flowing())
        End(ELEMENT_PARAGRAPH);
}

void HTMLOutputDevice::StartAlignment(const StartAlignmentParams& params)
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_ALIGNMENT, params.Alignment);
    m_Body->OpenAlignmentDiv(params.Alignment);
}

void HTMLOutputDevice::EndAlignment()
{
    End(ELEMENT_ALIGNMENT);
}

// Only pushes a record; the bullet sign itself is written by the next StartParagraph.
void HTMLOutputDevice::StartBullet()
{
    if (!IsOverridden())
        StartElement(ELEMENT_BULLET);
}

void HTMLOutputDevice::EndBullet()
{
    End(ELEMENT_BULLET);
}

// Width and position are scaled to the output, while the border width is passed on as it is.
void HTMLOutputDevice::StartTable(const StartTableParams& params)
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_TABLE, params.Width);
    const TableStyle style{Detail::ScaleField(params.Width, XFactor()), params.BorderWidth, params.BorderColor};
    m_Body->OpenTable(StyleManager()->RegisterTableStyle(style), Detail::ScaleField(params.X, XFactor()),
                      Detail::ScaleField(params.Y, YFactor()), params.CSSClasses);
    Body("\n");
}

void HTMLOutputDevice::EndTable()
{
    End(ELEMENT_TABLE);
}

void HTMLOutputDevice::StartRow(const StartRowParams& params)
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_ROW, params.Height);
    // The tab waits in the generator and goes out with the row tag, as OpenRow flushes both.
    m_Body->Append("\t");
    m_Body->OpenRow(StyleManager()->RegisterRowStyle(Detail::ScaleField(params.Height, YFactor())), params.CSSClasses);
    Body("\n");
}

void HTMLOutputDevice::EndRow()
{
    End(ELEMENT_ROW);
}

void HTMLOutputDevice::StartCell(const StartCellParams& params)
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_CELL, params.Width);
    // The values are matched to the fields of CellStyle by position, so their order has to follow
    // that type. As with tables, only the width is scaled.
    const CellStyle style{Detail::ScaleField(params.Width, XFactor()),
                          params.BackgroundColor,
                          params.LeftBorderWidth,
                          params.LeftBorderColor,
                          params.RightBorderWidth,
                          params.RightBorderColor,
                          params.TopBorderWidth,
                          params.TopBorderColor,
                          params.BottomBorderWidth,
                          params.BottomBorderColor};
    m_Body->Append("\t\t");
    m_Body->OpenCell(CellStyleOf(style), params.ColumnSpan, params.RowSpan, params.Alignment,
                     params.VerticalAlignment, params.FontID, params.CSSClasses);
}

void HTMLOutputDevice::EndCell()
{
    End(ELEMENT_CELL);
}

void HTMLOutputDevice::StartFont(const StartFontParams& params)
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_FONT, params.FontID);
    m_Body->OpenFontSpan(params.FontID);
}

void HTMLOutputDevice::EndFont()
{
    End(ELEMENT_FONT);
}

// While the flag is set, WriteText leaves line ends alone, and the pre element displays them.
void HTMLOutputDevice::StartPreFormattedText()
{
    if (IsOverridden())
        return;
    StartElement(ELEMENT_PRE_FORMATTED_TEXT);
    m_Body->Preformatted(true);
    m_Body->WriteSimpleTag(G::TAG_PRE, G::START_TAG);
}

void HTMLOutputDevice::EndPreFormattedText()
{
    End(ELEMENT_PRE_FORMATTED_TEXT);
}

// ---- Strings ----

void HTMLOutputDevice::vWriteString(const ConverterString& text, const std::u16string& link)
{
    if (IsOverridden())
        return;
    // Marked before the string is sorted out below, so even a set-aside or hidden string counts as
    // content of its element.
    if (!m_Elements.empty())
        m_Elements.back().HasContent = true;
    const bool setAside =
        (text.StringAttributes() & (ConverterString::STRING_SET_ASIDE | ConverterString::STRING_HIDDEN)) != 0;
    if (!IsPositioned()) {
        // Only the first string of a paragraph is indented.
        ElementInfo* paragraph = GetElement(ELEMENT_PARAGRAPH);
        if (paragraph != nullptr && IsSet(paragraph->Param1) && paragraph->Param1 != 0) {
            const std::uint32_t left = IsSet(paragraph->Param2) ? paragraph->Param2 : 0;
            // The left indent already moves the text, so only the difference is filled: a
            // first-line indent of 50 with a left indent of 20 gives 30 / 5 = 6 spaces. The mask
            // keeps the number at 255 or less.
            const std::uint32_t spaces = ((paragraph->Param1 - left) / INDENT_PER_SPACE) & 0xFF;
            for (std::uint32_t i = 0; i < spaces; ++i)
                m_Body->Append(G::NBSP);
            m_Body->Flush();
            // Clearing the stored indent is what stops the following strings of the paragraph from
            // being indented again.
            paragraph->Param1 = NOT_SET;
        }
    }
    // Set-aside and hidden strings never reach the page. They go to the extra buffer as raw UTF-16
    // units in the machine's byte order, each followed by a blank to part it from the next;
    // without that buffer they are dropped.
    if (setAside) {
        Vorsk::BinaryStreamBuf* buffer = GetExtraBuffer(EXTRA_SET_ASIDE);
        if (buffer != nullptr) {
            const std::u16string& units = text.String();
            if (!units.empty())
                buffer->Write(units.data(), static_cast<std::uint32_t>(units.size() * sizeof(char16_t)));
            const char16_t blank = u' ';
            buffer->Write(&blank, sizeof blank);
        }
        return;
    }
    const ElementInfo* page = IsPositioned() ? GetElement(ELEMENT_PAGE) : nullptr;
    // Absolute placement needs the page height, so a string outside a page, or one without a
    // position, flows as plain text.
    if (page == nullptr || !text.HasPosition()) {
        m_Body->WriteText(text, link);
        return;
    }
    m_Body->WritePositionedText(text, link, (text.StringAttributes() & ConverterString::STRING_Y_FROM_TOP) != 0,
                                page->Param1, XFactor(), YFactor());
}

// ---- Clearing and the pipe ----

void HTMLOutputDevice::vClear()
{
    m_BodyBuffer->Clear();
    m_Head.reset();
    m_Elements.clear();
    m_Body->Preformatted(false);
}

// Reads the fields in the order in which vWritePreConversionDataToStream writes them: first those
// of the base class, then the document type. A new field must be added to both at the same place.
void HTMLOutputDevice::CreateFromStream(Vorsk::BinaryStream& stream, const ConvertersFactory& factory,
                                        const BufferFactory& buffers)
{
    OutputDevice::CreateFromStream(stream, factory, buffers);
    std::string documentType;
    stream >> documentType;
    m_DocumentType = std::move(documentType);
}

void HTMLOutputDevice::vWritePreConversionDataToStream(Vorsk::BinaryStream& stream) const
{
    OutputDevice::vWritePreConversionDataToStream(stream);
    stream << m_DocumentType;
}

} // namespace ZorvoConvertersNS
