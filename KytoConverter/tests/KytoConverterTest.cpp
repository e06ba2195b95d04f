// The conversion module program: its switches, its console display, its
// idle timer, and the program itself (usage, a temporary path that is no
// folder, an idle module that stops by itself).

#include "KytoConsoleUpdater.h"
#include "KytoConverterOptions.h"
#include "KytoCrashNotifications.h"
#include "KytoIdleTimer.h"
#include "KytoStopSignals.h"

#include <VorskCore/VorskLogEntry.h>
#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace KytoConverterTesting {

using namespace KytoConverterNS;

Options Parse(const std::vector<std::string>& arguments)
{
    std::vector<const char*> argv{"/usr/lib/kyto/KytoConverter"};
    for (const std::string& argument : arguments)
        argv.push_back(argument.c_str());
    return Options::Parse(static_cast<int>(argv.size()), argv.data());
}

TEST(KytoConverterOptions, SwitchesInAnyCaseWithTheirFallbacks)
{
    ::setenv("TEMP", "/from/temp", 1);
    ::setenv("TMP", "/from/tmp", 1);
    Options options = Parse({"-P:pipe1", "-T:/work", "-L:/var/log/module.log", "-I:30x", "-V:0"});
    EXPECT_EQ(options.PipeName, "pipe1");
    EXPECT_EQ(options.TemporaryPath, "/work");
    EXPECT_EQ(options.LogFile, "/var/log/module.log");
    EXPECT_EQ(options.IdleSeconds, 30u);
    EXPECT_TRUE(options.ShowConversions) << "-v counts with any value";

    options = Parse({"-p:pipe1", "-t:"});
    EXPECT_EQ(options.TemporaryPath, "/from/temp");
    EXPECT_FALSE(options.ShowConversions);
    EXPECT_EQ(options.IdleSeconds, 0u);
    ::unsetenv("TEMP");
    EXPECT_EQ(Parse({"-p:pipe1"}).TemporaryPath, "/from/tmp");
    ::unsetenv("TMP");
    const std::string fallback = Parse({"-p:pipe1"}).TemporaryPath;
    EXPECT_NE(fallback.find("/kyto-tmp-"), std::string::npos) << fallback;

    // A blank outside quotes ends the value; quotes keep it whole.
    EXPECT_EQ(Parse({"-p:x", "-t:/with blank"}).TemporaryPath, "/with");
    EXPECT_EQ(Parse({"-p:x", "-t:\"/with blank\""}).TemporaryPath, "/with blank");
    EXPECT_EQ(Parse({"-p:", "-v"}).PipeName, "");
    EXPECT_EQ(Parse({"-v"}).PipeName, "");
}

TEST(KytoConverterOptions, IdleSecondsAreLeadingDigitsClamped)
{
    const struct {
        const char* text;
        std::uint32_t seconds;
    } cases[] = {{"", 0},        {"0", 0},         {"abc", 0},       {"30x", 30},       {"+7", 7},
                 {"4294967", 4294967}, {"4294968", 4294967}, {"99999999999", 4294967}, {"-1", 4294967}, {"-0", 0}};
    for (const auto& c : cases)
        EXPECT_EQ(ParseIdleSeconds(c.text), c.seconds) << c.text;
}

// The console text the updater wrote (into a temporary file).
class ConsoleCapture {
public:
    ConsoleCapture() : m_File(std::tmpfile()) {}
    ~ConsoleCapture() { std::fclose(m_File); }
    std::FILE* File() const { return m_File; }
    std::string Text() const
    {
        std::fflush(m_File);
        std::rewind(m_File);
        std::string text;
        for (int c; (c = std::fgetc(m_File)) != EOF;)
            text.push_back(static_cast<char>(c));
        return text;
    }

private:
    std::FILE* m_File;
};

TEST(KytoConsoleUpdater, ShowsAddedEntriesOnlyWithTheSwitchAndCountsWork)
{
    for (const bool show : {false, true}) {
        ConsoleCapture console;
        std::atomic<bool> activity{false};
        Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new ConsoleUpdater(show, activity, console.File()));
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(log));
        EXPECT_TRUE(activity.exchange(false)) << "added";
        entry->SetProgress(0.5);
        EXPECT_TRUE(activity.exchange(false)) << "changed";
        entry->Close();
        EXPECT_FALSE(activity.load()) << "closed";
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> other(new Vorsk::LogEntry(log));
        activity = false;
        other->Cancel();
        EXPECT_FALSE(activity.load()) << "cancelled";
        log->AddEntry(u"Converting document: caf\u00E9.txt", Vorsk::LogEntryCallInterface::NORMAL);
        // An empty comment is an empty line.
        EXPECT_EQ(console.Text(), show ? "\n\nConverting document: caf\xC3\xA9.txt\n" : "") << show;
    }
}

