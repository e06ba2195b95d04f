#pragma once
// The rules with facets: numbers between bounds or from an enumeration
// ("int", "unsignedInt", "float"), and texts of a length or from an
// enumeration ("string").
//
// Numbers are read as the 32-bit wide C conversions read them (see
// <VorskCore/VorskNumberText.h>): the whole text must be a number, leading
// blanks and a sign allowed, trailing blanks not. An "int" beyond the
// 32-bit range reads as the nearest end of it; an "unsignedInt" reads as
// the 32-bit wcstoul does ("-1" is 4294967295, "3000000000" itself, larger
// values 4294967295), and so do its enumeration members.
//
// A bound equal to the type's no-bound value (NO_MINIMUM, NO_MAXIMUM) was
// not given and is left out of the rule-info text, but it still takes part
// in the test with its inclusive flag. A minimum above the maximum makes
// both no-bound values. An int or unsignedInt rule with an enumeration
// tests membership only; a float rule tests its bounds and then membership.

#include <VorskXML/VorskXMLExport.h>
#include <VorskXML/VorskXMLValidationRule.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

namespace VorskXML {

template <class Number>
class XMLValidationRuleForNumber : public XMLValidationRule {
public:
    using Enumeration = std::set<Number>;

    static constexpr Number NO_MINIMUM = std::numeric_limits<Number>::lowest();
    static constexpr Number NO_MAXIMUM = std::numeric_limits<Number>::max();

    // No bounds, both inclusive, no enumeration.
    XMLValidationRuleForNumber();
    // Each enumeration member must read as a number of the type, else
    // InvalidEnumValueException; duplicates count once.
    XMLValidationRuleForNumber(Number minimum, bool minimumInclusive, Number maximum, bool maximumInclusive,
                               const std::vector<std::u16string>& enumeration);
    XMLValidationRuleForNumber(const XMLValidationRuleForNumber&) = default;
    XMLValidationRuleForNumber& operator=(const XMLValidationRuleForNumber&) = default;

    bool IsDataValid(const std::u16string& text) const override;
    // The type clause, then minInclusive or minExclusive, maxInclusive or
    // maxExclusive for a bound that was given, then the enumeration
    // members joined by ';'.
    void GetRuleInfoString(std::u16string& info) const override;
    // After the type: minimum, its flag (a byte), maximum, its flag, the
    // member count (u32) and the members in ascending order.
    void Serialize(Vorsk::BinaryStream& stream) const override;
    void UnSerialize(Vorsk::BinaryStream& stream) override;

    Number Minimum() const { return m_Minimum; }
    bool MinimumInclusive() const { return m_MinimumInclusive; }
    Number Maximum() const { return m_Maximum; }
    bool MaximumInclusive() const { return m_MaximumInclusive; }
    const Enumeration& Members() const { return m_Enumeration; }

private:
    bool IsBetweenMinMax(Number value) const;
    bool IsPartOfEnum(Number value) const;

    Number m_Minimum = NO_MINIMUM;
    bool m_MinimumInclusive = true;
    Number m_Maximum = NO_MAXIMUM;
    bool m_MaximumInclusive = true;
    Enumeration m_Enumeration;
};

extern template class VORSKXML_EXPORT XMLValidationRuleForNumber<std::int32_t>;
extern template class VORSKXML_EXPORT XMLValidationRuleForNumber<std::uint32_t>;
extern template class VORSKXML_EXPORT XMLValidationRuleForNumber<double>;

// "int": bounds -2147483648 and 2147483647 when not given.
class VORSKXML_EXPORT XMLValidationRuleForInt final : public XMLValidationRuleForNumber<std::int32_t> {
public:
    using XMLValidationRuleForNumber::XMLValidationRuleForNumber;
};

// "unsignedInt": bounds 0 and 4294967295 when not given.
class VORSKXML_EXPORT XMLValidationRuleForUInt final : public XMLValidationRuleForNumber<std::uint32_t> {
public:
    using XMLValidationRuleForNumber::XMLValidationRuleForNumber;
};

// "float": bounds the lowest and the largest finite doubles when not
// given. A magnitude too large for a double reads as an infinity and fails
// the bound on its side; a member that reads as not-a-number is refused.
class VORSKXML_EXPORT XMLValidationRuleForFloat final : public XMLValidationRuleForNumber<double> {
public:
    using XMLValidationRuleForNumber::XMLValidationRuleForNumber;
};

// "string": a length in UTF-16 units between the two lengths (both
// included), or, with an enumeration, exactly one of its members (whose
// blanks at both ends are removed when the rule is built; the tested text
// is not trimmed).
class VORSKXML_EXPORT XMLValidationRuleForString final : public XMLValidationRule {
public:
    using Enumeration = std::set<std::u16string>;

    static constexpr std::uint32_t NO_MINIMUM = 0;
    static constexpr std::uint32_t NO_MAXIMUM = 4294967295U;

    XMLValidationRuleForString();
    XMLValidationRuleForString(std::uint32_t minimumLength, std::uint32_t maximumLength,
                               const std::vector<std::u16string>& enumeration);
    XMLValidationRuleForString(const XMLValidationRuleForString&) = default;
    XMLValidationRuleForString& operator=(const XMLValidationRuleForString&) = default;

    bool IsDataValid(const std::u16string& text) const override;
    // The type clause, minLength, maxLength, enumeration.
    void GetRuleInfoString(std::u16string& info) const override;
    // After the type: minimum length, maximum length, member count (u32
    // each), the members in ascending order.
    void Serialize(Vorsk::BinaryStream& stream) const override;
    void UnSerialize(Vorsk::BinaryStream& stream) override;

    std::uint32_t MinimumLength() const { return m_MinimumLength; }
    std::uint32_t MaximumLength() const { return m_MaximumLength; }
    const Enumeration& Members() const { return m_Enumeration; }

private:
    bool IsLengthValid(const std::u16string& text) const;
    bool IsPartOfEnum(const std::u16string& text) const;

    std::uint32_t m_MinimumLength = NO_MINIMUM;
    std::uint32_t m_MaximumLength = NO_MAXIMUM;
    Enumeration m_Enumeration;
};

} // namespace VorskXML
