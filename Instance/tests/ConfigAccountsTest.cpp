// Account lists of the configuration: typed, checked, stored and display
// forms. The accounts come from files (KYTO_ACCOUNT_FILES) so that no test
// needs root: users root (0), jdoe (1000) and admin (1001), groups root (0),
// staff (1500) and admin (1001, also a user's name). One test walks the
// real accounts of the machine instead.

#include "InstanceTestAccounts.h"

#include <KytoInstance/ConfigHelpers.h>

#include <VorskWindows/VorskNTNetwork.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskString.h>

#include <Platform/Accounts.h>
#include <Platform/ComputerName.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace {

using Tolvan::ConfigHelpers;
using VorskConfig::XMLConfig;

const std::u16string LIST_NAME = u"Administrators";

class ConfigAccountsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Global = m_Config.Root()->CreateSection(u"Global", u"");
        m_Global->CreateValue(LIST_NAME, u"");
        m_Config.CommitModifications();
    }

    // Stores `text` as the list's committed text.
    void SetList(const std::u16string& text)
    {
        *m_Global->GetValue(LIST_NAME) = text;
        m_Config.CommitModifications();
    }
    std::u16string List() const { return m_Global->GetConstValue(LIST_NAME)->WSValue(); }
    std::size_t Modifications() const
    {
        XMLConfig::ModificationList modifications;
        m_Config.GetModifications(modifications);
        return modifications.size();
    }

    // This computer as the security library names it (lower case).
    static std::u16string Computer() { return VorskWindows::NTNetwork::GetLocalComputerName(); }

    Tolvan::Testing::TestAccountFiles m_Accounts;
    XMLConfig m_Config{u"Kyto"};
    XMLConfig::SectionPtr m_Global;
};

TEST_F(ConfigAccountsTest, StringToUserDomainSplitsAndTrims)
{
    struct Case {
        std::u16string Text;
        std::u16string User;
        std::u16string Domain;
    };
    const Case cases[] = {
        {u"  HOST\\jdoe ", u"jdoe", u"HOST"},
        {u" HOST \\ jdoe", u"jdoe", u"HOST"},
        {u"jdoe", u"jdoe", u""},
        {u"  John Doe  ", u"John Doe", u""},
        {u"", u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string user = u"stale";
        std::u16string domain = u"stale";
        ConfigHelpers::StringToUserDomain(c.Text, user, domain);
        EXPECT_EQ(c.User, user) << Platform::NarrowToUtf8(c.Text);
        EXPECT_EQ(c.Domain, domain) << Platform::NarrowToUtf8(c.Text);
    }
}

TEST_F(ConfigAccountsTest, StringToUserDomainRefusesMisplacedBackslashes)
{
    for (const std::u16string text : {u"\\jdoe", u" HOST\\ ", u"HOST\\", u"a\\b\\c", u"\\"}) {
        std::u16string user;
        std::u16string domain;
        try {
            ConfigHelpers::StringToUserDomain(text, user, domain);
            ADD_FAILURE() << "accepted " << Platform::NarrowToUtf8(text);
        } catch (const ConfigHelpers::InvalidConversionException& error) {
            EXPECT_EQ(u"The value " + text + u" is not a valid domain\\user string.", error.What());
        }
    }
}

TEST_F(ConfigAccountsTest, CheckUserDomainNormalisesTypedAccounts)
{
    SetList(u"HOST\\JDoe; Admin ;;HOST\\...;HOST\\a*b");
    ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
    EXPECT_EQ(u"admin|;host\\jdoe|", List());
    EXPECT_EQ(1U, Modifications());
    m_Config.CommitModifications();

    // In form already: nothing is recorded.
    ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
    EXPECT_EQ(u"admin|;host\\jdoe|", List());
    EXPECT_EQ(0U, Modifications());
}

TEST_F(ConfigAccountsTest, CheckUserDomainKeepsStoredFormsAndDropsUnusableUsers)
{
    struct Case {
        std::u16string Text;
        std::u16string Checked;
    };
    const Case cases[] = {
        // A display entry and an entry of one part before "|" pass through
        // (the second as the typed account it is).
        {u"host\\jdoe|S-1-22-1-1000;Bob|", u"bob|;host\\jdoe|S-1-22-1-1000"},
        {u"|S-1-5-18;a|b|c", u"a|b|c;|S-1-5-18"},
        // Dots only, forbidden characters, nothing: dropped without a word,
        // even where an empty list is refused (emptiness is tested first).
        {u"...;x\\.;a[b;c:d;e=f;g,h", u""},
        // Sorted by code units, duplicates once.
        {u"zed;Zed;ZED;alpha", u"alpha|;zed|"},
    };
    for (const Case& c : cases) {
        SetList(c.Text);
        ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
        EXPECT_EQ(c.Checked, List()) << Platform::NarrowToUtf8(c.Text);
    }
}

TEST_F(ConfigAccountsTest, CheckUserDomainErrorsLeaveTheValue)
{
    SetList(u"   ");
    try {
        ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
        ADD_FAILURE() << "an empty list was accepted";
    } catch (const ConfigHelpers::InvalidConfigException& error) {
        EXPECT_EQ(u"Administrators must not be empty.", error.What());
    }
    // Blanks are an empty list; it is not rewritten.
    ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, true);
    EXPECT_EQ(u"   ", List());

    SetList(u"jdoe;a\\b\\c");
    EXPECT_THROW(ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, true), ConfigHelpers::InvalidConversionException);
    EXPECT_EQ(u"jdoe;a\\b\\c", List());
    EXPECT_EQ(0U, Modifications());

    EXPECT_THROW(ConfigHelpers::CheckUserDomain(m_Global, u"NoSuchValue", true), XMLConfig::CannotFindValueException);
}

