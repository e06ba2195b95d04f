#include <VorskAlgo/VorskDidYouMeanEditDistance.h>

#include <algorithm>
#include <cstdint>

namespace VorskAlgo {

namespace {

// The compatibility table as a bit matrix for the distance loop: every key
// and every listed character lies below 0x100, so bit (c1, c2) tells
// whether c2 is listed under c1. Filled by Init before the library's
// callers can run; static storage starts zeroed.
std::uint64_t s_CompatibleBits[256][4];
// The bit set of a character without entries.
constexpr std::uint64_t NO_COMPATIBLE[4] = {};

constexpr std::uint32_t INSERT_OR_DELETE = 2;
constexpr std::uint32_t REPLACE = 3;
constexpr std::uint32_t REPLACE_COMPATIBLE = 2;
constexpr std::uint32_t SWAP = 2;

inline char16_t Widen(char16_t c)
{
    return c;
}

// Sign extension, as the narrow form specifies.
inline char16_t Widen(char c)
{
    return static_cast<char16_t>(static_cast<std::int16_t>(static_cast<signed char>(c)));
}

} // namespace

const DidYouMeanEditDistance::CompatibleCharTable DidYouMeanEditDistance::ms_mCompatibleCharTable =
    DidYouMeanEditDistance::Init();

DidYouMeanEditDistance::CompatibleCharTable DidYouMeanEditDistance::Init()
{
    const CompatibleCharTable table{
        {u'a', {u'e', u'u', u'\u00E4'}},
        {u'c', {u'k', u'q', u's', u'z'}},
        {u'e', {u'a', u'i', u'o', u'u', u'\u00E9', u'\u00EA'}},
        {u'f', {u'p'}},
        {u'g', {u'j'}},
        {u'h', {u'j', u'y'}},
        {u'i', {u'e', u'y'}},
        {u'j', {u'g', u'h', u'y'}},
        {u'k', {u'c', u'q'}},
        {u'n', {u'\u00F1'}},
        {u'o', {u'w', u'\u00F6'}},
        {u'p', {u'f'}},
        {u'q', {u'c', u'k'}},
        {u'r', {u'w'}},
        {u's', {u'c', u'z'}},
        {u'u', {u'e', u'y', u'\u00F9', u'\u00FC'}},
        {u'v', {u'b', u'f'}},
        {u'w', {u'o'}},
        {u'y', {u'h', u'i', u'j', u'\u00FC'}},
        {u'z', {u'c', u's'}},
        {u'\u00E0', {u'a', u'\u00E1'}},
        {u'\u00E1', {u'a', u'\u00E0'}},
        {u'\u00E4', {u'a', u'e', u'o'}},
        {u'\u00E8', {u'e', u'\u00E9', u'\u00EA'}},
        {u'\u00E9', {u'e'}},
        {u'\u00F1', {u'n'}},
        {u'\u00F6', {u'e', u'o'}},
        {u'\u00F9', {u'u', u'\u00FA'}},
        {u'\u00FA', {u'u', u'\u00F9'}},
        {u'\u00FC', {u'u'}},
    };
    for (const auto& [key, compatible] : table)
        for (const char16_t c : compatible)
            s_CompatibleBits[key][c >> 6] |= std::uint64_t(1) << (c & 63);
    return table;
}

DidYouMeanEditDistance::~DidYouMeanEditDistance() = default;

unsigned int DidYouMeanEditDistance::GetEditDistance(const std::u16string& first, const std::u16string& second)
{
    return Distance(first.data(), first.size(), second.data(), second.size());
}

unsigned int DidYouMeanEditDistance::GetEditDistance(const std::string& first, const std::string& second)
{
    return Distance(first.data(), first.size(), second.data(), second.size());
}

void DidYouMeanEditDistance::GetCompatibleChar(const char16_t& c, std::set<char16_t>& out) const
{
    const auto entry = ms_mCompatibleCharTable.find(c);
    if (entry != ms_mCompatibleCharTable.end())
        out.insert(entry->second.begin(), entry->second.end());
}

template <class Char>
unsigned int DidYouMeanEditDistance::Distance(const Char* first, std::size_t n, const Char* second, std::size_t m)
{
    const std::size_t width = m + 1;
    // Every cell read below is written first, so the resize need not clear.
    if (m_Matrix.size() < (n + 1) * width)
        m_Matrix.resize((n + 1) * width);
    std::uint32_t* const d = m_Matrix.data();

    for (std::size_t j = 0; j <= m; ++j)
        d[j] = static_cast<std::uint32_t>(j) * INSERT_OR_DELETE;
    for (std::size_t i = 1; i <= n; ++i) {
        std::uint32_t* const row = d + i * width;
        const std::uint32_t* const above = row - width;
        row[0] = above[0] + INSERT_OR_DELETE;
        const char16_t ca = Widen(first[i - 1]);
        // The characters listed under ca, as a bit set over 0 .. 0xFF.
        const std::uint64_t* const compatible = ca <= 0xFF ? s_CompatibleBits[ca] : NO_COMPATIBLE;
        // A swap needs a neighbour on both words: from the second row and
        // the second column on.
        const bool canSwap = i >= 2;
        const char16_t previous = canSwap ? Widen(first[i - 2]) : char16_t(0);
        const std::uint32_t* const twoAbove = canSwap ? above - width : nullptr;
        char16_t before = 0; // second[j - 2]
        for (std::size_t j = 1; j <= m; ++j) {
            const char16_t cb = Widen(second[j - 1]);
            std::uint32_t s = above[j - 1];
            if (ca != cb) {
                const bool listed = cb <= 0xFF && ((compatible[cb >> 6] >> (cb & 63)) & 1) != 0;
                s += listed ? REPLACE_COMPATIBLE : REPLACE;
                // Two neighbours swapped.
                if (canSwap && j >= 2 && previous == cb && ca == before)
                    s = std::min(s, twoAbove[j - 2] + SWAP);
            }
            row[j] = std::min({s, above[j] + INSERT_OR_DELETE, row[j - 1] + INSERT_OR_DELETE});
            before = cb;
        }
    }
    return d[n * width + m];
}

} // namespace VorskAlgo
