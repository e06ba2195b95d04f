// The tokenizer's copy of the character types.

#include "src/VorskCharTypes.h"

#include <gtest/gtest.h>

namespace {

namespace CharTypes = VorskLanguage::Quorin::CharTypes;
using VorskCharset::Unicode;

// Every unit's bits and tests are the character library's own.
TEST(CharTypes, EveryUnitAsTheCharacterLibrarySaysIt)
{
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        ASSERT_EQ(CharTypes::Of(c), Unicode::CharType(c)) << unit;
        ASSERT_EQ(CharTypes::IsPunctuation(c), Unicode::IsPunctuation(c)) << unit;
        ASSERT_EQ(CharTypes::IsDigit(c), Unicode::IsDigit(c)) << unit;
        ASSERT_EQ(CharTypes::Is(c, Unicode::ALPHA | Unicode::UPPER_CASE), Unicode::IsCharType(c, Unicode::ALPHA | Unicode::UPPER_CASE))
            << unit;
    }
}

} // namespace
