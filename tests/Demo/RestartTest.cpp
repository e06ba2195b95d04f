// The service started again after a run that ended with documents still on
// their way to the index, as a user would see it through status.js and
// search.js: what the run had spooled becomes searchable once the next run
// has applied it, without any new request, whether the run ended by a
// forced shutdown (its conversion module could not start) or by kill -9 in
// the middle of a crawl; and a refresh killed before any commit recorded
// it, right after its request was answered or in the middle of its crawl,
// goes on by itself after the restart.
//
// The instances commit their index on their own only once an hour here
// (TransactionUpdateFrequency), so that nothing but the command
// dispatcher's own commit of what it applied can make a document
// searchable within the tests' bounds; the bounds are generous, for loaded
// machines, and only limit a failure.

#include "DemoTestSupport.h"

#include <InstanceHelper/InstanceMessages.h>
#include <InstanceHelper/RequestChangeConfig.h>
#include <InstanceHelper/SourceControlRecords.h>

#include <CrawlersEngine/SourceInfo.h>

#include <Platform/Accounts.h>

#include <gtest/gtest.h>

#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

namespace Demo::Testing {
namespace {

using Tolvan::Testing::StandaloneInstance;

// status.js's answer: its exit status, the figures of its first line and
// the line of the one source (of the source asked about).
struct Status {
    int exit = -1;
    std::uint32_t found = 0;
    std::uint32_t converted = 0;
    std::uint32_t indexed = 0;
    std::string source;
    std::string text;

    bool Refreshing() const { return source.find(": refreshing for ") != std::string::npos; }
    bool RefreshEnded() const { return source.find(": idle; its last refresh ended after ") != std::string::npos; }
};

Status ReadStatus(const std::string& name = {})
{
    const ScriptRun run = RunExample("status.js", name.empty() ? std::vector<std::string>{} : std::vector<std::string>{name});
    Status status;
    status.exit = run.status;
    status.text = run.output + run.errors;
    const std::vector<std::string> lines = Lines(run.output);
    if (lines.size() < 2 ||
        std::sscanf(lines[0].c_str(), "Instance default: %u documents found, %u converted, %u indexed", &status.found,
                    &status.converted, &status.indexed) != 3)
        status.exit = -1;
    else
        status.source = lines[1];
    return status;
}

// The first line of search.js's answer for `word` in the folder's
// collection: how many documents it finds.
std::string Found(const std::string& word)
{
    const ScriptRun run = RunExample("search.js", {word, "--count=1", "--index=4", "--collection=Docs"});
    const std::vector<std::string> lines = Lines(run.output);
    return lines.empty() ? run.errors : lines[0];
}

// That line for `count` documents.
std::string Matching(std::uint32_t count, const std::string& word)
{
    return std::to_string(count) + (count == 1 ? " document matches " : " documents match ") + word + ".";
}

// A conversion module the test holds still (SIGSTOP) and kills when it is
// done with it, or when it fails first.
class HeldProcess {
public:
    explicit HeldProcess(pid_t process) : m_Process(process) { ::kill(m_Process, SIGSTOP); }
    ~HeldProcess() { Kill(); }
    HeldProcess(const HeldProcess&) = delete;
    HeldProcess& operator=(const HeldProcess&) = delete;
    void Kill()
    {
        if (m_Process > 0)
            ::kill(m_Process, SIGKILL);
        m_Process = -1;
    }

private:
    pid_t m_Process;
};

class Restart : public ::testing::Test {
protected:
    static constexpr std::uint16_t INDEX = 4;
    // The kill tests': the places of the conversion queue, which hold the
    // crawl in its middle, and the pages of the refresh that is killed.
    static constexpr std::uint32_t PLACES = 5;
    static constexpr int PAGES = 30;
    static inline const std::u16string SOURCE = u"/Kyto/PhysicalIndexes/4/Collections/1/Sources/1";

    void SetUp() override
    {
        m_Folder = m_Instance.Folder().File("folder");
        std::filesystem::create_directories(m_Folder);
    }

