// The service frame: foreground runs and their log, remembered stops,
// control handling, unit files (checked by systemd-analyze where it
// exists), and a service process answering its signals and reporting its
// states to a test notification socket.

#include <VorskWindows/VorskService.h>
#include <VorskWindows/VorskWindowsExceptions.h>

#include <Platform/ServiceControl.h>

#include "DatagramTestSupport.h"
#include "ServiceTestSupport.h"

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

// Exercises the service frame inside the test process and in a spawned child. In process, the
// fixture gives FrameService a RecordingLog, and the tests compare the recorded lines with the
// expected text. For the child, StartService points NOTIFY_SOCKET at a socket the test already
// holds, so state changes arrive there one by one, while the child's standard error goes to a file
// that is read after waitpid. Installation and process type depend on environment variables of the
// whole process, so the fixture clears them after each test.
extern char** environ;

namespace VorskWindows::ServiceTesting {

// A service of this test program; its pause throws what it is told to.
class FrameService : public Service {
public:
    explicit FrameService(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                          const std::u16string& dependencies = u"")
        : Service(log, u"kyto-frame-test", u"Kyto frame test", 0x7, dependencies)
    {
    }
    // Adds nothing to the base loop, so the lines marked Service::Run in the expected logs come
    // from the frame itself.
    void Run() override { Service::Run(); }
    using Service::GetDependencies;

    // Set before Handler is called; with 0 the pause returns normally.
    int pauseThrows = 0;  // 1: a library exception, 2: something else

protected:
    std::u16string GetDescription() const override { return u"frame test"; }
    void CtrlPause() override
    {
        // The first kind carries a text that Handler can log. The int below belongs to no
        // exception class, so only a catch-all can stop it, and the log then has no text of its
        // own to show.
        if (pauseThrows == 1)
            throw WindowsException(u"pause refused");
        if (pauseThrows == 2)
            throw 42;
    }
};

// A file that cannot be opened gives an empty string, not an error, so a missing file shows up as
// a failed comparison in the caller.
std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ServiceTest : public ::testing::Test {
protected:
    // Each test gets a new log, so line numbers and counts start from zero.
    void SetUp() override { m_Log = new RecordingLog; }
    // This runs after a failed ASSERT as well, so a test that returns early leaves no variable
    // behind for the next one.
    void TearDown() override
    {
        unsetenv("KYTO_SYSTEMD_UNIT_DIR");
        unsetenv("KYTO_SERVICE_USER");
        unsetenv("INVOCATION_ID");
    }
    // The cast is unchecked: m_Log must still hold the RecordingLog made in SetUp.
    RecordingLog& Log() { return static_cast<RecordingLog&>(*m_Log); }

    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::Testing::ScratchDirectory m_Folder;
};

TEST_F(ServiceTest, ForegroundRunLogsEveryStepAndReportsNothing)
{
    FrameService service(m_Log);
    // ContinueStart returns only when the service has stopped, so it needs a thread of its own
    // while this one calls Stop.
    std::thread runner([&] { service.ContinueStart(false, nullptr, nullptr); });
    // Stop must come after this line is logged. An earlier stop would be remembered and logged
    // ahead of the running line, and the exact list below would not match.
    ASSERT_TRUE(Log().WaitFor("Service::Run; The service is running."));
    service.Stop();
    // The closing lines are logged on the runner's thread, so the log is complete only after the
    // join.
    runner.join();
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{
                                 "Service::Start; Starting the service...",
                                 "Service::Run; The service is running.",
                                 "Service::Stop; Attempt to stop the service.",
                                 "Service::Run; The service stop is pending...",
                                 "Service::Start; The service is stopped.",
                             }));
    EXPECT_EQ(service.GetCurrentState(), Platform::SERVICE_STOPPED);
}

TEST_F(ServiceTest, AStopBeforeTheLoopIsRemembered)
{
    FrameService service(m_Log);
    // No later Stop follows in this test: if the frame lost this one, ContinueStart would never
    // return.
    service.Stop();
    service.ContinueStart(false, nullptr, nullptr);  // returns at once
    EXPECT_EQ(Log().Lines().front(), "Service::Stop; Attempt to stop the service.");
    EXPECT_EQ(Log().Lines().back(), "Service::Start; The service is stopped.");
}

TEST_F(ServiceTest, HandlerLogsWhatEscapesTheControls)
{
    FrameService service(m_Log);
    service.Handler(99);  // ignored
    service.pauseThrows = 1;
    service.Handler(Platform::SERVICE_CONTROL_PAUSE);
    service.pauseThrows = 2;
    service.Handler(Platform::SERVICE_CONTROL_PAUSE);
    service.Handler(Platform::SERVICE_CONTROL_STOP);
    // Both exceptions end inside Handler, so the stop after them is still carried out. The unknown
    // control 99 leaves no line, which is why the list starts with the refused pause.
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{
                                 "Service::Handler; pause refused",
                                 "Service::Handler; Unknown exception.",
                                 "Service::Stop; Attempt to stop the service.",
                             }));
    EXPECT_EQ(Log().Severities()[0], Vorsk::LogEntryCallInterface::ERROR);
}

