// Robots rules: groups of agents, prefixes, and which record answers.

#include <VorskNetworkHelper/VorskRobotsParser.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <gtest/gtest.h>

#include <string>

using VorskNetwork::RobotsParser;
using VorskNetwork::URI;

namespace {

bool Allowed(const std::string& robots, const std::string& agent, const char16_t* address)
{
    return RobotsParser(robots).IsDownloadable(agent, URI(address));
}

struct Case {
    const char* agent;
    const char16_t* address;
    bool allowed;
};

void ExpectAnswers(const std::string& robots, std::initializer_list<Case> cases)
{
    const RobotsParser parser(robots);
    for (const Case& c : cases)
        EXPECT_EQ(parser.IsDownloadable(std::string(c.agent), URI(c.address)), c.allowed)
            << c.agent << " " << std::string(c.address, c.address + std::char_traits<char16_t>::length(c.address));
}

TEST(RobotsParser, EmptyTextAllowsEverything)
{
    ExpectAnswers("", {{"any", u"http://h/", true}, {"*", u"http://h/private", true}});
}

TEST(RobotsParser, CatchAllRecord)
{
    ExpectAnswers("User-agent: *\nDisallow: /\n", {{"bot", u"http://h/", false}, {"bot", u"http://h", false},
                                                   {"other", u"http://h/a/b?q", false}});
}

TEST(RobotsParser, AgentNamesMatchWholeIgnoringCase)
{
    const std::string robots = "User-agent: MyBot\nDisallow: /x\n\nUser-agent: *\nDisallow: /y\n";
    ExpectAnswers(robots, {
                              {"mybot", u"http://h/x", false},
                              {"MYBOT", u"http://h/y", true}, // the named record alone counts
                              {"MyBot/2.1", u"http://h/x", true},
                              {"MyBot/2.1", u"http://h/y", false},
                          });
    EXPECT_FALSE(RobotsParser(robots).IsDownloadable(std::u16string(u"myBOT"), URI(u"http://h/x/1")));
}

TEST(RobotsParser, AgentWithoutRulesMayFetchEverything)
{
    ExpectAnswers("User-agent: *\nDisallow: /\n\nUser-agent: friend\n",
                  {{"friend", u"http://h/a", true}, {"stranger", u"http://h/a", false}});
}

TEST(RobotsParser, GroupsOfAgents)
{
    // Two agents share the rules that follow them; an empty Disallow adds
    // nothing but closes the group; other fields change nothing.
    const std::string robots = "User-agent: a\nUser-agent: b\nDisallow: /ab\nCrawl-delay: 5\nDisallow: /both\n"
                               "User-agent: c\nDisallow:\nUser-agent: d\nDisallow: /d\n";
    ExpectAnswers(robots, {
                              {"a", u"http://h/ab", false},
                              {"b", u"http://h/both/1", false},
                              {"b", u"http://h/d", true},
                              {"c", u"http://h/ab", true},
                              {"c", u"http://h/d", true},
                              {"d", u"http://h/d", false},
                              {"d", u"http://h/ab", true},
                          });
}

TEST(RobotsParser, RulesBeforeTheFirstAgentAreIgnored)
{
    ExpectAnswers("Disallow: /a\nUser-agent: *\nDisallow: /b\n",
                  {{"x", u"http://h/a", true}, {"x", u"http://h/b", false}});
}

TEST(RobotsParser, EveryGroupOfAnAgentCounts)
{
    // Two groups naming one agent are merged: the second group's rules
    // apply as well as the first's.
    ExpectAnswers("User-agent: x\nDisallow: /one\n\nUser-agent: x\nDisallow: /two\n",
                  {{"x", u"http://h/one", false}, {"x", u"http://h/two", false}, {"x", u"http://h/three", true}});
}

TEST(RobotsParser, PathsAreCaseSensitiveAndCommentsIgnored)
{
    // Paths are compared exactly: "/Private" shuts "/Private" alone.
    ExpectAnswers("User-agent: *\nDisallow: /Private # staff only\n", {
                                                                          {"x", u"http://h/Private/a.html", false},
                                                                          {"x", u"http://h/private/a.html", true},
                                                                          {"x", u"http://h/PRIVATE/a.html", true},
                                                                          {"x", u"http://h/priv", true},
                                                                          {"x", u"http://h/a?/Private", true},
                                                                      });
}

TEST(RobotsParser, LineEnds)
{
    EXPECT_FALSE(Allowed("User-agent: *\r\nDisallow: /a\r\n", "x", u"http://h/a"));
    // CR alone ends no line: the text is one line, a User-agent field.
    EXPECT_TRUE(Allowed("User-agent: *\rDisallow: /a\r", "x", u"http://h/a"));
    EXPECT_FALSE(Allowed("User-agent: *\nDisallow: /a", "x", u"http://h/a"));
}

TEST(RobotsParser, FieldNamesWithSpacesOrOtherCase)
{
    EXPECT_FALSE(Allowed("  USER-AGENT\t :  *  \n\tdisALLOW :  /a \n", "x", u"http://h/a"));
    EXPECT_TRUE(Allowed("User agent: *\nDisallow: /a\n", "x", u"http://h/a"));
}

TEST(RobotsParser, EmptyPathIsTheRoot)
{
    // "/$" shuts the root alone, and an empty path is the root.
    ExpectAnswers("User-agent: *\nDisallow: /$\n", {{"x", u"http://h", false}, {"x", u"http://h/a", true}});
    ExpectAnswers("User-agent: *\nDisallow: /\n", {{"x", u"http://h", false}, {"x", u"http://h?x", false}});
}

TEST(RobotsParser, EscapedPrefixesMatchDecodedPaths)
{
    ExpectAnswers("User-agent: *\nDisallow: /a%20b\nDisallow: /caf%C3%A9\nDisallow: /%E2%80%99q\n"
                  "Disallow: /raw\xE6\x97\xA5\n",
                  {
                      {"x", u"http://h/a b", false},
                      {"x", u"http://h/a%20b/c", false},
                      {"x", u"http://h/a+b", true},
                      {"x", u"http://h/caf%C3%A9/menu", false},
                      {"x", u"http://h/caf\u00E9", true}, // another character than the escaped UTF-8
                      {"x", u"http://h/%E2%80%99q", false},
                      {"x", u"http://h/raw\u65E5", false},
                      {"x", u"http://h/raw%E6%97%A5", false},
                  });
    // A decoded prefix meets the path as the address holds it: escapes in
    // an address declared unescaped are not decoded again.
    EXPECT_TRUE(RobotsParser("User-agent: *\nDisallow: /a%20b\n").IsDownloadable(std::string("x"),
                                                                                  URI(u"http://h/a%20b", true, true)));
}

} // namespace
