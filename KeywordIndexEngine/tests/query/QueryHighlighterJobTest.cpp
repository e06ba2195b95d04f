// Query highlighting: the per-index settings and their default entry, the
// scheduler's single instance and its limit on jobs at once, and the
// highlighting job over cached copies given by a fake container: the
// header marks and character sets, the META line and the header file with
// its placeholders byte for byte, the word groups (wildcards, custom
// fields), tag pairs, queries that do not parse, failures; then the cached
// copies of every Python 3.11 documentation page highlighted for corpus
// queries, each giving back its page with only tags added.

#include <KeywordIndexEngine/QueryHighlighter.h>
#include <KeywordIndexEngine/QueryHighlighterScheduler.h>

#include "HighlightedPageSupport.h"
#include "../support/CachedCopies.h"
#include "QueryCorpus.h"

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCharset/VorskConvert.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HighlightJobTestSupport {

using Tolvan::QueryHighlighter;
using Tolvan::QueryHighlighterConfig;
using Tolvan::QueryHighlighterScheduler;
using Groups = QueryHighlighter::Groups;
using TagPairs = QueryHighlighterConfig::TagPairs;

// An exception of the library's own kind. Its text must reach the job's error message, while that
// of a standard exception does not.
class TestFailure : public Vorsk::Exception {
public:
    explicit TestFailure(const std::u16string& text) : Vorsk::Exception(text) {}
};

// The container as highlighting sees it: one cached copy, field types,
// wildcard expansions, and a hook run inside LoadCachedDocument.
class FakeHighlightContainer : public Tolvan::QueryHighlighterContainerCallInterface {
public:
    struct Field {
        std::uint8_t type;
        bool rankable;
    };

    // Counts its own holders. The count starts at zero, so the first holder makes it one, and the
    // object deletes itself when the last one lets go.
    std::int32_t AddRef() const noexcept override { return ++m_Count; }
    std::int32_t Release() const noexcept override
    {
        // The decremented value is kept because m_Count must not be read again: another thread may
        // have deleted the object by then.
        const std::int32_t count = --m_Count;
        if (count == 0)
            delete this;
        return count;
    }

    bool LoadCachedDocument(const std::u16string& uri, const Tolvan::SourceKey& key, const Identities& identities,
                            Vorsk::BinaryStreamBuf& output) override
    {
        loads.fetch_add(1);
        {
            // The record has a scope of its own, so the lock is free again before onLoad runs. The
            // last test holds 64 jobs inside that hook at once, which a lock held any longer would
            // make impossible.
            std::lock_guard<std::mutex> guard(recordLock);
            lastURI = uri;
            lastKey = key;
            lastIdentities = identities.size();
        }
        if (onLoad)
            onLoad();
        if (!loadable)
            return false;
        output.Put(copy.data(), static_cast<std::uint32_t>(copy.size()));
        return true;
    }
    std::uint8_t GetCustomFieldType(std::uint16_t, const std::string& field) const override
    {
        const auto found = fields.find(field);
        // 255 stands for a field the container does not know; a query word in such a field gives
        // no group.
        return found == fields.end() ? 255 : found->second.type;
    }
    bool IsCustomFieldRankable(std::uint16_t, const std::string& field) const override
    {
        const auto found = fields.find(field);
        return found != fields.end() && found->second.rankable;
    }
    void ExpandWildcardTerm(std::uint16_t, const std::u16string& term, const Identities& identities,
                            std::vector<std::u16string>& terms) const override
    {
        // Recorded for the tests to compare with the caller's identities. The words found go
        // behind those already in terms; a term without an entry adds nothing.
        expandedFor = identities;
        const auto found = expansions.find(term);
        if (found != expansions.end())
            terms.insert(terms.end(), found->second.begin(), found->second.end());
    }

    std::string copy;
    // The identities the last expansion was asked for.
    mutable Identities expandedFor;
    bool loadable = true;
    std::map<std::string, Field> fields;
    std::map<std::u16string, std::vector<std::u16string>> expansions;
    std::function<void()> onLoad;
    std::atomic<int> loads{0};
    // Guards the last call's record: jobs run at once.
    std::mutex recordLock;
    std::u16string lastURI;
    Tolvan::SourceKey lastKey;
    std::size_t lastIdentities = 0;

private:
    mutable std::atomic<std::int32_t> m_Count{0};
};

std::string CachedCopy(const std::string& utf8, Vorsk::CHARSET charset, bool withHeader = true)
{
    Vorsk::ByteStreamBuf out;
    KeywordIndexEngineTesting::WriteCachedCopy(out, utf8, charset, withHeader);
    return out.Bytes();
}

// The line expected before a page, newline included, in ASCII. For a UCS2LE page the test has to
// convert it.
std::string Meta(const char* charsetName)
{
    return std::string("<meta http-equiv='Content-Type' content='text/html; charset=") + charsetName + "'>\n";
}

// Makes a list owned by the returned pointer. Tags({}) is a list without pairs and not a null
// pointer; the tests use both, and both fall back to the default pairs.
Vorsk::RefCount<TagPairs> Tags(TagPairs pairs)
{
    return Vorsk::RefCount<TagPairs>(new TagPairs(std::move(pairs)));
}

// Saves the process's highlighting settings and puts them back, so that
// every test starts from the defaults.
class QueryHighlighterJobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The settings belong to the one scheduler of the process, whose jobs run on other
        // threads, so the fixture and its tests touch them only between WriteLock and WriteUnlock.
        QueryHighlighterConfig& config = Settings();
        config.WriteLock();
        m_Saved = config;
        config.WriteUnlock();
        // The plain pointer is for setting up the fake; m_Holder owns it, and the pointer is valid
        // as long as that holder.
        m_Container = new FakeHighlightContainer;
        m_Holder = QueryHighlighter::Container(m_Container);
        m_Preferences.HighlightTags = Tags({{u"<em>", u"</em>"}});
    }
    void TearDown() override
    {
        QueryHighlighterConfig& config = Settings();
        config.WriteLock();
        config = m_Saved;
        config.WriteUnlock();
    }

    static QueryHighlighterConfig& Settings() { return QueryHighlighterScheduler::GetInstance()->Config(); }

    // Runs one job through the scheduler; returns what it wrote.
    std::string Run(const std::u16string& query, QueryHighlighter::StatusCodeEnum expected = QueryHighlighter::DONE,
                    std::uint16_t physicalID = 1,
                    const QueryHighlighter::Identities& identities = {VorskSecurity::NetworkID()})
    {
        // The job writes into out, which is therefore made first and outlives it.
        // HighlightDocument comes back when the job is over, so status and output can be read at
        // once. The physical ID goes into the key and selects the index's settings.
        Vorsk::ByteStreamBuf out;
        QueryHighlighter job(m_Preferences, query, u"http://host/page.html", Tolvan::SourceKey(physicalID, 2, 3),
                             identities, m_Holder, out);
        EXPECT_EQ(job.StatusCode(), QueryHighlighter::NOT_RUN);
        QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
        EXPECT_EQ(job.StatusCode(), expected) << std::string(job.UnknownExceptionErrorMessage().begin(),
                                                             job.UnknownExceptionErrorMessage().end());
        // The last test calls Run from 80 threads; the lock keeps them from writing the text
        // together, and the last one to come leaves its own.
        std::lock_guard<std::mutex> guard(m_LastErrorLock);
        m_LastError = job.UnknownExceptionErrorMessage();
        return out.Bytes();
    }

    Groups Terms(const std::u16string& query, bool wildcards)
    {
        Groups groups;
        QueryHighlighter::GetQueryTerms(query, 1, {}, m_Holder, wildcards, groups);
        return groups;
    }

    QueryHighlighterConfig m_Saved;
    FakeHighlightContainer* m_Container = nullptr;
    QueryHighlighter::Container m_Holder;
    QueryHighlighterConfig::UserPrefs m_Preferences;
    std::mutex m_LastErrorLock;
    std::u16string m_LastError;
};

