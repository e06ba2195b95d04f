// Address patterns and address filters.

#include "TolvanTestSupport.h"

#include <Tolvan/AddressFilter.h>

#include <WemboTolvan/WemboTolvanMessageIds.h>

#include <gtest/gtest.h>

#include <string>

namespace AddressFilterTests {

using Tolvan::AddressFilter;
using Tolvan::AddressFilterConstPtr;
using Tolvan::AddressPattern;
using Tolvan::AddressPatternConstPtr;
using Tolvan::AddressPatternPtr;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;
using Vorsk::Testing::Utf8;

// Throws InvalidRegEx when the expression does not compile, which the InvalidRegEx test relies on.
AddressPatternPtr Regex(const std::u16string& expression, bool caseSensitive = true)
{
    return AddressPattern::CreateAddressPattern(Tolvan::REGEX_PATTERN, expression, caseSensitive);
}

AddressPatternPtr Wildcard(const std::u16string& expression, bool caseSensitive = true)
{
    return AddressPattern::CreateAddressPattern(Tolvan::WILDCARD_PATTERN, expression, caseSensitive);
}

TEST(AddressPattern, Matches)
{
    // The two expected columns differ in one row: the case-insensitive wildcard *.HTM takes
    // INDEX.HTM through IsURIMatch but not through IsURIMatchNoCaseValidation, which takes
    // index.htm. For such a wildcard the second method needs a URI already in lower case. The last
    // row shows that a regular expression must cover the whole URI with every alternative:
    // anchoring a|b as ^a|b$ would wrongly accept "ab".
    const struct {
        AddressPatternPtr pattern;
        const char16_t* uri;
        bool match;
        bool noCaseValidation;
    } cases[] = {
        {Regex(u"abc"), u"xabcx", false, false},
        {Regex(u".*abc.*"), u"xabcx", true, true},
        {Regex(u"ABC.*", false), u"abcdef", true, true},
        {Regex(u"ABC.*"), u"abcdef", false, false},
        {Wildcard(u"*.HTM", false), u"INDEX.HTM", true, false},
        {Wildcard(u"*.HTM", false), u"index.htm", true, true},
        {Wildcard(u"*.HTM"), u"index.htm", false, false},
        {Wildcard(u"*.htm"), u"a/b.htm", true, true},
        {Wildcard(u"file:///a/?.txt"), u"file:///a/b.txt", true, true},
        // POSIX-extended syntax: groups, alternation, intervals, classes,
        // escapes in brackets, back references; code points, not units.
        {Regex(u"(ab|cd){2}x"), u"abcdx", true, true},
        {Regex(u"a{2,3}"), u"aaaa", false, false},
        {Regex(u"[[:digit:]]+\\.[[:alpha:]]+"), u"42.txt", true, true},
        {Regex(u"[\\]]+"), u"]]", true, true},
        {Regex(u"(a+)b\\1"), u"aabaa", true, true},
        {Regex(u"(a+)b\\1"), u"aaba", false, false},
        {Regex(u"x.y"), u"x\U0001F600y", true, true},
        {Regex(u"\u00E9+", false), u"\u00C9\u00E9", true, true},
        {Regex(u"a|b"), u"ab", false, false},
    };
    for (const auto& c : cases) {
        // An assertion rather than an expectation, because the next lines dereference the pattern.
        ASSERT_TRUE(c.pattern);
        EXPECT_EQ(c.pattern->IsURIMatch(c.uri), c.match) << Utf8(c.pattern->GetExpression()) << " " << Utf8(c.uri);
        EXPECT_EQ(c.pattern->IsURIMatchNoCaseValidation(c.uri), c.noCaseValidation)
            << Utf8(c.pattern->GetExpression()) << " " << Utf8(c.uri);
    }
}

TEST(AddressPattern, FactoryAndEquality)
{
    // Valid types are 1 and 2, so 0 and 3 are the nearest values outside. The factory answers them
    // with a null pointer, not an exception.
    EXPECT_FALSE(AddressPattern::CreateAddressPattern(static_cast<Tolvan::ADDRESS_PATTERN_TYPE>(0), u"a", true));
    EXPECT_FALSE(AddressPattern::CreateAddressPattern(static_cast<Tolvan::ADDRESS_PATTERN_TYPE>(3), u"a", true));

    // The expression must come back exactly as given, with its run of stars and its capitals, even
    // though the pattern ignores case.
    const AddressPatternPtr pattern = Wildcard(u"*.**?HTM", false);
    EXPECT_EQ(pattern->GetExpression(), u"*.**?HTM");
    EXPECT_EQ(pattern->GetType(), Tolvan::WILDCARD_PATTERN);
    EXPECT_FALSE(pattern->IsCaseSensitive());
    EXPECT_EQ(pattern->NbRef(), 1);

    // Equality needs the same expression, case flag and type; each of the next three lines changes
    // just one of them.
    EXPECT_TRUE(*Regex(u"a.b") == *Regex(u"a.b"));
    EXPECT_FALSE(*Regex(u"a.b") == *Regex(u"a.b", false));
    EXPECT_FALSE(*Regex(u"a.b") == *Wildcard(u"a.b"));
    EXPECT_TRUE(*Regex(u"A.b") != *Regex(u"a.b"));

    // The duplicate is a separate object with an equal value, so the reference count of the
    // original stays at 1.
    const AddressPatternPtr copy = pattern->Duplicate();
    EXPECT_NE(copy.Get(), pattern.Get());
    EXPECT_TRUE(*copy == *pattern);
    EXPECT_EQ(pattern->NbRef(), 1);
}

TEST(AddressPattern, InvalidRegEx)
{
    // In turn: an unclosed group, a reversed range, a repeat with nothing before it, a reversed
    // interval and a Perl-style inline flag. All must fail when the pattern is created, before any
    // match.
    for (const char16_t* expression : {u"a(b", u"[z-a]", u"*x", u"a{2,1}", u"(?i)abc"}) {
        try {
            Regex(expression);
            // Reached only when no exception was thrown.
            ADD_FAILURE() << Utf8(expression) << " compiled";
        } catch (const Tolvan::InvalidRegEx& error) {
            EXPECT_EQ(Utf8(error.What()), "The regular expression " + Utf8(expression) + " is invalid.");
            EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), Tolvan::TolvanMessages::INVALID_REGEX);
        }
    }
}