    // The first run: started, set up, committing on its own once an hour,
    // with `places` documents at most waiting for conversion.
    void StartFirstRun(const std::string& places = "1000")
    {
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        RegisterModules();
        ASSERT_EQ(m_Instance.SetGlobalValues({{u"TransactionUpdateFrequency", u"3600"},
                                              {u"MaximumQueuedDocumentsToConvert", Wide(places)}}),
                  "no error");
        // A physical index whose collection holds a file source over the
        // folder, and its first refresh.
        ASSERT_EQ(m_Instance.AddPhysicalIndex(INDEX, u"Pages", m_Folder), "no error");
        ASSERT_TRUE(RefreshSource());
    }
    // The next run, over the same hive and folders.
    void StartNextRun()
    {
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_TRUE(m_Instance.WaitUntilStarted()) << m_Instance.Errors();
    }

    // A new source takes a refresh once the instance has started it.
    bool RefreshSource() const
    {
        return StandaloneInstance::WaitUntil([&] { return m_Instance.RefreshSource(SOURCE) == "no error"; });
    }
    // Waits until status.js answers with `condition` true; the last answer.
    Status WaitForStatus(const std::function<bool(const Status&)>& condition) const
    {
        Status status;
        StandaloneInstance::WaitUntil([&] {
            status = ReadStatus(m_Watched);
            return status.exit >= 0 && condition(status);
        });
        return status;
    }
    void WritePages(int first, int count) const { WritePages(m_Folder, first, count); }
    static void WritePages(const std::string& folder, int first, int count)
    {
        for (int i = first; i < first + count; ++i)
            Vorsk::Testing::WriteFile(folder + "/page-" + std::to_string(i) + ".html",
                                      "<html><head><title>Page " + std::to_string(i) +
                                          "</title></head><body><p>The lighthouse of the harbour, page " +
                                          std::to_string(i) + ".</p></body></html>\n");
    }
    // The conversion module of the instance: the one that keeps its
    // temporary files in the instance's cache folder; -1 when none runs.
    pid_t ConversionModule() const
    {
        for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
            const std::string name = entry.path().filename();
            if (name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::string line = Vorsk::Testing::ReadFile(entry.path() / "cmdline");
            const std::string program = line.substr(0, line.find('\0'));
            if (program.ends_with("/KytoConverter") && line.find(m_Instance.CacheFolder()) != std::string::npos)
                return static_cast<pid_t>(std::stol(name));
        }
        return -1;
    }
    static std::u16string Wide(const std::string& text) { return Platform::WidenUtf8(text); }
    // The first run with one page, refreshed, indexed and committed (after
    // which nothing asks for a commit), then its conversion module, which
    // the caller holds still so that the next crawl stops in its middle.
    void StartWarmedFirstRun(std::uint32_t places, pid_t& module)
    {
        WritePages(0, 1);
        StartFirstRun(std::to_string(places));
        if (HasFatalFailure())
            return;
        const Status warmed =
            WaitForStatus([](const Status& status) { return status.RefreshEnded() && status.indexed == 1; });
        ASSERT_EQ(warmed.indexed, 1u) << warmed.text;
        ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return (module = ConversionModule()) > 0; }));
    }
    // In the next run: the refresh of the watched source ends once it has
    // found `total` documents (the instance's count; the source's line
    // shows its last refresh ended until then), and its end asked for a
    // commit, made as soon as the few documents the conversion places held
    // are applied, not by the hourly one: every page is searchable.
    void WaitForTheRefreshEndAndEveryPage(std::uint32_t total)
    {
        const Status ended =
            WaitForStatus([&](const Status& status) { return status.RefreshEnded() && status.found == total; });
        ASSERT_TRUE(ended.RefreshEnded() && ended.found == total) << "the refresh did not go on\n" << ended.text;
        const auto end = std::chrono::steady_clock::now();
        const Status done =
            WaitForStatus([&](const Status& status) { return status.exit == 0 && status.indexed == total; });
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - end).count();
        std::cout << "searchable " << seconds << " s after the refresh ended\n";
        ASSERT_EQ(done.indexed, total) << done.text << m_Instance.Errors();
        // Pages the first run never found are among them: the refresh did
        // run again.
        EXPECT_EQ(Found("lighthouse"), Matching(total, "lighthouse"));
    }

    StandaloneInstance m_Instance;
    Environment m_Environment;
    std::string m_Folder;
    // The source status.js is asked about (every one when empty).
    std::string m_Watched;
};

