// The real KytoConsole window on a virtual X server, driven with xdotool
// as a user drives it and captured to PNG files kept under the build's
// Console/screenshots (no golden pictures: they are for people to look at).
// The program's test hook writes its rows and texts to a file the checks
// read. Against the fake instance's monitor stream through the real monitor
// module: rows appear, are trimmed at the limit, Ctrl+C copies, the stream's
// end disconnects, the about box opens; a server that is not this machine
// and an instance that does not run give the message box and the console
// stays usable. Against a real stand-alone instance: a refresh of a file
// source shows its entries from added to closed, and a user outside the
// instance's administrators is refused.

#include "ConsoleConfig.h"
#include "ConsoleTestSupport.h"
#include "ConsoleWindowSupport.h"
#include "FakeInstance.h"
#include "FakeMonitorRecords.h"
#include "StandaloneInstance.h"

#include <Pavex/PavexRegistry.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <pwd.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <vector>

namespace {

using namespace KytoConsole::WindowTesting;
using KytoConsole::Testing::PrivateRegistry;
using Tolvan::Testing::FakeInstance;
using Tolvan::Testing::FakeLogEntry;
using Tolvan::Testing::FakeMonitorRecords;

// The rows of a dump: image, time, comment, progress, state.
struct DumpRow {
    std::string image, time, comment, progress, state;
};

std::vector<DumpRow> RowsOf(const std::string& dump)
{
    std::vector<DumpRow> rows;
    const std::size_t start = dump.find("rows\n");
    if (start == std::string::npos)
        return rows;
    std::istringstream lines(dump.substr(start + 5));
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string> fields;
        std::size_t from = 0;
        for (std::size_t tab; (tab = line.find('\t', from)) != std::string::npos; from = tab + 1)
            fields.push_back(line.substr(from, tab - from));
        fields.push_back(line.substr(from));
        if (fields.size() == 5)
            rows.push_back({fields[0], fields[1], fields[2], fields[3], fields[4]});
    }
    return rows;
}

std::string Field(const std::string& dump, const std::string& name)
{
    const std::size_t start = dump.find(name + "\t");
    if (start == std::string::npos)
        return {};
    const std::size_t end = dump.find('\n', start);
    return dump.substr(start + name.size() + 1, end - start - name.size() - 1);
}

// The window tests' common part: the display and the program.
class ConsoleWindow : public testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_Display.Running()) << "Xvfb did not start"; }

    // Starts the console and gives its window the focus (there is no window
    // manager: the focus is what activates it, and the first activation
    // connects).
    void Launch(const std::vector<std::string>& arguments = {}, const std::string& user = {})
    {
        m_Console = std::make_unique<ConsoleProcess>(m_Files.File("dump.txt"), m_Environment, arguments, user);
        ASSERT_TRUE(m_Console->Started());
        m_Window = m_Console->Window();
        ASSERT_FALSE(m_Window.empty()) << Log();
        ASSERT_EQ(Xdotool("windowfocus --sync " + m_Window), 0);
    }
    std::string Log() const { return Vorsk::Testing::ReadFile(m_Files.File("dump.txt.log")); }
    bool WaitForStatus(const std::string& status) { return m_Console->WaitForText("status\t" + status + "\n"); }
    // Clicks at a point of the console's window.
    void Click(int x, int y)
    {
        ASSERT_EQ(Xdotool("mousemove --window " + m_Window + " " + std::to_string(x) + " " + std::to_string(y) +
                          " click 1"),
                  0);
    }
    void Key(const std::string& keys) { ASSERT_EQ(Xdotool("key --clearmodifiers " + keys), 0); }
    // Types a server name into the "Server" field and leaves it with Tab.
    void EnterServer(const std::string& name)
    {
        Click(SERVER_FIELD_X, SERVER_FIELD_Y);
        Key("ctrl+a");
        ASSERT_EQ(Xdotool("type --delay 20 '" + name + "'"), 0);
        Key("Tab");
    }
    // The message box of a failed connection: waits for it, keeps its
    // picture, closes it with Return.
    void AcknowledgeMessage(const std::string& picture)
    {
        // The box is a second window of the console's title.
        std::string windows;
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while ((windows = XdotoolOutput("search --onlyvisible --name '^Zorvo Kyto Console$'")).find('\n') ==
               std::string::npos) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "no message box\n" << m_Console->Dump();
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        std::string box;
        std::istringstream ids(windows);
        for (std::string id; std::getline(ids, id);)
            if (id != m_Window)
                box = id;
        ASSERT_FALSE(box.empty());
        ASSERT_EQ(Xdotool("windowfocus --sync " + box), 0);
        EXPECT_FALSE(Screenshot(picture).empty());
        Key("Return");
    }

    // Where the "Server" field sits in the window (left of the tool bar).
    static constexpr int SERVER_FIELD_X = 100;
    static constexpr int SERVER_FIELD_Y = 35;
    // A point inside the first row.
    static constexpr int FIRST_ROW_X = 300;
    static constexpr int FIRST_ROW_Y = 80;

    Vorsk::Testing::VirtualDisplay m_Display;
    Vorsk::Testing::ScratchDirectory m_Files;
    std::map<std::string, std::string> m_Environment;
    std::unique_ptr<ConsoleProcess> m_Console;
    std::string m_Window;
};

