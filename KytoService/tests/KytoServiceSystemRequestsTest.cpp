// The instance's system, validation and statistics requests against the
// program as a machine runs it: a fresh stand-alone run over a test hive,
// set up by first-time setup (code 32) and given a physical index by a
// change of its configuration (code 5), answers through its pipe. Its
// thesaurus is made, replaced and expanded with (codes 33, 34, 1007), the
// mail alert test says there is none (28), the links ranking runs (18) and
// the shutdown request still ends the run (22). With a file source crawled,
// a folder address is validated (26) and the statistics of the queries
// logged count the queries asked (25).

#include "InstanceClientSupport.h"
#include "ServiceProgramSupport.h"
#include "SetupClientSupport.h"

#include <KytoInstance/ConfigHelpers.h>

#include <InstanceHelper/QueryAnalysisRequests.h>
#include <InstanceHelper/QueryAnalysisResults.h>
#include <InstanceHelper/QueryStatisticsRecords.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/RequestPerformQuery.h>
#include <InstanceHelper/ResultPerformQuery.h>
#include <InstanceHelper/SourceControlRecords.h>
#include <InstanceHelper/ThesaurusRecords.h>

#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskWindows/VorskRegistry.h>

#include <Platform/SecurityIdentifier.h>
#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing::SystemRequests {

using Key = VorskWindows::RegKeyW;
using Change = Tolvan::RequestChangeConfig::ChangeConfig;

const std::string BASE_KEY = "SOFTWARE\\Zorvo\\Kyto\\3.50";
const std::string STOPPED = "IMPORTANT: The instance is stopped.";
const std::string INDEX_STARTED = "NORMAL: Documentation index started.";
const char PAGES[] = "/usr/share/doc/python3.11/html/tutorial";
// As root the conversion module runs under this account.
const char MODULE_ACCOUNT[] = "nobody";
// The variables a run reads, saved and put back.
const char* const ENVIRONMENT[] = {"KYTO_RUNTIME_DIR", "KYTO_REGISTRY_DIR", "KYTO_SYSLOG_SOCKET", "KYTO_FLAG_DIR",
                                   "TMPDIR", "NOTIFY_SOCKET", "INVOCATION_ID", "KYTO_CONVERT_USER"};

// A section as an administration tool creates it with code 5: the section,
// its values, then its subsections; one that the definitions make with its
// parent takes its values and subsections only.
struct NewSection {
    std::u16string Name;
    std::u16string Type;
    std::vector<std::pair<std::u16string, std::u16string>> Values;
    std::vector<NewSection> Sections;
    bool MadeWithParent = false;
};

void AddCreation(Tolvan::RequestChangeConfig& request, const std::u16string& path, const NewSection& section)
{
    if (!section.MadeWithParent) {
        Change create;
        create.Action(Tolvan::RequestChangeConfig::CreateSection);
        create.Path(path);
        create.Name(section.Name);
        create.Type(section.Type);
        request.AddChange(create);
    }
    const std::u16string own = path + u"/" + section.Name;
    for (const auto& [name, text] : section.Values) {
        Change value;
        value.Action(Tolvan::RequestChangeConfig::CreateValue);
        value.Path(own);
        value.Name(name);
        value.Value(text);
        request.AddChange(value);
    }
    for (const NewSection& child : section.Sections)
        AddCreation(request, own, child);
}

void SetGlobalValue(Tolvan::RequestChangeConfig& request, const std::u16string& name, const std::u16string& text)
{
    Change value;
    value.Action(Tolvan::RequestChangeConfig::SetValue);
    value.Path(Tolvan::ConfigHelpers::SECTION_GLOBAL);
    value.Name(name);
    value.Value(text);
    request.AddChange(value);
}

class SystemRequestsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : ENVIRONMENT)
            if (const char* value = std::getenv(name))
                m_Saved[name] = value;
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const char* folder : {"flags", "tmp", "Kyto Install", "Kyto Install/Instance"})
            ASSERT_EQ(::mkdir(m_Folder.File(folder).c_str(), 0700), 0) << folder;
        // A runtime folder the conversion module's account can reach.
        char pattern[] = "/tmp/kyto-service-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_Runtime = pattern;
        ::chmod(m_Runtime.c_str(), 0755);
        ::setenv("KYTO_RUNTIME_DIR", m_Runtime.c_str(), 1);
        ::setenv("KYTO_REGISTRY_DIR", m_Folder.File("registry").c_str(), 1);
        ::setenv("KYTO_SYSLOG_SOCKET", m_Folder.File("syslog").c_str(), 1);
        ::setenv("KYTO_FLAG_DIR", m_Folder.File("flags").c_str(), 1);
        ::setenv("TMPDIR", m_Folder.File("tmp").c_str(), 1);
        const std::string installation = m_Folder.File("Kyto Install");
        Vorsk::Testing::WriteFile(installation + "/Instance/Defaults.xml",
                                  Vorsk::Testing::ReadFile(KYTO_INSTANCE_DEFAULTS));
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Install", Key::OPEN_OR_CREATE)
            ->CreateWStringValue(u"InstallationPath", Platform::WidenUtf8(installation));
        Key::Create(Key::LOCAL_MACHINE, Platform::WidenUtf8(BASE_KEY) + u"\\Instance\\default", Key::OPEN_OR_CREATE);
        if (::geteuid() == 0)
            ::setenv("KYTO_CONVERT_USER", MODULE_ACCOUNT, 1);
    }
    void TearDown() override
    {
        for (const char* name : ENVIRONMENT)
            ::unsetenv(name);
        for (const auto& [name, value] : m_Saved)
            ::setenv(name.c_str(), value.c_str(), 1);
        if (!m_Runtime.empty())
            std::system(("rm -rf '" + m_Runtime + "' '" + m_Runtime + "'-convert-*").c_str());
    }

    // A fresh stand-alone run, set up by first-time setup.
    std::unique_ptr<ServiceProgram> StartAndSetUp()
    {
        auto program = std::make_unique<ServiceProgram>(std::vector<std::string>{"-Standalone"}, m_Folder.File("program"));
        EXPECT_TRUE(program->Started());
        const auto setup = OpenSetupClient("default");
        Tolvan::RequestFirstTimeSetup request = SetupRequest(m_Folder.File("data"), m_Folder.File("config"));
        EXPECT_EQ(AnswerError(SendSetup(*setup, request)), "no error");
        return program;
    }

    // How the instance names this test's account: domain, backslash, user.
    static std::u16string OwnAccount()
    {
        const Platform::SidBytes sid = Platform::UserSid(::geteuid());
        const VorskSecurity::SecurityIDPtr user =
            VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(sid.data(), sid.size());
        return user->GetDomain() + u"\\" + user->GetName();
    }

    // Physical index 3 ("Documentation") with one mirror of one slice and
    // its thesaurus file, and its collection "Docs", which this test's
    // account may search, holding `sources`.
    NewSection PhysicalIndex(const std::vector<NewSection>& sources) const
    {
        const NewSection slice{
            u"1", u"Slice", {{u"Name", u"Slice 1"}, {u"IndexFilesPath", Platform::WidenUtf8(m_Folder.File("slice"))}}, {}};
        NewSection collection{u"1",
                              u"Collection",
                              {{u"Name", u"Docs"}, {u"AllowedUsers", OwnAccount()}},
                              {{u"Sources", u"", {}, sources}}};
        collection.MadeWithParent = true;
        return {u"3",
                u"PhysicalIndex",
                {{u"Name", u"Documentation"},
                 {u"StemmingType", u"nostemming"},
                 {u"ThesaurusFilePath", Platform::WidenUtf8(Thesaurus())}},
                {{u"Mirrors", u"", {}, {{u"1", u"Mirror", {{u"Name", u"Mirror 1"}}, {{u"Slices", u"", {}, {slice}}}}}},
                 {u"Collections", u"", {}, {collection}},
                 {u"FieldAliases", u"", {}, {}},
                 {u"FixedResults", u"", {}, {}}}};
    }
    // A file source over the share.
    NewSection FileSource() const
    {
        const std::u16string share = Platform::WidenUtf8("file://" + m_Share + "/");
        return {u"1",
                u"Source",
                {{u"Name", u"Pages"}, {u"SchemeType", u"files"}, {u"Recursive", u"true"}, {u"IndexSecurity", u"false"}},
                {{u"StartingAddresses", u"", {}, {{u"1", u"StartingAddress", {{u"Address", share}}, {}}}},
                 {u"AddressPatterns",
                  u"",
                  {},
                  {{u"1", u"AddressPattern", {{u"Expression", share + u"*"}, {u"Allowed", u"true"}}, {}}}},
                 {u"DocumentTypes", u"", {}, {}},
                 {u"Fields", u"", {}, {}}}};
    }
    std::string Thesaurus() const { return m_Folder.File("thesaurus.xml"); }

    // Applies `request` (code 5), then waits until the index has started.
    static void Change(InstanceClient& client, ServiceProgram& program, const Tolvan::RequestChangeConfig& request)
    {
        ASSERT_EQ(AnswerError(client.Ask<Tolvan::ResultChangeConfig>(Tolvan::InstanceMessages::ChangeConfig, request)),
                  "no error");
        ASSERT_TRUE(program.WaitForError(INDEX_STARTED)) << program.Errors();
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    std::map<std::string, std::string> m_Saved;
    std::string m_Runtime;
    std::string m_Share;
};