// A file removed with the test.
class TemporaryFile {
public:
    // The process id keeps test processes running side by side from sharing a file. It follows the
    // extension, so a path ends like header.html-1234 and not in html.
    TemporaryFile(const std::string& name, const std::string& bytes)
        : m_Path((std::filesystem::temp_directory_path() / (name + "-" + std::to_string(getpid()))).string())
    {
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // a job reads it.
        std::ofstream(m_Path, std::ios::binary) << bytes;
    }
    ~TemporaryFile() { std::filesystem::remove(m_Path); }
    const std::string& Path() const { return m_Path; }

private:
    std::string m_Path;
};

} // namespace HighlightJobTestSupport

namespace HighlightJobTests {

using namespace HighlightJobTestSupport;

TEST(QueryHighlighterConfig, IndexWithoutSettingsGetsTheDefaultEntry)
{
    QueryHighlighterConfig config;
    EXPECT_EQ(config.ThreadCount(), 0u);
    EXPECT_TRUE(config.ResultHeaderPath().empty());
    // The default entry counts as one. Its stop-word list is empty but not null, so whoever takes
    // the entry finds a list to ask.
    EXPECT_EQ(config.PhysicalSettingsCount(), 1u);
    const auto& defaults = config.SettingsForPhysical(4);
    ASSERT_FALSE(defaults.StopWords.IsNull());
    EXPECT_FALSE(defaults.StopWords->UsesDefaultList());
    EXPECT_TRUE(defaults.StopWords->Words().empty());
    EXPECT_EQ(defaults.Stemming, VorskLanguage::Language::NO_STEMMING);
    const auto& prefs = config.DefaultUserPrefs();
    EXPECT_TRUE(prefs.UseStemming && prefs.UseStopWords && prefs.IgnoreAccents && prefs.UseWildcards);
    EXPECT_TRUE(prefs.HighlightTags.IsNull());

    // An index above the default id does not stand in for the others.
    QueryHighlighterConfig::PhysicalIndexSettings high;
    high.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(true));
    high.Stemming = VorskLanguage::Language::PORTER_STEMMING;
    config.SettingsForPhysical(40000, high);
    // Compares addresses: index 4 still gets the same default entry after index 40000 was added,
    // and the reference taken before that is still good.
    EXPECT_EQ(&config.SettingsForPhysical(4), &defaults);
    EXPECT_EQ(config.SettingsForPhysical(40000).Stemming, VorskLanguage::Language::PORTER_STEMMING);
}