// Against the fake instance "default", through the real monitor module.
class ConsoleAgainstFake : public ConsoleWindow {
protected:
    void SetUp() override
    {
        ConsoleWindow::SetUp();
        ASSERT_TRUE(m_Registry.Registered());
        m_Fake = std::make_unique<FakeInstance>(FakeInstance::Options::Serving("default"));
    }
    void TearDown() override
    {
        m_Console.reset();
        m_Fake.reset();
    }
    void Push(const std::function<void(FakeMonitorRecords&)>& write)
    {
        m_Fake->PushStream([&](Vorsk::BinaryStream& stream) {
            FakeMonitorRecords records(stream);
            write(records);
        });
    }

    PrivateRegistry m_Registry{true};
    std::unique_ptr<FakeInstance> m_Fake;
};

TEST_F(ConsoleAgainstFake, RowsAppearAreTrimmedCopiedAndTheStreamsEndDisconnects)
{
    KytoConsole::CreateConsoleConfig()->SetConsoleMaxLines(50);
    Launch();
    ASSERT_TRUE(WaitForStatus("Connected to localhost.")) << m_Console->Dump() << Log();
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Disconnect");
    EXPECT_FALSE(Screenshot("01-connected").empty());

    Push([](FakeMonitorRecords& records) {
        records.New(1, FakeLogEntry{u"Refreshing file:///srv/share/reports", 0, {}, -1.0, 0.4})
            .New(2, FakeLogEntry{u"Converting file:///srv/share/reports/annual-report-2024-final-version.pdf"})
            .New(3, FakeLogEntry{u"Indexed: file:///srv/share/reports/summary.html"})
            .Known(3, FakeMonitorRecords::CLOSED)
            .New(4, FakeLogEntry{u"The file server did not answer", 3})
            .Known(4, FakeMonitorRecords::CLOSED)
            .End();
    });
    ASSERT_TRUE(m_Console->WaitForDump([](const std::string& dump) { return RowsOf(dump).size() == 4; }))
        << m_Console->Dump();
    std::vector<DumpRow> rows = RowsOf(m_Console->Dump());
    EXPECT_EQ(rows[0].comment, "Refreshing file:///srv/share/reports");
    EXPECT_EQ(rows[0].progress, "40");
    EXPECT_EQ(rows[0].image, "1");
    EXPECT_EQ(rows[2].image, "0");
    EXPECT_EQ(rows[2].state, "1");
    EXPECT_EQ(rows[3].image, "4");
    // The first entry's progress moves on.
    Push([](FakeMonitorRecords& records) { records.Progress(1, 0.85).End(); });
    ASSERT_TRUE(m_Console->WaitForDump([](const std::string& dump) {
        const auto rows = RowsOf(dump);
        return !rows.empty() && rows[0].progress == "85";
    })) << m_Console->Dump();
    // The picture of the rows, then the tip over the second row's time (the
    // plain tip shows the text under the mouse; the comment is a drawn
    // object, not text, so it has none).
    EXPECT_FALSE(Screenshot("02-rows").empty());
    ASSERT_EQ(Xdotool("mousemove --window " + m_Window + " 60 " + std::to_string(FIRST_ROW_Y + 18)), 0);
    ASSERT_EQ(Xdotool("mousemove_relative 1 1"), 0);
    EXPECT_FALSE(m_Console->WaitForSecondWindow().empty()) << "no tip\n" << Log();
    EXPECT_FALSE(Screenshot("02-tip").empty());

    // Ctrl+C copies the selected row.
    EXPECT_EQ(Field(m_Console->Dump(), "copy"), "disabled\t0");
    Click(FIRST_ROW_X, FIRST_ROW_Y);
    Key("ctrl+c");
    ASSERT_TRUE(m_Console->WaitForDump([](const std::string& dump) {
        return Field(dump, "clipboard").find(" - Refreshing file:///srv/share/reports|") != std::string::npos;
    })) << m_Console->Dump();

    // Sixty more: over 55 rows the oldest go, down to 50.
    Push([](FakeMonitorRecords& records) {
        for (std::uint32_t i = 0; i < 60; ++i)
            records.New(100 + i, FakeLogEntry{u"entry " + Platform::WidenUtf8(std::to_string(i))});
        records.End();
    });
    ASSERT_TRUE(m_Console->WaitForDump([](const std::string& dump) {
        const auto rows = RowsOf(dump);
        return rows.size() == 50 && rows.back().comment == "entry 59";
    })) << m_Console->Dump();
    EXPECT_EQ(RowsOf(m_Console->Dump()).front().comment, "entry 10");
    // The selected row went with them; the selection followed the focus to
    // the oldest row left, which Ctrl+C now copies.
    EXPECT_EQ(Field(m_Console->Dump(), "copy"), "enabled\t1");
    Key("ctrl+c");
    EXPECT_TRUE(m_Console->WaitForDump([](const std::string& dump) {
        const std::string clipboard = Field(dump, "clipboard");
        const std::string line = " - entry 10|";
        return clipboard.size() > line.size() &&
               clipboard.compare(clipboard.size() - line.size(), line.size(), line) == 0;
    })) << m_Console->Dump();

    // The stream ends: the button says "Connect" again, the rows are closed.
    m_Fake->PushStreamBreak();
    ASSERT_TRUE(WaitForStatus("Disconnected.")) << m_Console->Dump();
    // The status comes first, then the open rows are closed.
    EXPECT_TRUE(m_Console->WaitForDump([](const std::string& dump) {
        const auto rows = RowsOf(dump);
        return rows.size() == 50 &&
               std::all_of(rows.begin(), rows.end(), [](const DumpRow& row) { return row.state == "1"; });
    })) << m_Console->Dump();
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Connect");
    EXPECT_FALSE(Screenshot("03-disconnected").empty());

    // Help, About: the about box.
    Key("alt+h");
    Key("a");
    const std::string about = WaitForWindow("^About Zorvo Kyto Console$");
    ASSERT_FALSE(about.empty());
    EXPECT_FALSE(Screenshot("04-about").empty());
    ASSERT_EQ(Xdotool("windowfocus --sync " + about), 0);
    Key("Escape");

    // The settings were kept in the user's own hive.
    m_Console.reset();
    const std::string hive = m_Registry.UserHiveText();
    EXPECT_NE(hive.find("\"ConsoleMaxLines\"=dword:00000032"), std::string::npos) << hive;
    EXPECT_NE(hive.find("\"WindowPos\"="), std::string::npos) << hive;
}

