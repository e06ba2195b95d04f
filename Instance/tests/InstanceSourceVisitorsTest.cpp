// The visitors of the sources and of their starting addresses, applied to
// an instance whose container runs over a scratch folder and whose crawlers
// engine runs every source through recording crawlers.

#include "InstanceValidationSupport.h"
#include "InstanceVisitorsTestSupport.h"

#include <KeywordIndexEngine/FixedResultDocumentKey.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <VorskNetworkHelper/VorskURI.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace InstanceSourceVisitorsTests {

using namespace Tolvan::Testing::Visitors;
using Tolvan::Testing::SourceXml;

// Recorded crawler calls are plain strings made of this prefix, a colon and the method, so the
// tests append ":AddSource" or ":ModifySource" to it.
const std::string FILES = Tolvan::CrawlersFactoryCallInterface::FILE_CRAWLER;

std::string Address(const std::string& id, const std::string& text)
{
    return "<StartingAddress ID=\"" + id + "\">" + Value("Address", text) + "</StartingAddress>";
}

// The pattern carries an expression only; a test that checks "Allowed" must therefore read it from
// a pattern that the visitors created.
std::string Pattern(const std::string& id, const std::string& expression)
{
    return "<AddressPattern ID=\"" + id + "\">" + Value("Expression", expression) + "</AddressPattern>";
}

// The numbers in this path must match what OpenSources builds, index 3 and collection 1, or every
// edit and lookup below misses its section.
const std::u16string SOURCES = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources";
const std::u16string SOURCE_1 = SOURCES + u"/1";

// Each test opens an instance with OpenSources, edits its configuration through Edit, and calls
// Apply to run the visitors. It then compares three outcomes: the calls the crawlers recorded, the
// configuration as the visitors left it, and the settings held by the index container.
class SourceVisitorsTest : public VisitorsTest {
protected:
    // Index 3 with collection 1 "Docs" holding `sources`, and `extra`.
    Instance& OpenSources(const std::string& sources, std::uint32_t state = STARTED_WRITABLE,
                          const std::string& extra = "")
    {
        return Open(Indexes(Index("3", Mirror("1", Slice("1", File("slice"))), Collection("1", "Docs", "", sources),
                                  extra)),
                    state);
    }
    static std::size_t Count(const std::vector<std::string>& calls, const std::string& call)
    {
        // Whole strings are compared, so a call recorded with anything after the method name would
        // not be counted. The cast makes the signed result of std::count comparable with the
        // unsigned literals in the tests.
        return static_cast<std::size_t>(std::count(calls.begin(), calls.end(), call));
    }
    std::map<std::u16string, std::u16string> Patterns(const std::u16string& source)
    {
        // Keyed by section ID, the map lets one comparison check both the expressions and the
        // numbers they were stored under, whatever order the sections are enumerated in.
        std::map<std::u16string, std::u16string> patterns;
        std::vector<std::u16string> ids;
        Section(source + u"/AddressPatterns")->EnumSections(ids);
        for (const std::u16string& id : ids)
            patterns[id] = Text(source + u"/AddressPatterns/" + id, u"Expression");
        return patterns;
    }
    std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> Ranking()
    {
        // The key is the collection ID followed by the source ID, within index 3: {1, 2} is source
        // 2 of collection 1.
        std::map<std::pair<std::uint16_t, std::uint16_t>, Tolvan::RankingEngineConfigSourceInfo> sources;
        Container().ListRankingEngineConfigSourceInfo(3, sources);
        return sources;
    }
    // A new file source `id` of collection 1, with one starting address and
    // no address pattern yet, as a client creates it.
    void CreateSource(const std::u16string& id, const std::u16string& address)
    {
        // This only edits the configuration. The caller must call Apply to have the source taken
        // up, or roll the edit back.
        const Config::SectionPtr source = Edit(SOURCES)->CreateSection(id, u"Source");
        source->CreateValue(u"Name", u"New source");
        source->CreateValue(u"SchemeType", u"files");
        source->CreateSection(u"StartingAddresses", u"")
            ->CreateSection(u"1", u"StartingAddress")
            ->CreateValue(u"Address", address);
        // The section is created empty, so any pattern found in it after Apply was derived from
        // the starting address.
        source->CreateSection(u"AddressPatterns", u"");
        const Config::SectionPtr types = source->CreateSection(u"DocumentTypes", u"");
        // std::pair deduces pointers from the literals, which gives the three elements one common
        // type; the loop needs that, as a braced list of differing types cannot be deduced.
        for (const auto& [type, name] : {std::pair{u"90", u"other"}, std::pair{u"91", u"no extension"},
                                         std::pair{u"92", u"exchange items"}})
            types->CreateSection(type, u"DocumentType")->CreateValue(u"Name", name);
        source->CreateSection(u"Fields", u"");
    }
};

// ---- Sources ----

