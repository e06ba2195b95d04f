#pragma once
// KestrovaTextExtractor: the visitor that counts the words of the accepted
// part of a layout tree, or writes its text into a stream buffer.
//
// Its constructor chooses the strategy. With all text, every table, cell and
// item is accepted. Otherwise the winning tables are selected with parameter
// set A; when they hold fewer than the coverage ratio of the tree's words,
// a second selection with parameter set B decides:
//
//   set  LowThreshold  HiThreshold  CellLowScore  WinnerLowThreshold
//   A    0.212131      0.596276     0.436295      0.453539
//   B    0.515806      0.560831     0.202551      0.568495
//   coverage ratio 0.635552
//
// The text written is the accepted text items back to back in reading order
// (UTF-16, low byte first), with a line feed forced at the start and the end
// of every accepted table and for every accepted cell without items, unless
// the text written so far is empty or already ends with one; paragraph and
// cell ends come from the texts themselves. An extractor is used by one
// thread at a time; it does not change the tree.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaVisitor.h>

#include <VorskBase/VorskBinaryStreamFwd.h>

#include <cstdint>
#include <vector>

namespace KestrovaNS {

class KESTROVA_EXPORT KestrovaTextExtractor : public KestrovaVisitor {
public:
    // `thresholds`, when given, replaces the two parameter sets and the
    // ratio: sets A and B as four values each (low, hi, cell low, winner
    // low), then the ratio; fewer than nine values throw
    // std::invalid_argument.
    KestrovaTextExtractor(const Vorsk::SmartPtr<KTable>& table, bool allText,
                          const std::vector<double>* thresholds = nullptr);
    ~KestrovaTextExtractor() override;

    // Appends the accepted text to the buffer (which must also be readable
    // and seekable: the line-end rule reads its last character back).
    void GetText(Vorsk::BinaryStreamBuf* buffer);
    // The words of the accepted cells.
    std::uint32_t CountWords();

protected:
    // Sets the thresholds of the two parameter objects to sets A and B and
    // `ratio` to the coverage ratio.
    static void InitParameters(KRankParameters& first, KRankParameters& fallback, double& ratio);

    void VisitTableInfix(const Vorsk::SmartPtr<KTable>& table) override;
    void VisitTablePostfix(const Vorsk::SmartPtr<KTable>& table) override;
    void VisitCellInfix(const Vorsk::SmartPtr<KCell>& cell) override;
    void VisitCellText(const Vorsk::SmartPtr<KCellItem>& item) override;
    void VisitCellPostfix(const Vorsk::SmartPtr<KCell>& cell) override;

private:
    enum Mode : std::int32_t { IDLE = 0, COUNTING = 1, WRITING = 2 };

    // Writes a line feed unless the buffer is empty or ends with one.
    void EndLine();

    Vorsk::SmartPtr<KTable> m_Table;
    Mode m_Mode = IDLE;
    std::uint32_t m_Words = 0;
    Vorsk::BinaryStreamBuf* m_Buffer = nullptr;
};

} // namespace KestrovaNS