TEST_F(ConsoleAgainstFake, ABadServerOrAStoppedInstanceGivesTheMessageAndTheConsoleStaysUsable)
{
    Launch();
    ASSERT_TRUE(WaitForStatus("Connected to localhost.")) << m_Console->Dump() << Log();

    // The field takes a name once disconnected (File, Disconnect).
    Key("alt+f");
    Key("c");
    ASSERT_TRUE(WaitForStatus("Disconnected.")) << m_Console->Dump();
    // A server that is not this machine.
    EnterServer("fileserver.example");
    AcknowledgeMessage("05-not-this-machine");
    ASSERT_TRUE(WaitForStatus("The console could not connect to fileserver.example.")) << m_Console->Dump();
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Connect");
    // The name was kept.
    EXPECT_EQ(KytoConsole::CreateConsoleConfig()->Server(), "fileserver.example");

    // Back to this machine: connected again.
    EnterServer("localhost");
    ASSERT_TRUE(WaitForStatus("Connected to localhost.")) << m_Console->Dump();

    // The instance stops: the stream's end, then File, Connect fails.
    m_Fake->Stop();
    ASSERT_TRUE(WaitForStatus("Disconnected.")) << m_Console->Dump();
    Key("alt+f");
    Key("c");
    AcknowledgeMessage("06-instance-not-running");
    ASSERT_TRUE(WaitForStatus("The console could not connect to localhost.")) << m_Console->Dump();
}

// Against a real stand-alone instance (the service's own end-to-end set-up).
class ConsoleAgainstInstance : public ConsoleWindow {
protected:
    static constexpr const char* PAGES = "/usr/share/doc/python3.11/html/tutorial";