// The report's run: the conversion module cannot start (its account is
// missing), so the instance shuts itself down with the documents it was
// given spooled. Restarted with a working module, it converts, applies and
// commits them, though no crawler runs and nobody asks for a commit: the
// source's refresh had ended before the documents came, through live
// indexing, which a restart does not turn on again.
TEST_F(Restart, DocumentsSpooledBeforeAForcedShutdownAreSearchableWithoutANewRequest)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "the conversion module runs under an account of its own only for a service run by root";
    const char* const account = std::getenv("KYTO_CONVERT_USER");
    ASSERT_NE(account, nullptr) << "the stand-alone fixture names the module's account as root";
    const std::string working = account;
    const char* const missing = "kyto-restart-test-no-such-account";
    Platform::UserAccount none;
    ASSERT_NE(Platform::FindUser(missing, none), 0) << missing << " exists";
    m_Environment.Set("KYTO_CONVERT_USER", missing);

    StartFirstRun();
    if (HasFatalFailure())
        return;
    // The folder is empty: the refresh converts nothing and ends.
    const Status crawled = WaitForStatus([](const Status& status) { return status.RefreshEnded(); });
    ASSERT_TRUE(crawled.RefreshEnded()) << crawled.text;
    Tolvan::RequestEnableLiveIndexing live;
    live.SourceID(SOURCE);
    live.Enable(true);
    {
        auto client = m_Instance.Client();
        EXPECT_EQ(KytoServiceNS::Testing::AnswerError(client->Ask(Tolvan::InstanceMessages::EnableLiveIndexing, live)),
                  "no error");
        client->End();
    }
    WritePages(0, 20);
    // Their conversions fail: the instance ends its run, spooling them.
    EXPECT_NE(m_Instance.Wait(), -1) << "the run did not end on its own\n" << m_Instance.Errors();
    if (m_Instance.Program().Running())
        m_Instance.Kill();

    m_Environment.Set("KYTO_CONVERT_USER", working);
    StartNextRun();
    if (HasFatalFailure())
        return;
    const Status first = ReadStatus();
    ASSERT_GE(first.found, 1u) << "nothing was spooled\n" << first.text;
    // Nothing is refreshed in this run: every answer shows the ended one.
    bool refreshed = false;
    const Status done = WaitForStatus([&](const Status& status) {
        refreshed = refreshed || !status.RefreshEnded();
        return status.exit == 0 && status.indexed >= first.found;
    });
    EXPECT_FALSE(refreshed);
    ASSERT_EQ(done.exit, 0) << "documents spooled before the shutdown wait\n" << done.text << m_Instance.Errors();
    EXPECT_EQ(done.indexed, done.found) << done.text;
    EXPECT_EQ(Found("lighthouse"), Matching(done.indexed, "lighthouse"));
    EXPECT_EQ(RunExample("stop.js", {}).status, 0);
    EXPECT_EQ(m_Instance.Wait(), 0) << m_Instance.Errors();
}

