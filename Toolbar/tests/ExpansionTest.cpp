// Placeholders of the action parameters filled from the constants and the
// items' current values, and the dispatch of an item's action by name.

#include <ZorvoExplorerToolbar/Toolbar_ConfigXml.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ExpansionTest {

using namespace Toolbar;

// Each call parses a fresh config, so the callbacks one test sets on its items cannot reach
// another test.
std::unique_ptr<TXmlConfig> Definition()
{
    // The XML parser turns &amp; into &, so "raw" and the first "query" item hold a b&c, which has
    // a space and an ampersand to encode. Two items carry the name "query"; expecting a b&c and
    // not "second" pins down that the first one supplies the value.
    return TXmlConfig::FromBytes(
        "<explorertoolbar>"
        "<constant name=\"base\" value=\"x%host%y\"/><constant name=\"host\" value=\"h\"/>"
        "<constant name=\"a\" value=\"A\"/><constant name=\"b\" value=\"B\"/>"
        "<constant name=\"loop\" value=\"(%loop%)\"/>"
        "<constant name=\"ping\" value=\"[%pong%]\"/><constant name=\"pong\" value=\"{%ping%}\"/>"
        "<constant name=\"half\" value=\"%ho\"/>"
        "<constant name=\"empty\" value=\"\"/>"
        "<constant name=\"raw\" value=\"a b&amp;c\"/>"
        "<visualitem type=\"combobox\" name=\"query\" value=\"a b&amp;c\"/>"
        "<visualitem type=\"button\" name=\"lit\" value=\"%base%\\x\"><hidden>1</hidden></visualitem>"
        "<visualitem type=\"button\" name=\"query\" value=\"second\"/>"
        "<visualitem type=\"button\" name=\"go\"><action type=\"navigate\">"
        "<parameter value=\"search?q=\"/><parameter value=\"\"/><parameter value=\"%query%\"/></action></visualitem>"
        "<visualitem type=\"button\" name=\"none\"><action type=\"navigate\"/></visualitem>"
        "<visualitem type=\"button\" name=\"odd\"><action type=\"Navigate\"><parameter value=\"x\"/></action>"
        "</visualitem>"
        "</explorertoolbar>",
        "explorertoolbar");
}

TEST(ToolbarExpansion, Placeholders)
{
    auto config = Definition();
    // In "%half%st%" the constant gives %ho, which joins st% to form %host% and then h. In "%%a%"
    // the first sign stays as text and the second opens %a%, giving %A. "%ping%" becomes [%pong%]
    // and then [{%ping%}], where ping is already being expanded and so stays as written.
    struct Case {
        const char* value;
        bool encode;
        const char* expanded;
    } cases[] = {
        {"search?q=%query%", true, "search?q=a%20b%26c"},
        {"search?q=%query%", false, "search?q=a b&c"},
        {"%base%z", false, "xhyz"},
        {"%unknown%q%", false, "%unknown%q%"},
        {"%a%%b%", false, "AB"},
        {"100%%", false, "100%%"},
        {"%", false, "%"},
        {"%%a%", false, "%A"},
        {"%empty%|", false, "|"},
        // Constants are never encoded; item values are, backslashes as "%2F".
        {"%raw%", true, "a b&c"},
        {"%lit%", true, "%25base%25%2Fx"},
        // Inserted item values are not scanned again.
        {"%lit%", false, "%base%\\x"},
        // Constants are: their text joins what follows.
        {"%half%st%", false, "h"},
        // Self-reference, direct and through another constant, ends.
        {"%loop%", false, "(%loop%)"},
        {"%ping%", false, "[{%ping%}]"},
        {"%pong%", false, "{[%pong%]}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(config->ExpandValue(c.value, c.encode), c.expanded) << c.value;
}

TEST(ToolbarExpansion, ParameterLists)
{
    auto config = Definition();
    TToolbarConfig& toolbar = config->VisualItemConfigList();
    auto* go = dynamic_cast<TActionableToolbarVisualItem*>(toolbar.FindItem("go"));
    ASSERT_NE(go, nullptr);
    // The three values are joined without a separator: search?q= plus an empty one plus the
    // encoded query. The ? and = of the literal text stay as they are.
    EXPECT_EQ(config->ExpandParameters(go->Action().ParameterList(), true), "search?q=a%20b%26c");
    auto* none = dynamic_cast<TActionableToolbarVisualItem*>(toolbar.FindItem("none"));
    // An action without parameters expands to an empty string, which is not an error.
    EXPECT_EQ(config->ExpandParameters(none->Action().ParameterList(), true), "");
}

TEST(ToolbarExpansion, GrowthIsBounded)
{
    // Each constant doubles the next: 2^40 copies unless bounded.
    std::string constants;
    // The last pass, i = 39, writes c39 as %c40%%c40%, so c40 is added after the loop as the plain
    // text that ends the chain.
    for (int i = 0; i < 40; ++i)
        constants += "<constant name=\"c" + std::to_string(i) + "\" value=\"%c" + std::to_string(i + 1) + "%%c" +
                     std::to_string(i + 1) + "%\"/>";
    constants += "<constant name=\"c40\" value=\"x\"/>";
    auto config = TXmlConfig::FromBytes("<explorertoolbar>" + constants + "</explorertoolbar>", "explorertoolbar");
    const std::string expanded = config->ExpandValue("%c0%", false);
    EXPECT_LE(expanded.size(), TXmlConfig::MAX_EXPANDED_LENGTH);
    // Reaching the bound may not discard the result: some text has to come back.
    EXPECT_FALSE(expanded.empty());
}

TEST(ToolbarExpansion, Dispatch)
{
    auto config = Definition();
    TToolbarConfig& toolbar = config->VisualItemConfigList();
    TToolbarActionLibrary library;
    std::vector<std::string> calls;
    Pavex::TObject* sender = nullptr;
    // This action is registered with true and gets its parameter percent-encoded, as calls[0]
    // shows below.
    library.Register("navigate", true, [&](Pavex::TObject* s, const std::string& p) {
        sender = s;
        calls.push_back("navigate:" + p);
    });
    library.Register("highlight", false, [&](Pavex::TObject*, const std::string& p) { calls.push_back("highlight:" + p); });
    EXPECT_EQ(library.Count(), 2);

    int executed = 0;
    // "go" has parameters to expand, "none" has an action without parameters, and "odd" asks for
    // "Navigate", which differs from the registered name in case alone.
    for (const char* name : {"go", "none", "odd"}) {
        auto* item = dynamic_cast<TActionableToolbarVisualItem*>(toolbar.FindItem(name));
        item->OnExecuted = [&](TActionableToolbarVisualItem&) { ++executed; };
        item->Execute(*config, library);
    }
    // The misspelt action ran nothing, but its item's callback ran.
    EXPECT_EQ(executed, 3);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "navigate:search?q=a%20b%26c");
    EXPECT_EQ(calls[1], "navigate:");
    // The handler's sender is the library that dispatched the action, not the toolbar item.
    EXPECT_EQ(sender, &library);

    auto* go = dynamic_cast<TActionableToolbarVisualItem*>(toolbar.FindItem("go"));
    // This path skips the expansion: the item's own parameters are ignored and the given text
    // reaches the handler with its placeholder intact.
    go->ExecuteWithParameter(library, "%query% as is");
    EXPECT_EQ(calls.back(), "navigate:%query% as is");
    EXPECT_EQ(library.Find(""), nullptr);
    EXPECT_EQ(library.Find("NAVIGATE"), nullptr);
}

} // namespace ExpansionTest
