#pragma once
// HTMLStyleSheet: the CSS style sheet that every HTML page of a factory
// configuration carries, and the names of the fixed CSS classes that
// converters put on their document, page, table and cell elements.
//
// The sheet is the built-in default text (DEFAULT_TEXT, never copied), or
// a text loaded from a file or a buffer. A merged sheet (IsMerged) is
// copied into the head of every page; otherwise every page links to
// FileName and carries no text of it.
//
// A sheet is counted, built before it is shared, and then only read, by
// any number of devices and threads.
//
// Stream form (inside the factory configuration's):
//   u32 text length L, L bytes of text, IsMerged (byte), FileName (narrow
//   string form).
// The reader allocates nothing from L: the text grows as its bytes arrive,
// and a stream shorter than L ends in BinaryStreamGetEOFException with the
// sheet unchanged.

#include <ZorvoConverters/ZorvoLayoutValues.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>
#include <string_view>

namespace ZorvoConvertersNS {

class HTMLGenerator;

class HTMLStyleSheet : public Vorsk::RefCounted {
public:
    static constexpr char CSS_PAGE_HEADER[] = "documentPageHeader";
    static constexpr char CSS_COLUMN_HEADER[] = "columnHeader";
    static constexpr char CSS_ROW_HEADER[] = "rowHeader";
    static constexpr char CSS_WORD_DOCUMENT[] = "wordDocument";
    static constexpr char CSS_EXCEL_WORK_BOOK[] = "excelWorkBook";
    static constexpr char CSS_EXCEL_SPREAD_SHEET[] = "excelSpreadSheet";
    static constexpr char CSS_PDF_DOCUMENT[] = "pdfDocument";
    static constexpr char CSS_PDF_PAGE[] = "pdfPage";
    static constexpr char CSS_PPT_DOCUMENT[] = "powerPointDocument";
    static constexpr char CSS_PPT_PAGE[] = "powerPointPage";
    static constexpr char CSS_WP_DOCUMENT[] = "wordPerfectDocument";
    static constexpr char CSS_CELL_BORDER_TOP[] = "cellBorderT";
    static constexpr char CSS_CELL_BORDER_BOTTOM[] = "cellBorderB";
    static constexpr char CSS_CELL_BORDER_LEFT[] = "cellBorderL";
    static constexpr char CSS_CELL_BORDER_RIGHT[] = "cellBorderR";
    static constexpr char CSS_CELL_BORDER_TOP_BOTTOM[] = "cellBorderTB";
    static constexpr char CSS_CELL_BORDER_TOP_LEFT[] = "cellBorderTL";
    static constexpr char CSS_CELL_BORDER_TOP_RIGHT[] = "cellBorderTR";
    static constexpr char CSS_CELL_BORDER_BOTTOM_LEFT[] = "cellBorderBL";
    static constexpr char CSS_CELL_BORDER_BOTTOM_RIGHT[] = "cellBorderBR";
    static constexpr char CSS_CELL_BORDER_LEFT_RIGHT[] = "cellBorderLR";
    static constexpr char CSS_CELL_BORDER_TOP_BOTTOM_LEFT[] = "cellBorderTBL";
    static constexpr char CSS_CELL_BORDER_TOP_BOTTOM_RIGHT[] = "cellBorderTBR";
    static constexpr char CSS_CELL_BORDER_TOP_LEFT_RIGHT[] = "cellBorderTLR";
    static constexpr char CSS_CELL_BORDER_BOTTOM_LEFT_RIGHT[] = "cellBorderBLR";
    static constexpr char CSS_CELL_BORDER_TOP_BOTTOM_LEFT_RIGHT[] = "cellBorderTBLR";
    static constexpr char CSS_ALIGN_LEFT[] = "aL";
    static constexpr char CSS_ALIGN_RIGHT[] = "aR";
    static constexpr char CSS_ALIGN_CENTER[] = "aC";
    static constexpr char CSS_ALIGN_JUSTIFY[] = "aJ";
    static constexpr char CSS_VERT_ALIGN_TOP[] = "vaT";
    static constexpr char CSS_VERT_ALIGN_BOTTOM[] = "vaB";
    static constexpr char CSS_VERT_ALIGN_MIDDLE[] = "vaM";

    // The built-in rules for the classes above: 1813 bytes, CR LF lines.
    static const std::string_view DEFAULT_TEXT;

    // The default text, merged.
    HTMLStyleSheet();
    ~HTMLStyleSheet() override;

    HTMLStyleSheet(const HTMLStyleSheet&) = delete;
    HTMLStyleSheet& operator=(const HTMLStyleSheet&) = delete;

    bool IsMerged() const { return m_IsMerged; }
    // The linked file; empty unless loaded from a file without merging.
    const std::string& FileName() const { return m_FileName; }
    // The text pages copy (empty when there is none).
    std::string_view Text() const { return m_Text; }

    // The default text, merged, no file.
    void LoadDefault();
    // `merge` true: the file's whole content becomes the text (the file
    // must open: its error passes through, with IsMerged already true and
    // the text and file name unchanged). `merge` false: pages link to
    // `path` (UTF-8), which is not opened, and the sheet has no text.
    void LoadFromFile(const std::string& path, bool merge);
    // The buffer from its read position to its end becomes the text; the
    // file name is emptied, IsMerged stays as it was.
    void LoadFromBuffer(Vorsk::BinaryStreamBuf& buffer);

    // Writes the text, when there is one, to the generator's output in one write.
    void Output(HTMLGenerator& generator) const;

    // "cellBorder" and "T", "B", "L", "R" for the sides that are true, in
    // that order; empty when none is.
    static std::string CSS_CellBorder(bool top, bool bottom, bool left, bool right);
    // The class of alignments 2 to 5 and of vertical alignments 2 to 4; an
    // empty text for the others, which have no class.
    static const char* CSS_Alignment(AlignmentTypes alignment);
    static const char* CSS_VertAlignment(VerticalAlignmentTypes alignment);

private:
    friend Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HTMLStyleSheet& sheet);

    // Makes `text` the sheet's own text.
    void Own(std::string text);

    std::string m_FileName;
    bool m_IsMerged = true;
    std::string m_OwnedText;
    // DEFAULT_TEXT, m_OwnedText or nothing.
    std::string_view m_Text;
};

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const HTMLStyleSheet& sheet);
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, HTMLStyleSheet& sheet);

} // namespace ZorvoConvertersNS
