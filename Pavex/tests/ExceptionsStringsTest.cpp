// The library's exceptions, contracts, string helpers and system information.

#include "PavexTestSupport.h"

#include <Pavex/PavexExceptions.h>
#include <Pavex/PavexMiscStrings.h>
#include <Pavex/PavexStrings.h>
#include <Pavex/PavexSystemInformation.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using Pavex::EPavexAssertionFailed;
using PavexTesting::ThrowingContracts;

// Checks the exact text and the limits of the library's exceptions, string helpers and system
// queries by calling them with literal inputs. Both fixtures are empty and inherit
// ThrowingContracts, so a broken precondition reaches a test as EPavexAssertionFailed carrying its
// "PRE:" text. One test swaps that behaviour for the default handler within its own scope and
// watches the process die. The cases pass nothing to each other; the last one alone changes
// process state, namely two environment variables.
class ExceptionsTest : public ThrowingContracts {};

TEST_F(ExceptionsTest, CodeCarryingMessagesNameTheirClass)
{
    EXPECT_STREQ(Pavex::EPavexWindowsError(5).what(), "EPavexWindowsError (Error Code: 5)");
    // The cast is needed because 0x80004005 lies beyond the signed 32-bit range. The text shows
    // the bit pattern as eight uppercase hex digits, not the negative number.
    EXPECT_STREQ(Pavex::EPavexHResultException(static_cast<std::int32_t>(0x80004005)).what(),
                 "EPavexHResultException (Result: $80004005)");
    EXPECT_STREQ(Pavex::EPavexHResultException(static_cast<std::int32_t>(0x8007000E)).what(),
                 "EPavexHResultException (Result: $8007000E)");
    EXPECT_EQ(Pavex::EPavexWindowsError(13).Error(), 13);
    EXPECT_STREQ(Pavex::EPavexWindowsError(5).ClassName(), "EPavexWindowsError");
}

TEST_F(ExceptionsTest, SuccessCodesAreContractViolations)
{
    // Zero means success in both code families, so building an error from it is refused by the
    // constructor itself.
    PAVEX_EXPECT_THROW_TEXT(Pavex::EPavexWindowsError(0), EPavexAssertionFailed, "PRE: AError <> ERROR_SUCCESS");
    PAVEX_EXPECT_THROW_TEXT(Pavex::EPavexHResultException(0), EPavexAssertionFailed, "PRE: AResult <> S_OK");
}

TEST_F(ExceptionsTest, CheckHResultRaisesOnlyFailures)
{
    EXPECT_NO_THROW(Pavex::CheckHResult(0));
    // 1 is a success code too: a result counts as a failure when it is negative, that is, when its
    // top bit is set.
    EXPECT_NO_THROW(Pavex::CheckHResult(1));
    PAVEX_EXPECT_THROW_TEXT(Pavex::CheckHResult(static_cast<std::int32_t>(0x80004005)), Pavex::EPavexHResultException,
                            "EPavexHResultException (Result: $80004005)");
    // Any exception class made from the result.
    EXPECT_THROW(Pavex::CheckHResult<Pavex::EPavexHResultException>(-1), Pavex::EPavexException);
}

TEST_F(ExceptionsTest, TheDefaultHandlerAborts)
{
    // Without the null handler the failed check would throw here instead of aborting. EXPECT_DEATH
    // runs the statement in a child process and matches the text against its error output, so the
    // test program itself goes on.
    Pavex::ContractHandlerScope scope(nullptr);
    EXPECT_DEATH(PAVEX_PRE(false, "KeyOpen"), "PRE: KeyOpen");
}

class MiscStringsTest : public ThrowingContracts {};

TEST_F(MiscStringsTest, StartsAndEndsWith)
{
    struct Case {
        const char* text;
        const char* part;
        bool ignoreCase;
        bool starts;
    };
    // An empty part matches any text, and a part longer than the text does not match. The row with
    // \xc3\xa9 against \xc3\x89 is é against É in UTF-8: ignoring case has to work on characters
    // beyond ASCII.
    const Case starts[] = {
        {"", "", false, true},        {"abc", "", false, true},       {"abc", "ab", false, true},
        {"abc", "AB", false, false},  {"abc", "AB", true, true},      {"ab", "abc", false, false},
        {"\xc3\xa9t\xc3\xa9", "\xc3\x89T", true, true}, {"x", "x", true, true},
    };
    for (const Case& c : starts)
        EXPECT_EQ(Pavex::StartsWith(c.text, c.part, c.ignoreCase), c.starts) << c.text << " / " << c.part;
    EXPECT_TRUE(Pavex::EndsWith("abc", ""));
    EXPECT_TRUE(Pavex::EndsWith("abc", "bc"));
    EXPECT_FALSE(Pavex::EndsWith("abc", "BC"));
    EXPECT_FALSE(Pavex::EndsWith("bc", "abc"));
}

TEST_F(MiscStringsTest, CharactersSubstringsAndHex)
{
    EXPECT_EQ(Pavex::CountChar(nullptr, 'a'), 0);
    EXPECT_EQ(Pavex::CountChar("banana", 'a'), 3);
    const char* text = "find the needle";
    // The result points into the searched text itself: "find the " takes 9 characters. An empty
    // needle gives null, unlike strstr, which would return the text.
    EXPECT_EQ(Pavex::FindSubString(text, "needle"), text + 9);
    EXPECT_EQ(Pavex::FindSubString(text, ""), nullptr);
    EXPECT_EQ(Pavex::FindSubString(text, "pin"), nullptr);
    EXPECT_EQ(Pavex::ByteToHex(0x0A), "0A");
    EXPECT_EQ(Pavex::ByteToHex(0xE9), "E9");
}

