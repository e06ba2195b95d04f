/*
 * Produces 32-bit pseudo-random words and scales them to real or integer ranges. The constructor
 * only fills the state; the public drawing methods all go through Next, which tempers one stored
 * word per call and has ReloadMT regenerate the state when the words run out.
 */
#include <VorskAlgo/VorskRandom.h>

#include <cmath>
#include <ctime>

namespace VorskAlgo {

namespace {

constexpr int SHIFT = 397;
constexpr std::uint32_t MATRIX_A = 0x9908B0DFu;
constexpr double TWO_TO_MINUS_32 = 2.3283064365386963e-10;
constexpr double ONE_OVER_TWO_TO_32_MINUS_1 = 2.3283064370807974e-10;

inline std::uint32_t Mix(std::uint32_t high, std::uint32_t low)
{
    return (high & 0x80000000u) | (low & 0x7FFFFFFFu);
}

inline std::uint32_t Twist(std::uint32_t shifted, std::uint32_t high, std::uint32_t low)
{
    return shifted ^ (Mix(high, low) >> 1) ^ ((low & 1u) != 0 ? MATRIX_A : 0u);
}

inline std::uint32_t Temper(std::uint32_t y)
{
    y ^= y >> 11;
    y ^= (y << 7) & 0x9D2C5680u;
    y ^= (y << 15) & 0xEFC60000u;
    y ^= y >> 18;
    return y;
}

} // namespace

Random::Random(std::uint32_t seed)
{
    if (seed == 0)
        seed = static_cast<std::uint32_t>(std::time(nullptr));
    std::uint32_t s = seed | 1u;
    m_State[0] = s;
    for (int i = 1; i < STATE_SIZE; ++i) {
        // An odd number times an odd number stays odd even when the product wraps, so no state
        // word becomes 0.
        s *= 69069u;
        m_State[i] = s;
    }
    m_State[STATE_SIZE] = 0;
}

std::uint32_t Random::ReloadMT()
{
    // Word 0 is returned by this very call, which leaves 623 words starting at index 1.
    m_Left = STATE_SIZE - 1;
    m_Position = 1;
    std::uint32_t* const state = m_State;
    int k = 0;
    for (; k < STATE_SIZE - SHIFT; ++k)
        state[k] = Twist(state[k + SHIFT], state[k], state[k + 1]);
    // From here the shifted index wraps round to words already regenerated in this pass, so the
    // ascending order matters.
    for (; k < STATE_SIZE - 1; ++k)
        state[k] = Twist(state[k + SHIFT - STATE_SIZE], state[k], state[k + 1]);
    state[STATE_SIZE - 1] = Twist(state[SHIFT - 1], state[STATE_SIZE - 1], state[0]);
    return Temper(state[0]);
}

std::uint32_t Random::Next()
{
    // m_Left starts at 0, so the first draw regenerates the state and the seeded words are never
    // handed out themselves.
    if (--m_Left < 0)
        return ReloadMT();
    return Temper(m_State[m_Position++]);
}

std::uint32_t Random::UniformInteger()
{
    return Next();
}

double Random::UniformOpen()
{
    return static_cast<double>(Next()) * TWO_TO_MINUS_32;
}

double Random::UniformClosed()
{
    return static_cast<double>(Next()) * ONE_OVER_TWO_TO_32_MINUS_1;
}

std::uint32_t Random::operator()(std::uint32_t n)
{
    const std::uint32_t count = n + 1u;
    return static_cast<std::uint32_t>(static_cast<double>(Next()) * TWO_TO_MINUS_32 * static_cast<double>(count));
}

int Random::Integer(int low, int high)
{
    // The width wraps in 32 bits like the signed arithmetic it stands for.
    const auto width = static_cast<std::int32_t>(static_cast<std::uint32_t>(high) - static_cast<std::uint32_t>(low) + 1u);
    // For 1 to 6 the width is 6, and a word of 2^31 gives 0.5 * 6 + 1 = 4.
    return static_cast<int>(static_cast<double>(Next()) * TWO_TO_MINUS_32 * static_cast<double>(width) + low);
}

const double Log2Operation::LOG_OF_2 = std::log10(2.0);

double Log2Operation::operator()(unsigned int n) const
{
    // Zero is answered apart because its logarithm is minus infinity.
    return n == 0 ? 0.0 : std::log10(static_cast<double>(n)) / LOG_OF_2;
}

} // namespace VorskAlgo
