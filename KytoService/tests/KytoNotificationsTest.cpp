// The process notifications of the service program: what each logs, when
// it stops the service, switched off, without crash files; and a faulting
// child that leaves one core file, one report and message 7 in a dump
// folder made for it.

#include "KytoNotifications.h"
#include "KytoProcessLog.h"

#include "ProcessSyslogSupport.h"
#include "ServiceTestSupport.h"

#include <VorskFile/VorskFileExceptions.h>
#include <VorskThread/VorskEventSemaphore.h>
#include <VorskThread/VorskFunction.h>
#include <VorskThread/VorskThread.h>

#include <VorskBase/VorskNotificationContext.h>

#include <Platform/Utf8.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <signal.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace KytoServiceNS::Testing {

using VorskWindows::ServiceTesting::RecordingLog;

// The tests compare these texts whole with the recorded lines. Changing the wording in the
// notifications means changing it here too. The table of stops further down keeps pointers into
// some of them, which stay valid because these strings live as long as the program.
const std::string UNHANDLED = "The system is about to shutdown following an unhandled exception.";
const std::string LOW_DISK = "The system is about to shutdown because the available disk space is getting low.";
const std::string NO_DISK = "The system is about to shutdown because there is no more available disk space.";
const std::string NO_MEMORY = "The system is about to shutdown because of an out of memory condition.";
const std::string UNEXPECTED = "The system is about to shut down due to an unexpected exception.";
const std::string TERMINATE = "The system is about to shut down because the Terminate function was called.";

// Names come in the order readdir gives them, unsorted, so callers must tell files apart by name.
// Names that begin with a dot are left out, and with them "." and "..". A folder that cannot be
// opened gives an empty list, the same as an empty folder.
std::vector<std::string> FilesIn(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(directory))
            if (entry->d_name[0] != '.')
                names.emplace_back(entry->d_name);
        ::closedir(directory);
    }
    return names;
}

// Installs the notifications under test and records the process log.
class NotificationsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The system log of these tests: a socket of their own.
        ProcessSyslogPath();
        ProcessLog()->AddLog(m_Log);
    }
    void TearDown() override
    {
        // A test that never calls Install in its own process leaves m_Previous null, and then
        // there is nothing to put back.
        if (!m_Previous.IsNull())
            Vorsk::GlobalNotifications::SetNotificationInterface(m_Previous);
        ProcessLog()->RemoveLog(m_Log);
    }

    // Makes a fresh object under test and hands it the address of m_Stop, so a test sees a
    // requested stop as the event being set. The dump folder is only named here, not created,
    // which lets a test check that it stays absent. Take the new reference after each call, since
    // m_Notifications then lets go of the earlier object.
    KytoNotifications& Install(bool dumpsOn)
    {
        m_Notifications = new KytoNotifications(m_Folder.File("dumps"), dumpsOn, &m_Stop);
        m_Previous = Vorsk::GlobalNotifications::SetNotificationInterface(m_Notifications);
        return *m_Notifications;
    }
    // The cast holds because m_Log is created as a RecordingLog and is not reassigned.
    RecordingLog& Log() { return static_cast<RecordingLog&>(*m_Log); }

    // Runs a thread of the thread library that throws what `body` throws.
    template <class Body>
    static void RunFailingThread(const std::string& name, Body body)
    {
        // The exception leaves the thread's own function, so it reaches the notifications through
        // the thread library, as in the service. The thread's name matters: it appears in the
        // logged line, as in "in Kyto worker".
        VorskThread::Thread thread(name, VorskThread::MakeCallable([body](void*) -> void* {
                                       body();
                                       return nullptr;
                                   }));
        thread.Run();
        // Callers read the log straight after this, so the thread must have ended first. A failed
        // assertion here leaves only this helper, not the test that called it.
        ASSERT_TRUE(thread.Join(30000));
    }

    Vorsk::Testing::ScratchDirectory m_Folder;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log{new RecordingLog};
    // Starts unset and stays set until a test resets it. Declared before m_Notifications, so it is
    // destroyed after the fixture's reference to the object that holds its address.
    VorskThread::EventSemaphore m_Stop{true, false};
    Vorsk::SmartPtr<KytoNotifications> m_Notifications;
    Vorsk::SmartPtr<Vorsk::GlobalNotifications> m_Previous;
};

