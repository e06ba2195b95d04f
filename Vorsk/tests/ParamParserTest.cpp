/*
 * Checks command-line parsing and a few general utilities. The parser splits a text into tokens,
 * keeps those with the switch prefix as name and value, and lists the rest as parameters in order.
 * It is built either from one text or from an argument array, and both ways are queried through
 * the same methods. The utility tests cover duration text, system error text and a flag fixed at
 * load time.
 */
#include <VorskCore/VorskParamParser.h>
#include <VorskCore/VorskUtilities.h>

#include "VorskTestSupport.h"

#include <Platform/SystemError.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <unistd.h>

namespace {

using namespace Vorsk;
using namespace Vorsk::Testing;

using Switches = std::vector<std::pair<std::string, std::string>>;
using Parameters = std::vector<std::string>;

TEST(ParamParserTest, ProgramSwitchesAndParameters)
{
    const ParamParser parser("conv.exe -p:pipe1 -t:C:\\Temp -v");
    EXPECT_EQ(parser.ParameterWithoutSwitches(), Parameters{"conv.exe"});
    EXPECT_EQ(parser.SwitchValue("p"), "pipe1");
    // Only the first separator splits name from value, so the colon of the drive stays in the
    // value.
    EXPECT_EQ(parser.SwitchValue("t"), "C:\\Temp");
    EXPECT_TRUE(parser.SwitchPresent("v"));
    EXPECT_TRUE(parser.SwitchPresent("V"));
    EXPECT_EQ(parser.SwitchValue("v"), "");
    EXPECT_FALSE(parser.SwitchPresent("x"));
    // A missing switch and one without a value both read as empty; only SwitchPresent tells them
    // apart.
    EXPECT_EQ(parser.SwitchValue("x"), "");

    const ParamParser sensitive("-V -P:Pipe", ParamParser::DEFAULT_SWITCH_PREFIX, ':', true);
    EXPECT_TRUE(sensitive.SwitchPresent("V"));
    EXPECT_FALSE(sensitive.SwitchPresent("v"));
    EXPECT_EQ(sensitive.SwitchValue("P"), "Pipe");
}

TEST(ParamParserTest, TokenRules)
{
    struct Case {
        const char* text;
        Switches switches;
        Parameters parameters;
    };
    // A value may follow its separator after a blank, but a token with the prefix starts a new
    // switch: "-p: -v" gives two empty switches, and "-n:-5" gives "n" and "5". A lone "-" is a
    // parameter. Quotes group blanks even in mid-token, a doubled quote inside them stands for one
    // quote, and an open quote runs to the end. The last of several equal switches wins.
    const Case cases[] = {
        {"", {}, {}},
        {"-v", {{"v", ""}}, {}},
        {"-P:Pipe1", {{"p", "Pipe1"}}, {}},
        {"-p: pipe1", {{"p", "pipe1"}}, {}},
        {"-p: -v", {{"p", ""}, {"v", ""}}, {}},
        {"-p:", {{"p", ""}}, {}},
        {"-a:b:c", {{"a", "b:c"}}, {}},
        {"-n:-5", {{"5", ""}, {"n", ""}}, {}},
        {"- x a:b", {}, {"-", "x", "a:b"}},
        {"-l:\"C:\\My Logs\\x.log\" y", {{"l", "C:\\My Logs\\x.log"}}, {"y"}},
        {"a \"b c\" d", {}, {"a", "b c", "d"}},
        {"\"say \"\"hi\"\"\"", {}, {"say \"hi\""}},
        {"pre\"fix mid\"dle", {}, {"prefix middle"}},
        {"\"open quote", {}, {"open quote"}},
        {"-k:1 -k:2", {{"k", "2"}}, {}},
        {"  spaced   out  ", {}, {"spaced", "out"}},
    };
    for (const Case& c : cases) {
        const ParamParser parser(c.text);
        EXPECT_EQ(parser.ParameterWithoutSwitches(), c.parameters) << c.text;
        // Parameters are compared as a whole list, switches by looking up each expected name.
        for (const auto& [name, value] : c.switches) {
            EXPECT_TRUE(parser.SwitchPresent(name)) << c.text << ' ' << name;
            EXPECT_EQ(parser.SwitchValue(name), value) << c.text << ' ' << name;
        }
    }
    // An empty prefix makes every token a parameter.
    const ParamParser plain("-v /x", "", ':', false);
    EXPECT_EQ(plain.ParameterWithoutSwitches(), (Parameters{"-v", "/x"}));
    // Another prefix and separator.
    const ParamParser slashes("/out=a.txt -v", "/", '=', false);
    EXPECT_EQ(slashes.SwitchValue("out"), "a.txt");
    // With "/" as the prefix, "-v" is an ordinary parameter.
    EXPECT_EQ(slashes.ParameterWithoutSwitches(), Parameters{"-v"});
}

TEST(ParamParserTest, JoinedArgumentsKeepTheirSpaces)
{
    // Each array element has to stay one token although it holds blanks or quotes, with or without
    // a switch in front.
    const char* argv[] = {"/opt/My Programs/conv", "-v", "-l:/var/log/my logs/c.log", "two words", "say \"hi\"",
                          "-t:plain"};
    const ParamParser parser(static_cast<int>(std::size(argv)), argv);
    EXPECT_EQ(parser.ParameterWithoutSwitches(), (Parameters{"/opt/My Programs/conv", "two words", "say \"hi\""}));
    EXPECT_EQ(parser.SwitchValue("l"), "/var/log/my logs/c.log");
    EXPECT_EQ(parser.SwitchValue("t"), "plain");
    EXPECT_TRUE(parser.SwitchPresent("v"));
}

TEST(UtilitiesTest, PrintDuration)
{
    // Days appear only from 86400 seconds on: 90061 = 86400 + 3600 + 60 + 1 gives "1 days,
    // 01:01:01". A fraction is added without trailing zeros, and a negative duration gets one
    // minus sign in front of the whole text.
    const std::pair<double, const char*> cases[] = {
        {0, "00:00:00"},       {5, "00:00:05"},        {0.25, "00:00:00.25"},          {61.5, "00:01:01.5"},
        {3725, "01:02:05"},    {86399, "23:59:59"},    {86400, "1 days, 00:00:00"},    {90061, "1 days, 01:01:01"},
        {172800, "2 days, 00:00:00"}, {-30, "-00:00:30"}, {-90061, "-1 days, 01:01:01"}, {12.5, "00:00:12.5"},
    };
    for (const auto& [seconds, text] : cases)
        EXPECT_EQ(PrintDuration(seconds), text) << seconds;
}

TEST(UtilitiesTest, SystemErrorTextOnOneLine)
{
    const std::string text = Utf8(GetLastErrorMessage(ENOENT));
    EXPECT_EQ(text, Platform::SystemErrorTextUtf8(ENOENT));
    EXPECT_FALSE(text.empty());
    EXPECT_EQ(text.find_first_of("\r\n"), std::string::npos);
    EXPECT_NE(text.back(), ' ');

    // 0 reads the calling thread's last error.
    errno = EACCES;
    EXPECT_EQ(GetLastErrorMessage(0), GetLastErrorMessage(EACCES));
    errno = 0;
    // With errno at 0 the lookup ends at code 0 itself, so the text for "no error" is expected.
    EXPECT_EQ(GetLastErrorMessage(0), Platform::SystemErrorText(0));
}

TEST(UtilitiesTest, DevelopmentFlagIsTakenAtLoad)
{
    const bool atLoad = std::getenv("VorskDevEnv") != nullptr;
    EXPECT_EQ(IsInDevelopmentEnvironment(), atLoad);
    // Flips the variable whichever way the test was started; the flag must keep the value it had
    // before.
    if (atLoad)
        ::unsetenv("VorskDevEnv");
    else
        ::setenv("VorskDevEnv", "", 1);
    EXPECT_EQ(IsInDevelopmentEnvironment(), atLoad);
}

} // namespace