TEST(AddressPattern, AbandonedMatchesAreNeverIncluded)
{
    // Exponential backtracking: the engine gives up on this pair (the 'b'
    // it needs is there, the "c" after it fails every way of taking the a's).
    const AddressPatternPtr hostile = Regex(u"(a|aa)*(a|aa)*(a|aa)*(a|aa)*(a|aa)*b");
    // The pattern must end at the 'b', but a 'c' follows, so no way of dividing the 4000 a's can
    // succeed.
    const std::u16string uri = std::u16string(4000, u'a') + u"bc";
    EXPECT_EQ(hostile->Match(uri, true), AddressPattern::Outcome::ABANDONED);
    // An abandoned match counts as no match here, so an allowed pattern that gives up does not let
    // the URI in.
    EXPECT_FALSE(hostile->IsURIMatch(uri));

    AddressFilter allowedOnly(true);
    allowedOnly.AddAddressPattern(hostile, true);
    EXPECT_FALSE(allowedOnly.IsURIAllowed(uri));

    // On the denied side the same outcome has the opposite effect: giving up excludes the URI,
    // although the wildcard * allows it.
    AddressFilter deniedToo(true);
    deniedToo.AddAddressPattern(Wildcard(u"*"), true);
    deniedToo.AddAddressPattern(hostile, false);
    EXPECT_FALSE(deniedToo.IsURIAllowed(uri));
    EXPECT_TRUE(deniedToo.IsURIExcluded(uri));
    // The denied pattern still decides normally when it finishes: "ccc" has no 'b' and passes,
    // while "aab" matches and is refused.
    EXPECT_TRUE(deniedToo.IsURIAllowed(u"ccc"));
    EXPECT_FALSE(deniedToo.IsURIAllowed(u"aab"));
}