TEST(KytoConsoleUpdater, LinesOfTwoThreadsNeverMix)
{
    ConsoleCapture console;
    std::atomic<bool> activity{false};
    Vorsk::SmartPtr<Vorsk::LogCallInterface> log(new ConsoleUpdater(true, activity, console.File()));
    const std::u16string a(200, u'a');
    const std::u16string b(200, u'b');
    std::thread first([&] {
        for (int i = 0; i < 300; ++i)
            log->AddEntry(a, Vorsk::LogEntryCallInterface::NORMAL);
    });
    for (int i = 0; i < 300; ++i)
        log->AddEntry(b, Vorsk::LogEntryCallInterface::NORMAL);
    first.join();
    const std::string text = console.Text();
    std::size_t lines = 0;
    for (std::size_t start = 0; start < text.size(); ++lines) {
        const std::size_t end = text.find('\n', start);
        const std::string line = text.substr(start, end - start);
        EXPECT_TRUE(line == std::string(200, 'a') || line == std::string(200, 'b'));
        start = end + 1;
    }
    EXPECT_EQ(lines, 600u);
}

class KytoIdleTimerTest : public testing::Test {
protected:
    // Milliseconds from `start` until the stop event is signalled (waiting
    // at most `limit`).
    long StopsAfter(std::chrono::milliseconds limit,
                    std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now())
    {
        m_Stop.Wait(static_cast<std::uint32_t>(limit.count()));
        return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                     std::chrono::steady_clock::now() - start)
                                     .count());
    }

    VorskThread::EventSemaphore m_Stop{true, false};
    std::atomic<bool> m_StopRequested{false};
    std::atomic<bool> m_Activity{false};
    Vorsk::InterlockedCounter m_Running;
};

TEST_F(KytoIdleTimerTest, FirstIdlePeriodStopsTheModule)
{
    IdleTimer timer(m_Stop, std::chrono::milliseconds(100), m_StopRequested, m_Activity, m_Running);
    m_Activity = true;  // the server's first entry
    // Timed from before the start: the timer's periods begin on its own
    // thread, which a busy machine may run before this one reads the clock.
    const auto start = std::chrono::steady_clock::now();
    timer.Start();
    const long waited = StopsAfter(std::chrono::milliseconds(5000), start);
    EXPECT_GE(waited, 200) << "the first period had activity";
    EXPECT_LT(waited, 5000) << "an idle period stops the module";
}

TEST_F(KytoIdleTimerTest, RunningConversionKeepsItAliveAndStopEndsAtOnce)
{
    ++m_Running;
    IdleTimer timer(m_Stop, std::chrono::milliseconds(50), m_StopRequested, m_Activity, m_Running);
    timer.Start();
    EXPECT_GE(StopsAfter(std::chrono::milliseconds(400)), 390) << "a silent conversion counts as work";
    --m_Running;
    EXPECT_LT(StopsAfter(std::chrono::milliseconds(5000)), 1000);
    IdleTimer idle(m_Stop, std::chrono::milliseconds(60000), m_StopRequested, m_Activity, m_Running);
    idle.Start();
    const auto start = std::chrono::steady_clock::now();
    idle.Stop();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

// A stop asked for by a signal that has not ended the module by the next
// idle period never will: the timer aborts the process then.
TEST(KytoIdleTimerDeathTest, StopThatHangsAbortsAPeriodLater)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            VorskThread::EventSemaphore stop(true, false);
            std::atomic<bool> requested{true};
            std::atomic<bool> activity{true};  // the period of the signal counts as active
            Vorsk::InterlockedCounter running;
            IdleTimer timer(stop, std::chrono::milliseconds(100), requested, activity, running);
            timer.Start();
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::fprintf(stderr, "still running\n");
            std::_Exit(0);
        },
        "");
}

// The first stop signal asks for the orderly end; a second, the end having
// not come, aborts at once.
TEST(KytoStopSignalsDeathTest, FirstSignalStopsSecondAborts)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            static VorskThread::EventSemaphore stop(true, false);
            static std::atomic<bool> requested{false};
            StartStopSignalThread(stop, requested);
            ::kill(::getpid(), SIGINT);
            if (stop.Wait(5000) != VorskThread::SIGNALED || !requested) {
                std::fprintf(stderr, "the first signal did not ask for the stop\n");
                std::_Exit(0);
            }
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::seconds(10));
            std::fprintf(stderr, "the second signal did not abort\n");
            std::_Exit(0);
        },
        "");
}

