// The console log: its model's rules (trimming, closed indexes, following,
// scrolling, selection and pause), the sink without a terminal, and the
// real thing on a terminal under tmux (colours, the paused title, a
// resize).

#include <VorskWindows/VorskConsoleLog.h>

#include <VorskCore/VorskLogEntry.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>

namespace VorskWindows::ConsoleLogTesting {

using Model = ConsoleLogModel;

// A sink that keeps entries open: a LogEntry bound to it is open until
// closed.
class OpenSink : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

class ConsoleModelTest : public ::testing::Test {
protected:
    // A closed entry (no sink), or an open one, added as the console adds.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> Add(Model& model, bool open)
    {
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(
            new Vorsk::LogEntry(open ? m_Sink : Vorsk::SmartPtr<Vorsk::LogCallInterface>(), u"entry"));
        model.Add(entry);
        if (!open)
            model.Changed(entry);
        model.NewEntry();
        return entry;
    }

    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Sink{new OpenSink};
};

TEST_F(ConsoleModelTest, TrimmingDropsOnlyTheOldestClosedEntries)
{
    Model closed(1000, 80, 20);
    const auto first = Add(closed, false);
    for (int i = 1; i < 1000; ++i)
        Add(closed, false);
    ASSERT_EQ(closed.Records().size(), 1000u);
    Add(closed, false);
    EXPECT_EQ(closed.Records().size(), 1000u);
    EXPECT_NE(closed.Records().front().entry.Get(), first.Get());
    EXPECT_EQ(closed.ClosedIndexes().size(), 1000u);
    EXPECT_EQ(closed.ClosedIndexes().front(), 0u);
    EXPECT_EQ(closed.ClosedIndexes().back(), 999u);

    Model open(3, 80, 20);
    for (int i = 0; i < 5; ++i)
        Add(open, true);
    EXPECT_EQ(open.Records().size(), 5u);  // open entries never go
    // Closing the second and the fourth lets the next addition drop them.
    const auto second = open.Records()[1].entry;
    const auto fourth = open.Records()[3].entry;
    fourth->Close();
    open.Changed(fourth);
    second->Close();
    open.Changed(second);
    open.Changed(second);  // recorded once
    EXPECT_EQ(open.ClosedIndexes(), (std::vector<std::uint32_t>{1, 3}));
    Add(open, true);
    EXPECT_EQ(open.Records().size(), 4u);
    EXPECT_TRUE(open.ClosedIndexes().empty());
    for (const Model::Record& record : open.Records())
        EXPECT_FALSE(record.entry->IsClosed());
}

TEST_F(ConsoleModelTest, FollowingScrollingAndTheWheel)
{
    Model model(1000, 80, 5);
    for (int i = 0; i < 20; ++i)
        Add(model, false);
    EXPECT_EQ(model.VerticalPosition(), 15);
    EXPECT_EQ(model.VerticalMaximum(), 19);
    for (int i = 0; i < 3; ++i)
        model.VerticalScroll(Model::LINE_UP, 0);
    EXPECT_EQ(model.VerticalPosition(), 12);
    // A new entry brings the view back: the newest is the last line.
    Add(model, false);
    EXPECT_EQ(model.VerticalPosition(), 16);
    struct ScrollCase {
        std::int32_t code, position, expected;
    };
    for (const ScrollCase& c : {ScrollCase{Model::TOP, 0, 0}, ScrollCase{Model::PAGE_DOWN, 0, 5},
                                ScrollCase{Model::LINE_DOWN, 0, 6}, ScrollCase{Model::PAGE_UP, 0, 1},
                                ScrollCase{Model::THUMB_TRACK, 9, 9}, ScrollCase{Model::BOTTOM, 0, 16},
                                ScrollCase{Model::LINE_DOWN, 0, 16}, ScrollCase{4, 3, 16}}) {
        model.VerticalScroll(c.code, c.position);
        EXPECT_EQ(model.VerticalPosition(), c.expected) << c.code;
    }
    model.MouseWheel(120);  // up three lines
    EXPECT_EQ(model.VerticalPosition(), 13);
    model.MouseWheel(-240);
    EXPECT_EQ(model.VerticalPosition(), 16);
    model.HorizontalScroll(Model::LINE_DOWN, 0);
    model.HorizontalScroll(Model::LINE_DOWN, 0);
    EXPECT_EQ(model.HorizontalPosition(), 2);
    model.HorizontalScroll(Model::BOTTOM, 0);
    EXPECT_EQ(model.HorizontalPosition(), Model::HORIZONTAL_RANGE);

    // Only a larger size asks for everything again.
    std::set<std::int32_t> lines;
    model.TakeInvalid(lines);
    model.Resize(70, 4);
    EXPECT_FALSE(model.TakeInvalid(lines));
    model.Resize(70, 6);
    EXPECT_TRUE(model.TakeInvalid(lines));
}

TEST_F(ConsoleModelTest, SelectionAndPause)
{
    Model model(1000, 80, 10);
    Model empty(1000, 80, 10);
    EXPECT_FALSE(empty.Click(0, 0));  // nothing to select
    EXPECT_EQ(empty.SelectedLine(), -1);
    for (int i = 0; i < 4; ++i)
        Add(model, false);
    EXPECT_FALSE(model.KeyDown(Model::KEY_DOWN));  // keys need a selection
    EXPECT_EQ(model.SelectedLine(), -1);
    // A click below the last line selects the last entry, and pauses.
    EXPECT_TRUE(model.Click(3, 8));
    EXPECT_TRUE(model.Paused());
    EXPECT_EQ(model.SelectedLine(), 3);
    model.KeyDown(Model::KEY_DOWN);
    EXPECT_EQ(model.SelectedLine(), 3);
    EXPECT_FALSE(model.Click(3, 0));  // paused already
    EXPECT_EQ(model.SelectedLine(), 0);
    model.KeyDown(Model::KEY_UP);
    EXPECT_EQ(model.SelectedLine(), 0);
    model.KeyDown(Model::KEY_DOWN);
    EXPECT_EQ(model.SelectedLine(), 1);
    EXPECT_FALSE(model.KeyDown(65));  // another key does nothing
    EXPECT_TRUE(model.KeyDown(Model::KEY_ESCAPE));
    EXPECT_FALSE(model.Paused());
    EXPECT_EQ(model.SelectedLine(), -1);

    // Escape without the pause (the console was closed) changes nothing.
    model.Click(0, 2);
    model.Unpaused();
    EXPECT_FALSE(model.KeyDown(Model::KEY_ESCAPE));
    EXPECT_EQ(model.SelectedLine(), 2);

    // A cancelled entry is marked; an unknown one is ignored.
    model.Cancelled(model.Records()[1].entry);
    EXPECT_TRUE(model.Records()[1].cancelled);
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> stranger(new Vorsk::LogEntry());
    model.Cancelled(stranger);
    model.Changed(stranger);
    EXPECT_EQ(model.Records().size(), 4u);
}

TEST(ConsoleLogTest, WorksWithoutATerminal)
{
    Vorsk::SmartPtr<ConsoleLog> console(new ConsoleLog(u"Kyto console", 800, 600, nullptr, nullptr, 5));
    const Vorsk::SmartPtr<Vorsk::LogCallInterface> log(console.Get());
    console->Show();
    EXPECT_TRUE(console->IsVisible());
    for (int i = 0; i < 20; ++i)
        log->AddEntry(u"entry", Vorsk::LogEntryCallInterface::NORMAL);
    console->Hide();
    EXPECT_FALSE(console->IsVisible());
}

// ---- Under tmux ---------------------------------------------------------

// A tmux server of its own running the console test program, which runs
// until its stop file exists. The session is ended by that file, not by
// killing the server: a program under script(1) outlives the server's
// hangup (script keeps its own terminal open), and would tick for ever.
class TmuxSession {
public:
    TmuxSession(const std::string& command, const std::string& stop, int columns, int lines)
        : m_Server("kyto-console-" + std::to_string(::getpid())), m_Stop(stop)
    {
        Run("new-session -d -x " + std::to_string(columns) + " -y " + std::to_string(lines) + " '" + command + "'");
    }
    ~TmuxSession()
    {
        Stop();
        Run("kill-server");
    }