TEST_F(NotificationsTest, AnEscapedExceptionStopsTheServiceOnce)
{
    Install(false);
    RunFailingThread("Kyto worker", [] { throw VorskFile::FileException(u"The disk is gone."); });
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{
                                 "Unhandled exception (VorskFile::FileException) in Kyto worker - The disk is gone.",
                                 UNHANDLED}));
    EXPECT_TRUE(m_Stop.Posted());

    // Another: its description only. A standard exception by its class and
    // text; a context with neither.
    RunFailingThread("Second", [] { throw std::runtime_error("bad \xc3\xa9tat"); });
    // With no class and no text in the context, the line drops the class in brackets and ends in
    // "Unknown exception."
    m_Notifications->UnhandledException(Vorsk::NotificationContext("Bare", nullptr, nullptr, nullptr));
    // Three exceptions give four lines: two for the first, which sets the event, then one each for
    // the others. An exception is still described once the event is set, but the shutdown text is
    // not repeated.
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{
                                 "Unhandled exception (VorskFile::FileException) in Kyto worker - The disk is gone.",
                                 UNHANDLED,
                                 "Unhandled exception (std::runtime_error) in Second - bad \xc3\xa9tat",
                                 "Unhandled exception in Bare - Unknown exception.",
                             }));
    for (const auto severity : Log().Severities())
        EXPECT_EQ(severity, Vorsk::LogEntryCallInterface::FATAL);
}

TEST_F(NotificationsTest, ShortagesStopTheServiceOnceAndReachTheSystemLog)
{
    // The listener is opened before the first notification, so that the datagram finds a socket to
    // arrive at.
    const auto syslog = ListenToProcessSyslog();
    KytoNotifications& notifications = Install(false);
    const Vorsk::NotificationContext context;
    notifications.AvailableDiskSpaceIsGettingLow(context);
    EXPECT_TRUE(m_Stop.Posted());
    // The event is already set, so these three shortages log nothing, unlike an exception, which
    // would still be described. That is why a single line is expected below.
    notifications.AvailableDiskSpaceIsGettingLow(context);
    notifications.NoMoreAvailableDiskSpace(context);
    notifications.NoMoreAvailableMemory(context);
    EXPECT_EQ(Log().Lines(), std::vector<std::string>{LOW_DISK});
    // As an error of the service's name in the system log.
    const std::string datagram = syslog->Receive(5000);
    EXPECT_NE(datagram.find("Zorvo Kyto 3.5"), std::string::npos) << datagram;
    EXPECT_NE(datagram.find(LOW_DISK), std::string::npos) << datagram;

    // Each of the others when the event is not set yet.
    m_Stop.Reset();
    // Only a shortage that finds the event unset is logged, hence a reset before each of the two.
    // The lines add up to three with the one from above.
    notifications.NoMoreAvailableDiskSpace(context);
    m_Stop.Reset();
    notifications.NoMoreAvailableMemory(context);
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{LOW_DISK, NO_DISK, NO_MEMORY}));
    EXPECT_TRUE(m_Stop.Posted());
}

TEST_F(NotificationsTest, SwitchedOffOnlyForcedShutdownsAndCrashesCount)
{
    KytoNotifications& notifications = Install(false);
    // From here the shortages and the unhandled exception neither log nor set the event, while a
    // forced shutdown does both.
    notifications.SwitchOff();
    const Vorsk::NotificationContext context;
    notifications.AvailableDiskSpaceIsGettingLow(context);
    notifications.NoMoreAvailableDiskSpace(context);
    notifications.NoMoreAvailableMemory(context);
    notifications.UnhandledException(context);
    EXPECT_TRUE(Log().Lines().empty());
    EXPECT_FALSE(m_Stop.Posted());
    notifications.ForceShutdown(u"The index cannot go on.");
    EXPECT_EQ(Log().Lines(), std::vector<std::string>{"The index cannot go on."});
    EXPECT_TRUE(m_Stop.Posted());
    // Terminate is logged although the event is already set: its line depends neither on the event
    // nor on the switch.
    notifications.Terminate();
    EXPECT_EQ(Log().Lines().back(), TERMINATE);
}

