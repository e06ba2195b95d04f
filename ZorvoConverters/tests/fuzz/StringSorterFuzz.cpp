// The column sorter over pages drawn from fuzzer bytes: coordinates on a
// coarse grid (so that columns form and merge), tops that differ by less
// than the equality tolerance in chains, NaN and infinite values. Every
// string must come out at most once, and exactly once when secondary text
// is kept.

#include "ConvertersFuzzInput.h"

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoStringSorter.h>

#include <cstdlib>
#include <deque>
#include <limits>
#include <set>

namespace {

using ZorvoConverters::Fuzzing::Input;
using ZorvoConvertersNS::ConverterString;
using ZorvoConvertersNS::StringSorter;

float Coordinate(Input& input)
{
    const std::uint8_t kind = input.Byte();
    switch (kind % 8) {
    case 0:
        return input.Float();
    case 1:
        return std::numeric_limits<float>::quiet_NaN();
    case 2:
        return (kind & 8) != 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    case 3:
        // Chains of tops equal within 0.0001 pairwise.
        return 100.0f + static_cast<float>(input.Byte() % 8) * 0.00006f;
    default:
        return static_cast<float>(input.Byte()) * 6.0f;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input(data, size);
    const bool keepSecondary = (input.Byte() & 1) != 0;
    std::deque<ConverterString> strings;
    StringSorter::Lines page;
    while (!input.Empty() && page.size() < 2000) {
        const std::uint32_t bits = input.Byte() & 0x30;
        const float fontSize = (input.Byte() & 1) != 0 ? 10.0f : Coordinate(input);
        strings.emplace_back(u"s", bits, Coordinate(input), Coordinate(input), fontSize, Coordinate(input));
        page.push_back(StringSorter::Line{&strings.back()});
    }
    StringSorter::Lines result;
    StringSorter::Sort(page, keepSecondary, result);
    std::set<const ConverterString*> seen;
    std::size_t count = 0;
    for (const StringSorter::Line& line : result) {
        if (line.empty())
            std::abort();
        for (const ConverterString* text : line) {
            if (!seen.insert(text).second)
                std::abort();
            ++count;
        }
    }
    if (count > page.size() || (keepSecondary && count != page.size()))
        std::abort();
    return 0;
}
