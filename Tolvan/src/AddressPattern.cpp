#include <Tolvan/AddressPattern.h>

#include <VorskCore/VorskRegularExpression.h>
#include <VorskCore/VorskUtilities.h>
#include <VorskCore/VorskWildCard.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>



namespace Tolvan {

namespace {

class RegExAddressPattern final : public AddressPattern {
public:
    // Throws InvalidRegEx when the expression does not compile.
    RegExAddressPattern(const std::u16string& expression, bool caseSensitive)
        : AddressPattern(REGEX_PATTERN, expression, caseSensitive), m_Regex(Compile(expression, caseSensitive))
    {
    }

    // Case is handled by the compiled expression: both matches are the same.
    Outcome Match(const AddressMatchSubject& subject, bool) const override
    {
        try {
            return m_Regex.Matches(subject.Uri()) ? Outcome::MATCH : Outcome::NO_MATCH;
        } catch (const Vorsk::RegularExpressionLimitException&) {
            return Outcome::ABANDONED;
        } catch (const Vorsk::RegularExpressionException&) {
            return Outcome::ABANDONED;
        }
    }

private:
    // POSIX-extended syntax with back references, escapes in brackets and
    // Perl's escapes, but none of Perl's "(?" and "(*" constructs; the
    // expression runs on characters (a surrogate pair is one), and case
    // is ignored with Unicode's case folding, not only for ASCII.
    static Vorsk::RegularExpression Compile(const std::u16string& expression, bool caseSensitive)
    {
        unsigned options = Vorsk::RegularExpression::NO_EXTENSIONS;
        if (!caseSensitive)
            options |= Vorsk::RegularExpression::IGNORE_CASE;
        try {
            return Vorsk::RegularExpression(expression, options);
        } catch (const Vorsk::RegularExpressionException&) {
            throw MakeInvalidRegEx(expression);
        }
    }

    Vorsk::RegularExpression m_Regex;
};

class WildCardAddressPattern final : public AddressPattern {
public:
    WildCardAddressPattern(const std::u16string& expression, bool caseSensitive)
        : AddressPattern(WILDCARD_PATTERN, expression, caseSensitive),
          m_WildCard(caseSensitive ? expression : Vorsk::ToLower(expression))
    {
    }

    Outcome Match(const AddressMatchSubject& subject, bool validateCase) const override
    {
        const bool matched = validateCase && !IsCaseSensitive() ? m_WildCard.Match(Vorsk::ToLower(subject.Uri()))
                                                                 : m_WildCard.Match(subject.Uri());
        return matched ? Outcome::MATCH : Outcome::NO_MATCH;
    }

private:
    Vorsk::WildCardT<char16_t> m_WildCard;
};

} // namespace

AddressPattern::~AddressPattern() = default;

AddressPatternPtr AddressPattern::CreateAddressPattern(ADDRESS_PATTERN_TYPE type, const std::u16string& expression,
                                                       bool caseSensitive)
{
    switch (type) {
    case REGEX_PATTERN: return new RegExAddressPattern(expression, caseSensitive);
    case WILDCARD_PATTERN: return new WildCardAddressPattern(expression, caseSensitive);
    default: return {};
    }
}

AddressPatternPtr AddressPattern::Duplicate() const
{
    return CreateAddressPattern(m_Type, m_Expression, m_CaseSensitive);
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const AddressPatternConstPtr& pattern)
{
    return stream << static_cast<std::uint32_t>(pattern->GetType()) << pattern->GetExpression()
                  << pattern->IsCaseSensitive();
}

Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, AddressPatternPtr& pattern)
{
    std::uint32_t type;
    std::u16string expression;
    bool caseSensitive;
    stream >> type >> expression >> caseSensitive;
    pattern = AddressPattern::CreateAddressPattern(static_cast<ADDRESS_PATTERN_TYPE>(type), expression, caseSensitive);
    return stream;
}

} // namespace Tolvan
