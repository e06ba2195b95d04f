/*
 * Checks the lookups by charset id: id to name and properties, alias back to id, and one or two
 * ids to a conversion function. Functions are compared by pointer, and the plain copy, fetched
 * through ids that have no conversion of their own, is the reference for those comparisons. Only
 * the last test runs a function on bytes; the tests share no state and can run in any order.
 */
#include <VorskCharset/VorskConv.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace VorskCharset::Conv;
using Vorsk::Testing::Utf8;

TEST(CharsetNames, EveryIdHasItsCanonicalName)
{
    struct Row {
        Vorsk::CHARSET id;
        std::u16string name;
        bool implemented;
        bool wide;
    };
    // The wide flag can't be guessed from the name or from the implemented flag: 65010 (UTF-16)
    // counts as narrow, while -1 and 0 are wide although neither is implemented.
    const Row rows[] = {
        {-1, u"Unsupported", false, true},  {0, u"Unsure", false, true},
        {1, u"StandardEncoding", true, false}, {2, u"PDFDocEncoding", true, false},
        {3, u"WinAnsiEncoding", true, false},  {437, u"IBM437", true, false},
        {850, u"IBM850", true, false},         {1200, u"UCS2", true, true},
        {1201, u"UCS2LE", true, true},         {1210, u"UCS2BE", true, true},
        {1211, u"UCS4", true, true},           {1250, u"CP1250", true, false},
        {1252, u"CP1252", true, false},        {10000, u"MAC", true, false},
        {20127, u"US-ASCII", true, false},     {28591, u"ISO-8859-1", true, false},
        {28592, u"ISO-8859-2", true, false},   {65001, u"UTF-8", true, false},
        {65010, u"UTF-16", true, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.id);
        EXPECT_EQ(CharsetName(row.id), row.name);
        EXPECT_EQ(IsImplemented(row.id), row.implemented);
        EXPECT_EQ(IsWCCS(row.id), row.wide);
    }
}

TEST(CharsetNames, UnknownIdsAreWideUnimplementedAndNameless)
{
    // Several of these sit right beside known ids (4 after 3, 1212 after 1211, 65000 before 65001,
    // -2 before -1), so a range test that is off by one shows up here.
    for (Vorsk::CHARSET id : {4, 1212, 65000, -2, 936}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(CharsetName(id), u"");
        EXPECT_FALSE(IsImplemented(id));
        EXPECT_TRUE(IsWCCS(id));
    }
}

TEST(CharsetNames, AliasesAreFoundWithoutRegardToCase)
{
    struct Alias {
        std::u16string name;
        Vorsk::CHARSET id;
    };
    // Plain UCS2 leads to 1201, although it is the canonical name of 1200. The spelling ISO-8559-1
    // is an accepted alias of 28591 and has to stay one.
    const Alias aliases[] = {
        {u"UCS2", 1201},          {u"unicode", 1201},          {u"UCS2LE", 1201},     {u"ucs-2le", 1201},
        {u"UCS2-LE", 1201},       {u"UCS2BE", 1210},           {u"UCS-2BE", 1210},    {u"ucs2-be", 1210},
        {u"UCS4", 1211},          {u"CP1250", 1250},           {u"cp1252", 1252},     {u"Windows-1252", 1252},
        {u"US-ASCII", 20127},     {u"ISO-8859-1", 28591},      {u"Latin-1", 28591},   {u"latin 1", 28591},
        {u"ISO Latin-1", 28591},  {u"ISO LATIN 1", 28591},     {u"ISO-8559-1", 28591}, {u"iso-8859-2", 28592},
        {u"UTF-8", 65001},        {u"utf8", 65001},            {u"UTF-16", 65010},    {u"mac", 10000},
        {u"MacRomanEncoding", 10000}, {u"IBM850", 850},        {u"ibm437", 437},      {u"PDFDocEncoding", 2},
        {u"StandardEncoding", 1}, {u"WinAnsiEncoding", 3},
    };
    // The loop would still pass if an entry were dropped from the list; the count would not.
    EXPECT_EQ(std::size(aliases), 30u);
    for (const Alias& alias : aliases) {
        SCOPED_TRACE(Utf8(alias.name));
        EXPECT_EQ(CharsetID(alias.name), alias.id);
    }
}

TEST(CharsetNames, NamesThatAreNoAliasesGiveMinusOne)
{
    // Only case is ignored, not spacing: the trailing blank in "UCS2 " is enough to miss. "Unsure"
    // gives -1 too, so the name of id 0 does not lead back to 0.
    for (const std::u16string name : {u"Unsure", u"Unsupported", u"", u"UTF 8", u"UCS2 ", u"koi8", u"KOI8 R"}) {
        SCOPED_TRACE(Utf8(name));
        EXPECT_EQ(CharsetID(name), -1);
    }
    // The canonical name of 1200 names the internal form.
    EXPECT_EQ(CharsetID(CharsetName(1200)), 1201);
}

TEST(ConversionFunctions, FastFunctionFollowsItsOrderOfTests)
{
    const ConversionFunction copy = MbToWcConversionFunction(-1);
    EXPECT_EQ(FastConversionFunction(850, 850), copy);
    EXPECT_EQ(FastConversionFunction(1201, 1201), copy);
    EXPECT_EQ(FastConversionFunction(1252, 1201), MbToWcConversionFunction(1252));
    EXPECT_EQ(FastConversionFunction(1201, 65001), WcToMbConversionFunction(65001));
    // This pair has a direct function of its own, distinct from the reader of 1252.
    EXPECT_NE(FastConversionFunction(1252, 65001), nullptr);
    EXPECT_NE(FastConversionFunction(1252, 65001), MbToWcConversionFunction(1252));
    // A null result means that no single function covers the pair, so a caller must test for it
    // before calling.
    EXPECT_EQ(FastConversionFunction(850, 1252), nullptr);
    EXPECT_EQ(FastConversionFunction(65001, 1252), nullptr);
}

TEST(ConversionFunctions, IdsWithoutAPairGetThePlainCopy)
{
    const ConversionFunction copy = FastConversionFunction(7, 7);
    for (Vorsk::CHARSET id : {0, -1, 1212, 936}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(MbToWcConversionFunction(id), copy);
        EXPECT_EQ(WcToMbConversionFunction(id), copy);
    }
    // An id that lost its table entry would fall back to the copy, and its text would pass through
    // unconverted with no error to show it.
    for (Vorsk::CHARSET id : {1, 2, 3, 437, 850, 1200, 1210, 1211, 1250, 1252, 10000, 20127, 28591, 28592, 65001,
                              65010}) {
        SCOPED_TRACE(id);
        EXPECT_NE(MbToWcConversionFunction(id), copy);
        EXPECT_NE(WcToMbConversionFunction(id), copy);
    }

    // The copy takes what fits and ignores both flags.
    const std::string source = "abcdef";
    char target[4];
    std::uint32_t consumed = 0;
    std::uint32_t produced = 0;
    copy(source.data(), 6, consumed, target, 4, produced, true, true);
    EXPECT_EQ(consumed, 4u);
    EXPECT_EQ(produced, 4u);
    // The copy writes no terminator, so the length has to be given.
    EXPECT_EQ(std::string(target, 4), "abcd");
}

} // namespace