TEST_F(MiscStringsTest, EscapeForURL)
{
    // A backslash is turned into a slash before escaping, hence %2F and not %5C.
    EXPECT_EQ(Pavex::EscapeForURL("a\\b"), "a%2Fb");
    EXPECT_EQ(Pavex::EscapeForURL("a b"), "a%20b");
    EXPECT_EQ(Pavex::EscapeForURL("\xE9"), "%E9");
    EXPECT_EQ(Pavex::EscapeForURL("100%"), "100%25");
    // Kept: letters, digits and ! $ ' ( ) * , - . _ ~
    const std::string kept = "azAZ09!$'()*,-._~";
    EXPECT_EQ(Pavex::EscapeForURL(kept), kept);
    // Every other code of the escape set.
    const std::string escaped = "\"#&+/:;<=>?@\x7F\x01";
    EXPECT_EQ(Pavex::EscapeForURL(escaped), "%22%23%26%2B%2F%3A%3B%3C%3D%3E%3F%40%7F%01");
}

TEST_F(MiscStringsTest, GetValueAtKeepsLaterEqualsSigns)
{
    Pavex::TStringList lines;
    lines.Add("name=a=b");
    lines.Add("novalue");
    // The value starts after the first equals sign, and a line without one has an empty value.
    EXPECT_EQ(Pavex::GetValueAt(&lines, 0), "a=b");
    EXPECT_EQ(Pavex::GetValueAt(&lines, 1), "");
    // With two lines, 2 is the first index out of range.
    PAVEX_EXPECT_THROW_TEXT(Pavex::GetValueAt(&lines, 2), EPavexAssertionFailed, "PRE: AIndex < AStrings.Count");
    PAVEX_EXPECT_THROW_TEXT(Pavex::GetValueAt(&lines, -1), EPavexAssertionFailed, "PRE: AIndex >= 0");
    PAVEX_EXPECT_THROW_TEXT(Pavex::GetValueAt(nullptr, 0), EPavexAssertionFailed, "PRE: Assigned(AStrings)");
}

TEST_F(MiscStringsTest, IntegerConversion)
{
    std::int32_t value = 7;
    EXPECT_TRUE(Pavex::TryStrToInt("-42", value));
    EXPECT_EQ(value, -42);
    EXPECT_TRUE(Pavex::TryStrToInt("$FF", value));
    EXPECT_EQ(value, 255);
    EXPECT_TRUE(Pavex::TryStrToInt("2147483647", value));
    EXPECT_TRUE(Pavex::TryStrToInt("-2147483648", value));
    // Written as a subtraction because 2147483648 does not fit an int, so the minimum cannot be
    // spelled as a negated int literal.
    EXPECT_EQ(value, -2147483647 - 1);
    // One past the maximum is refused rather than wrapped to a negative number.
    EXPECT_FALSE(Pavex::TryStrToInt("2147483648", value));
    EXPECT_FALSE(Pavex::TryStrToInt("99999999999999999999", value));
    EXPECT_FALSE(Pavex::TryStrToInt("12a", value));
    EXPECT_FALSE(Pavex::TryStrToInt("", value));
    PAVEX_EXPECT_THROW_TEXT(Pavex::StrToInt("x"), Pavex::EConvertError, "'x' is not a valid integer value");
}

TEST_F(MiscStringsTest, VersionRecords)
{
    const Pavex::TOSVersionRecord asked{Pavex::VER_PLATFORM_WIN32_NT, 5, 1};
    auto running = [](std::int32_t major, std::int32_t minor) {
        return Pavex::TOSVersionRecord{Pavex::VER_PLATFORM_WIN32_NT, major, minor};
    };
    EXPECT_TRUE(Pavex::IsVersionAtLeast(asked, running(5, 1)));
    EXPECT_TRUE(Pavex::IsVersionAtLeast(asked, running(5, 2)));
    // The major version decides first: 6.0 satisfies 5.1 although its minor number is lower.
    EXPECT_TRUE(Pavex::IsVersionAtLeast(asked, running(6, 0)));
    EXPECT_FALSE(Pavex::IsVersionAtLeast(asked, running(5, 0)));
    // A different platform fails whatever its numbers are.
    EXPECT_FALSE(Pavex::IsVersionAtLeast(asked, {Pavex::VER_PLATFORM_LINUX, 6, 0}));
    // The running kernel meets its own version and not a later major one.
    const Pavex::TOSVersionRecord self = Pavex::RunningSystemVersion();
    EXPECT_TRUE(Pavex::IsWindowsVersionAtLeast(self));
    EXPECT_FALSE(Pavex::IsWindowsVersionAtLeast({self.PlatformId, self.MajorVersion + 1, 0}));
}

TEST_F(MiscStringsTest, SystemFoldersAndEnvironment)
{
    ::setenv("PAVEX_TEST_HOME", "/home/tester", 1);
    ::unsetenv("PAVEX_TEST_UNSET");
    EXPECT_EQ(Pavex::ExpandEnvironmentStrings("%PAVEX_TEST_HOME%/data"), "/home/tester/data");
    // An unset variable stays as written, percent signs included. The double slash is the
    // separator followed by the slash that begins the value.
    EXPECT_EQ(Pavex::ExpandEnvironmentStrings("%PAVEX_TEST_UNSET%/%PAVEX_TEST_HOME%"),
              "%PAVEX_TEST_UNSET%//home/tester");
    EXPECT_EQ(Pavex::ExpandEnvironmentStrings("50% off"), "50% off");
    const std::string install = Pavex::GetWindowsDirectory();
    const std::string system = Pavex::GetSystemDirectory();
    // These must stop the test, since back() on an empty string is undefined.
    ASSERT_FALSE(install.empty());
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(install.back(), '/');
    EXPECT_EQ(system.back(), '/');
}

} // namespace
