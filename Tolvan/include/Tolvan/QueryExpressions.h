#pragma once
// How a query was understood: the custom-field comparisons and the
// proximity (NEAR) operations the query parser found. The parsed-query
// result of the instance pipe carries them.

#include <Tolvan/TolvanExport.h>

#include <cstdint>
#include <string>

namespace Tolvan {

struct TOLVAN_EXPORT FieldExpression {
    // The comparisons the parser records.
    enum Comparison : std::uint32_t {
        NAMED_ONLY = 1, // the field is named without a comparison
        EQUAL = 2,
        EQUAL_ALTERNATE = 3, // the second written form of equality
        LESS = 4,
        LESS_OR_EQUAL = 5,
        GREATER = 6,
        GREATER_OR_EQUAL = 7,
        NOT_EQUAL = 8,
    };

    // The field's name, aliases resolved.
    std::u16string fieldName;
    std::uint32_t comparison = 0;
    // The value compared with, as the query printer writes it.
    std::u16string value;
};

struct TOLVAN_EXPORT NearExpression {
    // The distance of a plain NEAR, and of a weighted NEAR whose number
    // cannot be read.
    static constexpr std::uint32_t DEFAULT_DISTANCE = 10;

    // The expressions on both sides, as the query printer writes them.
    std::u16string left;
    std::u16string right;
    std::uint32_t distance = 0;
};

} // namespace Tolvan
