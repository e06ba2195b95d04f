#pragma once
// A weighted edit-distance framework.
//
// GeneralizedEditDistance holds two sequences and finds the cheapest way of
// turning the first into the second with four kinds of step: substitute
// one element, insert one element of the second sequence, delete one
// element of the first, and transpose two neighbouring elements. The price
// of every step comes from four virtual scores, so a derived class changes
// the metric by overriding them; the kinds of step and their moves through
// the matrix are fixed here.
//
// Rows index the first sequence and columns the second: cell (i, j) stands
// for the first i elements of the first sequence against the first j of
// the second. After ComputeDistance every cell other than (0, 0) holds the
// kind of the step that reached it at the lowest price (the first kind in
// table order on a tie), so the matrix also records an alignment.
//
// The library ships the instance over char and std::string
// (SimpleEditDistance derives from it); other instances are not compiled.

#include <VorskAlgo/VorskAlgoExport.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace VorskAlgo {

template <class Element, class Sequence>
class GeneralizedEditDistance {
public:
    // Kinds of step, in the order of the operation table.
    enum Operation : std::int32_t { SUBSTITUTE = 0, INSERT = 1, DELETE = 2, TRANSPOSE = 3 };

    // One kind of step and the cell it comes from: (row + rowStep,
    // column + columnStep).
    struct OperationEntry {
        std::int32_t kind;
        std::int32_t rowStep;
        std::int32_t columnStep;
    };

    virtual ~GeneralizedEditDistance();

    GeneralizedEditDistance(const GeneralizedEditDistance&) = delete;
    GeneralizedEditDistance& operator=(const GeneralizedEditDistance&) = delete;

    // Computes the distance on the first call (pricing every step through
    // the virtual scores, so never from a constructor) and returns it;
    // later calls return the stored value.
    double ComputeDistance();

    // The stored distance: -1.0 until ComputeDistance has run.
    double GetDistance() const { return m_Distance; }

    // The kind of step recorded at a cell (0 before the computation, and
    // always at (0, 0), which no step reaches).
    std::uint8_t GetStep(std::size_t row, std::size_t column) const { return m_Steps[row][column]; }
    std::size_t GetRowCount() const { return m_Steps.size(); }
    std::size_t GetColumnCount() const { return m_Steps.empty() ? 0 : m_Steps.front().size(); }

    const Sequence& GetFirst() const { return m_First; }
    const Sequence& GetSecond() const { return m_Second; }
    const std::vector<OperationEntry>& GetOperations() const { return m_Operations; }

protected:
    GeneralizedEditDistance(const Sequence& first, const Sequence& second);

    // The price of turning a into b.
    virtual double SubstituteScore(const Element& a, const Element& b) const = 0;
    // The price of inserting an element of the second sequence.
    virtual double InsertScore(const Element& inserted) const = 0;
    // The price of deleting an element of the first sequence.
    virtual double DeleteScore(const Element& deleted) const = 0;
    // The price of turning the neighbours a, b of the first sequence into
    // the neighbours c, d of the second.
    virtual double TransposeScore(const Element& a, const Element& b, const Element& c, const Element& d) const = 0;

private:
    std::vector<std::vector<std::uint8_t>> m_Steps;
    Sequence m_First;
    Sequence m_Second;
    double m_Distance = -1.0;
    std::vector<OperationEntry> m_Operations;
};

extern template class VORSKALGO_EXPORT GeneralizedEditDistance<char, std::string>;

// The edit distance between two narrow strings with default prices: a
// substitution costs 1.2 (more than one insertion or deletion, less than
// both), an insertion or a deletion 1.0, and a swap of two neighbouring
// characters 1.5, a single step.
class VORSKALGO_EXPORT SimpleEditDistance : public GeneralizedEditDistance<char, std::string> {
public:
    SimpleEditDistance(const std::string& first, const std::string& second);
    ~SimpleEditDistance() override;

protected:
    // 0.0 for equal characters, else 1.2.
    double SubstituteScore(const char& a, const char& b) const override;
    double InsertScore(const char& inserted) const override;
    double DeleteScore(const char& deleted) const override;
    // 1.5 when a equals d and b equals c; otherwise the largest finite
    // double, which keeps the step out of any minimum.
    double TransposeScore(const char& a, const char& b, const char& c, const char& d) const override;
};

} // namespace VorskAlgo