TEST_F(SystemRequestsTest, TheThesaurusMailAlertAndLinksRankingRequestsServeTheRun)
{
    const auto program = StartAndSetUp();
    InstanceClient client("default");
    {
        Tolvan::RequestChangeConfig request;
        AddCreation(request, Tolvan::ConfigHelpers::SECTION_PHYSICAL_INDEXES, PhysicalIndex({}));
        Change(client, *program, request);
    }
    // The index's start made its file; without it, code 33 makes it.
    ASSERT_EQ(std::remove(Thesaurus().c_str()), 0);
    Tolvan::RequestLoadThesaurus load;
    load.PhysicalIndexID(3);
    const auto loaded = client.Ask<Tolvan::ResultLoadThesaurus>(Tolvan::InstanceMessages::LoadThesaurus, load);
    EXPECT_EQ(AnswerError(loaded), "no error");
    EXPECT_EQ(loaded.ThesaurusAsXML(), "");
    EXPECT_EQ(loaded.StemmingType(), VorskLanguage::Language::NO_STEMMING);
    EXPECT_EQ(Vorsk::Testing::ReadFile(Thesaurus()), Tolvan::ConfigHelpers::EMPTY_THESAURUS_CONTENT);

    const std::string text = "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\r\n<mappings><mapping keyword=\"car\" "
                             "type=\"or\"><synonyms><synonym value=\"automobile\"/></synonyms></mapping></mappings>\r\n";
    Tolvan::RequestSaveThesaurus save;
    save.PhysicalIndexID(3);
    save.ThesaurusAsXML(text);
    EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::SaveThesaurus, save)), "no error");
    EXPECT_EQ(Vorsk::Testing::ReadFile(Thesaurus()), text);
    Tolvan::RequestExpandedQuery expand;
    expand.Expression(u"car");
    expand.PhysicalIndexID(3);
    const std::u16string expanded =
        client.Ask<Tolvan::ResultExpandedQuery>(Tolvan::InstanceMessages::ExpandedQuery, expand).ExpandedQuery();
    EXPECT_NE(expanded.find(u"automobile"), std::u16string::npos) << Platform::NarrowToUtf8(expanded);
    EXPECT_NE(client.Ask<Tolvan::ResultLoadThesaurus>(Tolvan::InstanceMessages::LoadThesaurus, load)
                  .ThesaurusAsXML()
                  .find("automobile"),
              std::string::npos);

    // No mail alert is configured.
    const Tolvan::ResultDefaultCommand mail = client.Ask(Tolvan::InstanceMessages::TestMailAlert);
    EXPECT_EQ(AnswerError(mail), "The mail alert system is not enable.");
    EXPECT_EQ(mail.GetCode(), static_cast<std::int32_t>(0x80004005));
    EXPECT_TRUE(program->WaitForError("WARNING: The mail alert system is not enable.")) << program->Errors();
    EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::RefreshLinksRanking)), "no error");

    // This test runs as root: an administrator, whose request 22 still
    // ends the run.
    EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
    EXPECT_EQ(program->Wait(), 0);
    const std::string log = program->Errors();
    EXPECT_NE(log.find(STOPPED), std::string::npos) << log;
    EXPECT_EQ(log.find("FATAL: "), std::string::npos) << log;
}

