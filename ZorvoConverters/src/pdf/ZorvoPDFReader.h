#pragma once
// The PDF reader: poppler behind a small module (ZorvoPDFReaderModule in
// pdfreader/) that the reader program loads (ZorvoPDFReaderProtocol.h), so
// that the processes that never read a PDF (the index tools, the service
// before its first conversion) neither load poppler and the libraries it
// needs nor pay their relocations at start, and that a page without end
// is ended with its conversion.
//
// The module, "libZorvoPDFReader.so" beside the conversion library, has
// one entry, PDF_READER_ENTRY, a PDFReaderOpen. It throws nothing: a
// document it cannot open is a null document, a page it cannot read a
// false ReadPage.

#include <ctime>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

// A word as the reader finds it on a page. Boxes are in the reader's
// display space (points, y growing downward from the top of the displayed
// page); rotation in quarter turns clockwise (see ZorvoPDFLineBuilder.h).
struct PDFWord {
    std::u16string text;
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    int rotation = 0;
    double fontSize = 0;
    bool spaceAfter = false;
};

struct PDFPageContent {
    // The crop box's size as displayed (the page's own rotation applied),
    // as the file gives it: possibly zero, huge or not finite.
    double width = 0;
    double height = 0;
    // In the reader's reading order; a word's font size is its box's
    // height when the reader has no font information.
    std::vector<PDFWord> words;
};

class PDFReaderDocument {
public:
    virtual ~PDFReaderDocument() = default;

    // Locked by a user password.
    virtual bool IsLocked() const = 0;
    virtual int Pages() const = 0;
    virtual bool MayCopy() const = 0;
    virtual bool MayExtractForAccessibility() const = 0;
    // A text of the information dictionary ("Title", "Author"...), empty
    // when missing.
    virtual std::u16string InfoText(const char* key) const = 0;
    // A date of the information dictionary, or -1.
    virtual std::time_t InfoDate(const char* key) const = 0;
    // Page `index` (from 0); false when the reader cannot give it.
    virtual bool ReadPage(int index, PDFPageContent& page) const = 0;
};

// Opens the file at `path` (UTF-8); null when it cannot be opened.
using PDFReaderOpen = PDFReaderDocument* (*)(const char* path);

inline constexpr char PDF_READER_MODULE[] = "libZorvoPDFReader.so";
inline constexpr char PDF_READER_ENTRY[] = "ZorvoOpenPDFDocument";

} // namespace ZorvoConvertersNS
