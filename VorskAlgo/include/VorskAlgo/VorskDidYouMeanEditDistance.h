#pragma once
// The edit distance of spelling suggestions (did-you-mean corrections).
//
// A Damerau-style distance in whole units: inserting or deleting a
// character costs 2, replacing it costs 3, or 2 when the replacement is a
// likely confusion listed in the compatibility table, and swapping two
// neighbouring characters costs 2. The table is directional: replacing c1
// of the first word by c2 of the second is cheap only when c2 is listed
// under c1 (v lists b, but b lists nothing). Only lower-case letters have
// entries; no character is compatible with itself.
//
// The table is built when the library loads and is read-only afterwards,
// so any number of threads may compute distances at once, each with its
// own object. An object keeps its matrix between calls, so scoring many
// candidates with one object does not reallocate while words do not grow.

#include <VorskAlgo/VorskAlgoExport.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace VorskAlgo {

class VORSKALGO_EXPORT DidYouMeanEditDistance {
public:
    DidYouMeanEditDistance() = default;
    virtual ~DidYouMeanEditDistance();

    // The distance between two wide words; characters compare as unsigned
    // 16-bit values.
    unsigned int GetEditDistance(const std::u16string& first, const std::u16string& second);

    // The distance between two narrow words. Every byte is sign-extended
    // to 16 bits, so bytes 0x80 to 0xFF become 0xFF80 to 0xFFFF: they equal
    // only themselves and are never compatible with anything.
    unsigned int GetEditDistance(const std::string& first, const std::string& second);

    // Adds to `out` every character compatible with `c`; `out` is not
    // cleared first and an unknown character adds nothing.
    void GetCompatibleChar(const char16_t& c, std::set<char16_t>& out) const;

private:
    using CompatibleCharTable = std::map<char16_t, std::set<char16_t>>;

    template <class Char>
    unsigned int Distance(const Char* first, std::size_t firstLength, const Char* second, std::size_t secondLength);

    // Builds the table; run once by the library's static initialisation.
    static CompatibleCharTable Init();

    static const CompatibleCharTable ms_mCompatibleCharTable;

    // Rows of (second length + 1) cells, laid out one after the other.
    std::vector<std::uint32_t> m_Matrix;
};

} // namespace VorskAlgo
