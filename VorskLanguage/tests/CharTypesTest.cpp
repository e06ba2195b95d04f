// The tokenizer's copy of the character types.

#include "src/VorskCharTypes.h"

#include <gtest/gtest.h>

namespace {

namespace CharTypes = VorskLanguage::Quorin::CharTypes;
using VorskCharset::Unicode;

// Every unit's bits and tests are the character library's own.
TEST(CharTypes, EveryUnitAsTheCharacterLibrarySaysIt)
{
    // The counter is wider than char16_t, which would wrap to 0 after 0xFFFF and never end the
    // loop.
    for (std::uint32_t unit = 0; unit < 0x10000; ++unit) {
        const auto c = static_cast<char16_t>(unit);
        ASSERT_EQ(CharTypes::Of(c), Unicode::CharType(c)) << unit;
        ASSERT_EQ(CharTypes::IsPunctuation(c), Unicode::IsPunctuation(c)) << unit;
        ASSERT_EQ(CharTypes::IsDigit(c), Unicode::IsDigit(c)) << unit;
        ASSERT_EQ(CharTypes::Is(c, Unicode::ALPHA | Unicode::UPPER_CASE), Unicode::IsCharType(c, Unicode::ALPHA | Unicode::UPPER_CASE))
            << unit;
        ASSERT_EQ(CharTypes::Base(c), Unicode::ToBase(c)) << unit;
    }
    std::u16string all;
    // Starts at 1 to keep NUL out of the long string; the loop above has already covered unit 0.
    for (std::uint32_t unit = 1; unit < 0x10000; ++unit)
        all.push_back(static_cast<char16_t>(unit));
    // The leading x shows that both functions append to their output instead of replacing it.
    std::u16string expected = u"x";
    Unicode::ToBase(all, expected);
    std::u16string bases = u"x";
    CharTypes::AppendBase(all, bases);
    EXPECT_EQ(bases, expected);
    std::u16string inPlace = all;
    CharTypes::ToBaseInPlace(inPlace);
    // The in-place form has no prefix, so the x is added before comparing.
    EXPECT_EQ(u"x" + inPlace, expected);
}

} // namespace
