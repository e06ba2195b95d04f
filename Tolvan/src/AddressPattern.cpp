#include <Tolvan/AddressPattern.h>

#include <VorskCore/VorskUtilities.h>
#include <VorskCore/VorskWildCard.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <boost/regex.hpp>

#include <locale>
#include <stdexcept>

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
            return boost::regex_match(subject.Utf32(), m_Regex) ? Outcome::MATCH : Outcome::NO_MATCH;
        } catch (const std::runtime_error&) {
            // The engine's complexity or stack limit.
            return Outcome::ABANDONED;
        }
    }

private:
    // Case is ignored for every letter the C library knows, not only ASCII:
    // the expression gets the UTF-8 C locale when the system has one.
    static const std::locale& CaseLocale()
    {
        static const std::locale locale = [] {
            try {
                return std::locale("C.UTF-8");
            } catch (const std::runtime_error&) {
                return std::locale::classic();
            }
        }();
        return locale;
    }

    static boost::wregex Compile(const std::u16string& expression, bool caseSensitive)
    {
        // The normal syntax without its Perl extensions is POSIX-extended
        // syntax that keeps back references, escapes in brackets and
        // code-value ranges.
        boost::regex_constants::syntax_option_type flags = boost::regbase::no_perl_ex;
        if (!caseSensitive)
            flags |= boost::regex_constants::icase;
        try {
            boost::wregex compiled;
            compiled.imbue(CaseLocale());
            compiled.assign(Vorsk::ToUtf32(expression), flags);
            return compiled;
        } catch (const boost::regex_error&) {
            throw MakeInvalidRegEx(expression);
        }
    }

    boost::wregex m_Regex;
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

const std::wstring& AddressMatchSubject::Utf32() const
{
    if (!m_HasUtf32) {
        m_Utf32 = Vorsk::ToUtf32(m_Uri);
        m_HasUtf32 = true;
    }
    return m_Utf32;
}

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