TEST_F(ServiceTest, InstallWritesAUnitThatRunsAsRoot)
{
    setenv("KYTO_SYSTEMD_UNIT_DIR", m_Folder.Path().c_str(), 1);
    FrameService service(m_Log, u"syslog,network-online.target");
    // The comma-separated list becomes names that each end in a NUL, with one more NUL to end the
    // list: 6 + 1 + 21 + 1 + 1 = 30 characters. The length is given because the literal would
    // otherwise be cut at its first NUL.
    EXPECT_EQ(service.GetDependencies(), std::u16string(u"syslog\0network-online.target\0\0", 30));
    service.Install(true);
    const std::string unitPath = m_Folder.File("kyto-frame-test.service");
    const std::string unit = FileText(unitPath);
    std::string program(4096, '\0');
    // readlink writes no terminating NUL and returns the length, so the buffer is cut to that
    // length before the path is compared with ExecStart.
    program.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", program.data(), program.size())));
    // Each line is searched with its newline, so a longer line that merely starts the same does
    // not match. A dependency without a suffix gets .service, as syslog does, while
    // network-online.target keeps its own.
    for (const std::string& line : {std::string("Description=Kyto frame test"), std::string("Type=notify"),
                                    "ExecStart=\"" + program + "\"",
                                    std::string("After=syslog.service"), std::string("Wants=syslog.service"),
                                    std::string("After=network-online.target"), std::string("LimitCORE=infinity"),
                                    std::string("RuntimeDirectory=kyto"), std::string("StateDirectory=kyto")})
        EXPECT_NE(unit.find(line + "\n"), std::string::npos) << line << "\n" << unit;
    // The service runs as root: the scheduler's run-as accounts need it.
    EXPECT_EQ(unit.find("User="), std::string::npos) << unit;
    std::vector<std::string> lines = Log().Lines();
    // Install removes an earlier registration first, so a first installation logs the two
    // Uninstall lines too. The count is asserted because the checks below index up to 4.
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Service::Install; Installing the service...");
    EXPECT_EQ(lines[1], "Service::Uninstall; Uninstalling the service...");
    EXPECT_EQ(lines[2], "Service::Uninstall; The service is uninstalled.");
    // The fourth line depends on the machine, so its text is checked only where systemd does not
    // run.
    if (!Platform::ServiceManagerRunning()) {
        EXPECT_NE(lines[3].find("systemd does not run here"), std::string::npos) << lines[3];
    }
    EXPECT_EQ(lines[4], "Service::Install; The service is installed.");
    if (std::system("command -v systemd-analyze >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("systemd-analyze verify '" + unitPath + "'").c_str()), 0);
    }

    // The accounts of the unit and of the conversion modules, the group of
    // the administrators.
    EXPECT_EQ(FileText(m_Folder.File("kyto-frame-test.conf")),
              "# The system accounts of the Kyto service.\n"
              "u kyto - \"Kyto document search service\"\n"
              "u kyto-convert - \"Kyto document conversion\"\n"
              "g kyto-admin -\n");

    // Installing without the create flag only removes the registration;
    // uninstalling what is not installed only logs.
    service.Install(false);
    // access returns 0 for a file that exists, so both the unit and the accounts file must be
    // gone.
    EXPECT_NE(::access(unitPath.c_str(), F_OK), 0);
    EXPECT_NE(::access(m_Folder.File("kyto-frame-test.conf").c_str(), F_OK), 0);
    // Counted here so that only the lines of the next Uninstall are measured, not those of the
    // installs above.
    const std::size_t before = Log().Lines().size();
    service.Uninstall();
    EXPECT_EQ(Log().Lines().size(), before + 2);

    // Never as root; never into a folder that is not there.
    setenv("KYTO_SERVICE_USER", "root", 1);
    try {
        service.Install(true);
        // Reached only if Install does not throw; FAIL then also leaves the test.
        FAIL();
    } catch (const WindowsException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Service::Install; CreateService (Operation not permitted)");
    }
    // KYTO_SERVICE_USER is still root here, yet the error expected below is about the folder and
    // comes from the Uninstall step, so that step runs before the account is refused.
    setenv("KYTO_SYSTEMD_UNIT_DIR", m_Folder.File("missing").c_str(), 1);
    try {
        service.Install(true);
        FAIL();
    } catch (const WindowsException& error) {
        EXPECT_EQ(error.WhatUtf8(), "Service::Uninstall; OpenSCManager (No such file or directory)");
    }
}

TEST_F(ServiceTest, ProcessTypes)
{
    // systemd sets this variable for the services it starts; with it the process counts as a
    // service whether or not it has a terminal.
    setenv("INVOCATION_ID", "0123", 1);
    EXPECT_EQ(Service::GetProcessType(), Service::RUNS_AS_SERVICE);
    unsetenv("INVOCATION_ID");
    // The tests may run from a terminal or from a script, so the expected value follows standard
    // input.
    EXPECT_EQ(Service::GetProcessType(), ::isatty(STDIN_FILENO) ? Service::RUNS_INTERACTIVE : Service::RUNS_OTHERWISE);
    // The mask 0xE leaves bit 0 out of the comparison; on a terminal the three bits above it must
    // be clear.
    EXPECT_EQ(Service::GetProcessType(::getpid()) & 0xE, ::isatty(STDIN_FILENO) ? 0 : Service::RUNS_OTHERWISE);
    // 0x7FFFFFF0 is 2147483632, far above the highest process id Linux hands out, so no such
    // process can exist.
    EXPECT_THROW(Service::GetProcessType(0x7FFFFFF0), WindowsException);
}

// Starts the test service with the notification socket and systemd's
// invocation id in its environment, its standard error into `errors`.
pid_t StartService(const std::string& socket, const std::string& errors, bool fail)
{
    // The two own values go in first and inherited ones of the same name are skipped below, so
    // each name occurs once. Both prefixes are 14 characters long with their equals sign.
    std::vector<std::string> variables{"NOTIFY_SOCKET=" + socket, "INVOCATION_ID=5eb1ce"};
    for (char** variable = environ; *variable != nullptr; ++variable)
        if (std::strncmp(*variable, "NOTIFY_SOCKET=", 14) != 0 && std::strncmp(*variable, "INVOCATION_ID=", 14) != 0)
            variables.emplace_back(*variable);
    // These pointers lead into the strings of `variables`, so that vector must be complete by now
    // and outlive the spawn; growing it could move the strings.
    std::vector<char*> environment;
    for (std::string& variable : variables)
        environment.push_back(variable.data());
    environment.push_back(nullptr);
    std::string program = VORSK_SERVICE_TEST_PROGRAM;
    std::string argument = "fail";
    // Without `fail` the second entry already ends the list; with it the third one does.
    char* arguments[] = {program.data(), fail ? argument.data() : nullptr, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions take effect in the child only; the test keeps its own standard streams.
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t child = 0;
    // posix_spawn returns the error number itself, and it takes the program as a path without
    // searching PATH.
    EXPECT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environment.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    return child;
}

TEST_F(ServiceTest, AServiceAnswersItsSignalsAndReportsItsStates)
{
    const std::string socketPath = m_Folder.File("notify");
    // Opened before the child starts, so that its first message finds a receiver.
    Testing::DatagramSocket notify(socketPath);  // systemd's notification socket
    const std::string errors = m_Folder.File("errors");
    const pid_t child = StartService(socketPath, errors, false);
    ASSERT_GT(child, 0);
    EXPECT_EQ(notify.Receive(10000), "STATUS=Starting");
    // Signals are sent only after this message: by default SIGUSR1 ends a process that has not yet
    // set up its handling.
    EXPECT_EQ(notify.Receive(10000), "READY=1\nSTATUS=Running");
    EXPECT_EQ(Service::GetProcessType(child), Service::RUNS_AS_SERVICE);
    ::kill(child, SIGUSR1);
    EXPECT_EQ(notify.Receive(10000), "STATUS=Paused");
    ::kill(child, SIGUSR2);
    EXPECT_EQ(notify.Receive(10000), "STATUS=Continued");
    ::kill(child, SIGHUP);  // interrogated: nothing to say
    // An empty result means that nothing came in time. This wait is expected to run out, so it is
    // much shorter than the others.
    EXPECT_EQ(notify.Receive(300), "");
    ::kill(child, SIGTERM);
    EXPECT_EQ(notify.Receive(10000), "STOPPING=1\nSTATUS=Stopping");
    EXPECT_EQ(notify.Receive(10000), "STATUS=Stopped");
    int status = 0;
    // Waiting for the exit also makes sure that the child has written all its log before the file
    // is read.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string log = FileText(errors);
    // Presence is checked, not order. The two Service::Main lines are what a run as a service adds
    // to the five of the foreground run.
    for (const char* line : {"Service::Start; Starting the service...", "Service::Main; The service start is pending...",
                             "Service::Run; The service is running.", "Service::Stop; Attempt to stop the service.",
                             "Service::Run; The service stop is pending...", "Service::Main; The service is stopped.",
                             "Service::Start; The service is stopped."})
        EXPECT_NE(log.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << log;
}

TEST_F(ServiceTest, AFailingServiceStillReportsStopped)
{
    const std::string socketPath = m_Folder.File("notify");
    Testing::DatagramSocket notify(socketPath);  // systemd's notification socket
    const std::string errors = m_Folder.File("errors");
    const pid_t child = StartService(socketPath, errors, true);
    ASSERT_GT(child, 0);
    EXPECT_EQ(notify.Receive(10000), "STATUS=Starting");
    // No READY=1 comes in between: a start that fails goes straight from Starting to Stopped.
    EXPECT_EQ(notify.Receive(10000), "STATUS=Stopped");
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // The exit code is 0 here too, so the failure shows in the log and in the missing READY=1, not
    // in the exit status.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_NE(FileText(errors).find("Service::Main; initialisation failed\n"), std::string::npos) << FileText(errors);
}

} // namespace VorskWindows::ServiceTesting
