// The reading-order walk of a layout tree and its two strategies.

#include <Kestrova/KestrovaVisitor.h>

#include <stdexcept>
#include <vector>

namespace KestrovaNS {

KestrovaVisitorStrategy::~KestrovaVisitorStrategy() = default;

bool KestrovaVisitorStrategy::IsGoodTable(const Vorsk::SmartPtr<KTable>&) const
{
    return true;
}

bool KestrovaVisitorStrategy::IsGoodCell(const Vorsk::SmartPtr<KCell>&) const
{
    return true;
}

bool KestrovaVisitorStrategy::IsGoodCellItem(const Vorsk::SmartPtr<KCellItem>&) const
{
    return true;
}

KestrovaRankedStrategy::KestrovaRankedStrategy(const Vorsk::SmartPtr<KRankParameters>& parameters,
                                               const KWinnerSet& winners)
    : m_Parameters(parameters), m_Winners(winners)
{
}

KestrovaRankedStrategy::~KestrovaRankedStrategy() = default;

bool KestrovaRankedStrategy::IsGoodTable(const Vorsk::SmartPtr<KTable>& table) const
{
    return !m_Winners || m_Winners->find(table.Get()) != m_Winners->end();
}

bool KestrovaRankedStrategy::IsGoodCell(const Vorsk::SmartPtr<KCell>& cell) const
{
    return cell->Rank() > m_Parameters->CellLowScore();
}

KestrovaVisitor::~KestrovaVisitor() = default;

void KestrovaVisitor::ParseTree(const Vorsk::SmartPtr<KTable>& table)
{
    if (!m_Strategy)
        throw std::logic_error("KestrovaVisitor: no strategy to walk the tree with");
    ParseTable(table);
}

void KestrovaVisitor::ParseTree(const Vorsk::SmartPtr<KTable>& table,
                                const Vorsk::SmartPtr<KestrovaVisitorStrategy>& strategy)
{
    Strategy(strategy);
    ParseTree(table);
}

// The walk of ParseTable and ParseCell on one stack: a table frame visits its
// grid cells in slot order, then its caption and summary, each as a cell
// frame with the table's acceptance; a cell frame presents its text items
// when visible and opens a table frame for each table item.
class KestrovaVisitorWalk {
public:
    KestrovaVisitorWalk(KestrovaVisitor& visitor, const KestrovaVisitorStrategy& strategy)
        : m_Visitor(visitor), m_Strategy(strategy)
    {
    }

    void Table(const Vorsk::SmartPtr<KTable>& table)
    {
        OpenTable(table);
        Run();
    }

    void Cell(const Vorsk::SmartPtr<KCell>& cell, bool good)
    {
        OpenCell(cell, good);
        Run();
    }

private:
    // One open table or cell of the walk. The holders it points at live in the
    // tree, which the walk does not change.
    struct VisitFrame {
        const Vorsk::SmartPtr<KTable>* Table = nullptr; // a table frame
        const Vorsk::SmartPtr<KCell>* Cell = nullptr;   // a cell frame
        bool Good = false;     // table: accepted; cell: its table accepted
        bool Visible = false;  // cell: its table and itself accepted
        std::size_t Next = 0;  // table: next grid slot (then caption, summary); cell: next item
    };

    void OpenTable(const Vorsk::SmartPtr<KTable>& table)
    {
        VisitFrame frame;
        frame.Table = &table;
        frame.Good = m_Strategy.IsGoodTable(table);
        m_Frames.push_back(frame);
        if (frame.Good)
            m_Visitor.VisitTableInfix(table);
    }

    void OpenCell(const Vorsk::SmartPtr<KCell>& cell, bool good)
    {
        VisitFrame frame;
        frame.Cell = &cell;
        frame.Good = good;
        frame.Visible = good && m_Strategy.IsGoodCell(cell);
        m_Frames.push_back(frame);
        if (frame.Visible)
            m_Visitor.VisitCellInfix(cell);
    }

    void Run()
    {
        while (!m_Frames.empty()) {
            if (m_Frames.back().Table != nullptr)
                StepTable();
            else
                StepCell();
        }
    }

    void StepTable()
    {
        VisitFrame& frame = m_Frames.back();
        const KTable& table = **frame.Table;
        const std::size_t slots = static_cast<std::size_t>(table.End() - table.Begin());
        while (frame.Next < slots + 2) {
            const std::size_t next = frame.Next++;
            const Vorsk::SmartPtr<KCell>& cell = next < slots    ? *(table.Begin() + next)
                                                 : next == slots ? table.Caption()
                                                                 : table.Summary();
            if (cell) {
                OpenCell(cell, frame.Good);
                return;
            }
        }
        const VisitFrame closed = frame;
        m_Frames.pop_back();
        if (closed.Good)
            m_Visitor.VisitTablePostfix(*closed.Table);
    }

    void StepCell()
    {
        VisitFrame& frame = m_Frames.back();
        const KCell& cell = **frame.Cell;
        while (frame.Next < cell.ItemCount()) {
            const Vorsk::SmartPtr<KCellItem>& item = *(cell.Begin() + frame.Next++);
            if (frame.Visible && item->IsText()) {
                if (m_Strategy.IsGoodCellItem(item))
                    m_Visitor.VisitCellText(item);
            } else if (item->IsTable()) {
                OpenTable(item->Table());
                return;
            }
        }
        const VisitFrame closed = frame;
        m_Frames.pop_back();
        if (closed.Visible)
            m_Visitor.VisitCellPostfix(*closed.Cell);
    }

    KestrovaVisitor& m_Visitor;
    const KestrovaVisitorStrategy& m_Strategy;
    std::vector<VisitFrame> m_Frames;
};

void KestrovaVisitor::ParseTable(const Vorsk::SmartPtr<KTable>& table)
{
    // The strategy is held for the walk: a hook may replace it.
    const Vorsk::SmartPtr<KestrovaVisitorStrategy> strategy = m_Strategy;
    KestrovaVisitorWalk(*this, *strategy).Table(table);
}

void KestrovaVisitor::ParseCell(const Vorsk::SmartPtr<KCell>& cell, bool good)
{
    const Vorsk::SmartPtr<KestrovaVisitorStrategy> strategy = m_Strategy;
    KestrovaVisitorWalk(*this, *strategy).Cell(cell, good);
}

} // namespace KestrovaNS
