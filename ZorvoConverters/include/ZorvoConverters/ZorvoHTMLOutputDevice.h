#pragma once
// HTMLOutputDevice: the device of output type 2, which writes the viewable
// copy of a converted document: one XHTML 1.0 Strict page in UTF-8.
//
// Sections, paragraph indents, bullets, tables, rows and cells become
// tables whose look comes from CSS classes (HTMLStyleManager numbers them,
// HTMLStyleSheet names the fixed ones); pages become framed blocks headed
// "Page N - title"; strings become escaped text with bold, italic,
// underline and link markup, and in positioned documents absolutely placed
// spans inside their page. Sizes and positions are multiplied by the start
// record's factors and capped at 5000 pixels when written.
//
// The head must list the rules of every style the body used, known only
// at the end, so the body goes to a disk-spilling buffer of the device's
// own while the conversion runs, and EndDocument writes the byte-order
// mark, the head, the style sheet (when merged; otherwise the head links
// to its file), the style rules and the body into the output buffer. Size
// is the body's size. Strings with bit 0x080 or 0x100 go to the set-aside
// buffer (each followed by a blank) instead of the page, or nowhere.
//
// The open elements live on a stack. Converters of damaged documents break
// the calling order, and the device then keeps the page well-formed: an
// end event closes the innermost open element of its kind together with
// the elements opened inside it, and does nothing when none is open;
// EndDocument closes whatever is still open, and writes nothing when no
// document was started; a positioned string outside every page is written
// as flowing text. While the output is overridden (OverrideOutputBuffer)
// every event does nothing; in a positioned document sections and
// paragraphs do nothing.

#include <ZorvoConverters/ZorvoOutputDevice.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

class HTMLGenerator;
class HTMLStyleSheet;
struct CellStyle;

class HTMLOutputDevice : public OutputDevice {
public:
    // The kinds of open element.
    enum ELEMENT : std::uint32_t {
        ELEMENT_DOCUMENT = 1,
        ELEMENT_SECTION = 2,
        ELEMENT_PAGE = 3,
        ELEMENT_PARAGRAPH = 4,
        ELEMENT_ALIGNMENT = 5,
        ELEMENT_BULLET = 6,
        ELEMENT_TABLE = 7,
        ELEMENT_ROW = 8,
        ELEMENT_CELL = 9,
        ELEMENT_FONT = 10,
        ELEMENT_PRE_FORMATTED_TEXT = 11,
    };

    // An open element and its start parameters as given, before factors:
    // document (CSS class count), section (width), page (height, width),
    // paragraph (first-line, left and right indents), alignment, table
    // (width), row (height), cell (width), font (id).
    struct ElementInfo {
        ELEMENT Element;
        std::uint32_t Param1;
        std::uint32_t Param2;
        std::uint32_t Param3;
        // A string was written in it or in an element inside it.
        bool HasContent;
    };

    // The body's memory chunks and the bytes it keeps in memory.
    static constexpr std::uint32_t BODY_CHUNK_SIZE = 4096;
    static constexpr std::uint32_t BODY_MEMORY_LIMIT = 32768;

    // `styleSheet` (may be null: no sheet) is shared and only read;
    // `documentType` is the DOCTYPE's second identifier.
    HTMLOutputDevice(Vorsk::BinaryStreamBuf* output, const std::string& temporaryPath, std::uint32_t outputFlags,
                     const Vorsk::SmartPtrToConst<HTMLStyleSheet>& styleSheet, const std::string& documentType,
                     std::uint32_t maxOutputSize, const Buffers& extra = Buffers());
    ~HTMLOutputDevice() override;

    // HTML (1) and OUTPUT_HTML.
    VorskDetection::DocumentTypes GetOutputFileFormat() const override;
    std::uint32_t GetOutputTypes() const override;
    std::uint32_t Size() const override;

    std::uint32_t DefineFontName(const DefineFontNameParams& params) override;
    std::uint32_t DefineFont(const DefineFontParams& params) override;
    void EndDocument() override;
    void StartSection(const StartSectionParams& params) override;
    void EndSection() override;
    void StartPage(const StartPageParams& params) override;
    void EndPage() override;
    void StartParagraph(const StartParagraphParams& params) override;
    void EndParagraph() override;
    void StartAlignment(const StartAlignmentParams& params) override;
    void EndAlignment() override;
    void StartBullet() override;
    void EndBullet() override;
    void StartTable(const StartTableParams& params) override;
    void EndTable() override;
    void StartRow(const StartRowParams& params) override;
    void EndRow() override;
    void StartCell(const StartCellParams& params) override;
    void EndCell() override;
    void StartFont(const StartFontParams& params) override;
    void EndFont() override;
    void StartPreFormattedText() override;
    void EndPreFormattedText() override;
    // Reads the document type after the base's part.
    void CreateFromStream(Vorsk::BinaryStream& stream, const ConvertersFactory& factory,
                          const BufferFactory& buffers) override;

    const std::string& DocumentType() const { return m_DocumentType; }
    // The open elements, outermost first.
    const std::vector<ElementInfo>& Elements() const { return m_Elements; }

protected:
    void vStartDocument(const StartDocumentParams& params) override;
    void vWriteString(const ConverterString& text, const std::u16string& link) override;
    // Empties the body and the element stack.
    void vClear() override;
    // The document type after the base's part.
    void vWritePreConversionDataToStream(Vorsk::BinaryStream& stream) const override;

private:
    // The gate of sections and paragraphs.
    bool Flowing() const { return !IsOverridden() && !IsPositioned(); }
    void StartElement(ELEMENT element, std::uint32_t param1 = NOT_SET, std::uint32_t param2 = NOT_SET,
                      std::uint32_t param3 = NOT_SET);
    // Pops the top record; its content marks the record below it.
    void EndElement();
    std::uint32_t GetElementCount(ELEMENT element) const;
    // The outermost open element of that kind, or null.
    ElementInfo* GetElement(ELEMENT element);
    // Closes the innermost open element of that kind and those inside it.
    void End(ELEMENT element);
    // Writes the closing of the top element and pops it.
    void CloseTop();
    // Writes raw text to the body.
    void Body(const char* text);
    std::uint32_t CellStyleOf(const CellStyle& style);

    std::unique_ptr<HTMLGenerator> m_Head;
    std::string m_DocumentType;
    std::unique_ptr<VorskFile::DiskBuffer> m_BodyBuffer;
    std::unique_ptr<HTMLGenerator> m_Body;
    Vorsk::SmartPtrToConst<HTMLStyleSheet> m_StyleSheet;
    std::vector<ElementInfo> m_Elements;
};

} // namespace ZorvoConvertersNS
