#pragma once
// The walk of a layout-table tree in reading order, and the strategies that
// decide which of its tables, cells and text items the walk presents.
//
// KestrovaVisitor walks a table: the grid cells row by row, then the caption
// and the summary; in each cell its items in order, a table item's table
// walked where it stands. It calls its hooks on what its strategy accepts:
// VisitTableInfix and VisitTablePostfix around an accepted table's content,
// VisitCellInfix and VisitCellPostfix around an accepted cell of an accepted
// table, VisitCellText for each accepted text item of such a cell. A table
// that is not accepted presents nothing of its own, but the tables nested in
// its cells are still walked and asked afresh. The walk keeps its state on
// an explicit stack: trees of any depth are walked in bounded stack.
//
// KestrovaVisitorStrategy accepts everything; KestrovaRankedStrategy accepts
// the tables of a winner set and the cells whose non-link share is above the
// parameters' CellLowScore.
//
// Strategies and visitors are counted (KCounted; Release deletes through the
// virtual destructor). A copy starts with its own count at 0 and shares what
// the original held; assignment shares too and leaves the count alone.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaCounted.h>
#include <Kestrova/KestrovaRankParameters.h>
#include <Kestrova/KestrovaTree.h>
#include <Kestrova/KestrovaWinnerSet.h>

#include <VorskBase/VorskSmartPtr.h>

namespace KestrovaNS {

class KestrovaVisitorWalk;

class KESTROVA_EXPORT KestrovaVisitorStrategy : public KCounted<KestrovaVisitorStrategy> {
public:
    KestrovaVisitorStrategy() = default;
    KestrovaVisitorStrategy(const KestrovaVisitorStrategy&) = default;
    KestrovaVisitorStrategy& operator=(const KestrovaVisitorStrategy&) = default;
    virtual ~KestrovaVisitorStrategy();

    virtual bool IsGoodTable(const Vorsk::SmartPtr<KTable>& table) const;
    virtual bool IsGoodCell(const Vorsk::SmartPtr<KCell>& cell) const;
    virtual bool IsGoodCellItem(const Vorsk::SmartPtr<KCellItem>& item) const;
};

class KESTROVA_EXPORT KestrovaRankedStrategy : public KestrovaVisitorStrategy {
public:
    // Shares the parameters and the winner set. A winner set holder without
    // a set accepts every table.
    KestrovaRankedStrategy(const Vorsk::SmartPtr<KRankParameters>& parameters, const KWinnerSet& winners);
    KestrovaRankedStrategy(const KestrovaRankedStrategy&) = default;
    KestrovaRankedStrategy& operator=(const KestrovaRankedStrategy&) = default;
    ~KestrovaRankedStrategy() override;

    // True when the table is in the winner set (an empty set accepts none),
    // or when there is no set.
    bool IsGoodTable(const Vorsk::SmartPtr<KTable>& table) const override;
    // True when the cell's rank is above CellLowScore.
    bool IsGoodCell(const Vorsk::SmartPtr<KCell>& cell) const override;

    const Vorsk::SmartPtr<KRankParameters>& Parameters() const noexcept { return m_Parameters; }
    const KWinnerSet& Winners() const noexcept { return m_Winners; }

private:
    Vorsk::SmartPtr<KRankParameters> m_Parameters;
    KWinnerSet m_Winners;
};

class KESTROVA_EXPORT KestrovaVisitor : public KCounted<KestrovaVisitor> {
public:
    KestrovaVisitor() = default;
    explicit KestrovaVisitor(const Vorsk::SmartPtr<KestrovaVisitorStrategy>& strategy) : m_Strategy(strategy) {}
    KestrovaVisitor(const KestrovaVisitor&) = default;
    KestrovaVisitor& operator=(const KestrovaVisitor&) = default;
    virtual ~KestrovaVisitor();

    // Walks the table with the current strategy (std::logic_error without
    // one).
    void ParseTree(const Vorsk::SmartPtr<KTable>& table);
    // Makes `strategy` current, then walks.
    void ParseTree(const Vorsk::SmartPtr<KTable>& table, const Vorsk::SmartPtr<KestrovaVisitorStrategy>& strategy);

    const Vorsk::SmartPtr<KestrovaVisitorStrategy>& Strategy() const noexcept { return m_Strategy; }
    void Strategy(const Vorsk::SmartPtr<KestrovaVisitorStrategy>& strategy) { m_Strategy = strategy; }

protected:
    virtual void VisitTableInfix(const Vorsk::SmartPtr<KTable>& table) = 0;
    virtual void VisitTablePostfix(const Vorsk::SmartPtr<KTable>& table) = 0;
    virtual void VisitCellInfix(const Vorsk::SmartPtr<KCell>& cell) = 0;
    virtual void VisitCellText(const Vorsk::SmartPtr<KCellItem>& item) = 0;
    virtual void VisitCellPostfix(const Vorsk::SmartPtr<KCell>& cell) = 0;

private:
    friend class KestrovaVisitorWalk;

    // The walk of a table, and of a cell whose table's acceptance is `good`.
    void ParseTable(const Vorsk::SmartPtr<KTable>& table);
    void ParseCell(const Vorsk::SmartPtr<KCell>& cell, bool good);

    Vorsk::SmartPtr<KestrovaVisitorStrategy> m_Strategy;
};

} // namespace KestrovaNS