    // Writes the stop file and waits (at most 30 s) for the session to
    // end, which it does once the program, and script(1) around it, have
    // exited and written all they had. True once it has ended.
    bool Stop() const
    {
        std::ofstream(m_Stop).put('\n');
        for (int i = 0; i < 600; ++i) {
            if (Run("has-session") != 0)
                return true;
            ::usleep(50000);
        }
        return false;
    }

    int Run(const std::string& arguments) const
    {
        return std::system(("tmux -L " + m_Server + " " + arguments + " >/dev/null 2>&1").c_str());
    }
    // The pane as text, with its attributes as escape sequences.
    std::string Capture(bool attributes = true) const
    {
        const std::string command =
            "tmux -L " + m_Server + " capture-pane -p -t 0" + (attributes ? " -e" : "") + " 2>/dev/null";
        std::string text;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t got;
            while ((got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
                text.append(buffer, got);
            ::pclose(pipe);
        }
        return text;
    }
    // Waits (at most 5 s) for `text` in the capture.
    bool WaitFor(const std::string& text, bool attributes = false) const
    {
        for (int i = 0; i < 100; ++i) {
            if (Capture(attributes).find(text) != std::string::npos)
                return true;
            ::usleep(50000);
        }
        return false;
    }

private:
    std::string m_Server;
    std::string m_Stop;
};

std::string FirstLine(const std::string& text)
{
    return text.substr(0, text.find('\n'));
}

TEST(ConsoleLogTest, OnATerminalUnderTmux)
{
    if (std::system("command -v tmux >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux is missing";
    Vorsk::Testing::ScratchDirectory folder;
    const std::string stop = folder.File("stop");
    TmuxSession tmux(std::string(VORSK_CONSOLE_TEST_PROGRAM) + " " + stop, stop, 90, 16);
    ASSERT_TRUE(tmux.WaitFor("tick 2")) << tmux.Capture();
    const std::string screen = tmux.Capture();
    EXPECT_EQ(FirstLine(tmux.Capture(false)), "Kyto console test");
    // Colours and attributes: the grey time column, bold open entries, a
    // struck-out cancelled one, yellow and red backgrounds, the bar.
    for (const char* expected : {"\x1b[100m", "\x1b[1m\x1b[90m\x1b[107mopen normal entry", "\x1b[9m",
                                 "\x1b[103mwarning entry", "\x1b[41merror entry", "[#####-----]"})
        EXPECT_NE(screen.find(expected), std::string::npos) << expected << "\n" << screen;
    EXPECT_NE(screen.find("cancelled entry"), std::string::npos);

    // A click pauses: the title says so and the log stands still.
    // A left-button press at column 15, line 4, as xterm reports it.
    tmux.Run("send-keys -t 0 -l '\x1b[<0;15;4M'");
    ASSERT_TRUE(tmux.WaitFor("Kyto console test (press ESC to unlock)")) << tmux.Capture(false);
    ::usleep(300000);
    const std::string paused = tmux.Capture(false);
    ::usleep(600000);
    EXPECT_EQ(tmux.Capture(false), paused);
    EXPECT_NE(tmux.Capture().find("\x1b[47m"), std::string::npos);
    // Escape goes on.
    tmux.Run("send-keys -t 0 Escape");
    ASSERT_TRUE(tmux.WaitFor("Kyto console test\n")) << tmux.Capture(false);
    ::usleep(600000);
    EXPECT_NE(tmux.Capture(false), paused);

    // A resize draws the console at the new size.
    tmux.Run("resize-window -t 0 -x 120 -y 24");
    for (int i = 0; i < 40; ++i) {
        std::istringstream lines(tmux.Capture(false));
        std::string line;
        int count = 0;
        std::string last;
        while (std::getline(lines, line)) {
            ++count;
            last = line;
        }
        if (count == 24 && last.find("tick") != std::string::npos)
            break;
        ::usleep(50000);
        if (i == 39)
            ADD_FAILURE() << "not redrawn at 24 lines:\n" << tmux.Capture(false);
    }
    EXPECT_TRUE(tmux.Stop()) << "the console test program did not end at its stop file";
}

// What the console writes to its terminal, byte for byte (script(1)
// records it): a text that would drive the terminal (ESC, BEL, C1's CSI, a
// right-to-left override) reaches it with a blank for each such character.
TEST(ConsoleLogTest, TextReachesTheTerminalWithoutItsControlCharacters)
{
    if (std::system("command -v tmux >/dev/null 2>&1 && command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "tmux or script is missing";
    Vorsk::Testing::ScratchDirectory folder;
    const std::string stop = folder.File("stop");
    const std::string written = folder.File("written");
    TmuxSession tmux("script -qfc \"" + std::string(VORSK_CONSOLE_TEST_PROGRAM) + " " + stop + "\" " + written, stop,
                     120, 20);
    ASSERT_TRUE(tmux.WaitFor("tick 2")) << tmux.Capture();
    const std::string shown = "member x ]52;c;YQ==   [31mred  31mC1  txt.exe";
    ASSERT_TRUE(tmux.WaitFor(shown)) << tmux.Capture(false);
    // Everything the console wrote is in the file once script has ended.
    ASSERT_TRUE(tmux.Stop()) << "the console test program did not end at its stop file";
    std::string bytes = Vorsk::Testing::ReadFile(written);
    EXPECT_NE(bytes.find(shown), std::string::npos);
    // The console's own window title (OSC 2, ended by BEL) aside.
    const std::string title = "\x1b]2;Kyto console test\a";
    for (std::size_t at = bytes.find(title); at != std::string::npos; at = bytes.find(title))
        bytes.erase(at, title.size());
    for (const std::string& obeyed : {std::string("\x1b]"), std::string("\x1b[31mred"), std::string("\a"),
                                      std::string("\xC2\x9B"), std::string("\xE2\x80\xAE")})
        EXPECT_EQ(bytes.find(obeyed), std::string::npos);
    // Every escape the console writes is its own: a CSI sequence of
    // digits and semicolons (or a private mode) and its final letter.
    for (std::size_t at = bytes.find('\x1b'); at != std::string::npos; at = bytes.find('\x1b', at + 1)) {
        ASSERT_LT(at + 1, bytes.size());
        EXPECT_TRUE(bytes[at + 1] == '[' || bytes[at + 1] == '(' || bytes[at + 1] == '=' || bytes[at + 1] == '>' ||
                    bytes[at + 1] == '7' || bytes[at + 1] == '8')
            << bytes.substr(at, 16);
    }
}

} // namespace VorskWindows::ConsoleLogTesting
