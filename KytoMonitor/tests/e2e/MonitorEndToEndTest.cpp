// The monitor against a real stand-alone instance (the service program over
// a test hive, set up by first-time setup, given a file source over a few
// pages): an administrator's monitor hears the refresh of the source, its
// entries from added to closed with their comments; a user outside the
// administrators is refused with the instance's own message.

#include "StandaloneInstance.h"

#include "MonitorTestSupport.h"

#include <KytoMonitor/KytoMonitorIds.h>
#include <KytoMonitor/KytoMonitorInterfaces.h>
#include <KytoMonitor/KytoMonitorModule.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>

#include <Platform/Accounts.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

namespace KytoMonitor::Testing {
namespace {

using Tolvan::Testing::StandaloneInstance;
using namespace Platform;

const char PAGES[] = "/usr/share/doc/python3.11/html/tutorial";
// A few pages: enough for a real crawl, few enough for a loaded machine.
const char* const PAGE_NAMES[] = {"appetite.html", "interpreter.html", "introduction.html", "controlflow.html"};
// The configuration path of the file source the fixture makes.
const char16_t SOURCE[] = u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1";
// As root the conversion module runs under this account; the refused user.
const char OTHER_ACCOUNT[] = "nobody";

IMonitor* CreateMonitor()
{
    // The library's class is registered while the library is loaded: this
    // program names one of its symbols, so that it is.
    EXPECT_EQ(ModuleClassRegistrations().size(), 1u);
    IMonitor* monitor = nullptr;
    if (VorskCOM::CoCreateInstance(Monitor::uuid, nullptr, VorskCOM::CLSCTX_INPROC_SERVER, IID_IMonitor,
                                   reinterpret_cast<void**>(&monitor)) != S_OK)
        return nullptr;
    return monitor;
}

class MonitorEndToEnd : public testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::is_directory(PAGES))
            GTEST_SKIP() << "no pages in " << PAGES;
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_TRUE(m_Instance.WaitForSetupPipe()) << m_Instance.Errors();
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
    }
    void TearDown() override
    {
        if (m_Started)
            m_Instance.Kill();
    }
    // The share of a few pages, the physical index with its source.
    void AddSource()
    {
        const std::string share = m_Instance.Folder().File("share");
        std::filesystem::create_directory(share);
        for (const char* page : PAGE_NAMES)
            std::filesystem::copy_file(std::string(PAGES) + "/" + page, share + "/" + page);
        m_Share = share;
        ASSERT_EQ(m_Instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << m_Instance.Errors();
    }

    StandaloneInstance m_Instance;
    bool m_Started = true;
    std::string m_Share;
};

// What a sink heard of one entry.
struct Heard {
    std::vector<std::string> kinds;
    std::u16string firstComment;
    std::u16string lastComment;
    bool closedAtClose = false;
};

TEST_F(MonitorEndToEnd, AnAdministratorHearsTheRefreshOfASourceFromAddedToClosed)
{
    RecordingSink sink;
    IMonitor* monitor = CreateMonitor();
    ASSERT_NE(monitor, nullptr);
    ASSERT_NE(Advise(monitor, &sink), 0u);
    // This test runs as root: an administrator of the instance.
    ASSERT_EQ(monitor->Connect(Text(u"localhost"), Text(u"default"), VARIANT_FALSE, nullptr), S_OK)
        << Utf8(TakeErrorInfo().description);
    AddSource();
    // The new index says it started: the source can be refreshed.
    ASSERT_TRUE(PumpUntil([&] {
        for (const Event& event : sink.Events())
            if (event.comment.find(u"Documentation index started") != std::u16string::npos)
                return true;
        return false;
    })) << m_Instance.Errors();
    ASSERT_EQ(m_Instance.RefreshSource(SOURCE), "no error") << m_Instance.Errors();

    // Each page's entry, one object from its EntryAdded to its EntryClosed,
    // ends saying the page was indexed.
    const auto entriesOf = [&] {
        std::map<ILogEntry*, Heard> entries;
        for (const Event& event : sink.Events()) {
            if (event.entry == nullptr)
                continue;
            Heard& heard = entries[event.entry];
            if (heard.kinds.empty())
                heard.firstComment = event.comment;
            heard.kinds.push_back(event.kind);
            heard.lastComment = event.comment;
            if (event.kind == "closed")
                heard.closedAtClose = event.closed;
        }
        return entries;
    };
    const auto indexed = [&] {
        std::set<std::string> pages;
        for (const auto& [entry, heard] : entriesOf()) {
            if (heard.kinds.front() != "added" || heard.kinds.back() != "closed" || !heard.closedAtClose)
                continue;
            for (const char* page : PAGE_NAMES)
                if (heard.lastComment == WidenUtf8("Indexed: file://" + m_Share + "/" + page))
                    pages.insert(page);
        }
        return pages;
    };
    const bool heardAll = PumpUntil([&] { return indexed().size() == std::size(PAGE_NAMES); });
    std::string heard;
    for (const Event& event : sink.Events())
        heard += event.kind + " " + Utf8(event.comment) + "\n";
    EXPECT_TRUE(heardAll) << heard << m_Instance.Errors();
    // Between them, the entries went through the conversion.
    bool converting = false;
    for (const auto& [entry, heard] : entriesOf())
        converting = converting || Utf8(heard.firstComment).find(m_Share) != std::string::npos;
    EXPECT_TRUE(converting);
    EXPECT_EQ(sink.Count("disconnected"), 0u);
    VARIANT_BOOL connected = VARIANT_FALSE;
    ASSERT_EQ(monitor->get_Connected(&connected), S_OK);
    EXPECT_EQ(connected, VARIANT_TRUE);
    EXPECT_EQ(monitor->Disconnect(), S_OK);
    monitor->Release();
}

// A user outside the administrators: the instance refuses code 13 with its
// code and message, which Connect hands on. The monitor runs in a program
// of its own under that user's identity (the pipe's caller is the process).
TEST_F(MonitorEndToEnd, AUserOutsideTheAdministratorsIsRefused)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "changing to another user needs root";
    UserAccount other;
    ASSERT_EQ(FindUser(OTHER_ACCOUNT, other), 0);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(report[0]);
        if (::dup2(report[1], STDOUT_FILENO) < 0 || ::setgroups(0, nullptr) != 0 || ::setgid(other.gid) != 0 ||
            ::setuid(other.uid) != 0)
            ::_exit(3);
        ::execl(KYTO_MONITOR_PROBE, KYTO_MONITOR_PROBE, "localhost", "default", static_cast<char*>(nullptr));
        ::_exit(4);
    }
    ::close(report[1]);
    std::string answer;
    char buffer[512];
    for (ssize_t got; (got = ::read(report[0], buffer, sizeof buffer)) > 0;)
        answer.append(buffer, static_cast<std::size_t>(got));
    ::close(report[0]);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << answer;
    const std::size_t line = answer.find('\n');
    ASSERT_NE(line, std::string::npos) << answer;
    EXPECT_EQ(answer.substr(0, line), std::to_string(0x80040201u));
    EXPECT_NE(answer.find("The access is denied."), std::string::npos) << answer;
}

} // namespace
} // namespace KytoMonitor::Testing
