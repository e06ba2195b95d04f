// Jobs run as their accounts: real logons need root and the account tools;
// a process without the privilege to change ids is made with setpriv.
// The protected password and its key file.

#include "EngineTestSupport.h"

#include <VorskScheduler/VorskScheduler.h>
#include <VorskScheduler/VorskUserInfo.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskWindows/VorskImpersonation.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace VorskSchedulerNS {
namespace {

using Testing::ClockScope;
using Testing::Local;
using Testing::RecordingLog;
using Testing::RecordingTask;
using Testing::SimulatedClock;
using Testing::StateDirectoryScope;
using Testing::TestScheduler;

// Carries the state directory from RunAsTest to the child process. RunAsChildTest skips itself
// while this is unset, so an ordinary run of the whole program does not start that half on its
// own.
constexpr const char* RUN_AS_CHILD_VARIABLE = "KYTO_SCHEDULER_RUN_AS_CHILD";
constexpr const char* USER = "kyt-sched";
constexpr const char* PASSWORD = "Sched-Horse-42";

// Runs this test program again, with `filter`, an environment variable and
// an optional command before it; its exit status.
int RunChild(const std::vector<std::string>& prefix, const std::string& filter, const std::string& value)
{
    std::string self(4096, '\0');
    // readlink writes no terminator and returns the byte count, so the buffer is cut to that
    // length. Without this the path would keep thousands of zero bytes behind it.
    self.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", self.data(), self.size())));
    const pid_t child = ::fork();
    // The child does not leave this block: execvp replaces it, or _exit(127) ends it without
    // running the parent's exit handlers or flushing its copied output buffers a second time.
    if (child == 0) {
        ::setenv(RUN_AS_CHILD_VARIABLE, value.c_str(), 1);
        std::vector<std::string> words = prefix;
        words.push_back(self);
        words.push_back("--gtest_filter=" + filter);
        // execvp wants pointers to writable characters. They point into the strings of `words`,
        // which must not grow or be reordered once this list is built.
        std::vector<char*> arguments;
        for (std::string& word : words)
            arguments.push_back(word.data());
        arguments.push_back(nullptr);
        ::execvp(arguments[0], arguments.data());
        ::_exit(127);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child killed by a signal has no exit status. It is reported as 128, which is not zero and
    // so cannot pass for success.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
}

// A scheduler on simulated time with one job as `user` and one as the process.
struct RunAsFixture {
    // Members are built in declaration order, so the simulated clock is in force before the
    // scheduler and the jobs exist. The constructor of a job's UserInfo data seals the password
    // under the key file, so the state directory must be set before a fixture is made.
    explicit RunAsFixture(const std::string& user, const std::string& password)
        : Clock(new SimulatedClock(Local(2026, 5, 4, 12))), Scope(Clock), Log(new RecordingLog),
          Scheduler(new TestScheduler(Vorsk::SmartPtr<Vorsk::LogCallInterface>(Log.Get()),
                                      Vorsk::SmartPtr<VorskConfig::XMLConfig>(new VorskConfig::XMLConfig))),
          AsUser(new RecordingTask), AsProcess(new RecordingTask)
    {
        const auto job = Scheduler->CreateJob();
        job->AddTask(Vorsk::SmartPtr<Task>(AsUser.Get()));
        job->CreateSchedule()->PutStartDate(Local(2026, 5, 4, 12, 0, 5));
        // The first argument is the domain, left empty for a local account. A new UserInfo is
        // disabled, so without the PutEnabled that follows the account would be stored but the job
        // would not be marked to run as it.
        job->GetUserInfo()->Put(u"", Platform::WidenUtf8(user), Platform::WidenUtf8(password));
        job->GetUserInfo()->PutEnabled(true);
        job->PutEnabled(true);
        UserJob = job;
        const auto other = Scheduler->CreateJob();
        other->AddTask(Vorsk::SmartPtr<Task>(AsProcess.Get()));
        // Both jobs fall due at the same second, five seconds after the clock's start. A failed
        // logon in one can then be compared with an undisturbed run of the other.
        other->CreateSchedule()->PutStartDate(Local(2026, 5, 4, 12, 0, 5));
        other->PutEnabled(true);
    }
    // Also reached after Run() or a test has stopped the scheduler, so Stop() has to accept a
    // second call.
    ~RunAsFixture() { Scheduler->Stop(); }

    // Runs both jobs; false when the user's job did not end in time.
    bool Run()
    {
        // The clock reaches the due time before the scheduler starts, so both jobs are due at once
        // and no further clock step is needed.
        Clock->RunTo(Local(2026, 5, 4, 12, 0, 5));
        Scheduler->Start();
        if (!AsProcess->WaitForRuns(1))
            return false;
        // IsRunning() is false before a run as well as after it, so a nonzero end date is needed
        // to tell that a run took place. The wait is at most 2000 polls of 5 ms, about ten
        // seconds.
        for (int i = 0; i < 2000 && (UserJob->IsRunning() || UserJob->GetExecutionEndDate().UTCTime() == 0); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        Scheduler->Stop();
        return !UserJob->IsRunning();
    }

    Vorsk::SmartPtr<SimulatedClock> Clock;
    ClockScope Scope;
    Vorsk::SmartPtr<RecordingLog> Log;
    Vorsk::SmartPtr<TestScheduler> Scheduler;
    Vorsk::SmartPtr<RecordingTask> AsUser;
    Vorsk::SmartPtr<RecordingTask> AsProcess;
    Vorsk::SmartPtr<Job> UserJob;
};

// PAM's password module faults when ThreadSanitizer intercepts it.
bool LogonsWork()
{
#if defined(__SANITIZE_THREAD__)
    return false;
#else
    return Vorsk::Testing::SystemAccounts::Available();
#endif
}

// The user's task is held inside its work while this thread checks its own id and the other job
// runs to its end. This shows that the change of ids is confined to the thread of the run.
TEST(RunAsTest, TasksRunAsTheAccountWhileOtherThreadsKeepTheirIds)
{
    if (!LogonsWork())
        GTEST_SKIP() << "logging users on needs root and useradd";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser(USER);
    accounts.SetPassword(USER, PASSWORD);
    const uid_t uid = Vorsk::Testing::SystemAccounts::Uid(USER);
    const StateDirectoryScope state;

    RunAsFixture fixture(USER, PASSWORD);
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> inside{false};
    fixture.AsUser->PutWork([&] {
        inside = true;
        released.wait();
    });
    fixture.Clock->RunTo(Local(2026, 5, 4, 12, 0, 5));
    fixture.Scheduler->Start();
    // Nothing may be checked before the task is inside its work, since until then the thread may
    // not have taken the account's ids.
    while (!inside)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(::geteuid(), 0u); // this thread, while the run acts as the user
    // The second job ends while the first is still blocked, so the two cannot be sharing one
    // thread.
    ASSERT_TRUE(fixture.AsProcess->WaitForRuns(1));
    release.set_value();
    ASSERT_TRUE(fixture.AsUser->WaitForRuns(1));
    fixture.Scheduler->Stop();
    // One id is recorded for one run: the account's for the first job, root's 0 for the second.
    EXPECT_EQ(fixture.AsUser->Uids(), std::vector<uid_t>{uid});
    EXPECT_EQ(fixture.AsProcess->Uids(), std::vector<uid_t>{0});
    EXPECT_EQ(fixture.UserJob->GetErrorCode(), Job::NO_ERROR);
    EXPECT_TRUE(fixture.Log->Errors().empty());
    for (const auto& entry : fixture.Log->Entries())
        EXPECT_EQ(entry.Text.find(PASSWORD), std::string::npos);
}

TEST(RunAsTest, AWrongPasswordFailsTheRunOnly)
{
    if (!LogonsWork())
        GTEST_SKIP() << "logging users on needs root and useradd";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser(USER);
    accounts.SetPassword(USER, PASSWORD);
    const StateDirectoryScope state;

    // The account exists and has a password, so the logon fails on the password alone. The logon
    // comes before the tasks, hence no run of AsUser, while the other job still runs once.
    RunAsFixture fixture(USER, "not-the-password");
    ASSERT_TRUE(fixture.Run());
    EXPECT_EQ(fixture.AsUser->Runs(), 0u);
    EXPECT_EQ(fixture.AsProcess->Runs(), 1u);
    EXPECT_EQ(fixture.UserJob->GetErrorCode(), Job::LOGON_FAILED);
    EXPECT_EQ(fixture.Log->Errors().size(), 1u);
}

TEST(RunAsTest, WithoutThePrivilegeTheRunFailsWithAccessDenied)
{
    if (!LogonsWork())
        GTEST_SKIP() << "logging users on needs root and useradd";
    if (::access("/usr/bin/setpriv", X_OK) != 0)
        GTEST_SKIP() << "needs setpriv";
    Vorsk::Testing::SystemAccounts accounts;
    accounts.AddUser(USER);
    accounts.SetPassword(USER, PASSWORD);
    const StateDirectoryScope state;
    // When root executes a program, the kernel grants it what is in the inheritable set or the
    // bounding set, so both capabilities have to leave both sets. The child is still uid 0 but
    // cannot change ids. It uses the account made here and, through the passed path, the same
    // state directory.
    EXPECT_EQ(RunChild({"setpriv", "--bounding-set=-setuid,-setgid", "--inh-caps=-setuid,-setgid", "--"},
                       "RunAsChildTest.RunWithoutPrivilege", state.Path()),
              0);
}

// Runs in the child of the test above, without CAP_SETUID.
TEST(RunAsChildTest, RunWithoutPrivilege)
{
    const char* directory = std::getenv(RUN_AS_CHILD_VARIABLE);
    if (directory == nullptr)
        GTEST_SKIP() << "run by RunAsTest.WithoutThePrivilegeTheRunFailsWithAccessDenied";
    // Must come before the fixture, whose constructor already needs the key to seal the password.
    UserInfo::PutStateDirectory(directory);
    RunAsFixture fixture(USER, PASSWORD);
    ASSERT_TRUE(fixture.Run());
    EXPECT_EQ(fixture.AsUser->Runs(), 0u);
    EXPECT_EQ(fixture.AsProcess->Runs(), 1u);
    // The password is right here, yet the code is the same as for a wrong one. Only the logged
    // text, which holds the system's message for EPERM, tells the two failures apart.
    EXPECT_EQ(fixture.UserJob->GetErrorCode(), Job::LOGON_FAILED);
    const std::vector<std::string> errors = fixture.Log->Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find(std::strerror(EPERM)), std::string::npos) << errors[0];
}

TEST(UserInfoTest, PasswordIsSealedUnderAKeyOnlyItsOwnerMayUse)
{
    const StateDirectoryScope state;
    Vorsk::SmartPtr<UserInfo> account(new UserInfo);
    EXPECT_FALSE(account->GetEnabled());
    account->Put(u"", u"someone", u"Sécret-☃");
    std::u16string domain;
    std::u16string user;
    account->Get(domain, user);
    EXPECT_EQ(user, u"someone");

    // The key file exists once the first password has been put. It is 32 bytes long and open to
    // its owner alone.
    const std::string key = state.Path() + "/scheduler.key";
    struct stat status {};
    ASSERT_EQ(::stat(key.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(status.st_size, 32);

    Vorsk::SmartPtr<VorskConfig::XMLConfig> config(new VorskConfig::XMLConfig);
    const auto section = config->GetSection(u"/")->CreateSection(u"UserInfo", u"");
    account->Save(*section);
    const std::u16string sealed = section->GetValue(u"Password")->AsWString();
    // The search uses the plain ASCII part of the password, so a different encoding of the
    // accented letter or the snowman could not hide a readable copy.
    EXPECT_EQ(sealed.find(u"cret"), std::u16string::npos);
    // Each sealing takes a new nonce.
    account->Put(u"", u"someone", u"Sécret-☃");
    const auto again = config->GetSection(u"/")->CreateSection(u"Again", u"");
    account->Save(*again);
    EXPECT_NE(again->GetValue(u"Password")->AsWString(), sealed);

    // Loaded elsewhere, the account keeps the sealed form; a form this key
    // did not make cannot be opened (the logon fails before PAM is asked).
    Vorsk::SmartPtr<UserInfo> loaded(new UserInfo);
    const auto foreign = config->GetSection(u"/")->CreateSection(u"Foreign", u"");
    foreign->CreateValue(u"Domain", std::u16string());
    foreign->CreateValue(u"UserName", std::u16string(u"someone"));
    // As long as a genuine sealed password, so the refusal is due to the content and not to a
    // wrong length. Load() accepts it without opening it, and the error appears at Impersonate().
    foreign->CreateValue(u"Password", std::u16string(sealed.size(), u'0'));
    foreign->CreateValue(u"Enabled", true);
    loaded->Load(*foreign);
    EXPECT_TRUE(loaded->GetEnabled());
    EXPECT_THROW(loaded->Impersonate(), UserInfo::ProtectionException);

    // A key others may read is refused.
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    EXPECT_THROW(account->Put(u"", u"someone", u"x"), UserInfo::ProtectionException);
    // With the mode restored the same call succeeds, which shows that the file's mode caused the
    // refusal and that it is checked again on a later use.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    account->Put(u"", u"someone", u"x");
}

} // namespace
} // namespace VorskSchedulerNS