TEST(QueryHighlighterConfig, SecondSetReplacesAndCopiesShareTheLists)
{
    QueryHighlighterConfig config;
    QueryHighlighterConfig::PhysicalIndexSettings first;
    first.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(true));
    first.Stemming = VorskLanguage::Language::PORTER_STEMMING;
    config.SettingsForPhysical(3, first);
    QueryHighlighterConfig::PhysicalIndexSettings second;  // no list: an own empty one
    second.Stemming = VorskLanguage::Language::STEMMY_300;
    config.SettingsForPhysical(3, second);
    // The default entry and index 3: the second set replaced the first. Its stop words were null
    // and came out as an empty list, not as the list of the first set.
    EXPECT_EQ(config.PhysicalSettingsCount(), 2u);
    EXPECT_EQ(config.SettingsForPhysical(3).Stemming, VorskLanguage::Language::STEMMY_300);
    ASSERT_FALSE(config.SettingsForPhysical(3).StopWords.IsNull());
    EXPECT_FALSE(config.SettingsForPhysical(3).StopWords->UsesDefaultList());

    config.ThreadCount(5);
    config.ResultHeaderPath("/x/header.html");
    config.DefaultUserPrefs().HighlightTags = Tags({{u"<i>", u"</i>"}});
    QueryHighlighterConfig copy(config);
    EXPECT_EQ(copy.ThreadCount(), 5u);
    EXPECT_EQ(copy.ResultHeaderPath(), "/x/header.html");
    // Equal pointers show that a copy shares the lists and does not clone them, so a change made
    // inside a list through one configuration is seen through the other.
    EXPECT_EQ(copy.DefaultUserPrefs().HighlightTags.Get(), config.DefaultUserPrefs().HighlightTags.Get());
    EXPECT_EQ(copy.SettingsForPhysical(3).StopWords.Get(), config.SettingsForPhysical(3).StopWords.Get());
    QueryHighlighterConfig assigned;
    assigned = config;
    EXPECT_EQ(assigned.PhysicalSettingsCount(), 2u);
    EXPECT_EQ(assigned.SettingsForPhysical(3).StopWords.Get(), config.SettingsForPhysical(3).StopWords.Get());
}

TEST(QueryHighlighterScheduler, OneInstanceForThreadsCallingAtOnce)
{
    // One slot per thread, made before the threads start. Each thread writes its own element, so
    // no lock is needed, and the values are read after the joins.
    std::vector<QueryHighlighterScheduler*> seen(8, nullptr);
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back([&seen, i] { seen[i] = QueryHighlighterScheduler::GetInstance(); });
    for (std::thread& thread : threads)
        thread.join();
    for (QueryHighlighterScheduler* scheduler : seen)
        EXPECT_EQ(scheduler, seen.front());
    EXPECT_TRUE(QueryHighlighterScheduler::IsCreated());
    // The setting is held between 1 and 64: 0 becomes 1, 7 stays as it is, and 1000 becomes 64.
    EXPECT_EQ(QueryHighlighterScheduler::ParallelJobsFor(0), 1u);
    EXPECT_EQ(QueryHighlighterScheduler::ParallelJobsFor(7), 7u);
    EXPECT_EQ(QueryHighlighterScheduler::ParallelJobsFor(1000), 64u);
}

