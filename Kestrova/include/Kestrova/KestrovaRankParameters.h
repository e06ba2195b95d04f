#pragma once
// KRankParameters: the weights and thresholds of the table ranking
// (KTable::Rank) and of the selection of the winning tables.
//
// The three weight lists hold one weight per depth level (the level below a
// table uses index 1, and so on, modulo MaxDepth); the constructor gives each
// one entry. The thresholds:
// - LowThreshold: the rank a table needs to be a candidate winner;
// - HiThreshold: the winners are the candidates within this share of the
//   best rank (0.05: within 5 per cent);
// - CellLowScore: the non-link share a cell must exceed to be written;
// - WinnerLowThreshold: the rank a table under a winner needs to join it.

#include <Kestrova/KestrovaExport.h>
#include <Kestrova/KestrovaCounted.h>
#include <VorskBase/VorskVector.h>

#include <cstddef>
#include <cstdint>

namespace KestrovaNS {

// The tolerance of KRankParameters' comparison of doubles.
KESTROVA_EXPORT extern const double EPSILON;

// Counted like the tree's nodes (a new object has count 0).
class KESTROVA_EXPORT KRankParameters : public KCounted<KRankParameters> {
public:
    // Weights 0.3 (link density), 0.3 (words per cell) and 0.4 (word count);
    // thresholds 0.2, 0.05, 0.5 and 0.3.
    KRankParameters();
    KRankParameters(const KRankParameters& other) = default;
    KRankParameters& operator=(const KRankParameters& other) = default;
    ~KRankParameters() = default;

    // The weight of a level; `index` must be below MaxDepth.
    double LinkDensity(std::size_t index) const noexcept { return m_LinkDensity[index]; }
    double WordsPerCell(std::size_t index) const noexcept { return m_WordsPerCell[index]; }
    double WordCount(std::size_t index) const noexcept { return m_WordCount[index]; }

    double LowThreshold() const noexcept { return m_LowThreshold; }
    double HiThreshold() const noexcept { return m_HiThreshold; }
    double CellLowScore() const noexcept { return m_CellLowScore; }
    double WinnerLowThreshold() const noexcept { return m_WinnerLowThreshold; }

    // The number of levels the weight lists cover (1).
    std::uint32_t MaxDepth() const noexcept { return static_cast<std::uint32_t>(m_LinkDensity.size()); }

    // Sets the four thresholds in this order.
    void Init(double low, double hi, double cellLow, double winnerLow) noexcept;

    // 1 / 2 to the power n.
    static double DepthFactor(std::int32_t n) noexcept;

private:
    friend struct KRankParametersInspector; // the tests' access to EQ

    // Whether a lies within EPSILON of b (both bounds excluded).
    static bool EQ(double a, double b) noexcept;

    Vorsk::FastVector<double> m_LinkDensity;
    Vorsk::FastVector<double> m_WordsPerCell;
    Vorsk::FastVector<double> m_WordCount;
    double m_LowThreshold = 0.2;
    double m_HiThreshold = 0.05;
    double m_CellLowScore = 0.5;
    double m_WinnerLowThreshold = 0.3;
};

// One entry of the index table by which the selection sorts its candidates:
// the candidate's rank and its position among the candidates. Ordered by
// rank only.
struct KESTROVA_EXPORT sort_idxtbl_pair {
    const double* rank;
    std::size_t index;

    bool operator<(const sort_idxtbl_pair& other) const noexcept { return *rank < *other.rank; }
};

} // namespace KestrovaNS