TEST(AddressPattern, StreamForm)
{
    const AddressPatternConstPtr pattern = Regex(u"a.c", false);
    // The form is a 4-byte little-endian type, a 2-byte length in UTF-16 units, the units and a
    // case flag: 4 + 2 + 6 + 1 = 13 bytes.
    EXPECT_EQ(Hex(Encode(pattern)), Hex(Bytes({1, 0, 0, 0, 3, 0, 'a', 0, '.', 0, 'c', 0, 0})));

    // The two sides of the length prefix's limit. 65534 still fits in two bytes as FE FF; from
    // 65535 on, FF FF is a marker and the length follows in four bytes. Offset 4 below skips the
    // type.
    for (std::size_t length : {65534u, 65535u}) {
        const AddressPatternConstPtr long_ = Wildcard(std::u16string(length, u'x'));
        const std::string bytes = Encode(long_);
        if (length == 65534)
            EXPECT_EQ(Hex(bytes.substr(4, 2)), Hex(Bytes({0xFE, 0xFF})));
        else
            EXPECT_EQ(Hex(bytes.substr(4, 6)), Hex(Bytes({0xFF, 0xFF, 0xFF, 0xFF, 0, 0})));
        const auto read = Vorsk::Testing::Decode<AddressPatternPtr>(bytes);
        ASSERT_TRUE(read);
        EXPECT_TRUE(*read == *long_);
    }

    // An unknown type empties the target; an invalid expression and a short
    // stream leave it alone.
    AddressPatternPtr target = Regex(u"keep");
    // A complete record whose expression "a(b" does not compile, so the failure comes from the
    // pattern and not from the stream.
    Vorsk::ByteStreamBuf invalid(Bytes({1, 0, 0, 0, 3, 0, 'a', 0, '(', 0, 'b', 0, 1}));
    Vorsk::BinaryStream invalidStream(invalid);
    EXPECT_THROW(invalidStream >> target, Tolvan::InvalidRegEx);
    EXPECT_EQ(target->GetExpression(), u"keep");
    // Claims three units but ends after the first.
    Vorsk::ByteStreamBuf cut(Bytes({2, 0, 0, 0, 3, 0, 'a', 0}));
    Vorsk::BinaryStream cutStream(cut);
    EXPECT_THROW(cutStream >> target, Vorsk::BinaryStreamGetEOFException);
    EXPECT_EQ(target->GetExpression(), u"keep");
    // Type 9 is well formed but unknown. This case comes last because it empties the target that
    // the earlier ones expect to keep.
    Vorsk::ByteStreamBuf unknown(Bytes({9, 0, 0, 0, 1, 0, 'a', 0, 1}));
    Vorsk::BinaryStream unknownStream(unknown);
    unknownStream >> target;
    EXPECT_FALSE(target);
}

TEST(AddressFilter, Decisions)
{
    // Without an allowed pattern nothing is allowed, not even a URI that no denied pattern
    // matches. Being refused is thus not the same as being excluded, which takes a denied match.
    AddressFilter empty(true);
    empty.AddAddressPattern(Wildcard(u"*.tmp"), false);
    EXPECT_FALSE(empty.IsURIAllowed(u"file:///a.txt"));
    EXPECT_FALSE(empty.IsURIAllowed(u"file:///a.tmp"));
    EXPECT_TRUE(empty.IsURIExcluded(u"file:///a.tmp"));

    AddressFilter filter(true);
    filter.AddAddressPattern(Regex(u"file:///docs/.*"), true);
    filter.AddAddressPattern(Wildcard(u"*/private/*"), false);
    EXPECT_TRUE(filter.IsURIAllowed(u"file:///docs/a.txt"));
    // Both patterns match this URI, and the denied one wins.
    EXPECT_FALSE(filter.IsURIAllowed(u"file:///docs/private/a.txt"));
    EXPECT_TRUE(filter.IsURIExcluded(u"file:///docs/private/a.txt"));
    EXPECT_FALSE(filter.IsURIExcluded(u"file:///docs/a.txt"));
    EXPECT_FALSE(filter.IsURIAllowed(u"file:///other/a.txt"));
    // Matches no allowed pattern, because the scheme differs in case and both filter and pattern
    // are case-sensitive.
    EXPECT_FALSE(filter.IsURIAllowed(u"FILE:///docs/a.txt"));
}

