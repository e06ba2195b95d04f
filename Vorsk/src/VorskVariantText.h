#pragma once
// Number texts of the variants: locale-independent, as the C locale
// writes them.

#include <VorskCore/VorskNumberText.h>

#include <concepts>
#include <cstdint>
#include <string>

namespace Vorsk::VariantText {

// Decimal digits of an integer (characters count as their code).
template <std::integral T>
std::u16string Decimal(T value)
{
    return NumberText::Decimal(value);
}

// The stream inserter's default form: 6 significant digits.
std::string Floating(double value);
// The stream inserter's form of an address.
std::string Address(const void* pointer);

} // namespace Vorsk::VariantText
