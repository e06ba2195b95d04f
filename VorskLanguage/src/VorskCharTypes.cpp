// The copied table of character types.

#include "VorskCharTypes.h"

#include <memory>

namespace VorskLanguage::Quorin::CharTypes {

// Asks the character library once for each UTF-16 unit and keeps the answers in two function-local
// statics, so the first caller fills a table, concurrent first callers wait for it, and later
// calls return the same pointer.
const std::uint32_t* Table()
{
    static const std::unique_ptr<std::uint32_t[]> table = [] {
        std::unique_ptr<std::uint32_t[]> types(new std::uint32_t[0x10000]);
        // The counter is 32 bits wide because a char16_t would wrap from 0xFFFF to 0 and never
        // reach the limit.
        for (std::uint32_t c = 0; c < 0x10000; ++c)
            types[c] = VorskCharset::Unicode::CharType(static_cast<char16_t>(c));
        return types;
    }();
    return table.get();
}

const char16_t* BaseTable()
{
    static const std::unique_ptr<char16_t[]> table = [] {
        std::unique_ptr<char16_t[]> bases(new char16_t[0x10000]);
        for (std::uint32_t c = 0; c < 0x10000; ++c)
            bases[c] = VorskCharset::Unicode::ToBase(static_cast<char16_t>(c));
        return bases;
    }();
    return table.get();
}

} // namespace VorskLanguage::Quorin::CharTypes