// Runs the program; its exit status and standard output.
std::pair<int, std::string> RunProgram(const std::string& arguments, const std::string& environment = "")
{
    const std::string output = Vorsk::Testing::CommandOutput(environment + " " + KYTO_CONVERTER_PROGRAM + " " +
                                                             arguments + "; echo \"status=$?\"");
    const std::size_t at = output.rfind("status=");
    return {std::atoi(output.c_str() + at + 7), output.substr(0, at)};
}

TEST(KytoConverterProgram, UsageInvalidFolderAndIdleEnd)
{
    const std::string usage =
        "Usage: KytoConverter -p:pipename [-t:temppath] [-l:logfile] [-i:idletime] [-v]\n"
        "\n"
        "-p: Pipename to listen to (required).\n"
        "-t: Temp path to use (default: \"TEMP\" env. var. or the private temporary folder).\n"
        "-l: File name to log to.\n"
        "-i: Number of seconds of idle time before quitting.\n"
        "-v: Whether or not to show all conversions to the console.\n"
        "\n\n";
    EXPECT_EQ(RunProgram(""), std::make_pair(0, usage));
    EXPECT_EQ(RunProgram("-p: -v"), std::make_pair(0, usage));
    EXPECT_EQ(RunProgram("-p:x -t:/etc/hostname"),
              std::make_pair(0, std::string("The provided temporary path is not valid: /etc/hostname\n\n")));

    // No client: the first period counts as active (the wait for the
    // client is logged), the second stops the module.
    Vorsk::Testing::ScratchDirectory runtime;
    const std::string log = runtime.File("module.log");
    const auto start = std::chrono::steady_clock::now();
    const auto [status, output] = RunProgram("-p:IDLE-TEST -i:1 -v -t:" + runtime.Path() + " -l:" + log,
                                             "KYTO_RUNTIME_DIR=" + runtime.Path());
    EXPECT_EQ(status, 0);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    EXPECT_EQ(output.rfind("Press CTRL+C to quit...\n\nWaiting for connection (Pipe name: \"IDLE-TEST\").\n", 0), 0u)
        << output;
    // The log file has each entry once, when it was closed.
    const std::string logged = Vorsk::Testing::ReadFile(log);
    const auto count = [&](const std::string& text) {
        std::size_t found = 0;
        for (std::size_t at = logged.find(text); at != std::string::npos; at = logged.find(text, at + 1))
            ++found;
        return found;
    };
    EXPECT_EQ(count("Waiting for connection"), 1u) << logged;
    EXPECT_EQ(count("Quitting."), 1u) << logged;
}

TEST(KytoConverterProgram, FirstStopSignalEndsItInOrder)
{
    Vorsk::Testing::ScratchDirectory runtime;
    for (const char* signal : {"INT", "TERM"}) {
        // The signal goes once the program waits for its client (its
        // pipe exists), so that it has taken the stop signals by then.
        const std::string command = "KYTO_RUNTIME_DIR=" + runtime.Path() + " " + KYTO_CONVERTER_PROGRAM +
                                    " -p:STOP-TEST -t:" + runtime.Path() +
                                    " >/dev/null 2>&1 & pid=$!; for i in $(seq 400); do [ -S '" + runtime.Path() +
                                    "/stop-test.sock' ] && break; sleep 0.05; done; kill -" + signal +
                                    " $pid; wait $pid; echo $?";
        EXPECT_EQ(std::atoi(Vorsk::Testing::CommandOutput(command).c_str()), 0) << signal;
    }
}

// The processes whose command line holds `text`, other than this one.
std::vector<pid_t> ProcessesWith(const std::string& text)
{
    std::vector<pid_t> found;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string name = entry.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::string line = Vorsk::Testing::ReadFile(entry.path().string() + "/cmdline");
        for (char& c : line)
            if (c == '\0')
                c = ' ';
        if (line.find(text) != std::string::npos && std::stoi(name) != ::getpid())
            found.push_back(std::stoi(name));
    }
    return found;
}

