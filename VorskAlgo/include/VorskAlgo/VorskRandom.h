#pragma once
// The library's pseudo-random generator and a base-2 logarithm.
//
// Random is the 32-bit Mersenne Twister MT19937. Seeding fills the state
// with successive multiples by 69069 of the seed made odd (seed | 1), so
// seeds 2k and 2k + 1 give the same sequence; seed 0 takes the current
// time in seconds instead. Every drawing operation consumes exactly one
// 32-bit word. A generator is not locked: one thread uses it at a time.
// Copies are independent and continue with the same words.

#include <VorskAlgo/VorskAlgoExport.h>

#include <cstdint>

namespace VorskAlgo {

class VORSKALGO_EXPORT Random {
public:
    explicit Random(std::uint32_t seed = 0);

    // The next 32-bit word.
    std::uint32_t UniformInteger();
    // word x 2^-32: 0 <= result < 1.
    double UniformOpen();
    // word / (2^32 - 1): 0 <= result <= 1.
    double UniformClosed();
    // word x 2^-32 x (n + 1), truncated: uniform in 0 .. n. n + 1 is
    // formed in 32 bits, so n must stay below 4294967295.
    std::uint32_t operator()(std::uint32_t n);
    // word x 2^-32 x (high - low + 1) + low, truncated toward zero.
    int Integer(int low, int high);

private:
    static constexpr int STATE_SIZE = 624;

    std::uint32_t Next();
    // Regenerates the whole state and returns its first word, tempered.
    std::uint32_t ReloadMT();

    // The state; the last word is never used.
    std::uint32_t m_State[STATE_SIZE + 1];
    // Index of the next word to hand out (an index, so copies stay
    // independent of their source).
    std::uint32_t m_Position = 0;
    // Words left before the state must be regenerated.
    std::int32_t m_Left = 0;
};

// The base-2 logarithm of an unsigned integer, as a quotient of base-10
// logarithms; 0.0 for 0.
class VORSKALGO_EXPORT Log2Operation {
public:
    // log10(2.0), computed when the library loads.
    static const double LOG_OF_2;

    double operator()(unsigned int n) const;
};

} // namespace VorskAlgo