TEST_F(ConfigAccountsTest, ConvertUserDomainToSIDStoresIdentifiers)
{
    const std::u16string computer = Computer();
    struct Case {
        std::u16string Text;
        std::u16string Stored;
    };
    const Case cases[] = {
        {u"jdoe|", u"S-1-22-1-1000"},
        // Asked of this computer, which is kept with the identifier.
        {Platform::ComputerName() + u"\\jdoe|", computer + u"\\S-1-22-1-1000"},
        // A group is kept with the machine it was resolved on.
        {u"localhost\\staff|", u"localhost\\S-1-22-2-1500"},
        {u"staff|", computer + u"\\S-1-22-2-1500"},
        // A name that is both a user and a group is the user.
        {u"admin|", u"S-1-22-1-1001"},
        // Only the last part of an entry holding "|" is kept.
        {u"shown|other|S-1-5-18", u"S-1-5-18"},
        {u"|S-1-5-18", u"S-1-5-18"},
        // Unusable users are dropped; the rest is sorted, each once.
        {u"jdoe|;...|;root|;jdoe", u"S-1-22-1-0;S-1-22-1-1000"},
    };
    for (const Case& c : cases) {
        SetList(c.Text);
        ConfigHelpers::ConvertUserDomainToSID(m_Global, LIST_NAME);
        EXPECT_EQ(c.Stored, List()) << Platform::NarrowToUtf8(c.Text);
    }
}

TEST_F(ConfigAccountsTest, ConvertUserDomainToSIDRefusesUnknownAccounts)
{
    struct Case {
        std::u16string Text;
        std::u16string Part; // as the message names it
    };
    const Case cases[] = {
        {u"jdoe|;nosuchuser|", u"nosuchuser"},
        // Another domain is not a machine: this computer is asked for the
        // whole name, which its account database does not know.
        {u"CORP\\jdoe|", u"CORP\\jdoe"},
    };
    for (const Case& c : cases) {
        SetList(c.Text);
        try {
            ConfigHelpers::ConvertUserDomainToSID(m_Global, LIST_NAME);
            ADD_FAILURE() << "resolved " << Platform::NarrowToUtf8(c.Text);
        } catch (const ConfigHelpers::InvalidConfigException& error) {
            const std::u16string start = u"The value " + c.Part + u" is not a valid domain\\user string. (";
            EXPECT_EQ(start, error.What().substr(0, start.size())) << error.WhatUtf8();
            EXPECT_GT(error.What().size(), start.size() + 1) << error.WhatUtf8();
            EXPECT_EQ(u')', error.What().back()) << error.WhatUtf8();
        }
        EXPECT_EQ(c.Text, List());
        EXPECT_EQ(0U, Modifications());
    }

    SetList(u"jdoe|;\\jdoe|");
    try {
        ConfigHelpers::ConvertUserDomainToSID(m_Global, LIST_NAME);
        ADD_FAILURE() << "split a leading backslash";
    } catch (const ConfigHelpers::InvalidConfigException& error) {
        EXPECT_EQ(u"The value \\jdoe is not a valid domain\\user string.", error.What());
    }
    EXPECT_EQ(u"jdoe|;\\jdoe|", List());
}

