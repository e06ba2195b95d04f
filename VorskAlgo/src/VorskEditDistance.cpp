/*
 * Prices the cheapest way to turn one sequence into another by substitutions, insertions,
 * deletions and swaps of two neighbours. ComputeDistance fills a matrix over the prefixes of both
 * sequences, taking each price from the score methods, which SimpleEditDistance supplies for
 * strings. The bottom right cell is the distance; it is kept, so later calls return it at once.
 * m_Steps records the winning operation of each cell.
 */
#include <VorskAlgo/VorskEditDistance.h>

#include <limits>

namespace VorskAlgo {

template <class Element, class Sequence>
GeneralizedEditDistance<Element, Sequence>::GeneralizedEditDistance(const Sequence& first, const Sequence& second)
    : m_Steps(first.size() + 1, std::vector<std::uint8_t>(second.size() + 1, 0)), m_First(first), m_Second(second),
      m_Operations{{SUBSTITUTE, -1, -1}, {INSERT, 0, -1}, {DELETE, -1, 0}, {TRANSPOSE, -2, -2}}
{
}

template <class Element, class Sequence>
GeneralizedEditDistance<Element, Sequence>::~GeneralizedEditDistance() = default;

template <class Element, class Sequence>
double GeneralizedEditDistance<Element, Sequence>::ComputeDistance()
{
    // A negative m_Distance means that nothing has been computed yet.
    if (m_Distance >= 0.0)
        return m_Distance;

    const std::size_t rows = m_First.size() + 1;
    const std::size_t columns = m_Second.size() + 1;
    // The cheapest price of every cell, row by row.
    std::vector<double> price(rows * columns, 0.0);
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t j = 0; j < columns; ++j) {
            // The origin, two empty prefixes, costs 0.0 and has no step leading to it.
            if (i == 0 && j == 0)
                continue;
            double best = std::numeric_limits<double>::infinity();
            std::uint8_t bestKind = 0;
            for (const OperationEntry& operation : m_Operations) {
                // The step must come from a cell inside the matrix.
                if (static_cast<std::int64_t>(i) + operation.rowStep < 0 ||
                    static_cast<std::int64_t>(j) + operation.columnStep < 0)
                    continue;
                // A negative step wraps in unsigned arithmetic and still lands on the right index,
                // since the check above has ruled out results below zero.
                const std::size_t fromRow = i + operation.rowStep;
                const std::size_t fromColumn = j + operation.columnStep;
                double score = 0.0;
                switch (operation.kind) {
                case SUBSTITUTE:
                    score = SubstituteScore(m_First[i - 1], m_Second[j - 1]);
                    break;
                case INSERT:
                    score = InsertScore(m_Second[j - 1]);
                    break;
                case DELETE:
                    score = DeleteScore(m_First[i - 1]);
                    break;
                case TRANSPOSE:
                    score = TransposeScore(m_First[i - 2], m_First[i - 1], m_Second[j - 2], m_Second[j - 1]);
                    break;
                default:
                    continue;
                }
                const double candidate = price[fromRow * columns + fromColumn] + score;
                // Strictly less, so on equal prices the operation listed first in m_Operations
                // wins.
                if (candidate < best) {
                    best = candidate;
                    bestKind = static_cast<std::uint8_t>(operation.kind);
                }
            }
            price[i * columns + j] = best;
            m_Steps[i][j] = bestKind;
        }
    }
    m_Distance = price[rows * columns - 1];
    return m_Distance;
}

template class GeneralizedEditDistance<char, std::string>;

SimpleEditDistance::SimpleEditDistance(const std::string& first, const std::string& second)
    : GeneralizedEditDistance(first, second)
{
}

SimpleEditDistance::~SimpleEditDistance() = default;

double SimpleEditDistance::SubstituteScore(const char& a, const char& b) const
{
    // Cheaper than a deletion plus an insertion (2.0), so a mismatch is normally replaced.
    return a == b ? 0.0 : 1.2;
}

double SimpleEditDistance::InsertScore(const char&) const
{
    return 1.0;
}

double SimpleEditDistance::DeleteScore(const char&) const
{
    return 1.0;
}

double SimpleEditDistance::TransposeScore(const char& a, const char& b, const char& c, const char& d) const
{
    // Turning ab into ba costs 1.5, against 2.0 for a deletion and an insertion or 2.4 for two
    // substitutions. For other pairs the huge price loses to substitution, which is open wherever
    // a swap is.
    return a == d && b == c ? 1.5 : std::numeric_limits<double>::max();
}

} // namespace VorskAlgo