// The notification that sets the stop event stops the service for a
// failure, with the text it logged; one that comes when the event is set
// already (a clean stop under way) changes nothing, nor do those that do not
// stop the service.
TEST_F(NotificationsTest, TheNotificationThatStopsTheServiceIsItsFailure)
{
    const Vorsk::NotificationContext context;
    Vorsk::NotificationContext named;
    // A context with a path adds "on" and that path before the full stop of the disk space texts.
    // The one without a path gives the plain texts.
    named.Path(std::string("/srv/kyto/data/Index"));
    const std::string lowOn =
        "The system is about to shutdown because the available disk space is getting low on /srv/kyto/data/Index.";
    const std::string noneOn =
        "The system is about to shutdown because there is no more available disk space on /srv/kyto/data/Index.";
    // Each row pairs a call that stops the service with the exact reason expected from it. The
    // texts are bare pointers, so the strings behind them must outlive the table.
    const std::pair<const char*, std::function<void(KytoNotifications&)>> stops[] = {
        {"The index cannot go on.", [](KytoNotifications& n) { n.ForceShutdown(u"The index cannot go on."); }},
        {"Unhandled exception in Bare - Unknown exception.",
         [](KytoNotifications& n) { n.UnhandledException(Vorsk::NotificationContext("Bare", nullptr, nullptr, nullptr)); }},
        {LOW_DISK.c_str(), [&](KytoNotifications& n) { n.AvailableDiskSpaceIsGettingLow(context); }},
        {NO_DISK.c_str(), [&](KytoNotifications& n) { n.NoMoreAvailableDiskSpace(context); }},
        {NO_MEMORY.c_str(), [&](KytoNotifications& n) { n.NoMoreAvailableMemory(context); }},
        // A shortage that names its folder says which.
        {lowOn.c_str(), [&](KytoNotifications& n) { n.AvailableDiskSpaceIsGettingLow(named); }},
        {noneOn.c_str(), [&](KytoNotifications& n) { n.NoMoreAvailableDiskSpace(named); }},
    };
    for (const auto& [text, stop] : stops) {
        SCOPED_TRACE(text);
        // The event is shared by all rounds and still set from the last one, and the failure
        // reason is kept by the notifications object. Each round therefore needs both a reset and
        // a new object.
        m_Stop.Reset();
        KytoNotifications& notifications = Install(false);
        std::u16string reason;
        // These two are logged but do not set the event, so no failure may be reported after them.
        notifications.Terminate();
        notifications.UnexpectedException();
        EXPECT_FALSE(notifications.StoppedForFailure(reason));
        stop(notifications);
        EXPECT_TRUE(m_Stop.Posted());
        ASSERT_TRUE(notifications.StoppedForFailure(reason));
        EXPECT_EQ(Platform::NarrowToUtf8(reason), text);
        // The first stays the reason.
        notifications.ForceShutdown(u"A later one.");
        EXPECT_TRUE(notifications.StoppedForFailure(reason));
        EXPECT_EQ(Platform::NarrowToUtf8(reason), text);
    }
    // During a clean stop: the forced shutdown and the exception logged, and
    // the stop stays clean.
    KytoNotifications& notifications = Install(false);
    // The event is left set by the last round on purpose, to stand for a stop already under way.
    // The log still holds the lines of every round, so only what follows this count is compared.
    const std::size_t logged = Log().Lines().size();
    for (const auto& [text, stop] : stops)
        stop(notifications);
    std::u16string reason;
    EXPECT_FALSE(notifications.StoppedForFailure(reason));
    const std::vector<std::string> lines = Log().Lines();
    // Seven calls leave two lines: the forced shutdown and the exception. The five shortages are
    // silent while the event is set, and the exception does not add the shutdown text.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + static_cast<std::ptrdiff_t>(logged), lines.end()),
              (std::vector<std::string>{"The index cannot go on.", "Unhandled exception in Bare - Unknown exception."}));
}

TEST_F(NotificationsTest, WithoutDumpsNoFilesAndNoMessage7)
{
    KytoNotifications& notifications = Install(false);
    notifications.UnexpectedException();
    notifications.Terminate();
    // With dumps off, a null crash information must be accepted and leave no line, so three calls
    // give two lines.
    notifications.UnhandledExceptionInfo(nullptr);
    EXPECT_EQ(Log().Lines(), (std::vector<std::string>{UNEXPECTED, TERMINATE}));
    EXPECT_FALSE(m_Stop.Posted());
    // Not even the folder may be created when dumps are off.
    EXPECT_EQ(::access(m_Folder.File("dumps").c_str(), F_OK), -1);
}