TEST_F(QueryHighlighterJobTest, MarksChooseTheCharacterSetAndUnknownOnesReadAsUtf8)
{
    const std::string page = "<html><body><p>Caf\xC3\xA9 python</p></body></html>";
    // The two marks with an id the character-set library does not convert.
    m_Container->copy = CachedCopy(page, 12345);
    const std::string unknown = Run(u"python");
    EXPECT_EQ(unknown, Meta("UTF-8") + "<html><body><p>Caf&eacute; <em>python</em></p></body></html>");
    EXPECT_EQ(m_Container->lastURI, u"http://host/page.html");
    EXPECT_EQ(m_Container->lastKey, Tolvan::SourceKey(1, 2, 3));
    EXPECT_EQ(m_Container->lastIdentities, 1u);

    // Without the marks the compressed text starts at the first byte.
    m_Container->copy = CachedCopy(page, Vorsk::CHARSET_CP1252, false);
    // Without a header the copy has no place for the charset, so code page 1252 is not seen and
    // the result equals that of the unknown set.
    EXPECT_EQ(Run(u"python"), unknown);

    // A known set: the META line names it and the page is written in it
    // (the page's text leaves escaped as it came).
    m_Container->copy = CachedCopy(page, Vorsk::CHARSET_UCS2LE);
    // The expected bytes come from the UTF-8 result. Its META line is cut off, because the name in
    // it differs; the rest and a new META line are converted separately and joined. The META line
    // is thus expected in UCS2LE as well.
    std::string wide;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, unknown.substr(Meta("UTF-8").size()), wide);
    std::string wideMeta;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, Meta("UCS2LE"), wideMeta);
    EXPECT_EQ(Run(u"python"), wideMeta + wide);
    m_Container->copy = CachedCopy(page, Vorsk::CHARSET_CP1252);
    const std::string name(VorskCharset::Conv::CharsetName(Vorsk::CHARSET_CP1252).begin(),
                           VorskCharset::Conv::CharsetName(Vorsk::CHARSET_CP1252).end());
    // The page part equals the UTF-8 one byte for byte: é is an entity, so what is left is ASCII
    // in both sets.
    EXPECT_EQ(Run(u"python"), Meta(name.c_str()) + "<html><body><p>Caf&eacute; <em>python</em></p></body></html>");

    // The header layout itself.
    const std::string copy = CachedCopy("x", 1252);
    // Two marks of four bytes each, then the charset ID as a 32-bit number, low byte first: 1252
    // is 4 * 256 + 228, hence E4 04 00 00.
    EXPECT_EQ(copy.substr(0, 12), std::string("\xBE\xBA\xAF\xDE\x61\x06\xB0\xB0\xE4\x04\x00\x00", 12));
}

TEST_F(QueryHighlighterJobTest, NothingToLoadAndFailures)
{
    m_Container->loadable = false;
    EXPECT_EQ(Run(u"python", QueryHighlighter::NOT_LOADED), "");
    m_Container->loadable = true;

    // An empty copy, and a header alone: nothing to highlight.
    m_Container->copy.clear();
    // Unlike a copy that cannot be loaded, an empty one ends as DONE. In both cases nothing is
    // written, not even the META line.
    EXPECT_EQ(Run(u"python"), "");
    m_Container->copy = CachedCopy("", 1252);
    ASSERT_EQ(m_Container->copy.size(), 12u);
    EXPECT_EQ(Run(u"python"), "");

    // A damaged compressed stream, an exception of the library, any other.
    m_Container->copy = CachedCopy("<p>python</p>", Vorsk::CHARSET_UTF8);
    // Cuts the end off the compressed text. Only the status is checked, since part of the page may
    // have been written before the damage is met.
    m_Container->copy.resize(m_Container->copy.size() - 5);
    Run(u"python", QueryHighlighter::FAILED);
    m_Container->copy = CachedCopy("<p>python</p>", Vorsk::CHARSET_UTF8);
    // The copy is whole again, so the failure comes from the hook alone. It throws inside
    // LoadCachedDocument, and the job turns that into a status.
    m_Container->onLoad = [] { throw TestFailure(u"no copy here"); };
    Run(u"python", QueryHighlighter::FAILED);
    EXPECT_EQ(m_LastError, u"no copy here");
    m_Container->onLoad = [] { throw std::runtime_error("outside"); };
    Run(u"python", QueryHighlighter::FAILED);
    // The text of a standard exception is not passed on, only the failure is.
    EXPECT_TRUE(m_LastError.empty());
}