TEST_F(ConfigAccountsTest, ConvertSIDToUserDomainShowsNames)
{
    const std::u16string computer = Computer();
    const std::u16string shownComputer = computer;
    struct Case {
        std::u16string Stored;
        std::u16string Display;
    };
    const Case cases[] = {
        {u"S-1-22-1-0", shownComputer + u"\\root|S-1-22-1-0"},
        {computer + u"\\S-1-22-2-1500", shownComputer + u"\\staff|" + computer + u"\\S-1-22-2-1500"},
        {u"S-1-5-18", u"nt authority\\system|S-1-5-18"},
        // Neither an identifier nor an account: shown as itself.
        {u"NotAnIdentifier", u"notanidentifier|NotAnIdentifier"},
        // Not even an account text: kept whole.
        {u"a\\b\\c", u"a\\b\\c"},
        // Sorted, each once, empty entries dropped.
        {u";S-1-22-1-1000;;S-1-22-1-0;S-1-22-1-1000;",
         shownComputer + u"\\jdoe|S-1-22-1-1000;" + shownComputer + u"\\root|S-1-22-1-0"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        std::u16string display = u"stale";
        ConfigHelpers::ConvertSIDToUserDomain(c.Stored, display);
        EXPECT_EQ(c.Display, display) << Platform::NarrowToUtf8(c.Stored);
    }
}

TEST_F(ConfigAccountsTest, FormsRoundTrip)
{
    // Typed, checked, stored, displayed, and stored again unchanged.
    SetList(u" JDoe ;localhost\\STAFF; root");
    ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
    EXPECT_EQ(u"jdoe|;localhost\\staff|;root|", List());
    ConfigHelpers::ConvertUserDomainToSID(m_Global, LIST_NAME);
    const std::u16string stored = List();
    std::u16string display;
    ConfigHelpers::ConvertSIDToUserDomain(stored, display);
    SetList(display);
    ConfigHelpers::CheckUserDomain(m_Global, LIST_NAME, false);
    EXPECT_EQ(0U, Modifications());
    ConfigHelpers::ConvertUserDomainToSID(m_Global, LIST_NAME);
    EXPECT_EQ(stored, List());
}

// The lines of a command's output.
std::vector<std::string> CommandLines(const char* command)
{
    std::vector<std::string> lines;
    const std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command, "r"), ::pclose);
    if (!pipe)
        return lines;
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, pipe.get()) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Every user and group the machine's account database lists: its stored
// form shows that account, and the shown form is stored as it was.
TEST(ConfigAccountsSystemTest, EveryAccountOfTheMachineRoundTrips)
{
    ::unsetenv("KYTO_ACCOUNT_FILES");
    // Other test programs add and remove accounts under the accounts lock;
    // holding it keeps the account database still while it is listed.
    std::optional<Vorsk::Testing::SystemAccounts> still;
    if (Vorsk::Testing::SystemAccounts::Available())
        still.emplace();
    VorskSecurity::SecurityIDCache::Clear();
    XMLConfig config(u"Kyto");
    const XMLConfig::SectionPtr global = config.Root()->CreateSection(u"Global", u"");
    const XMLConfig::ValuePtr list = global->CreateValue(LIST_NAME, u"");

    const std::u16string computer = VorskWindows::NTNetwork::GetLocalComputerName();
    std::size_t checked = 0;
    for (const bool groups : {false, true}) {
        for (const std::string& line : CommandLines(groups ? "getent group" : "getent passwd")) {
            // name:password:id:...
            const std::size_t first = line.find(':');
            const std::size_t second = line.find(':', first + 1);
            const std::size_t third = line.find(':', second + 1);
            if (first == std::string::npos || second == std::string::npos || third == std::string::npos)
                continue;
            const std::u16string name = Platform::WidenUtf8(line.substr(0, first));
            const std::u16string id = Platform::WidenUtf8(line.substr(second + 1, third - second - 1));
            const std::u16string stored = groups ? computer + u"\\S-1-22-2-" + id : u"S-1-22-1-" + id;

            std::u16string display;
            ConfigHelpers::ConvertSIDToUserDomain(stored, display);
            const std::size_t bar = display.find(u'|');
            ASSERT_NE(std::u16string::npos, bar) << Platform::NarrowToUtf8(display);
            EXPECT_EQ(u"|" + stored, display.substr(bar)) << Platform::NarrowToUtf8(display);
            // Another account of the same id may be the one the database
            // answers with first; it must name one with that id.
            const std::u16string shown = display.substr(0, bar);
            const std::u16string shownName = shown.substr(shown.find(u'\\') + 1);
            if (shownName != Vorsk::ToLower(name)) {
                if (groups) {
                    Platform::GroupAccount group;
                    ASSERT_EQ(0, Platform::FindGroup(Platform::NarrowToUtf8(shownName), group));
                    EXPECT_EQ(Platform::NarrowToUtf8(id), std::to_string(group.gid));
                } else {
                    Platform::UserAccount user;
                    ASSERT_EQ(0, Platform::FindUser(Platform::NarrowToUtf8(shownName), user));
                    EXPECT_EQ(Platform::NarrowToUtf8(id), std::to_string(user.uid));
                }
            }
            EXPECT_EQ(computer + u"\\", shown.substr(0, shown.find(u'\\') + 1));

            *list = display;
            ConfigHelpers::ConvertUserDomainToSID(global, LIST_NAME);
            EXPECT_EQ(stored, list->WSValue()) << Platform::NarrowToUtf8(display);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0U);
    VorskSecurity::SecurityIDCache::Clear();
}

} // namespace
