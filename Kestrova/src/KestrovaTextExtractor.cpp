// The text extractor: the choice of strategy, word counting and writing.

#include <Kestrova/KestrovaTextExtractor.h>

#include "KestrovaWinnerSelection.h"

#include <Kestrova/KestrovaStatistics.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <stdexcept>

namespace KestrovaNS {

namespace {

// Read by position: KRankParameters::Init takes the four numbers in this order. A caller's
// threshold vector carries the same layout, with this set as elements 0 to 3, SET_B as 4 to 7 and
// the ratio as element 8.
constexpr double SET_A[4] = {0.212131, 0.596276, 0.436295, 0.453539};
constexpr double SET_B[4] = {0.515806, 0.560831, 0.202551, 0.568495};
// Share of the tree's words the first selection must reach. For a tree of 1000 words the limit is
// 635.552, so 635 counted words bring in the fallback set and 636 keep the first.
constexpr double COVERAGE_RATIO = 0.635552;
constexpr std::size_t THRESHOLD_VALUES = 9;

// Reads exactly four doubles from the pointer, so the caller must have checked that many are
// there.
void InitFrom(KRankParameters& parameters, const double* values)
{
    parameters.Init(values[0], values[1], values[2], values[3]);
}

// Restores the extractor's idle state when a walk ends, also by an exception.
template <class Restore>
class OnScopeExit {
public:
    explicit OnScopeExit(Restore restore) : m_Restore(restore) {}
    ~OnScopeExit() { m_Restore(); }
    // A copy would run the restore action a second time, possibly in the middle of another walk.
    OnScopeExit(const OnScopeExit&) = delete;
    OnScopeExit& operator=(const OnScopeExit&) = delete;

private:
    Restore m_Restore;
};

// The strategy needs both results: the winner set decides which tables are accepted, and the
// parameters give the score a cell must exceed.
Vorsk::SmartPtr<KestrovaVisitorStrategy> RankedStrategy(const KTable& table, const KStatistics& tree,
                                                        const Vorsk::SmartPtr<KRankParameters>& parameters)
{
    const KWinnerSet winners(new KWinnerTables);
    SelectWinningTables(table, tree, parameters, *winners);
    return Vorsk::SmartPtr<KestrovaVisitorStrategy>(new KestrovaRankedStrategy(parameters, winners));
}

} // namespace

KestrovaTextExtractor::KestrovaTextExtractor(const Vorsk::SmartPtr<KTable>& table, bool allText,
                                             const std::vector<double>* thresholds)
    : m_Table(table)
{
    if (allText) {
        Strategy(Vorsk::SmartPtr<KestrovaVisitorStrategy>(new KestrovaVisitorStrategy()));
        return;
    }
    KStatistics tree;
    // Each level of nesting takes one off the depth, so this value reaches the whole tree.
    // SelectWinningTables expects statistics of that depth.
    m_Table->Statistics(tree, 0xFFFFFFFF);
    const Vorsk::SmartPtr<KRankParameters> first(new KRankParameters());
    const Vorsk::SmartPtr<KRankParameters> fallback(new KRankParameters());
    double ratio = 0.0;
    if (thresholds != nullptr) {
        // Checked before the fixed offsets below are read. Values after the ninth are ignored.
        if (thresholds->size() < THRESHOLD_VALUES)
            throw std::invalid_argument("KestrovaTextExtractor: nine threshold values are needed");
        InitFrom(*first, thresholds->data());
        InitFrom(*fallback, thresholds->data() + 4);
        ratio = (*thresholds)[8];
    } else {
        InitParameters(*first, *fallback, ratio);
    }
    // Must be installed before CountWords runs, because that walk asks the current strategy which
    // cells count. A tree without words keeps this strategy, as 0 > 0 is false.
    Strategy(RankedStrategy(*m_Table, tree, first));
    // Too few of the page's words in the first selection: the second
    // parameter set decides.
    if (static_cast<double>(tree.Words()) * ratio > static_cast<double>(CountWords()))
        Strategy(RankedStrategy(*m_Table, tree, fallback));
}

KestrovaTextExtractor::~KestrovaTextExtractor() = default;

void KestrovaTextExtractor::InitParameters(KRankParameters& first, KRankParameters& fallback, double& ratio)
{
    InitFrom(first, SET_A);
    InitFrom(fallback, SET_B);
    ratio = COVERAGE_RATIO;
}

// Appends to what the buffer already holds. The walk itself writes through the Visit hooks, which
// find the target in m_Buffer and act according to m_Mode.
void KestrovaTextExtractor::GetText(Vorsk::BinaryStreamBuf* buffer)
{
    if (buffer == nullptr)
        throw std::invalid_argument("KestrovaTextExtractor::GetText: no buffer");
    m_Mode = WRITING;
    m_Buffer = buffer;
    const OnScopeExit idle([this] {
        m_Mode = IDLE;
        m_Buffer = nullptr;
    });
    ParseTree(m_Table);
}

// Runs the same walk as GetText with the hooks switched to adding up, so the total covers just the
// cells the current strategy lets through.
std::uint32_t KestrovaTextExtractor::CountWords()
{
    m_Mode = COUNTING;
    m_Words = 0;
    const OnScopeExit idle([this] { m_Mode = IDLE; });
    ParseTree(m_Table);
    return m_Words;
}

void KestrovaTextExtractor::EndLine()
{
    // The last whole UTF-16 unit of the buffer: a buffer of fewer than two
    // bytes has none, and gets no line feed.
    const std::uint32_t size = m_Buffer->Size();
    if (size < 2)
        return;
    m_Buffer->SeekG(2 * (size / 2 - 1));
    std::uint8_t last[2] = {0, 0};
    m_Buffer->Read(last, 2);
    // Both bytes matter: U+010A also has 0x0A as its low byte, but its high byte is 1 and it does
    // not end a line.
    if (last[0] == '\n' && last[1] == 0)
        return;
    const std::uint8_t lineFeed[2] = {'\n', 0};
    m_Buffer->Write(lineFeed, 2);
}

void KestrovaTextExtractor::VisitTableInfix(const Vorsk::SmartPtr<KTable>&)
{
    if (m_Mode == WRITING)
        EndLine();
}

// EndLine adds nothing after a line feed, so nested tables that close together leave one line end,
// not one for each level.
void KestrovaTextExtractor::VisitTablePostfix(const Vorsk::SmartPtr<KTable>&)
{
    if (m_Mode == WRITING)
        EndLine();
}

void KestrovaTextExtractor::VisitCellInfix(const Vorsk::SmartPtr<KCell>& cell)
{
    if (m_Mode == COUNTING)
        m_Words += cell->Words();
    else if (m_Mode == WRITING && cell->IsEmpty())
        EndLine();
}

void KestrovaTextExtractor::VisitCellText(const Vorsk::SmartPtr<KCellItem>& item)
{
    if (m_Mode != WRITING)
        return;
    const std::u16string& text = item->Text();
    for (std::size_t done = 0; done < text.size();) {
        // Units as bytes, low byte first, in pieces the buffer's 32-bit
        // counts can carry.
        std::uint8_t piece[4096];
        std::size_t bytes = 0;
        // The piece size is even and units go in as pairs, so a pair never overruns it. A text of
        // 5000 units is written as 4096, 4096 and 1808 bytes.
        for (; done < text.size() && bytes < sizeof(piece); ++done) {
            piece[bytes++] = static_cast<std::uint8_t>(text[done] & 0xFF);
            piece[bytes++] = static_cast<std::uint8_t>(text[done] >> 8);
        }
        m_Buffer->Write(piece, static_cast<std::uint32_t>(bytes));
    }
}

void KestrovaTextExtractor::VisitCellPostfix(const Vorsk::SmartPtr<KCell>&)
{
}

} // namespace KestrovaNS
