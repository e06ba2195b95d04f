// Robots rules as RFC 9309 reads them: Allow lines, "*" and "$", merged
// groups, the longest match, the size limit, and the matching's cost.

#include <VorskNetworkHelper/VorskRobotsParser.h>
#include <VorskNetworkHelper/VorskRobotsRule.h>
#include <VorskNetworkHelper/VorskURI.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <random>
#include <sstream>
#include <string>
#include <vector>

using VorskNetwork::RobotsParser;
using VorskNetwork::RobotsRule;
using VorskNetwork::URI;

namespace {

// One question to a parser: the robots text, who asks, for which address, and the expected answer.
// The last field only explains the row when it fails.
struct Row {
    const char* robots;
    const char* agent;
    const char16_t* address;
    bool allowed;
    const char* why;
};

// Makes an address printable in a failure message. Each UTF-16 unit is cut to one char, so the
// text has to be ASCII to come out right, as the table's addresses are, and it must end in a zero.
std::string Narrow(const char16_t* text)
{
    std::string narrow;
    for (; *text != 0; ++text)
        narrow.push_back(static_cast<char>(*text));
    return narrow;
}

TEST(RobotsRules, RfcCases)
{
    const std::vector<Row> rows = {
        {"User-agent: *\nAllow: /p\nDisallow: /\n", "x", u"http://h/p/x", true, "longer Allow"},
        {"User-agent: *\nAllow: /p\nDisallow: /\n", "x", u"http://h/q", false, "only Disallow matches"},
        {"User-agent: *\nDisallow: /folder\nAllow: /folder/page\n", "x", u"http://h/folder/page.html", true,
         "longer Allow"},
        {"User-agent: *\nDisallow: /folder\nAllow: /folder/page\n", "x", u"http://h/folder/other", false,
         "only Disallow matches"},
        {"User-agent: *\nAllow: /page\nDisallow: /page\n", "x", u"http://h/page", true, "equal sizes: Allow"},
        {"User-agent: *\nDisallow: /page\nAllow: /page\n", "x", u"http://h/page", true, "order is irrelevant"},
        {"User-agent: *\nDisallow: /*.gif$\n", "x", u"http://h/a/b.gif", false, "wildcard and end"},
        {"User-agent: *\nDisallow: /*.gif$\n", "x", u"http://h/a/b.gif.html", true, "$ anchors"},
        {"User-agent: *\nDisallow: /*.gif$\n", "x", u"http://h/a/b.gifx", true, "$ anchors"},
        {"User-agent: *\nDisallow: /*.gif$\n", "x", u"http://h/a/b.gif?q=1", false, "the query takes no part"},
        {"User-agent: *\nDisallow: /fish*\n", "x", u"http://h/fish", false, "trailing * as the prefix"},
        {"User-agent: *\nDisallow: /fish*\n", "x", u"http://h/fishheads/x", false, "trailing * as the prefix"},
        {"User-agent: *\nDisallow: /fish*\n", "x", u"http://h/Fish", true, "case-sensitive"},
        {"User-agent: *\nDisallow: /$\n", "x", u"http://h/", false, "the root alone"},
        {"User-agent: *\nDisallow: /$\n", "x", u"http://h/a", true, "the root alone"},
        {"User-agent: *\nDisallow: /a*/b\n", "x", u"http://h/a/b", false, "* matches the empty run"},
        {"User-agent: *\nDisallow: /a*/b\n", "x", u"http://h/axx/yy/bc", false, "* spans slashes"},
        {"User-agent: *\nDisallow: /a*/b\n", "x", u"http://h/b/a/b", true, "the first piece is a prefix"},
        {"User-agent: *\nDisallow: /a*/b\n", "x", u"http://h/a/c", true, "second piece absent"},
        {"User-agent: *\nDisallow: /a$b\n", "x", u"http://h/a$b/c", false, "$ inside is literal"},
        {"User-agent: *\nDisallow: /a$b\n", "x", u"http://h/a", true, "$ inside is literal"},
        {"User-agent: *\nDisallow: /%2A\n", "x", u"http://h/%2A", false, "an escaped * is a real *"},
        {"User-agent: *\nDisallow: /%2A\n", "x", u"http://h/abc", true, "an escaped * is no wildcard"},
        {"User-agent: *\nDisallow: /a%24\n", "x", u"http://h/a$/x", false, "an escaped $ is no anchor"},
        {"User-agent: *\nDisallow: /a%24\n", "x", u"http://h/a", true, "an escaped $ is no anchor"},
        {"User-agent: *\nDisallow: /\n", "x", u"http://h/robots.txt", true, "robots.txt always allowed"},
        {"User-agent: *\nDisallow: /\n", "x", u"http://h/robots.txt?x", true, "robots.txt always allowed"},
        {"User-agent: *\nDisallow: /\n", "x", u"http://h/robots.txt.bak", false, "only the file itself"},
        {"User-agent: a\nAllow: /x\nUser-agent: b\nDisallow: /\n", "a", u"http://h/y", true,
         "an Allow line closes the group"},
        {"User-agent: a\nAllow: /x\nUser-agent: b\nDisallow: /\n", "b", u"http://h/x", false,
         "an Allow line closes the group"},
        {"User-agent: *\nAllow:\nDisallow: /\n", "x", u"http://h/a", false, "an empty Allow adds no rule"},
        {"User-agent: *\nALLOW: /a\nDisallow: /\n", "x", u"http://h/a", true, "field name in any case"},
        {"User-agent: x\nDisallow: /top\nUser-agent: *\nDisallow: /any\nUser-agent: X\nDisallow: /mid\n"
         "User-agent: x\nDisallow: /bottom\n",
         "x", u"http://h/top", false, "every group of x applies"},
        {"User-agent: x\nDisallow: /top\nUser-agent: *\nDisallow: /any\nUser-agent: X\nDisallow: /mid\n"
         "User-agent: x\nDisallow: /bottom\n",
         "x", u"http://h/mid", false, "every group of x applies"},
        {"User-agent: x\nDisallow: /top\nUser-agent: *\nDisallow: /any\nUser-agent: X\nDisallow: /mid\n"
         "User-agent: x\nDisallow: /bottom\n",
         "x", u"http://h/bottom", false, "every group of x applies"},
        {"User-agent: x\nDisallow: /top\nUser-agent: *\nDisallow: /any\nUser-agent: X\nDisallow: /mid\n"
         "User-agent: x\nDisallow: /bottom\n",
         "x", u"http://h/any", true, "the * group is not consulted"},
        {"User-agent: *\nDisallow: /one\nUser-agent: y\nDisallow: /y\nUser-agent: *\nDisallow: /two\n", "z",
         u"http://h/one", false, "the * groups merged"},
        {"User-agent: *\nDisallow: /one\nUser-agent: y\nDisallow: /y\nUser-agent: *\nDisallow: /two\n", "z",
         u"http://h/two", false, "the * groups merged"},
        {"User-agent: *\nDisallow: /one\nUser-agent: y\nDisallow: /y\nUser-agent: *\nDisallow: /two\n", "z",
         u"http://h/y", true, "the * groups merged"},
        {"User-agent: *\nDisallow: /*\nAllow: /a*\n", "x", u"http://h/ab", true, "wildcards count in the size"},
        {"User-agent: *\nDisallow: /ab\nAllow: /*$\n", "x", u"http://h/ab", true, "equal sizes with wildcards: Allow"},
    };
    // A parser is built afresh for a row, so no rules carry over from one row to the next. The
    // message includes the robots text because many rows share an address or a reason.
    for (const Row& row : rows)
        EXPECT_EQ(RobotsParser(row.robots).IsDownloadable(std::string(row.agent), URI(row.address)), row.allowed)
            << row.why << ": " << Narrow(row.address) << " under\n"
            << row.robots;
}

TEST(RobotsRules, TextPastTheLimitTakesNoPart)
{
    std::string robots = "User-agent: *\nDisallow: /early\n";
    // Comment lines add size but no rules, so the early rule stays the only one before the limit.
    const std::string filler = "# " + std::string(97, 'f') + "\n"; // 100 bytes a line
    // Stops with at least 20 and fewer than 120 bytes left before the limit. The next line
    // therefore has its first 20 bytes, "Disallow: /cut-ccccc", inside the limit.
    while (robots.size() + filler.size() <= RobotsParser::MAX_TEXT_SIZE - 20)
        robots += filler;
    // The line that the limit cuts, then rules well past it.
    robots += "Disallow: /cut-" + std::string(100, 'c') + "\n";
    // The cut line is 116 bytes long and up to 119 may be left, so crossing the limit depends on
    // its exact value. This check notices a changed limit that the line no longer reaches.
    ASSERT_GT(robots.size(), RobotsParser::MAX_TEXT_SIZE);
    while (robots.size() < 600 * 1024)
        robots += "Disallow: /late\n";
    const RobotsParser parser(robots);
    EXPECT_FALSE(parser.IsDownloadable(std::string("x"), URI(u"http://h/early")));
    EXPECT_TRUE(parser.IsDownloadable(std::string("x"), URI(u"http://h/late")));
    // If the part before the limit were kept as a shorter rule, it would be a prefix of this
    // address and shut it. The expected answer shows that a cut line is dropped whole.
    EXPECT_TRUE(parser.IsDownloadable(std::string("x"), URI(u"http://h/cut-" + std::u16string(100, u'c'))));
    EXPECT_TRUE(parser.IsDownloadable(std::string("x"), URI(u"http://h/cut-c")));

    // A line ending exactly at the limit is whole.
    std::string exact = "User-agent: *\n";
    // "Disallow: /end" is 14 bytes, so newlines fill the text up to 14 bytes before the limit. The
    // size is read before the append changes it. The blank lines must not end the group, or the
    // rule would belong to no agent.
    exact += std::string(RobotsParser::MAX_TEXT_SIZE - exact.size() - 14, '\n') + "Disallow: /end\nDisallow: /x\n";
    // find() gives the start of "/end" and 4 is its length, so the sum is the position just after
    // the rule.
    ASSERT_EQ(exact.find("/end") + 4, RobotsParser::MAX_TEXT_SIZE);
    // The newline that ends this rule is the first byte past the limit. A parser that wanted to
    // see it within the limit would wrongly drop the line.
    EXPECT_FALSE(RobotsParser(exact).IsDownloadable(std::string("x"), URI(u"http://h/end")));
    EXPECT_TRUE(RobotsParser(exact).IsDownloadable(std::string("x"), URI(u"http://h/x")));
}

// Counts steps instead of measuring time, so the result does not depend on the machine. Most of
// the patterns fail only at a final "b" that the path lacks, which is where a matcher that retries
// each "*" separately would do the most work.
TEST(RobotsRules, MatchingStepsStayWithinTheBound)
{
    const std::string stars(1000, '*');
    struct Pattern {
        std::string value;
        std::string path;
        bool matches;
    };
    // 65536 bytes: the slash and 65535 times "a".
    const std::string longPath = "/" + std::string(64 * 1024 - 1, 'a');
    const std::vector<Pattern> patterns = {
        {stars, longPath, true},
        {"/" + stars + "b", longPath, false},
        {"/" + stars + "b$", longPath, false},
        {"/" + std::string(500, 'a') + "*" + std::string(500, 'a') + "b", longPath, false},
        {"/*a*a*a*a*a*a*a*a*a*a*b", longPath, false},
        {"/*a*$", longPath, true},
    };
    for (const Pattern& pattern : patterns) {
        const RobotsRule rule(pattern.value, false);
        // Matches() reports its work through this counter, which starts from zero for the pattern
        // at hand.
        std::size_t steps = 0;
        EXPECT_EQ(rule.Matches(pattern.path, &steps), pattern.matches) << pattern.value.substr(0, 40);
        EXPECT_LE(steps, (pattern.value.size() + 1) * (pattern.path.size() + 1)) << pattern.value.substr(0, 40);
    }
}

// ---- Checked against python3-protego -------------------------------------------

// Generated robots texts and questions, answered by protego and by us. The
// texts keep to what both read alike: several groups per agent, mixed-case
// rules and paths, "*" and a final "$", agents asked by a group's exact
// name or by a name no group holds. Left out, with the reason:
// - agent names of one letter, and names inside other names: protego picks
//   the group whose name is the longest piece of the agent's name, and a
//   one-letter name ties with "*";
// - escapes, "$" or "?" in paths: protego quotes and keeps the query;
// - "." segments and "//": our addresses hold their paths cleaned, and
//   protego reads a rule starting "//" as an address with a host;
// - "/robots.txt" and ".../index.html": protego has no rule for the first
//   and a special allowance for the second.
constexpr const char* PROTEGO_PYTHON = "/usr/bin/python3";

// Reads the file written by the test below: a case ends in \x01, \x02 parts its robots text from
// its questions, and a question is an agent, a space and a path. The slice drops the empty piece
// after the last \x01. Answers are printed as single digits without line ends, so the position of
// a digit is the number of its question. The raw string leaves the escapes for Python to read.
constexpr const char* PROTEGO_SCRIPT = R"(
import sys
from protego import Protego
cases = open(sys.argv[1], encoding='ascii').read().split('\x01')
for case in cases[:-1]:
    robots, questions = case.split('\x02')
    parser = Protego.parse(robots)
    for question in questions.split('\n'):
        if question:
            agent, path = question.split(' ')
            print(1 if parser.can_fetch('http://h' + path, agent) else 0, end='')
)";

