/*
 * Validates integers, floating-point numbers and strings against a minimum, a maximum and an
 * optional enumeration. One template serves the three number types, and NumberKind supplies what
 * differs between them: type name, parsing, printing and whether bounds still count beside an
 * enumeration. The constructors drop bounds that cross and prepare the enumeration's members;
 * IsDataValid then only reads that state. Serialize writes bounds, a count and the members after
 * the base part, and UnSerialize expects the stream to stand just past that part.
 */
#include <VorskXML/VorskXMLRangeRules.h>

#include <VorskCore/VorskNumberText.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <cmath>
#include <optional>

namespace VorskXML {

namespace RangeRulesDetail {

// What differs between the three numeric rules.
template <class Number>
struct NumberKind;

template <>
struct NumberKind<std::int32_t> {
    static const std::u16string& Type() { return XMLValidationRule::STRING_TYPE_INT; }
    static std::optional<std::int32_t> Parse(const std::u16string& text) { return Vorsk::NumberText::ParseInt32(text); }
    static std::u16string Text(std::int32_t value) { return Vorsk::NumberText::Decimal(value); }
    // With an enumeration, only membership counts.
    static constexpr bool BOUNDS_WITH_ENUMERATION = false;
};

template <>
struct NumberKind<std::uint32_t> {
    static const std::u16string& Type() { return XMLValidationRule::STRING_TYPE_UINT; }
    static std::optional<std::uint32_t> Parse(const std::u16string& text)
    {
        return Vorsk::NumberText::ParseUInt32(text);
    }
    static std::u16string Text(std::uint32_t value) { return Vorsk::NumberText::Decimal(value); }
    static constexpr bool BOUNDS_WITH_ENUMERATION = false;
};

template <>
struct NumberKind<double> {
    static const std::u16string& Type() { return XMLValidationRule::STRING_TYPE_FLOAT; }
    // Not-a-number has no place in an ordered enumeration or between bounds.
    static std::optional<double> Parse(const std::u16string& text)
    {
        const std::optional<double> value = Vorsk::NumberText::ParseDouble(text);
        if (value && std::isnan(*value))
            return std::nullopt;
        return value;
    }
    static std::u16string Text(double value) { return Vorsk::NumberText::FormatDouble(value); }
    // Unlike with the integer kinds, a member must also lie within the bounds: with 0 to 10 and
    // members 5 and 20, the value 20 is refused.
    static constexpr bool BOUNDS_WITH_ENUMERATION = true;
};

// Members appear in the order in which the container yields them; 1, 5 and 9 give `1;5;9`.
std::u16string JoinMembers(const auto& members, const auto& text)
{
    std::u16string joined;
    for (const auto& member : members) {
        if (!joined.empty())
            joined += u';';
        joined += text(member);
    }
    return joined;
}

} // namespace RangeRulesDetail

namespace RRD = RangeRulesDetail;

// ---- Numbers -------------------------------------------------------------------------

template <class Number>
XMLValidationRuleForNumber<Number>::XMLValidationRuleForNumber() : XMLValidationRule(RRD::NumberKind<Number>::Type())
{
}

template <class Number>
XMLValidationRuleForNumber<Number>::XMLValidationRuleForNumber(Number minimum, bool minimumInclusive,
                                                               Number maximum, bool maximumInclusive,
                                                               const std::vector<std::u16string>& enumeration)
    : XMLValidationRule(RRD::NumberKind<Number>::Type()), m_Minimum(minimum), m_MinimumInclusive(minimumInclusive),
      m_Maximum(maximum), m_MaximumInclusive(maximumInclusive)
{
    // Crossed bounds are both given up, not swapped: 10 to 3 leaves both limits unset. Equal
    // bounds stay, and accept their one value only if both are inclusive.
    if (m_Minimum > m_Maximum) {
        m_Minimum = NO_MINIMUM;
        m_Maximum = NO_MAXIMUM;
    }
    for (const std::u16string& member : enumeration) {
        const std::optional<Number> value = RRD::NumberKind<Number>::Parse(member);
        // One bad member fails the whole construction. For doubles this includes a member that
        // reads as not-a-number, since Parse gives nothing for it.
        if (!value)
            throw InvalidEnumValueException(u" (Value : " + member + u") (Criteria : type = \"" + DataType() + u"\")");
        m_Enumeration.insert(*value);
    }
}

template <class Number>
bool XMLValidationRuleForNumber<Number>::IsBetweenMinMax(Number value) const
{
    // For the integer kinds an enumeration overrides the bounds: with 1 to 3 and the member 7, the
    // value 7 is accepted, and 2 is refused by IsPartOfEnum.
    if (!RRD::NumberKind<Number>::BOUNDS_WITH_ENUMERATION && !m_Enumeration.empty())
        return true;
    const bool aboveMinimum = m_MinimumInclusive ? value >= m_Minimum : value > m_Minimum;
    const bool belowMaximum = m_MaximumInclusive ? value <= m_Maximum : value < m_Maximum;
    return aboveMinimum && belowMaximum;
}

template <class Number>
bool XMLValidationRuleForNumber<Number>::IsPartOfEnum(Number value) const
{
    // An empty enumeration means no restriction, not that nothing is allowed.
    return m_Enumeration.empty() || m_Enumeration.count(value) != 0;
}

template <class Number>
bool XMLValidationRuleForNumber<Number>::IsDataValid(const std::u16string& text) const
{
    // Parsing comes first because both tests need a number; a text that does not parse is invalid
    // whatever the limits.
    const std::optional<Number> value = RRD::NumberKind<Number>::Parse(text);
    return value && IsBetweenMinMax(*value) && IsPartOfEnum(*value);
}

template <class Number>
void XMLValidationRuleForNumber<Number>::GetRuleInfoString(std::u16string& info) const
{
    using Kind = RRD::NumberKind<Number>;
    XMLValidationRule::GetRuleInfoString(info);
    // A limit is named only when it differs from its unset value, so a rule without limits or
    // members adds nothing to the base text.
    if (m_Minimum != NO_MINIMUM)
        AppendClause(info, m_MinimumInclusive ? u"minInclusive" : u"minExclusive", Kind::Text(m_Minimum));
    if (m_Maximum != NO_MAXIMUM)
        AppendClause(info, m_MaximumInclusive ? u"maxInclusive" : u"maxExclusive", Kind::Text(m_Maximum));
    if (!m_Enumeration.empty())
        AppendClause(info, u"enumeration", RRD::JoinMembers(m_Enumeration, &Kind::Text));
}

template <class Number>
void XMLValidationRuleForNumber<Number>::Serialize(Vorsk::BinaryStream& stream) const
{
    XMLValidationRule::Serialize(stream);
    stream << m_Minimum << m_MinimumInclusive << m_Maximum << m_MaximumInclusive
           << static_cast<std::uint32_t>(m_Enumeration.size());
    for (const Number member : m_Enumeration)
        stream << member;
}

template <class Number>
void XMLValidationRuleForNumber<Number>::UnSerialize(Vorsk::BinaryStream& stream)
{
    stream >> m_Minimum >> m_MinimumInclusive >> m_Maximum >> m_MaximumInclusive;
    std::uint32_t count = 0;
    stream >> count;
    // The old members go first, so reading into a rule already in use does not mix two
    // enumerations.
    m_Enumeration.clear();
    // Members are added as they arrive: the count alone reserves nothing.
    for (std::uint32_t i = 0; i < count; ++i) {
        Number member{};
        stream >> member;
        // Only a double can differ from itself. Such a member would break the ordering by which
        // the enumeration is searched.
        if (member == member) // a stored not-a-number is dropped
            m_Enumeration.insert(member);
    }
}

// The template's bodies live in this source file, so these lines are what other sources link
// against. Another number type needs a NumberKind of its own and a line here.
template class XMLValidationRuleForNumber<std::int32_t>;
template class XMLValidationRuleForNumber<std::uint32_t>;
template class XMLValidationRuleForNumber<double>;

// ---- Strings -------------------------------------------------------------------------

XMLValidationRuleForString::XMLValidationRuleForString() : XMLValidationRule(STRING_TYPE_STRING) {}

XMLValidationRuleForString::XMLValidationRuleForString(std::uint32_t minimumLength, std::uint32_t maximumLength,
                                                       const std::vector<std::u16string>& enumeration)
    : XMLValidationRule(STRING_TYPE_STRING), m_MinimumLength(minimumLength), m_MaximumLength(maximumLength)
{
    if (m_MinimumLength > m_MaximumLength) {
        m_MinimumLength = NO_MINIMUM;
        m_MaximumLength = NO_MAXIMUM;
    }
    // Each member is copied so that stripping leaves the caller's list alone; a member with blanks
    // around `red` is stored as `red`.
    for (std::u16string member : enumeration) {
        Vorsk::StripLeadingBlanks(member);
        Vorsk::StripTrailingBlanks(member);
        m_Enumeration.insert(std::move(member));
    }
}

// An enumeration makes the length limits irrelevant. Without one, length counts UTF-16 units, so a
// character outside the basic plane counts as two.
bool XMLValidationRuleForString::IsLengthValid(const std::u16string& text) const
{
    return !m_Enumeration.empty() || (text.size() >= m_MinimumLength && text.size() <= m_MaximumLength);
}

bool XMLValidationRuleForString::IsPartOfEnum(const std::u16string& text) const
{
    // The text is compared exactly as passed in: case counts, and blanks are not stripped here as
    // they were from the members.
    return m_Enumeration.empty() || m_Enumeration.count(text) != 0;
}

bool XMLValidationRuleForString::IsDataValid(const std::u16string& text) const
{
    return IsLengthValid(text) && IsPartOfEnum(text);
}

void XMLValidationRuleForString::GetRuleInfoString(std::u16string& info) const
{
    XMLValidationRule::GetRuleInfoString(info);
    if (m_MinimumLength != NO_MINIMUM)
        AppendClause(info, u"minLength", Vorsk::NumberText::Decimal(m_MinimumLength));
    if (m_MaximumLength != NO_MAXIMUM)
        AppendClause(info, u"maxLength", Vorsk::NumberText::Decimal(m_MaximumLength));
    if (!m_Enumeration.empty())
        AppendClause(info, u"enumeration",
                     RRD::JoinMembers(m_Enumeration, [](const std::u16string& member) { return member; }));
}

void XMLValidationRuleForString::Serialize(Vorsk::BinaryStream& stream) const
{
    XMLValidationRule::Serialize(stream);
    stream << m_MinimumLength << m_MaximumLength << static_cast<std::uint32_t>(m_Enumeration.size());
    for (const std::u16string& member : m_Enumeration)
        stream << member;
}

void XMLValidationRuleForString::UnSerialize(Vorsk::BinaryStream& stream)
{
    stream >> m_MinimumLength >> m_MaximumLength;
    std::uint32_t count = 0;
    stream >> count;
    m_Enumeration.clear();
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string member;
        stream >> member;
        // Members are stored as they arrive, without stripping, because the constructor stripped
        // them before they could be written.
        m_Enumeration.insert(std::move(member));
    }
}

} // namespace VorskXML