// A starter that dies before the module connects (its parent, a shell that
// started it in the background and then waits): the module ends, leaving
// no process and no pipe file, whether it had begun to wait or not.
TEST(KytoConverterProgram, AModuleWhoseStarterDiesEnds)
{
    for (const bool waiting : {true, false}) {
        SCOPED_TRACE(waiting);
        Vorsk::Testing::ScratchDirectory runtime;
        const std::string pipe = waiting ? "ORPHAN-WAITING" : "ORPHAN-EARLY";
        const std::string socket = runtime.Path() + "/" + (waiting ? "orphan-waiting" : "orphan-early") + ".sock";
        // The starter prints the module's pid, then (for the waiting case)
        // waits for its pipe, then sleeps in its own place.
        const std::string script = "KYTO_RUNTIME_DIR=" + runtime.Path() + " " + KYTO_CONVERTER_PROGRAM + " -p:" +
                                   pipe + " -t:" + runtime.Path() + " >/dev/null 2>&1 & echo $!; " +
                                   (waiting ? "for i in $(seq 400); do [ -S '" + socket +
                                                  "' ] && break; sleep 0.05; done; "
                                            : std::string()) +
                                   "echo ready; exec sleep 600";
        int out[2];
        ASSERT_EQ(::pipe(out), 0);
        const pid_t starter = ::fork();
        ASSERT_GE(starter, 0);
        if (starter == 0) {
            ::dup2(out[1], STDOUT_FILENO);
            ::close(out[0]);
            ::close(out[1]);
            ::execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(out[1]);
        std::string said;
        char piece[64];
        for (ssize_t got; said.find("ready") == std::string::npos && (got = ::read(out[0], piece, sizeof piece)) > 0;)
            said.append(piece, static_cast<std::size_t>(got));
        ::close(out[0]);
        const pid_t module = std::atoi(said.c_str());
        ASSERT_GT(module, 0) << said;
        const int watch = static_cast<int>(::syscall(SYS_pidfd_open, module, 0));
        ::kill(starter, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(starter, &status, 0), starter);
        if (watch >= 0) {
            // The module's end, however soon it comes (20 s: a failure).
            pollfd end = {watch, POLLIN, 0};
            EXPECT_EQ(::poll(&end, 1, 20000), 1);
            ::close(watch);
        }
        EXPECT_TRUE(ProcessesWith("-p:" + pipe).empty());
        EXPECT_FALSE(std::filesystem::exists(socket));
    }
}

TEST(KytoCrashNotifications, DumpFolderFromTheFlagFileElseBesideTheProgram)
{
    const std::string program = "/opt/kyto/bin/KytoConverter";
    EXPECT_EQ(DumpFolder(nullptr, program), "/opt/kyto/bin/../CoreDumps/");
    const struct {
        std::string content;
        const char* folder;
    } cases[] = {{"/var/dumps\r\n", "/var/dumps/"},
                 {"  /var/dumps/ \n", "/var/dumps/"},
                 {" \r\n \n", "/opt/kyto/bin/../CoreDumps/"},
                 {"", "/opt/kyto/bin/../CoreDumps/"}};
    for (const auto& c : cases)
        EXPECT_EQ(DumpFolder(&c.content, program), c.folder) << c.content;
}

TEST(KytoConverterProgram, FaultLeavesOneReportAndOneCoreInAPrivateFolder)
{
    Vorsk::Testing::ScratchDirectory scratch;
    const std::string flags = scratch.File("flags");
    const std::string dumps = scratch.File("dumps/nested");
    std::filesystem::create_directories(flags);
    ::chmod(flags.c_str(), 0700);
    Vorsk::Testing::WriteFile(flags + "/KYTO_ENABLE_PROXY_CONVERSION_DUMP.FLAG", dumps + "\n");
    // The program waits for its client; the fault comes from outside, once
    // its pipe exists (it has taken the fault signals by then).
    const std::string command = "KYTO_FLAG_DIR=" + flags + " KYTO_RUNTIME_DIR=" + scratch.Path() + " " +
                                KYTO_CONVERTER_PROGRAM + " -p:CRASH-TEST -t:" + scratch.Path() +
                                " >/dev/null 2>&1 & pid=$!; for i in $(seq 400); do [ -S '" + scratch.Path() +
                                "/crash-test.sock' ] && break; sleep 0.05; done; kill -SEGV $pid; wait $pid; echo $?";
    const int status = std::atoi(Vorsk::Testing::CommandOutput(command).c_str());
    EXPECT_NE(status, 0);
    std::size_t reports = 0;
    std::size_t cores = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dumps)) {
        const std::string name = entry.path().filename().string();
        EXPECT_EQ(name.rfind("KytoConverter_", 0), 0u) << name;
        reports += entry.path().extension() == ".txt";
        cores += entry.path().extension() == ".dmp";
        EXPECT_EQ(entry.status().permissions() & std::filesystem::perms::all,
                  std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
            << name;
    }
    EXPECT_EQ(reports, 1u);
    EXPECT_EQ(cores, 1u);
    EXPECT_EQ(std::filesystem::status(dumps).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
}

} // namespace KytoConverterTesting