// Tries the import itself, so a missing interpreter and a missing module both count as
// unavailable. Error output is discarded and only the exact "1" line is accepted.
bool ProtegoAvailable()
{
    return Vorsk::Testing::CommandOutput(std::string(PROTEGO_PYTHON) + " -c 'import protego; print(1)' 2>/dev/null") ==
           "1\n";
}

TEST(RobotsRules, AgreesWithProtego)
{
    if (!ProtegoAvailable())
        GTEST_SKIP() << "python3-protego is not installed";
    // A fixed seed gives the same cases on each run, so a disagreement can be repeated. The
    // numbers are reduced with % because the results of the standard distributions may differ
    // between libraries.
    std::mt19937 random(9309);
    // "*" has to stay last: the questions leave it out by picking from one name fewer.
    const std::vector<std::string> agents = {"alphabot", "BetaCrawler", "gamma", "*"};
    const std::vector<std::string> strangers = {"zzz", "Unknown"};
    // Gives 0 to count - 1. The count must not be zero, as it is the divisor.
    const auto pick = [&](std::size_t count) { return static_cast<std::size_t>(random() % count); };
    // Makes a text of up to maximum characters that neither starts with "/" nor holds "//". Put
    // after a "/", it cannot form the double slash that the two parsers read differently. The
    // small alphabet makes rules and paths meet often.
    const auto bytes = [&](std::size_t maximum) {
        static const std::string alphabet = "aAbB-/";
        std::string text;
        // The length is drawn once. A refused slash adds nothing and is drawn again, so the text
        // still reaches that length.
        for (std::size_t length = pick(maximum + 1); text.size() < length;) {
            const char next = alphabet[pick(alphabet.size())];
            if (next != '/' || (!text.empty() && text.back() != '/'))
                text += next;
        }
        return text;
    };

    std::ostringstream input;
    std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> cases;
    for (int c = 0; c < 300; ++c) {
        std::string robots;
        // One to four groups share four possible names, so the same agent often turns up in
        // several groups and the merging gets tested.
        for (std::size_t groups = 1 + pick(4); groups > 0; --groups) {
            for (std::size_t names = 1 + pick(2); names > 0; --names)
                robots += "User-agent: " + agents[pick(agents.size())] + "\n";
            // Zero to four rules. With none, the User-agent lines run on into those of the next
            // group, which then share its rules.
            for (std::size_t rules = pick(5); rules > 0; --rules) {
                std::string value = "/" + bytes(4);
                if (pick(3) == 0)
                    value += "*" + bytes(3);
                // The "$" is added last, after a possible "*" part, so it stands at the end of the
                // value as an anchor.
                if (pick(4) == 0)
                    value += "$";
                robots += std::string(pick(2) == 0 ? "Allow" : "Disallow") + ": " + value + "\n";
            }
        }
        std::vector<std::pair<std::string, std::string>> questions;
        for (int q = 0; q < 12; ++q) {
            // About one question in four comes from an agent that no group names, which leaves the
            // answer to the "*" groups, if there are any.
            const std::string agent =
                pick(4) == 0 ? strangers[pick(strangers.size())] : agents[pick(agents.size() - 1)];
            questions.emplace_back(agent, "/" + bytes(7));
        }
        // The separators are control characters that the generated names, rules and paths never
        // contain, so the script can split on them.
        input << robots << '\x02';
        for (const auto& [agent, path] : questions)
            input << agent << ' ' << path << '\n';
        input << '\x01';
        // The questions are moved away here, so they have to be written to the stream first. The
        // cases are kept in the order of the file, which the comparison relies on.
        cases.emplace_back(robots, std::move(questions));
    }

    Vorsk::Testing::ScratchDirectory folder;
    const std::string script = folder.Create("compare.py", PROTEGO_SCRIPT);
    const std::string data = folder.Create("cases", input.str());
    // Error output is joined to the answers, so that a Python failure shows up in the messages
    // below.
    const std::string answers =
        Vorsk::Testing::CommandOutput(std::string(PROTEGO_PYTHON) + " " + script + " " + data + " 2>&1");
    // Runs on across the cases and is not reset: 300 cases of 12 questions need 3600 digits.
    std::size_t index = 0;
    int disagreements = 0;
    for (const auto& [robots, questions] : cases) {
        const RobotsParser parser(robots);
        for (const auto& [agent, path] : questions) {
            // Ends the test before reading past the output when the script stopped early, and
            // shows the start of what it printed.
            ASSERT_LT(index, answers.size()) << answers.substr(0, 2000);
            const bool theirs = answers[index++] == '1';
            // The path is widened character by character, which is correct because the generated
            // paths are plain ASCII.
            const bool ours = parser.IsDownloadable(agent, URI(u"http://h" + std::u16string(path.begin(), path.end())));
            // The count goes up only when the answers differ, since && skips the right side
            // otherwise. The first ten differences are printed in full, and the total is checked
            // at the end.
            if (ours != theirs && ++disagreements <= 10)
                ADD_FAILURE() << agent << " " << path << ": ours " << ours << ", protego " << theirs << " under\n"
                              << robots;
        }
    }
    // Too few answers have already stopped the loop, so this finds surplus output, such as a
    // warning that would have shifted the digits.
    EXPECT_EQ(index, answers.size());
    EXPECT_EQ(disagreements, 0);
}

} // namespace
