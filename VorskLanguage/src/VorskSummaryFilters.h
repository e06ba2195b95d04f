#pragma once
// Window filters over sequences of doubles, for smoothing sentence scores
// along a window. A filter holds a window of `width` values (an odd width;
// h = width / 2) and computes a weighted sum over it.

#include <VorskLanguage/VorskLanguageExport.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace VorskLanguage::Quorin::SummaryFilters {

class VORSKLANGUAGE_EXPORT FilterBase {
public:
    explicit FilterBase(std::size_t width) : m_Window(width, 0.0) {}
    virtual ~FilterBase() = default;

    // Fills the window with InitialValue.
    virtual void Reset() { std::fill(m_Window.begin(), m_Window.end(), InitialValue()); }
    virtual double Compute() const = 0;
    virtual double InitialValue() const { return 0.0; }

    // The element at position width / 2 in ascending order (the window is
    // left partly reordered).
    double Median()
    {
        const auto middle = m_Window.begin() + static_cast<std::ptrdiff_t>(m_Window.size() / 2);
        std::nth_element(m_Window.begin(), middle, m_Window.end());
        return *middle;
    }
    double& operator[](std::size_t index) { return m_Window[index]; }
    std::size_t Width() const { return m_Window.size(); }

protected:
    std::vector<double> m_Window;
};

// A kernel-weighted sum; the subclasses fill the kernel.
class VORSKLANGUAGE_EXPORT KernelFilter : public FilterBase {
public:
    double Compute() const override
    {
        double sum = 0.0;
        for (std::size_t j = 0; j < m_Window.size(); ++j)
            sum += m_Window[j] * m_Kernel[j];
        return sum;
    }
    const std::vector<double>& Kernel() const { return m_Kernel; }

protected:
    explicit KernelFilter(std::size_t width) : FilterBase(width), m_Kernel(width, 0.0) {}
    std::vector<double> m_Kernel;
};

// exp(-x^2 / (2 sigma^2)) / (sqrt(6.28318) sigma) at offsets x = -h .. h,
// not normalised (the constant is the system's, not 2 pi in full).
class VORSKLANGUAGE_EXPORT GaussianMeanFilter : public KernelFilter {
public:
    GaussianMeanFilter(std::size_t width, double sigma) : KernelFilter(width)
    {
        const double h = static_cast<double>(width / 2);
        for (std::size_t j = 0; j < width; ++j) {
            const double x = static_cast<double>(j) - h;
            m_Kernel[j] = std::exp(-x * x / (2 * sigma * sigma)) / (std::sqrt(6.28318) * sigma);
        }
    }
};

// |x| / (h (h + 1)): the centre weighs 0 and the weights sum to 1.
class VORSKLANGUAGE_EXPORT WeightedFilter : public KernelFilter {
public:
    explicit WeightedFilter(std::size_t width) : KernelFilter(width)
    {
        const double h = static_cast<double>(width / 2);
        for (std::size_t j = 0; j < width; ++j)
            m_Kernel[j] = std::fabs(static_cast<double>(j) - h) / (h * (h + 1));
    }
};

// The filtered value of s[i]: the filter over s[i - h] .. s[i + h], or s[i]
// itself near the ends.
inline double ApplyFilter(const std::vector<double>& s, std::size_t i, FilterBase& filter)
{
    const std::size_t h = filter.Width() / 2;
    if (i < h || i + h >= s.size())
        return s[i];
    filter.Reset();
    for (std::size_t k = 0; k < filter.Width(); ++k)
        filter[k] = s[i - h + k];
    return filter.Compute();
}

} // namespace VorskLanguage::Quorin::SummaryFilters