TEST_F(QueryHighlighterJobTest, TwoTagPairsTakeTheGroupsInTurn)
{
    std::u16string result = u"x";
    // The result is added behind the x already there. Groups take the pair at their index modulo
    // 2, so the third has the first pair again. The words of a group are joined by a blank inside
    // one pair, and characters that would read as markup are escaped.
    QueryHighlighter::BuildHighlightedQueryString({{u"alpha"}, {u"beta", u"gamma"}, {u"d<e&lta"}},
                                                  {{u"<a>", u"</a>"}, {u"<b>", u"</b>"}}, result);
    EXPECT_EQ(result, u"x<a>alpha</a> <b>beta gamma</b> <a>d&lt;e&amp;lta</a>");
}

TEST_F(QueryHighlighterJobTest, GroupsOfWildcardsAndFields)
{
    m_Container->expansions[u"inter*"] = {u"internet", u"internal"};
    EXPECT_EQ(Terms(u"inter* net", true), (Groups{{u"internet"}, {u"internal"}, {u"net"}}));
    // A wildcard breaks the phrase up: its words become groups of their own, as if the quotes were
    // not there. With wildcards off the star is dropped and the phrase stays whole.
    EXPECT_EQ(Terms(u"\"inter* net\"", true), (Groups{{u"internet"}, {u"internal"}, {u"net"}}));
    EXPECT_EQ(Terms(u"\"inter* net\"", false), (Groups{{u"inter", u"net"}}));
    EXPECT_EQ(Terms(u"inter* net", false), (Groups{{u"inter"}, {u"net"}}));
    // A wildcard that expands to nothing gives no group; the term itself does not stand in.
    EXPECT_EQ(Terms(u"nothing* net", true), (Groups{{u"net"}}));

    // The first two have the same type and differ in being rankable; of these only the rankable
    // one gives groups. The third is rankable, but its type is 2 and it gives none either. A field
    // missing here comes back as type 255, with the same result.
    m_Container->fields["@title"] = {0, true};
    m_Container->fields["@author"] = {0, false};
    m_Container->fields["@modified"] = {2, true};
    EXPECT_EQ(Terms(u"@title=\"Monty Python\" spam", false), (Groups{{u"monty", u"python"}, {u"spam"}}));
    EXPECT_EQ(Terms(u"@author=smith", false), Groups{});
    EXPECT_EQ(Terms(u"@modified=2004/01/01", false), Groups{});
    EXPECT_EQ(Terms(u"@unknown=smith", false), Groups{});
    // Negated words give nothing; an empty query nothing.
    EXPECT_EQ(Terms(u"spam and not eggs", false), Groups{{u"spam"}});
    EXPECT_EQ(Terms(u"", true), Groups{});
}

