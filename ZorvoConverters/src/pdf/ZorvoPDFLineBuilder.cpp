/*
 * Builds text lines from words handed over one at a time. Add has Joins compare a usable word with
 * the last one kept in m_Last, then either extends the open line's text and box or hands that line
 * out through Take and opens another. A line comes out only when the next one begins, so Finish
 * has to follow the last Add to get the final line.
 */
#include "ZorvoPDFLineBuilder.h"

#include <algorithm>
#include <cmath>

namespace ZorvoConvertersNS {

namespace {

bool IsUsablePDFWord(const PDFWord& word)
{
    return std::isfinite(word.xMin) && std::isfinite(word.yMin) && std::isfinite(word.xMax) &&
           std::isfinite(word.yMax) && std::isfinite(word.fontSize) && word.fontSize >= 0;
}

// The baseline's coordinate across the writing direction.
double PDFBaseline(const PDFWord& word)
{
    switch (word.rotation) {
    case 1: return word.xMin;
    case 2: return word.yMin;
    case 3: return word.xMax;
    default: return word.yMax;
    }
}

// Where a word starts and ends along its writing direction, growing in
// that direction.
struct PDFExtent {
    double start;
    double end;
};

// For rotations 2 and 3 the sides are negated and swapped, so a later word still has the larger
// start. With rotation 2, x 100 to 140 gives -140 to -100 and a next word at 60 to 95 gives -95 to
// -60: a gap of 5.
PDFExtent AlongPDFLine(const PDFWord& word)
{
    switch (word.rotation) {
    case 1: return {word.yMin, word.yMax};
    case 2: return {-word.xMax, -word.xMin};
    case 3: return {-word.yMax, -word.yMin};
    default: return {word.xMin, word.xMax};
    }
}

} // namespace

PDFLineBuilder::PDFLineBuilder(double pageHeight, double baselineTolerance, double gapLimit)
    : m_PageHeight(pageHeight), m_BaselineTolerance(baselineTolerance), m_GapLimit(gapLimit)
{
}

bool PDFLineBuilder::Joins(const PDFWord& word) const
{
    if (word.rotation != m_Last.rotation || std::fabs(word.fontSize - m_Last.fontSize) > FONT_SIZE_TOLERANCE)
        return false;
    const double size = m_Last.fontSize;
    const PDFExtent before = AlongPDFLine(m_Last);
    const PDFExtent after = AlongPDFLine(word);
    const double gap = after.start - before.end;
    // Limits scale with the last word's font size; after a word of size 0 nothing joins, as no
    // distance is below 0.
    return std::fabs(PDFBaseline(word) - PDFBaseline(m_Last)) < m_BaselineTolerance * size &&
           gap < m_GapLimit * size && gap > -MAX_OVERLAP * size && after.start > before.start;
}

bool PDFLineBuilder::Add(const PDFWord& word, ConverterString& finished)
{
    if (!IsUsablePDFWord(word) || word.text.empty())
        return false;
    bool ended = false;
    if (m_Open && Joins(word)) {
        if (m_Last.spaceAfter)
            m_Text += u' ';
        m_Text += word.text;
        m_XMin = std::min(m_XMin, word.xMin);
        m_YMin = std::min(m_YMin, word.yMin);
        m_XMax = std::max(m_XMax, word.xMax);
        m_YMax = std::max(m_YMax, word.yMax);
    } else {
        if (m_Open) {
            // Has to run before m_Last is replaced below: Take reads the old line's font size from
            // it.
            Take(finished);
            ended = true;
        }
        m_Open = true;
        m_Text = word.text;
        m_XMin = word.xMin;
        m_YMin = word.yMin;
        m_XMax = word.xMax;
        m_YMax = word.yMax;
    }
    m_Last = word;
    return ended;
}

bool PDFLineBuilder::Finish(ConverterString& finished)
{
    if (!m_Open)
        return false;
    Take(finished);
    return true;
}

void PDFLineBuilder::Take(ConverterString& finished)
{
    finished = ConverterString(m_Text, 0, static_cast<float>(m_XMin), static_cast<float>(m_PageHeight - m_YMax),
                               static_cast<float>(m_Last.fontSize), static_cast<float>(m_XMax - m_XMin));
    m_Text.clear();
    m_Open = false;
}

} // namespace ZorvoConvertersNS