TEST_F(SystemRequestsTest, AFolderIsValidatedAndLoggedQueriesAreCounted)
{
    if (!std::filesystem::is_directory(PAGES))
        GTEST_SKIP() << "no pages in " << PAGES;
    m_Share = m_Folder.File("share");
    std::filesystem::create_directory(m_Share);
    for (const char* page : {"appetite.html", "interpreter.html", "classes.html", "controlflow.html"})
        std::filesystem::copy_file(std::string(PAGES) + "/" + page, m_Share + "/" + page);

    {
        const auto first = StartAndSetUp();
        InstanceClient client("default");
        // Successful queries are logged below the default level. The logs'
        // levels are read when the instance is made: the change is
        // committed, and the run starts again.
        Tolvan::RequestChangeConfig request;
        SetGlobalValue(request, Tolvan::ConfigHelpers::QUERY_LOGGING_NAME, u"true");
        SetGlobalValue(request, Tolvan::ConfigHelpers::QUERY_LOG_LEVEL_NAME, u"all");
        AddCreation(request, Tolvan::ConfigHelpers::SECTION_PHYSICAL_INDEXES, PhysicalIndex({FileSource()}));
        Change(client, *first, request);
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::CommitCurrentTrn)), "no error");
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
        ASSERT_EQ(first->Wait(), 0);
    }
    const auto program =
        std::make_unique<ServiceProgram>(std::vector<std::string>{"-Standalone"}, m_Folder.File("program2"));
    ASSERT_TRUE(program->WaitForError(INDEX_STARTED)) << program->Errors();
    InstanceClient client("default");

    Tolvan::RequestValidateURI validate;
    validate.URI(Platform::WidenUtf8("file://" + m_Share + "/"));
    const auto valid = client.Ask<Tolvan::ResultValidateURI>(Tolvan::InstanceMessages::ValidateURI, validate);
    EXPECT_EQ(AnswerError(valid), "no error");
    EXPECT_TRUE(valid.IsValid());
    EXPECT_FALSE(valid.IsFile());
    EXPECT_EQ(Platform::NarrowToUtf8(valid.OriginalURI()), "file://" + m_Share);

    {
        Tolvan::RequestRefreshSource request;
        request.SourceID(Tolvan::ConfigHelpers::SourcePath(Tolvan::SourceKey(3, 1, 1)));
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::RefreshSource, request)), "no error");
    }
    const auto query = [&](const std::u16string& word, std::uint32_t first, bool logged = true) {
        Tolvan::RequestPerformQuery request;
        request.DoNotLog(!logged);
        request.Expression(word);
        request.Collections({u"Docs"});
        request.FirstResult(first);
        request.NumberOfResult(10);
        request.PhysicalIndexID(3);
        const auto result =
            client.Ask<Tolvan::ResultPerformQueryReader>(Tolvan::InstanceMessages::PerformQuery, request);
        EXPECT_EQ(AnswerError(result), "no error");
        return result.GetResultsV().size();
    };
    // Generous, for a loaded machine: the crawl takes a few seconds. The
    // queries that wait for it are not logged.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (;;) {
        EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::FlushAllDocuments)), "no error");
        if (query(u"Classes", 0, false) != 0 || std::chrono::steady_clock::now() > deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ASSERT_NE(query(u"Classes", 0, false), 0u) << program->Errors();

    // Three queries, one of them asked again for its second page.
    Tolvan::RequestQueryStatistics statistics;
    statistics.SetCollections({u"Docs"});
    statistics.SetPhysicalIndexID(3);
    EXPECT_NE(query(u"Whetting", 0), 0u);
    EXPECT_NE(query(u"Interpreter", 0), 0u);
    query(u"Interpreter", 10);
    EXPECT_NE(query(u"Classes", 0), 0u);
    const auto counted =
        client.Ask<Tolvan::ResultQueryStatistics>(Tolvan::InstanceMessages::QueryStatistics, statistics);
    EXPECT_EQ(AnswerError(counted), "no error");
    EXPECT_EQ(counted.GetNumberOfQueries(), 3u);
    EXPECT_EQ(counted.GetNumberOfErroneousQueries(), 0u);
    std::set<std::u16string> keywords;
    for (const auto& [keyword, share] : counted.GetTopKeywords())
        keywords.insert(keyword);
    EXPECT_EQ(keywords, (std::set<std::u16string>{u"whetting", u"interpreter", u"classes"}));
    EXPECT_EQ(counted.GetTopCollections(), (Tolvan::ResultQueryStatistics::TopList{{u"docs", 1.0}}));

    EXPECT_EQ(AnswerError(client.Ask(Tolvan::InstanceMessages::Shutdown)), "no error");
    EXPECT_EQ(program->Wait(), 0);
}

} // namespace KytoServiceNS::Testing::SystemRequests