TEST_F(QueryHighlighterJobTest, HighlightedQueryStringTagsStopWordsAndBadQueries)
{
    std::u16string result;
    // Index 1 has no settings of its own yet, so the empty stop-word list of the default entry
    // applies. The quoted phrase is one group and gets one pair.
    QueryHighlighter::HighlightQuery(m_Preferences, u"\"the python\" eggs", 1, {}, m_Holder, result);
    EXPECT_EQ(result, u"<em>the python</em> <em>eggs</em>");

    // The index's stop words leave the groups, unless the request says no.
    QueryHighlighterConfig::PhysicalIndexSettings settings;
    settings.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(true));
    Settings().WriteLock();
    Settings().SettingsForPhysical(1, settings);
    Settings().WriteUnlock();
    // The lone the goes as a stop word; the one in the phrase stays, because its group has another
    // word.
    QueryHighlighter::HighlightQuery(m_Preferences, u"the \"the python\" eggs", 1, {}, m_Holder, result);
    EXPECT_EQ(result, u"<em>the python</em> <em>eggs</em>");
    m_Preferences.UseStopWords = false;
    QueryHighlighter::HighlightQuery(m_Preferences, u"the eggs", 1, {}, m_Holder, result);
    EXPECT_EQ(result, u"<em>the</em> <em>eggs</em>");

    // No pair in the request: the settings' default pairs, else <b>.
    m_Preferences.HighlightTags = Tags({});
    QueryHighlighter::HighlightQuery(m_Preferences, u"spam eggs", 1, {}, m_Holder, result);
    EXPECT_EQ(result, u"<b>spam</b> <b>eggs</b>");
    Settings().WriteLock();
    Settings().DefaultUserPrefs().HighlightTags = Tags({{u"<i>", u"</i>"}, {u"<u>", u"</u>"}});
    Settings().WriteUnlock();
    QueryHighlighter::HighlightQuery(m_Preferences, u"spam eggs", 1, {}, m_Holder, result);
    EXPECT_EQ(result, u"<i>spam</i> <u>eggs</u>");

    // Queries that do not parse highlight nothing.
    for (const char16_t* bad : {u"not not a", u"a = b", u"   "}) {
        // The old text shows that the result is emptied and not just left alone.
        // BuildHighlightedQueryString, in contrast, adds to what it is given.
        result = u"left over";
        QueryHighlighter::HighlightQuery(m_Preferences, bad, 1, {}, m_Holder, result);
        EXPECT_EQ(result, u"") << std::string(bad, bad + std::char_traits<char16_t>::length(bad));
    }
}

TEST_F(QueryHighlighterJobTest, DocumentUsesDefaultTagsAndTheIndexStemming)
{
    m_Container->copy = CachedCopy("<p>Connected connections</p>", Vorsk::CHARSET_UTF8);
    m_Preferences.HighlightTags = Vorsk::RefCount<TagPairs>();
    EXPECT_EQ(Run(u"connections"), Meta("UTF-8") + "<p>Connected <b>connections</b></p>");
    QueryHighlighterConfig::PhysicalIndexSettings settings;
    settings.Stemming = VorskLanguage::Language::PORTER_STEMMING;
    Settings().WriteLock();
    Settings().SettingsForPhysical(1, settings);
    Settings().DefaultUserPrefs().HighlightTags = Tags({{u"<i>", u"</i>"}});
    Settings().WriteUnlock();
    // With the Porter stemmer both words reduce to connect. The request still has no pairs of its
    // own, so those of the settings are used.
    EXPECT_EQ(Run(u"connections"), Meta("UTF-8") + "<p><i>Connected</i> <i>connections</i></p>");
    // Another index has no stemming; a request may turn it off.
    EXPECT_EQ(Run(u"connections", QueryHighlighter::DONE, 2), Meta("UTF-8") + "<p>Connected <i>connections</i></p>");
    m_Preferences.UseStemming = false;
    EXPECT_EQ(Run(u"connections"), Meta("UTF-8") + "<p>Connected <i>connections</i></p>");
    // A query that does not parse: the page is still written.
    EXPECT_EQ(Run(u"a = b"), Meta("UTF-8") + "<p>Connected connections</p>");
}

TEST_F(QueryHighlighterJobTest, HeaderFileFillsItsPlaceholdersOnce)
{
    // Besides real placeholders the text has marks that look like them: a lone pair of percent
    // signs, an unknown name, and a third sign before a placeholder. The first two stay as they
    // are; of %%%URL%% the first sign stays and the address follows.
    const std::string header =
        "<html><body><div class='kyto'>Results for %%QUERYTERMS%% in <a href='%%URL%%'>%%URL%%</a> "
        "(100%% %%UNKNOWN%% %%%URL%%)</div>\n";
    TemporaryFile file("QueryHighlighterJobHeader.html", header);
    Settings().WriteLock();
    Settings().ResultHeaderPath(file.Path());
    Settings().WriteUnlock();
    m_Container->copy = CachedCopy("<p>python</p>", Vorsk::CHARSET_UTF8);
    EXPECT_EQ(Run(u"python"), Meta("UTF-8") +
                                  "<html><body><div class='kyto'>Results for <em>python</em> in <a "
                                  "href='http://host/page.html'>http://host/page.html</a> (100%% %%UNKNOWN%% "
                                  "%http://host/page.html)</div>\n<p><em>python</em></p>");

    // Text put in is never searched again, and the address is escaped.
    std::u16string filled;
    // The second argument is the address, the third the finished query markup. The address is
    // escaped, single quote included, because the header above puts it into a single-quoted
    // attribute; the markup goes in as it is. Both contain placeholders themselves, which must
    // come out as written.
    QueryHighlighter::FillPlaceholders(u"[%%URL%%][%%QUERYTERMS%%]", u"a%%URL%%b'<script>%%QUERYTERMS%%",
                                       u"%%URL%%", filled);
    EXPECT_EQ(filled, u"[a%%URL%%b&#39;&lt;script&gt;%%QUERYTERMS%%][%%URL%%]");

    // A plain-text header file leaves the META line alone; so does a
    // missing one.
    TemporaryFile text("QueryHighlighterJobHeader.txt", "Results for %%QUERYTERMS%%\nplain words only\n");
    Settings().WriteLock();
    Settings().ResultHeaderPath(text.Path());
    Settings().WriteUnlock();
    // Nothing of the file appears in the output: a header that is not HTML is left out, and the
    // job still ends as DONE.
    EXPECT_EQ(Run(u"python"), Meta("UTF-8") + "<p><em>python</em></p>");
    Settings().WriteLock();
    Settings().ResultHeaderPath(file.Path() + ".missing");
    Settings().WriteUnlock();
    EXPECT_EQ(Run(u"python"), Meta("UTF-8") + "<p><em>python</em></p>");
}