    void SetUp() override
    {
        ConsoleWindow::SetUp();
        if (!std::filesystem::is_directory(PAGES))
            GTEST_SKIP() << "no pages in " << PAGES;
        ASSERT_TRUE(m_Instance.Start());
        ASSERT_TRUE(m_Instance.WaitForSetupPipe()) << m_Instance.Errors();
        ASSERT_EQ(m_Instance.SetUp(), "no error") << m_Instance.Errors();
        // The monitor module in the instance's machine hive; the console's
        // own settings in a folder of the test's.
        ASSERT_TRUE(KytoConsole::Testing::RegisterMonitorModule());
        const std::string config = m_Files.File("config");
        ::mkdir(config.c_str(), 0777);
        ::chmod(config.c_str(), 0777);
        ::chmod(m_Files.Path().c_str(), 0755);
        m_Environment["XDG_CONFIG_HOME"] = config;
    }
    void TearDown() override
    {
        m_Console.reset();
        m_Instance.Kill();
    }

    Tolvan::Testing::StandaloneInstance m_Instance;
};

TEST_F(ConsoleAgainstInstance, ARefreshShowsTheSourcesEntriesFromAddedToClosed)
{
    Launch();
    ASSERT_TRUE(WaitForStatus("Connected to localhost.")) << m_Console->Dump() << Log();
    const std::string share = m_Instance.Folder().File("share");
    std::filesystem::create_directory(share);
    const std::vector<std::string> pages = {"appetite.html", "interpreter.html", "introduction.html"};
    for (const std::string& page : pages)
        std::filesystem::copy_file(std::string(PAGES) + "/" + page, share + "/" + page);
    ASSERT_EQ(m_Instance.AddPhysicalIndex(3, u"Documentation", share), "no error") << m_Instance.Errors();
    ASSERT_TRUE(m_Console->WaitForText("Documentation index started")) << m_Console->Dump();
    ASSERT_EQ(m_Instance.RefreshSource(u"/Kyto/PhysicalIndexes/3/Collections/1/Sources/1"), "no error")
        << m_Instance.Errors();
    // The rows appear as the refresh runs.
    EXPECT_TRUE(m_Console->WaitForText("Refreshing the source")) << m_Console->Dump();
    EXPECT_FALSE(Screenshot("07-refresh-running").empty());
    // Each page ends in a closed row saying it was indexed; on the way some
    // row showed progress.
    bool progress = false;
    const bool indexed = m_Console->WaitForDump([&](const std::string& dump) {
        std::size_t closed = 0;
        for (const DumpRow& row : RowsOf(dump)) {
            progress = progress || (row.progress != "0" && !row.progress.empty());
            for (const std::string& page : pages)
                if (row.comment == "Indexed: file://" + share + "/" + page && row.state == "1")
                    ++closed;
        }
        return closed == pages.size();
    });
    EXPECT_TRUE(indexed) << m_Console->Dump() << m_Instance.Errors();
    EXPECT_FALSE(Screenshot("07-refresh").empty());
    RecordProperty("progress seen", progress ? "yes" : "no");
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Disconnect");
}

TEST_F(ConsoleAgainstInstance, AUserOutsideTheAdministratorsGetsTheMessage)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running as another user needs root";
    // The hive and the runtime folder readable by the other user.
    for (std::filesystem::path folder = m_Instance.Folder().File("registry"); folder.string().size() > 1;
         folder = folder.parent_path()) {
        if (folder.string().rfind(m_Instance.Folder().Path(), 0) != 0)
            break;
        ::chmod(folder.c_str(), 0755);
    }
    for (const auto& entry : std::filesystem::directory_iterator(m_Instance.Folder().File("registry")))
        ::chmod(entry.path().c_str(), 0644);
    // The other user writes the test hook's file beside the test's, and
    // has a runtime folder of its own.
    ::chmod(m_Files.Path().c_str(), 0777);
    const passwd* nobody = ::getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const std::string runtime = m_Files.File("runtime-nobody");
    ::mkdir(runtime.c_str(), 0700);
    ASSERT_EQ(::chown(runtime.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    m_Environment["XDG_RUNTIME_DIR"] = runtime;
    Launch({}, "nobody");
    AcknowledgeMessage("08-not-an-administrator");
    ASSERT_TRUE(WaitForStatus("The console could not connect to localhost.")) << m_Console->Dump() << Log();
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Connect");
    EXPECT_EQ(Field(m_Console->Dump(), "button"), "Connect");
}

} // namespace