// A refresh ends once its crawler has handed its documents over: while
// they wait for a conversion module held still, status.js shows the source
// idle, its refresh ended, and beside it how many documents of its
// collection still wait to be converted.
TEST_F(Restart, ASourceWhoseDocumentsWaitForConversionSaysHowMany)
{
    pid_t module = -1;
    StartWarmedFirstRun(1000, module);
    if (HasFatalFailure())
        return;
    HeldProcess held(module);
    WritePages(1, 12);
    ASSERT_TRUE(RefreshSource());
    const Status waiting = WaitForStatus([](const Status& status) {
        return status.RefreshEnded() && status.found == 13 && status.indexed == 1;
    });
    ASSERT_TRUE(waiting.RefreshEnded() && waiting.found == 13) << waiting.text;
    EXPECT_EQ(waiting.exit, 3) << waiting.text;
    EXPECT_TRUE(waiting.source.ends_with("; documents of its collection still waiting: 12 to be converted"))
        << waiting.source;
    held.Kill();
}

// kill -9 in the middle of a crawl, after a commit recorded the refresh as
// running: the restarted instance hands the documents that lost their
// data back to the crawler, resumes the refresh from where it was, and
// every page of the folder is searchable once that refresh has ended and
// its last documents are applied. The crawl is held in the middle by its
// conversion module, stopped once it has converted the first page, and by
// the few places of the conversion queue.
TEST_F(Restart, AfterAKillInTheMiddleOfACrawlEveryPageIsSearchableOnceTheResumedRefreshEnds)
{
    pid_t module = -1;
    StartWarmedFirstRun(PLACES, module);
    if (HasFatalFailure())
        return;
    HeldProcess held(module);

    WritePages(1, PAGES - 1);
    ASSERT_TRUE(RefreshSource());
    // One page in the held module and four queued hold every place: the
    // crawler waits for one.
    const Status waiting = WaitForStatus(
        [](const Status& status) { return status.Refreshing() && status.found == 1 + PLACES; });
    ASSERT_TRUE(waiting.Refreshing()) << waiting.text;
    ASSERT_EQ(waiting.found, 1 + PLACES) << waiting.text;
    // A commit records the refresh where it is (an instance makes one while
    // a crawl goes on), then the service dies.
    ASSERT_EQ(m_Instance.Commit(), "no error");
    m_Instance.Kill();
    held.Kill();

    StartNextRun();
    if (HasFatalFailure())
        return;
    WaitForTheRefreshEndAndEveryPage(PAGES);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(RunExample("stop.js", {}).status, 0);
    EXPECT_EQ(m_Instance.Wait(), 0) << m_Instance.Errors();
}

// When the service dies after a refresh was asked for and before any commit
// held its record, and whether the source was added to the collection just
// before its refresh, as add-folder.js adds one (its configuration then
// comes back at the restart through the replay of the changes since the
// last commit, once the crawlers have started).
enum class KillMoment { RIGHT_AFTER_THE_ANSWER, IN_THE_MIDDLE_OF_THE_CRAWL };
struct KilledRefresh {
    KillMoment moment;
    bool newSource;
};

class RefreshKilledBeforeItsCommit : public Restart, public ::testing::WithParamInterface<KilledRefresh> {
protected:
    static inline const std::u16string NEW_SOURCE = u"/Kyto/PhysicalIndexes/4/Collections/1/Sources/2";

    // A second file source, "More" over `folder`, in the collection of the
    // first one: the source the stand-alone fixture builds over a folder.
    std::string AddSecondSource(const std::string& folder) const
    {
        using Tolvan::Testing::NewSection;
        const auto child = [](const NewSection& parent, const std::u16string& name) -> const NewSection& {
            return *std::find_if(parent.Sections.begin(), parent.Sections.end(),
                                 [&](const NewSection& section) { return section.Name == name; });
        };
        const NewSection index = m_Instance.PhysicalIndex(INDEX, u"Pages", folder);
        NewSection source = child(child(index, u"Collections").Sections.front(), u"Sources").Sections.front();
        source.Name = u"2";
        for (auto& [name, value] : source.Values)
            if (name == u"Name")
                value = u"More";
        Tolvan::RequestChangeConfig request;
        Tolvan::Testing::AddCreation(request, u"/Kyto/PhysicalIndexes/4/Collections/1/Sources", source);
        return m_Instance.Change(request);
    }
};