TEST(AddressFilter, CaseInsensitiveFilter)
{
    AddressFilter filter(false);
    filter.AddAddressPattern(Wildcard(u"*/Docs/*"), true);   // case-sensitive, with a capital
    filter.AddAddressPattern(Wildcard(u"*/public/*"), true);
    filter.AddAddressPattern(Regex(u".*\\.TMP"), false);      // case-sensitive regex, capitals
    EXPECT_FALSE(filter.IsURIAllowed(u"file:///Docs/a"));
    EXPECT_TRUE(filter.IsURIAllowed(u"FILE:///PUBLIC/A"));
    // This variant does not lower the case itself, so the caller must pass a lower-case URI, as
    // the next line does.
    EXPECT_FALSE(filter.IsURIAllowedNoCaseValidation(u"FILE:///PUBLIC/A"));
    EXPECT_TRUE(filter.IsURIAllowedNoCaseValidation(u"file:///public/a"));
    // The filter lower-cases the URI: the capital pattern never matches.
    EXPECT_FALSE(filter.IsURIExcluded(u"file:///public/A.TMP"));
    // Here the URI keeps its capitals, so the denied pattern matches; with the lower-casing of
    // IsURIExcluded it did not.
    EXPECT_TRUE(filter.IsURIExcludedNoCaseValidation(u"file:///public/A.TMP"));
    EXPECT_TRUE(filter.IsURIAllowed(u"file:///public/A.TMP"));
}

TEST(AddressFilter, SharingCopiesAndDuplicates)
{
    const AddressPatternPtr shared = Wildcard(u"*.txt");
    AddressFilter filter(true);
    EXPECT_FALSE(filter.IsAlreadyAdded(shared));
    EXPECT_TRUE(filter.AddAddressPattern(shared, true));
    // Adding the same pattern twice succeeds and keeps both entries, so callers who want no
    // duplicates must ask IsAlreadyAdded first.
    EXPECT_TRUE(filter.AddAddressPattern(shared, true));
    EXPECT_EQ(filter.AllowedAddressPattern().size(), 2u);
    // One reference from the local pointer and one from each of the two entries.
    EXPECT_EQ(shared->NbRef(), 3);
    EXPECT_TRUE(filter.IsAlreadyAdded(shared));
    // The search compares values, not pointers, so a separately created equal pattern is found,
    // while one with another case flag is not.
    EXPECT_TRUE(filter.IsAlreadyAdded(Wildcard(u"*.txt")));
    EXPECT_FALSE(filter.IsAlreadyAdded(Wildcard(u"*.txt", false)));
    const AddressPatternPtr denied = Regex(u".*secret.*");
    filter.AddAddressPattern(denied, false);
    // The denied list is searched too.
    EXPECT_TRUE(filter.IsAlreadyAdded(Regex(u".*secret.*")));
    // A null pattern is refused with false and leaves the list as it was.
    EXPECT_FALSE(filter.AddAddressPattern(AddressPatternConstPtr(), true));
    EXPECT_EQ(filter.AllowedAddressPattern().size(), 2u);

    const AddressFilter copy(filter);
    // Copying a filter duplicates its patterns instead of sharing them, so the count does not
    // rise.
    EXPECT_EQ(shared->NbRef(), 3);
    ASSERT_EQ(copy.AllowedAddressPattern().size(), 2u);
    EXPECT_NE(copy.AllowedAddressPattern()[0].Get(), shared.Get());
    EXPECT_TRUE(*copy.AllowedAddressPattern()[0] == *shared);
    EXPECT_TRUE(copy.IsURIAllowed(u"a.txt"));
    EXPECT_FALSE(copy.IsURIAllowed(u"secret.txt"));

    AddressFilter assigned(false);
    assigned.AddAddressPattern(Wildcard(u"*"), true);
    // Assignment replaces the old contents: the wildcard * is gone, and the case flag comes from
    // the source.
    assigned = filter;
    EXPECT_TRUE(assigned.IsCaseSensitive());
    EXPECT_EQ(assigned.AllowedAddressPattern().size(), 2u);
    EXPECT_EQ(assigned.DeniedAddressPattern().size(), 1u);
    EXPECT_EQ(shared->NbRef(), 3);
    const AddressFilter& same = assigned;
    // Self-assignment must keep the lists. Clearing them before copying would leave nothing to
    // copy.
    assigned = same;
    EXPECT_EQ(assigned.AllowedAddressPattern().size(), 2u);
    // The filter is a local object that no smart pointer holds, so its count must stay 0 through
    // both assignments.
    EXPECT_EQ(assigned.NbRef(), 0);
}