TEST_F(SourceVisitorsTest, ACreatedSourceStartsOnceWithThePatternsOfItsAddresses)
{
    OpenSources(SourceXml().Xml());
    CreateSource(u"2", u"file:///srv/new/docs/a.txt");
    Apply();
    EXPECT_EQ(Patterns(SOURCES + u"/2"), (std::map<std::u16string, std::u16string>{{u"1", u"file:///srv/new/docs/*"}}));
    const std::vector<std::string> calls = Crawled();
    EXPECT_EQ(Count(calls, FILES + ":AddSource"), 1u);
    // The new source brings many new values and sections, and a derived pattern on top; none of
    // them may reach the crawlers as a separate modification.
    EXPECT_EQ(Count(calls, FILES + ":ModifySource"), 0u);
    EXPECT_EQ(Ranking().count({1, 2}), 1u);
    // The whole log is compared, so an additional warning or error fails the test as well.
    EXPECT_EQ(Logged(), (std::vector<std::u16string>{u"NORMAL: Loading the source New source."}));
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(SourceVisitorsTest, ASourceNeedsAStartedWritableInstance)
{
    const struct {
        std::uint32_t State;
        std::u16string Error;
    } cases[] = {
        {STARTED_READ_ONLY, u"The requested operation cannot be performed in read-only mode."},
        {STOPPED, u"The instance must be started to perform this operation."},
    };
    // Both a created source and a changed value are tried in each state. The exception type
    // differs, not just the text: a stopped instance raises InstanceNotStartedException, a
    // read-only one InvalidConfigException.
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.State);
        OpenSources(SourceXml().Xml(), entry.State);
        CreateSource(u"2", u"file:///srv/new/");
        if (entry.State == STOPPED) {
            EXPECT_EQ(Raises<Instance::InstanceNotStartedException>([&] { Apply(); }), entry.Error);
        } else {
            EXPECT_EQ(Raises<Instance::InvalidConfigException>([&] { Apply(); }), entry.Error);
        }
        // Drops the refused source 2, so that the next Apply is refused for the changed reputation
        // alone and not for a leftover of this step.
        InstanceTesting::Config(*m_Instance).RollbackModifications();

        *Edit(SOURCE_1)->GetValue(u"Reputation") = std::u16string(u"high");
        if (entry.State == STOPPED) {
            EXPECT_EQ(Raises<Instance::InstanceNotStartedException>([&] { Apply(); }), entry.Error);
        } else {
            EXPECT_EQ(Raises<Instance::InvalidConfigException>([&] { Apply(); }), entry.Error);
        }
        InstanceTesting::Config(*m_Instance).RollbackModifications();
    }
}

