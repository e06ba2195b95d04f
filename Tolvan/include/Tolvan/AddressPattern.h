#pragma once
// Address patterns: whether a URI matches a regular expression or a
// wildcard expression, as a whole.
//
// Patterns are made only by CreateAddressPattern and never change
// afterwards, so one pattern may be shared by several filters and matched
// from several threads. They are counted objects (count 0 when made).
//
// Regular expressions (REGEX_PATTERN) have the POSIX-extended syntax:
// ( ) | * + ? and {m,n} are operators, bracket expressions take [:class:]
// and backslash escapes, back references \1..\9 are allowed, ranges compare
// code values, and no Perl extension exists. Matching runs over code
// points (surrogate pairs are one character). Wildcards (WILDCARD_PATTERN)
// are those of Vorsk::WildCardT: '*' any run, '?' at most one code unit.
// A pattern that is not case-sensitive compiles its expression to ignore
// case, or matches its wildcard lower-cased against the lower-cased URI.
//
// The expression is kept exactly as given: equality (type, expression
// code unit by code unit, case flag) and the stream form use it.
//
// Stream form: type (u32), expression (wide string), case-sensitive
// (1 byte).

#include <Tolvan/TolvanExport.h>
#include <Tolvan/TolvanException.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <string>

namespace Tolvan {

enum ADDRESS_PATTERN_TYPE : std::uint32_t {
    REGEX_PATTERN = 1,
    WILDCARD_PATTERN = 2,
};

class AddressPattern;
using AddressPatternPtr = Vorsk::SmartPtr<AddressPattern>;
using AddressPatternConstPtr = Vorsk::SmartPtrToConst<AddressPattern>;

// A URI being matched by several patterns. It refers to the URI, which must
// outlive it.
class TOLVAN_EXPORT AddressMatchSubject {
public:
    explicit AddressMatchSubject(const std::u16string& uri) : m_Uri(uri) {}
    AddressMatchSubject(const AddressMatchSubject&) = delete;
    AddressMatchSubject& operator=(const AddressMatchSubject&) = delete;

    const std::u16string& Uri() const { return m_Uri; }

private:
    const std::u16string& m_Uri;
};

class TOLVAN_EXPORT AddressPattern : public Vorsk::RefCounted {
public:
    // The outcome of one match. A regular expression whose matching the
    // engine abandons (its complexity or stack limit) is ABANDONED: the
    // pattern answers no match, and a filter treats it as the safe side
    // (see AddressFilter).
    enum class Outcome { NO_MATCH, MATCH, ABANDONED };

    // A new pattern; an empty pointer for any type other than the two.
    // Throws InvalidRegEx when a regular expression does not compile.
    static AddressPatternPtr CreateAddressPattern(ADDRESS_PATTERN_TYPE type, const std::u16string& expression,
                                                  bool caseSensitive);

    ADDRESS_PATTERN_TYPE GetType() const { return m_Type; }
    const std::u16string& GetExpression() const { return m_Expression; }
    bool IsCaseSensitive() const { return m_CaseSensitive; }

    // A new, independent pattern with the same type, expression and flag.
    AddressPatternPtr Duplicate() const;

    bool operator==(const AddressPattern& other) const
    {
        return m_Type == other.m_Type && m_Expression == other.m_Expression &&
               m_CaseSensitive == other.m_CaseSensitive;
    }
    bool operator!=(const AddressPattern& other) const { return !(*this == other); }

    // The whole URI matches. A wildcard that is not case-sensitive
    // lower-cases the URI first.
    bool IsURIMatch(const std::u16string& uri) const { return Match(uri, true) == Outcome::MATCH; }
    // The same on the URI as given: the caller has already put it in the
    // pattern's case.
    bool IsURIMatchNoCaseValidation(const std::u16string& uri) const
    {
        return Match(uri, false) == Outcome::MATCH;
    }
    // Either match, with the abandoned case told apart.
    Outcome Match(const std::u16string& uri, bool validateCase) const
    {
        return Match(AddressMatchSubject(uri), validateCase);
    }
    virtual Outcome Match(const AddressMatchSubject& subject, bool validateCase) const = 0;

protected:
    AddressPattern(ADDRESS_PATTERN_TYPE type, const std::u16string& expression, bool caseSensitive)
        : m_Type(type), m_Expression(expression), m_CaseSensitive(caseSensitive)
    {
    }
    ~AddressPattern() override;

private:
    ADDRESS_PATTERN_TYPE m_Type;
    std::u16string m_Expression;
    bool m_CaseSensitive;
};

// The pattern form; the writer needs a pattern. The reader makes the
// pattern with CreateAddressPattern and only then replaces the target: an
// expression that does not compile throws InvalidRegEx, a short stream
// BinaryStreamGetEOFException, and both leave the target as it was; an
// unknown type empties it.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const AddressPatternConstPtr& pattern);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, AddressPatternPtr& pattern);

} // namespace Tolvan