TEST(AddressFilter, StreamForm)
{
    Vorsk::SmartPtr<AddressFilter> filter(new AddressFilter(false));
    filter->AddAddressPattern(Wildcard(u"a"), true);
    filter->AddAddressPattern(Regex(u"b", false), false);
    const std::string bytes = Encode(AddressFilterConstPtr(filter));
    // The form is the filter's case flag, then for the allowed and the denied list a 4-byte count
    // and its pattern records: 1 + (4 + 9) + (4 + 9) = 27 bytes.
    EXPECT_EQ(Hex(bytes), Hex(Bytes({0, 1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 'a', 0, 1,  //
                                     1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 'b', 0, 0})));
    const auto read = Vorsk::Testing::Decode<AddressFilterConstPtr>(bytes);
    ASSERT_TRUE(read);
    EXPECT_FALSE(read->IsCaseSensitive());
    ASSERT_EQ(read->AllowedAddressPattern().size(), 1u);
    ASSERT_EQ(read->DeniedAddressPattern().size(), 1u);
    EXPECT_TRUE(*read->DeniedAddressPattern()[0] == *filter->DeniedAddressPattern()[0]);

    // A pattern of an unknown type is skipped.
    const std::string withUnknown = Bytes({1, 2, 0, 0, 0, 7, 0, 0, 0, 1, 0, 'x', 0, 1,  //
                                           2, 0, 0, 0, 1, 0, 'y', 0, 1, 0, 0, 0, 0});
    // The record of type 7 must still be read to its end, or the 'y' record after it would start
    // at the wrong byte. The count of 2 includes the skipped one.
    const auto skipped = Vorsk::Testing::Decode<AddressFilterConstPtr>(withUnknown);
    ASSERT_EQ(skipped->AllowedAddressPattern().size(), 1u);
    EXPECT_EQ(skipped->AllowedAddressPattern()[0]->GetExpression(), u"y");

    // An invalid regular expression and a short stream leave the target.
    AddressFilterConstPtr target = filter;
    const std::string invalid = Bytes({1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 0, '(', 0, 1, 0, 0, 0, 0});
    Vorsk::ByteStreamBuf invalidBuffer(invalid);
    Vorsk::BinaryStream invalidStream(invalidBuffer);
    EXPECT_THROW(invalidStream >> target, Tolvan::InvalidRegEx);
    // Compares pointers: the target must still hold the same object, not an equal or partly filled
    // one.
    EXPECT_EQ(target.Get(), filter.Get());
    // Tries every proper prefix, 0 to 26 bytes, so the stream ends once inside each field. The
    // full length is left out because it would decode.
    for (std::size_t size = 0; size < bytes.size(); ++size) {
        Vorsk::ByteStreamBuf cut(bytes.substr(0, size));
        Vorsk::BinaryStream cutStream(cut);
        EXPECT_THROW(cutStream >> target, Vorsk::BinaryStreamGetEOFException) << size;
        EXPECT_EQ(target.Get(), filter.Get());
    }
    // A claimed 2^32 - 1 patterns end in EOF.
    EXPECT_THROW(Vorsk::Testing::Decode<AddressFilterConstPtr>(Bytes({1, 0xFF, 0xFF, 0xFF, 0xFF})),
                 Vorsk::BinaryStreamGetEOFException);
}

} // namespace AddressFilterTests
