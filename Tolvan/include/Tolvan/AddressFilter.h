#pragma once
// An address filter: which URIs an information source includes. It holds
// an ordered list of allowed patterns and one of denied patterns; a URI is
// allowed when no denied pattern matches it and an allowed pattern does,
// so a filter with no allowed pattern allows nothing.
//
// When the filter is not case-sensitive the checks lower-case the URI
// (Vorsk::ToLower) and ask each pattern without its own case handling: the
// filter's flag decides. The NoCaseValidation checks take the URI as given,
// for callers that already hold it in the filter's case.
//
// A regular expression whose matching the engine abandons counts as
// matching in the denied list and as not matching in the allowed list, so
// such a URI is never included.
//
// The filter shares the patterns it is given; copies and assignment are
// deep (every pattern duplicated). Checks change nothing and may run from
// several threads; adding and assignment must not run meanwhile.
//
// Stream form: case-sensitive (1 byte), the allowed count (u32) and
// patterns, the denied count and patterns, each in the pattern form.

#include <Tolvan/TolvanExport.h>
#include <Tolvan/AddressPattern.h>

#include <VorskBase/VorskRefCount.h>

#include <string>

namespace Tolvan {

class TOLVAN_EXPORT AddressFilter : public Vorsk::RefCounted {
public:
    using PatternList = Vorsk::RefCountVector<AddressPattern, AddressPatternConstPtr>;

    explicit AddressFilter(bool caseSensitive) : m_CaseSensitive(caseSensitive) {}
    AddressFilter(const AddressFilter& other);
    AddressFilter& operator=(const AddressFilter& other);
    ~AddressFilter() override;

    // Appends the pattern itself to the allowed list (`allowed` true) or the
    // denied list, without looking for duplicates. An empty pointer is
    // refused: the answer is false and nothing changes.
    bool AddAddressPattern(const AddressPatternConstPtr& pattern, bool allowed);

    bool IsCaseSensitive() const { return m_CaseSensitive; }
    const PatternList& AllowedAddressPattern() const { return m_Allowed; }
    const PatternList& DeniedAddressPattern() const { return m_Denied; }

    bool IsURIAllowed(const std::u16string& uri) const;
    bool IsURIAllowedNoCaseValidation(const std::u16string& uri) const;
    // A denied pattern matches; the allowed list is not consulted.
    bool IsURIExcluded(const std::u16string& uri) const;
    bool IsURIExcludedNoCaseValidation(const std::u16string& uri) const;

    // A pattern equal to `pattern` is in the allowed or the denied list.
    bool IsAlreadyAdded(const AddressPatternConstPtr& pattern) const;

private:
    std::u16string InFilterCase(const std::u16string& uri) const;

    bool m_CaseSensitive;
    PatternList m_Allowed;
    PatternList m_Denied;
};

using AddressFilterPtr = Vorsk::SmartPtr<AddressFilter>;
using AddressFilterConstPtr = Vorsk::SmartPtrToConst<AddressFilter>;

// The filter form; the writer needs a filter. The reader builds a new
// filter, skips patterns of an unknown type, and only then replaces the
// target; an error (InvalidRegEx, BinaryStreamGetEOFException) leaves the
// target as it was.
TOLVAN_EXPORT Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const AddressFilterConstPtr& filter);
TOLVAN_EXPORT Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, AddressFilterConstPtr& filter);

} // namespace Tolvan