// A sink for the faulting child: each closed entry a line, with write(2).
class LineFile : public Vorsk::LogCallInterface {
public:
    // Append mode puts each line after the one before, and mode 0600 keeps the file to its owner.
    explicit LineFile(const std::string& path) : m_File(::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600)) {}
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    // The text is taken when the entry closes; the other events are ignored, so an entry gives one
    // line. Writing straight to the descriptor leaves nothing in a buffer that the child's abort
    // would lose.
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry) override
    {
        const std::string line = Platform::NarrowToUtf8(entry->GetComment()) + "\n";
        [[maybe_unused]] const ssize_t written = ::write(m_File, line.data(), line.size());
    }
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}

private:
    int m_File;
};

// Core files are written where gdb is (elsewhere the file stays empty).
bool WritesCores()
{
    // Decides only whether the core file must have content; its name is expected in either case.
    return ::access("/usr/bin/gdb", X_OK) == 0;
}

// The volatile target keeps the store from being optimised away, and noinline keeps the null
// argument at the call apart from the write.
__attribute__((noinline)) void Fault(volatile int* target)
{
    *target = 1;
}

TEST_F(NotificationsTest, AFaultingChildLeavesItsCrashFilesAndMessage7)
{
    // Several levels deep and not created by the test, so the notifications have to make the whole
    // path.
    const std::string folder = m_Folder.File("Dumps/Of/The/Service");
    // The child's memory is gone when it dies, so its log comes back to the parent through this
    // file.
    const std::string lines = m_Folder.File("lines");
    // Sanitizers' shadow memory makes a core file take minutes.
    if (!Vorsk::Testing::PoolCountsAllocations())
        GTEST_SKIP() << "a sanitizer is on";
    // The block runs in a child process, so the log, the notifications and the interface set there
    // do not touch the parent's fixture. The write through null must end in SIGABRT, after the
    // fatal error text has reached standard error.
    EXPECT_EXIT(
        {
            ProcessLog()->AddLog(new LineFile(lines));
            m_Notifications = new KytoNotifications(folder, true, &m_Stop);
            Vorsk::GlobalNotifications::SetNotificationInterface(m_Notifications);
            Fault(nullptr);
        },
        ::testing::KilledBySignal(SIGABRT), "FATAL ERROR OCCURED!");

    struct stat status;
    ASSERT_EQ(::stat(folder.c_str(), &status), 0);
    // The mask drops the file type bits and leaves the permissions: the folder must be open to its
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    const std::vector<std::string> files = FilesIn(folder);
    std::string core;
    std::string report;
    // Whatever does not end in .dmp counts as the report. Only the last name of each kind is kept,
    // so the number of files is checked next.
    for (const std::string& name : files)
        (name.ends_with(".dmp") ? core : report) = name;
    ASSERT_EQ(files.size(), 2u);
    ASSERT_TRUE(report.ends_with(".txt")) << report;
    EXPECT_TRUE(report.starts_with("KytoServiceTests_")) << report;
    ASSERT_EQ(::stat((folder + "/" + report).c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    if (WritesCores()) {
        ASSERT_EQ(::stat((folder + "/" + core).c_str(), &status), 0);
        EXPECT_GT(status.st_size, 0);
    }

    const std::string logged = Vorsk::Testing::ReadFile(lines);
    // One message must name both files with their full paths, the core first, then the report, as
    // they were found in the folder.
    EXPECT_NE(logged.find("A core dump has been written to " + folder + "/" + core + " and " + folder + "/" + report +
                          ".\n"),
              std::string::npos)
        << logged;
    // The fault is also reported as an unhandled exception. The search stops after "in " because
    // the thread's name is not part of what is tested.
    EXPECT_NE(logged.find("Unhandled exception (Vorsk::SEHException) in "), std::string::npos) << logged;
    EXPECT_NE(logged.find(UNHANDLED), std::string::npos) << logged;
}

} // namespace KytoServiceNS::Testing
