// The ranking parameters and their defaults.

#include <Kestrova/KestrovaRankParameters.h>

#include <cmath>

namespace KestrovaNS {

const double EPSILON = 1e-5;

KRankParameters::KRankParameters()
{
    m_LinkDensity.push_back(0.3);
    m_WordsPerCell.push_back(0.3);
    m_WordCount.push_back(0.4);
}


void KRankParameters::Init(double low, double hi, double cellLow, double winnerLow) noexcept
{
    m_LowThreshold = low;
    m_HiThreshold = hi;
    m_CellLowScore = cellLow;
    m_WinnerLowThreshold = winnerLow;
}

double KRankParameters::DepthFactor(std::int32_t n) noexcept
{
    return std::pow(0.5, static_cast<double>(n));
}

bool KRankParameters::EQ(double a, double b) noexcept
{
    return b - EPSILON < a && a < b + EPSILON;
}

} // namespace KestrovaNS