TEST_F(SourceVisitorsTest, ASourceChangedInSeveralValuesIsAppliedOnce)
{
    OpenSources(SourceXml().Xml());
    *Edit(SOURCE_1)->GetValue(u"Reputation") = std::u16string(u"highest");
    *Edit(SOURCE_1)->GetValue(u"Verbose") = true;
    *Edit(SOURCE_1 + u"/StartingAddresses/1")->GetValue(u"Address") = std::u16string(u"file:///srv/share/");
    Apply();
    const std::vector<std::string> calls = Crawled();
    // Two values of the source and one of its starting address changed, three edits in all, yet a
    // single ModifySource must carry them.
    EXPECT_EQ(Count(calls, FILES + ":ModifySource"), 1u) << calls.size();
    EXPECT_EQ(Ranking().at({1, 1}).GetReputation(), Tolvan::REPUTATION_HIGHEST);
    EXPECT_EQ(Ranking().at({1, 1}).GetSchemeType(), VorskNetwork::URI::SCHEME_FILE);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(SourceVisitorsTest, ACaseChangeAlsoRebuildsThePinnedResults)
{
    // The pinned result names collection 1 and source 1, which ties its case rule to the source
    // edited below.
    const std::string pinned = "<FixedResults><FixedResult ID=\"1\">" + Value("Enabled", "true") + "<Queries>" +
                               "<Query ID=\"1\">" + Value("Value", "kestrel") + "</Query></Queries><Results>" +
                               "<Result ID=\"1\">" + Value("URI", "file:///srv/share/Page.txt") +
                               Value("CollectionID", "1") + Value("SourceID", "1") + Value("Rank", "1") +
                               "</Result></Results></FixedResult></FixedResults>";
    SourceXml source;
    source.Extra = Value("CaseSensitive", "true");
    OpenSources(source.Xml(), STARTED_WRITABLE, pinned);
    // Fetches the container's settings anew on each call, then takes the first result of the first
    // pinned entry of index 3, so calls before and after Apply can differ.
    const auto caseRule = [&] {
        KeywordIndexEngineContainerConfig settings;
        Container().GetKeywordIndexEngineContainerConfig(settings);
        return settings.GetFixedResults().at(3).at(0).second.at(0).CaseSensitive;
    };
    // Without this starting value, the false expected after Apply would not prove that anything
    // was rebuilt.
    ASSERT_TRUE(caseRule());
    *Edit(SOURCE_1)->GetValue(u"CaseSensitive") = false;
    Apply();
    EXPECT_FALSE(caseRule());
    EXPECT_EQ(Count(Crawled(), FILES + ":ModifySource"), 1u);
}

TEST_F(SourceVisitorsTest, TheSchemeOfASourceCannotChange)
{
    // Unlike a changed reputation, a changed scheme raises nothing even when stopped: Apply
    // returns, the old value is back, and one error is logged.
    for (const std::uint32_t state : {STARTED_WRITABLE, STOPPED}) {
        SCOPED_TRACE(state);
        OpenSources(SourceXml().Xml(), state);
        *Edit(SOURCE_1)->GetValue(u"SchemeType") = std::u16string(u"web");
        Apply();
        EXPECT_EQ(Text(SOURCE_1, u"SchemeType"), u"files");
        EXPECT_EQ(Logged(), (std::vector<std::u16string>{u"ERROR: " + Refused(u"SchemeType")}));
        EXPECT_TRUE(Crawled().empty());
    }
}

TEST_F(SourceVisitorsTest, ARenamedCollectionModifiesEachOfItsSources)
{
    SourceXml second;
    second.Id = "2";
    second.Addresses = Address("1", "file:///srv/other/");
    second.Patterns = Pattern("1", "file:///srv/other/*");
    OpenSources(SourceXml().Xml() + second.Xml());
    *Edit(u"/Kyto/PhysicalIndexes/3/Collections/1")->GetValue(u"Name") = std::u16string(u"Renamed");
    Apply();
    EXPECT_EQ(Count(Crawled(), FILES + ":ModifySource"), 2u);
    // Names are looked up by index ID and upper-cased name, hence "RENAMED" for the collection now
    // called "Renamed".
    EXPECT_EQ(InstanceTesting::CollectionIDsByName(*m_Instance).count({3, u"RENAMED"}), 1u);
}

// ---- Starting addresses ----

TEST_F(SourceVisitorsTest, ANewAddressAddsItsPatternUnderTheSmallestFreeNumber)
{
    SourceXml source;
    // Numbers 1 and 3 are taken, leaving a gap at 2 that the next derived pattern has to fill.
    source.Patterns = Pattern("1", "file:///srv/share/*") + Pattern("3", "file:///srv/third/*");
    OpenSources(source.Xml());
    const Config::SectionPtr addresses = Edit(SOURCE_1 + u"/StartingAddresses");
    addresses->CreateSection(u"2", u"StartingAddress")->CreateValue(u"Address", u"file:///srv/other/x.txt");
    // A second address of the same folder derives the same pattern.
    addresses->CreateSection(u"4", u"StartingAddress")->CreateValue(u"Address", u"file:///srv/other/y.txt");
    // One that derives an existing pattern adds nothing.
    addresses->CreateSection(u"5", u"StartingAddress")->CreateValue(u"Address", u"file:///srv/third/z");
    Apply();
    EXPECT_EQ(Patterns(SOURCE_1), (std::map<std::u16string, std::u16string>{{u"1", u"file:///srv/share/*"},
                                                                             {u"2", u"file:///srv/other/*"},
                                                                             {u"3", u"file:///srv/third/*"}}));
    EXPECT_EQ(Text(SOURCE_1 + u"/AddressPatterns/2", u"Allowed"), u"true");
    EXPECT_EQ(Count(Crawled(), FILES + ":ModifySource"), 1u);
    EXPECT_TRUE(Recorded().empty());
}

TEST_F(SourceVisitorsTest, ARemovedAddressTakesOnlyThePatternNoOtherAddressDerives)
{
    SourceXml source;
    // Address 4 derives no pattern of the source.
    source.Addresses = Address("1", "file:///srv/share/a") + Address("2", "file:///srv/share/b") +
                       Address("3", "file:///srv/other/c") + Address("4", "file:///srv/else/d");
    // Addresses 1 and 2 share pattern 1, while address 3 alone derives pattern 2.
    source.Patterns = Pattern("1", "file:///srv/share/*") + Pattern("2", "file:///srv/other/*");
    OpenSources(source.Xml());
    using Expressions = std::map<std::u16string, std::u16string>;
    const Expressions both = {{u"1", u"file:///srv/share/*"}, {u"2", u"file:///srv/other/*"}};

    Edit(SOURCE_1 + u"/StartingAddresses")->RemoveSection(u"1");
    Apply();
    EXPECT_EQ(Patterns(SOURCE_1), both);

    Edit(SOURCE_1 + u"/StartingAddresses")->RemoveSection(u"3");
    Apply();
    EXPECT_EQ(Patterns(SOURCE_1), (Expressions{{u"1", u"file:///srv/share/*"}}));

    // Its last pattern stays with a source.
    Edit(SOURCE_1 + u"/StartingAddresses")->RemoveSection(u"2");
    // Only address 4 is left and it does not derive pattern 1, so by the rule of the previous step
    // the pattern would go; being the only one left, it is kept.
    Apply();
    EXPECT_EQ(Patterns(SOURCE_1), (Expressions{{u"1", u"file:///srv/share/*"}}));
}

} // namespace InstanceSourceVisitorsTests