// A wildcard word is expanded for the caller: the job's header and the
// highlighted query string ask the container for the words of that
// caller's identities.
TEST_F(QueryHighlighterJobTest, WildcardsExpandForTheCaller)
{
    const QueryHighlighter::Identities reader{VorskSecurity::NetworkID(u"reader", u"host")};
    // The fake gives the same word to anyone. What counts is the identities it was asked with,
    // which expandedFor holds.
    m_Container->expansions[u"py*"] = {u"python"};
    TemporaryFile file("QueryHighlighterJobCallerHeader.html", "<html><body><div>%%QUERYTERMS%%</div>\n");
    Settings().WriteLock();
    Settings().ResultHeaderPath(file.Path());
    Settings().WriteUnlock();
    m_Container->copy = CachedCopy("<p>python</p>", Vorsk::CHARSET_UTF8);
    m_Preferences.UseWildcards = true;
    EXPECT_EQ(Run(u"py*", QueryHighlighter::DONE, 1, reader),
              Meta("UTF-8") + "<html><body><div><em>python</em></div>\n<p><em>python</em></p>");
    EXPECT_EQ(m_Container->expandedFor, reader);

    // Emptied so that the last check cannot be met by what the job left behind.
    m_Container->expandedFor.clear();
    std::u16string result;
    QueryHighlighter::HighlightQuery(m_Preferences, u"py*", 1, reader, m_Holder, result);
    EXPECT_EQ(result, u"<em>python</em>");
    EXPECT_EQ(m_Container->expandedFor, reader);
}

