#pragma once
// PDFLineBuilder: joins the words the PDF reader finds on a page, in its
// reading order, into the line strings the converter writes.
//
// A word joins the line being built when it has the line's rotation and
// font size (within FONT_SIZE_TOLERANCE), its baseline is less than
// baselineTolerance font sizes from the line's last word's, and the gap
// from that word to it, along the writing direction, is under gapLimit font
// sizes, and it starts further along than that word. An overlap of less
// than MAX_OVERLAP font sizes counts as no gap; a word that overlaps more or
// starts at or before the last one (text drawn over text, a line begun
// again) starts a new line. Joined words are separated by a
// blank when the earlier one has a space after it. Words of non-finite
// geometry or font size never join and are left out.
//
// Word boxes are in the reader's display space (points, y growing
// downward from the top of the displayed page). Rotation is the
// writing direction in quarter turns clockwise: 0 left to right, 1 top to
// bottom, 2 right to left upside down, 3 bottom to top; the baseline is
// the box's bottom, left, top or right side in turn. A finished line's X is
// its box's left edge, Y the page height minus its box's bottom, Length its
// box's width, FontSize the font size of its words.

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExport.h>

#include "ZorvoPDFReader.h"

#include <string>

namespace ZorvoConvertersNS {

class ZORVOCONVERTERS_EXPORT PDFLineBuilder {
public:
    // Font sizes this close are one size.
    static constexpr double FONT_SIZE_TOLERANCE = 0.01;
    // In font sizes: the overlap two joined words may have.
    static constexpr double MAX_OVERLAP = 0.5;

    PDFLineBuilder(double pageHeight, double baselineTolerance, double gapLimit);

    // Adds the next word. Returns true, with the line it ended in
    // `finished`, when the word starts a new line after a built one.
    bool Add(const PDFWord& word, ConverterString& finished);
    // Hands over the line being built; false when there is none.
    bool Finish(ConverterString& finished);

private:
    bool Joins(const PDFWord& word) const;
    void Take(ConverterString& finished);

    const double m_PageHeight;
    const double m_BaselineTolerance;
    const double m_GapLimit;
    bool m_Open = false;
    std::u16string m_Text;
    PDFWord m_Last;
    double m_XMin = 0, m_YMin = 0, m_XMax = 0, m_YMax = 0;
};

} // namespace ZorvoConvertersNS