// The report's run: a refresh asked for, answered, and the service killed
// before the instance committed anything of it (the hourly commit is far
// away, and the crawl, held by its stopped conversion module and five
// conversion places, cannot end and ask for one), either at once or once
// the crawl waits in its middle. The restarted service goes on with the
// refresh by itself, from its start, since the index and the spool went
// back to the commit before it too; every page is searchable once it ends.
TEST_P(RefreshKilledBeforeItsCommit, GoesOnByItselfAfterTheRestartAndEveryPageIsSearchable)
{
    pid_t module = -1;
    StartWarmedFirstRun(PLACES, module);
    if (HasFatalFailure())
        return;
    HeldProcess held(module);

    std::u16string refreshed = SOURCE;
    if (GetParam().newSource) {
        const std::string folder = m_Instance.Folder().File("more");
        std::filesystem::create_directories(folder);
        WritePages(folder, 1, PAGES);
        ASSERT_EQ(AddSecondSource(folder), "no error");
        refreshed = NEW_SOURCE;
        m_Watched = "More";
    } else {
        WritePages(1, PAGES - 1);
    }
    // The total the instance counts: the first page, and the refresh's.
    const std::uint32_t total = GetParam().newSource ? 1 + PAGES : PAGES;
    ASSERT_TRUE(StandaloneInstance::WaitUntil([&] { return m_Instance.RefreshSource(refreshed) == "no error"; }));
    if (GetParam().moment == KillMoment::IN_THE_MIDDLE_OF_THE_CRAWL) {
        const Status waiting = WaitForStatus(
            [](const Status& status) { return status.Refreshing() && status.found == 1 + PLACES; });
        ASSERT_EQ(waiting.found, 1 + PLACES) << waiting.text;
    }
    m_Instance.Kill();
    held.Kill();

    StartNextRun();
    if (HasFatalFailure())
        return;
    WaitForTheRefreshEndAndEveryPage(total);
    if (HasFatalFailure())
        return;

    // No commit had recorded it running: its record was given back as asked
    // for, and ran once from its start, never interrupted.
    const Tolvan::SourceInfo information = m_Instance.SourceInformation(refreshed);
    ASSERT_FALSE(information.CurrentRefresh().empty());
    const Tolvan::RefreshInfo& last = *information.CurrentRefresh().back();
    EXPECT_EQ(last.GetStatus(), Tolvan::RefreshInfo::REFRESH_ENDED);
    std::vector<std::uint32_t> events;
    for (const Tolvan::CommandEventInfo& event : last.GetEvents())
        if (event.Type != Tolvan::CommandEventInfo::EVENT_CREATED)
            events.push_back(event.Type);
    EXPECT_EQ(events, (std::vector<std::uint32_t>{Tolvan::CommandEventInfo::EVENT_STARTED,
                                                  Tolvan::CommandEventInfo::EVENT_ENDED}));
    EXPECT_EQ(RunExample("stop.js", {}).status, 0);
    EXPECT_EQ(m_Instance.Wait(), 0) << m_Instance.Errors();
}

INSTANTIATE_TEST_SUITE_P(
    Restart, RefreshKilledBeforeItsCommit,
    ::testing::Values(KilledRefresh{KillMoment::RIGHT_AFTER_THE_ANSWER, false},
                      KilledRefresh{KillMoment::IN_THE_MIDDLE_OF_THE_CRAWL, false},
                      KilledRefresh{KillMoment::RIGHT_AFTER_THE_ANSWER, true},
                      KilledRefresh{KillMoment::IN_THE_MIDDLE_OF_THE_CRAWL, true}),
    [](const ::testing::TestParamInfo<KilledRefresh>& info) {
        return std::string(info.param.moment == KillMoment::RIGHT_AFTER_THE_ANSWER ? "RightAfterTheAnswer"
                                                                                     : "InTheMiddleOfTheCrawl") +
               (info.param.newSource ? "OfANewSource" : "");
    });

} // namespace
} // namespace Demo::Testing