TEST_F(QueryHighlighterJobTest, PythonDocumentationCachedCopiesKeepTheirText)
{
    const std::vector<std::filesystem::path> pages = HighlightedPageSupport::PythonPages();
    const std::vector<QueryCorpus::Query> queries = QueryCorpus::Queries();
    if (pages.empty() || queries.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    m_Preferences.HighlightTags = Tags({{u"<kyto-hl-a>", u"</kyto-hl-a>"}, {u"<kyto-hl-b>", u"</kyto-hl-b>"}});
    QueryHighlighterConfig::PhysicalIndexSettings settings;
    settings.StopWords = Vorsk::RefCount<VorskLanguage::StopWords>(new VorskLanguage::StopWords(true));
    settings.Stemming = VorskLanguage::Language::PORTER_STEMMING;
    Settings().WriteLock();
    Settings().SettingsForPhysical(1, settings);
    Settings().ThreadCount(4);
    Settings().WriteUnlock();
    const std::string meta = Meta("UTF-8");
    // Four request threads share the pages, each with its own container;
    // their jobs run on the pool at once.
    constexpr std::size_t REQUESTS = 4;
    std::atomic<std::size_t> highlighted{0};
    std::mutex failuresLock;
    std::vector<std::string> failures;
    std::vector<std::thread> requests;
    for (std::size_t request = 0; request < REQUESTS; ++request)
        requests.emplace_back([&, request] {
            // Each thread has a container of its own, because copy is replaced between jobs
            // without a lock. The holder keeps it until the thread is done.
            auto* container = new FakeHighlightContainer;
            const QueryHighlighter::Container holder(container);
            // Thread 0 takes pages 0, 4, 8 and so on, thread 1 pages 1, 5, 9: a page belongs to
            // one thread, without a shared counter.
            for (std::size_t i = request; i < pages.size(); i += REQUESTS) {
                const std::string page = HighlightedPageSupport::ReadFile(pages[i]);
                // With the marks (a known and an unknown set) and without.
                container->copy = CachedCopy(page, i % 2 == 0 ? Vorsk::CHARSET_UTF8 : 99999, i % 3 != 0);
                // Steps through the queries by seven and starts again at the front: with 100
                // queries, page 15 would get query 105 % 100 = 5.
                const QueryCorpus::Query& query = queries[(i * 7) % queries.size()];
                Vorsk::ByteStreamBuf output;
                QueryHighlighter job(m_Preferences, query.text, u"file:///doc.html", Tolvan::SourceKey(1, 0, 0), {},
                                     holder, output);
                QueryHighlighterScheduler::GetInstance()->HighlightDocument(job);
                std::string out = output.Bytes();
                const bool metaFirst = out.compare(0, meta.size(), meta) == 0;
                if (metaFirst)
                    out.erase(0, meta.size());
                const std::size_t before = out.size();
                for (const char* tag : {"<kyto-hl-a>", "</kyto-hl-a>", "<kyto-hl-b>", "</kyto-hl-b>"})
                    HighlightedPageSupport::ReplaceAll(out, tag, "");
                highlighted += before - out.size();
                // Failures are collected under a lock and checked after the joins, with the names
                // of page and query. An ASSERT here would leave only the lambda, not the test.
                if (job.StatusCode() != QueryHighlighter::DONE || !metaFirst ||
                    HighlightedPageSupport::Outline(out) != HighlightedPageSupport::Outline(page)) {
                    std::lock_guard<std::mutex> guard(failuresLock);
                    failures.push_back(pages[i].string() + " for " + query.xapian);
                }
            }
        });
    for (std::thread& request : requests)
        request.join();
    // The message is put together only when the expectation fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE(failures.empty()) << failures.size() << " pages differ, the first " << failures.front();
    EXPECT_GT(highlighted.load(), 0u);
    EXPECT_GT(highlighted, 0u);
}

// Last: the pool keeps its 64 workers until jobs come, and lets them go one
// per job.
TEST_F(QueryHighlighterJobTest, ThreadCountZeroRunsOneAndAboveSixtyFourRunsSixtyFour)
{
    m_Container->copy = CachedCopy("<p>python</p>", Vorsk::CHARSET_UTF8);
    Settings().WriteLock();
    Settings().ThreadCount(0);
    Settings().WriteUnlock();
    EXPECT_NE(Run(u"python").find("<em>python</em>"), std::string::npos);
    EXPECT_EQ(QueryHighlighterScheduler::GetInstance()->ParallelJobs(), 1u);

    Settings().WriteLock();
    Settings().ThreadCount(100);
    Settings().WriteUnlock();
    // Every job waits in the container until 64 are inside at once (or a
    // time has passed); none may find 64 others already there.
    std::mutex lock;
    std::condition_variable changed;
    int inside = 0;
    int most = 0;
    bool open = false;
    m_Container->onLoad = [&] {
        std::unique_lock<std::mutex> guard(lock);
        // Keeps the highest number of jobs that were inside together. Above 64 the limit is
        // broken; below it, fewer jobs ran at once than the setting allows.
        most = std::max(most, ++inside);
        if (inside >= 64)
            open = true;
        changed.notify_all();
        // Waiting releases the lock, so other jobs can come in. Once open is set it stays set, and
        // the jobs that come after the first 64 pass straight through. The ten seconds keep the
        // test from hanging if 64 never meet; the check of most then fails.
        changed.wait_for(guard, std::chrono::seconds(10), [&] { return open; });
        --inside;
    };
    std::vector<std::thread> requests;
    std::atomic<int> done{0};
    // Sixteen more than the limit, so there is a 65th job that could break it. The jobs over the
    // limit must wait their turn and still finish.
    for (int i = 0; i < 80; ++i)
        requests.emplace_back([&] {
            if (Run(u"python").find("<em>python</em>") != std::string::npos)
                done.fetch_add(1);
        });
    for (std::thread& request : requests)
        request.join();
    EXPECT_EQ(done.load(), 80);
    EXPECT_EQ(most, 64);
    EXPECT_EQ(QueryHighlighterScheduler::GetInstance()->ParallelJobs(), 64u);
}

} // namespace HighlightJobTests
