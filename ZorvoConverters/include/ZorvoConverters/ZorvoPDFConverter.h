#pragma once
// PDFConverter: PDF documents as positioned strings, page by page, with
// their information and copy protection.
//
// The input is copied into a private temporary file (created new, mode
// 0600, in the converter's temporary folder or else the user's private
// temporary directory, removed on every path) and the reader opens that
// file, so the document is never held in memory twice and only one page's
// words are in memory at a time.
//
// What the conversion gives:
//   - a document that cannot be opened: CorruptedDocumentException;
//     locked by a user password: EncryptedDocumentException;
//   - copying refused by the document's permissions: the information's
//     DocumentCopyProtected is set and the text converts; copying and
//     extraction for accessibility both refused:
//     CopyProtectedDocumentException;
//   - the information: Title, Author, and the fields "Subject",
//     "Keywords", "Creator", "Producer", "CreationDate" and
//     "ModificationDate" (dates as DateTime, in UTC) when the document has
//     them, and "NumberOfPages"; the document's Date is its modification
//     date, else its creation date;
//   - a positioned document of class "pdfDocument", then each page as
//     StartPage (height and width in points as displayed, the page's own
//     rotation applied; class "pdfPage"), its line strings and EndPage.
//     A page the reader cannot read is left out. The stop flag and the
//     progress are taken at every page.
//
// Line strings: the reader's words in its reading order, consecutive words
// joined when they share a rotation and a font size, their baselines differ
// by less than LINE_BASELINE_TOLERANCE font sizes and the gap between them
// is under LINE_GAP_LIMIT font sizes (an overlap of half a font size or
// more is text drawn over text), the later one starting further along the
// line; a blank goes between two joined words when the first has a
// space after it. X is the line's left edge, Y the
// page height minus its bottom (coordinates grow upward), FontSize the
// font size and Length the line's width.

#include <ZorvoConverters/ZorvoBaseConverter.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT PDFConverter : public BaseConverter {
public:
    // In font sizes: how far apart two joined words' baselines may be.
    static constexpr double LINE_BASELINE_TOLERANCE = 0.1;
    // In font sizes: the gap under which two words join.
    static constexpr double LINE_GAP_LIMIT = 1.0;

    explicit PDFConverter(const std::string& temporaryPath);
    ~PDFConverter() override;

protected:
    void vConvert(const ConvertParams& params) const override;
};

} // namespace ZorvoConvertersNS
