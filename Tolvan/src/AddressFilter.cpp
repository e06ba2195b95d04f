/*
 * Decides whether an address passes a list of allowed and a list of denied patterns, and copies,
 * compares and streams those lists. An address is allowed when no denied pattern stops it and at
 * least one allowed pattern matches. The plain queries bring the address to the filter's case and
 * pass it to their NoCaseValidation forms, which do the matching. AddAddressPattern keeps empty
 * pointers out of both lists, and the loops here rely on that when they dereference entries
 * untested.
 */
#include <Tolvan/AddressFilter.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

namespace Tolvan {

namespace {

using Outcome = AddressPattern::Outcome;

AddressFilter::PatternList DuplicatePatterns(const AddressFilter::PatternList& patterns)
{
    AddressFilter::PatternList copies;
    copies.reserve(patterns.size());
    for (const AddressPatternConstPtr& pattern : patterns)
        copies.emplace_back(pattern->Duplicate());
    return copies;
}

// A denied pattern matches; an abandoned match counts as one.
bool AnyDeniedMatch(const AddressFilter::PatternList& denied, const AddressMatchSubject& uri)
{
    // Testing against NO_MATCH rather than for MATCH makes an undecided pattern deny the address.
    for (const AddressPatternConstPtr& pattern : denied)
        if (pattern->Match(uri, false) != Outcome::NO_MATCH)
            return true;
    return false;
}

// An allowed pattern matches; an abandoned match does not count.
bool AnyAllowedMatch(const AddressFilter::PatternList& allowed, const AddressMatchSubject& uri)
{
    for (const AddressPatternConstPtr& pattern : allowed)
        if (pattern->Match(uri, false) == Outcome::MATCH)
            return true;
    return false;
}

void ReadFilterPatterns(Vorsk::BinaryStream& stream, AddressFilter& filter, bool allowed)
{
    std::uint32_t count;
    stream >> count;
    // The count is of stream entries, not of patterns kept: three entries with one of an unknown
    // type leave two patterns, and writing the filter again stores a count of 2.
    for (std::uint32_t i = 0; i < count; ++i) {
        AddressPatternPtr pattern;
        stream >> pattern;
        // A pattern of an unknown type is skipped: a filter never holds an
        // empty pattern.
        filter.AddAddressPattern(pattern, allowed);
    }
}

void WriteFilterPatterns(Vorsk::BinaryStream& stream, const AddressFilter::PatternList& patterns)
{
    stream << static_cast<std::uint32_t>(patterns.size());
    for (const AddressPatternConstPtr& pattern : patterns)
        stream << pattern;
}

} // namespace

AddressFilter::AddressFilter(const AddressFilter& other)
    : Vorsk::RefCounted(other), m_CaseSensitive(other.m_CaseSensitive), m_Allowed(DuplicatePatterns(other.m_Allowed)),
      m_Denied(DuplicatePatterns(other.m_Denied))
{
}

AddressFilter& AddressFilter::operator=(const AddressFilter& other)
{
    if (this == &other)
        return *this;
    // Both lists are copied before either is replaced, so a failure leaves
    // this filter as it was.
    PatternList allowed = DuplicatePatterns(other.m_Allowed);
    PatternList denied = DuplicatePatterns(other.m_Denied);
    m_CaseSensitive = other.m_CaseSensitive;
    // The swaps leave the old patterns in the local lists, which release them on return.
    m_Allowed.swap(allowed);
    m_Denied.swap(denied);
    return *this;
}

AddressFilter::~AddressFilter() = default;

// Appends without a duplicate test; IsAlreadyAdded is the separate check.
bool AddressFilter::AddAddressPattern(const AddressPatternConstPtr& pattern, bool allowed)
{
    if (!pattern)
        return false;
    (allowed ? m_Allowed : m_Denied).push_back(pattern);
    return true;
}

std::u16string AddressFilter::InFilterCase(const std::u16string& uri) const
{
    return m_CaseSensitive ? uri : Vorsk::ToLower(uri);
}

bool AddressFilter::IsURIAllowed(const std::u16string& uri) const
{
    return IsURIAllowedNoCaseValidation(InFilterCase(uri));
}

// Expects an address already in the filter's case. Denial wins over a match in the allowed list,
// and an empty allowed list allows nothing.
bool AddressFilter::IsURIAllowedNoCaseValidation(const std::u16string& uri) const
{
    const AddressMatchSubject subject(uri);
    return !AnyDeniedMatch(m_Denied, subject) && AnyAllowedMatch(m_Allowed, subject);
}

bool AddressFilter::IsURIExcluded(const std::u16string& uri) const
{
    return IsURIExcludedNoCaseValidation(InFilterCase(uri));
}

// Not the opposite of being allowed: an address that matches neither list is neither allowed nor
// excluded.
bool AddressFilter::IsURIExcludedNoCaseValidation(const std::u16string& uri) const
{
    return AnyDeniedMatch(m_Denied, AddressMatchSubject(uri));
}

// Compares the patterns themselves, not their pointers, and searches both lists, so a pattern held
// as denied is also found.
bool AddressFilter::IsAlreadyAdded(const AddressPatternConstPtr& pattern) const
{
    if (!pattern)
        return false;
    for (const PatternList* list : {&m_Allowed, &m_Denied})
        for (const AddressPatternConstPtr& held : *list)
            if (*held == *pattern)
                return true;
    return false;
}

Vorsk::BinaryStream& operator<<(Vorsk::BinaryStream& stream, const AddressFilterConstPtr& filter)
{
    stream << filter->IsCaseSensitive();
    WriteFilterPatterns(stream, filter->AllowedAddressPattern());
    WriteFilterPatterns(stream, filter->DeniedAddressPattern());
    return stream;
}

// The caller's pointer is replaced only after both lists are read, so an exception midway leaves
// it unchanged.
Vorsk::BinaryStream& operator>>(Vorsk::BinaryStream& stream, AddressFilterConstPtr& filter)
{
    bool caseSensitive;
    stream >> caseSensitive;
    AddressFilterPtr read(new AddressFilter(caseSensitive));
    ReadFilterPatterns(stream, *read, true);
    ReadFilterPatterns(stream, *read, false);
    filter = read;
    return stream;
}

} // namespace Tolvan
