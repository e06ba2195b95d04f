/*
 * Covers the path from a fault or std::terminate to the process-wide notification interface. The
 * first tests check how that interface is swapped and counted, how a NotificationContext is
 * streamed, and how fault codes and signals become text. The last ones let a process really fail:
 * an interface that writes markers to stderr is installed, a named thread with its own SEHInit
 * runs the faulting code, and the parent matches the output. These run in child processes because
 * the fault ends the process.
 */
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>
#include <VorskBase/VorskSEHInit.h>

#include <Platform/FaultSignals.h>
#include <Platform/ThreadIdentity.h>
#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>

namespace {

using namespace Vorsk;
using Vorsk::Testing::Bytes;
using Vorsk::Testing::Decode;
using Vorsk::Testing::Encode;
using Vorsk::Testing::Hex;

// Counts what reaches it; used as a host's interface.
class CountingNotifications : public GlobalNotifications {
public:
    void UnhandledException(const NotificationContext& context) override
    {
        ++m_Unhandled;
        m_ThreadName = context.ThreadName();
    }
    void ForceShutdown(const std::u16string& reason) override { m_Reason = reason; }

    int m_Unhandled = 0;
    std::string m_ThreadName;
    std::u16string m_Reason;
};

// Restores the interface a test replaced.
class NotificationsTest : public testing::Test {
protected:
    // The interface is shared by the process, so the one found at the start is held here and put
    // back in the destructor, even when an assertion left the test early.
    NotificationsTest() : m_Previous(GlobalNotifications::GetNotificationInterface()) {}
    ~NotificationsTest() override { GlobalNotifications::SetNotificationInterface(m_Previous); }

    SmartPtr<GlobalNotifications> m_Previous;
};

TEST_F(NotificationsTest, InstallingReturnsTheInterfaceBeforeAndNeverLeavesNone)
{
    const SmartPtr<GlobalNotifications> defaultInterface = GlobalNotifications::GetNotificationInterface();
    ASSERT_TRUE(defaultInterface);

    SmartPtr<CountingNotifications> host(new CountingNotifications);
    EXPECT_EQ(GlobalNotifications::SetNotificationInterface(host).Get(), defaultInterface.Get());
    EXPECT_EQ(GlobalNotifications::GetNotificationInterface().Get(), host.Get());
    // One reference belongs to the local host pointer and one to the installed slot. The pointers
    // returned by the calls above were temporaries and are already gone.
    EXPECT_EQ(host->NbRef(), 2);

    // Installing the installed one, or none, changes nothing.
    EXPECT_EQ(GlobalNotifications::SetNotificationInterface(host).Get(), host.Get());
    // Null is ignored, so callers can use the result of GetNotificationInterface without testing
    // it.
    EXPECT_EQ(GlobalNotifications::SetNotificationInterface(nullptr).Get(), host.Get());
    EXPECT_EQ(GlobalNotifications::GetNotificationInterface().Get(), host.Get());

    GlobalNotifications::GetNotificationInterface()->ForceShutdown(u"disk full");
    EXPECT_EQ(host->m_Reason, u"disk full");

    // A caller's reference keeps a replaced interface alive.
    const SmartPtr<GlobalNotifications> inUse = GlobalNotifications::GetNotificationInterface();
    EXPECT_EQ(GlobalNotifications::SetNotificationInterface(defaultInterface).Get(), host.Get());
    EXPECT_EQ(GlobalNotifications::GetNotificationInterface().Get(), defaultInterface.Get());
    // The slot has given up its reference, which leaves host and inUse. A thread still calling
    // through such a pointer keeps a live object.
    EXPECT_EQ(host->NbRef(), 2);
}

TEST(NotificationContext, StreamsFiveValuesAndNeverThePointers)
{
    // A real exception pointer is set so that the exact byte comparison below shows it adds
    // nothing to the stream.
    const SEHException exception(u"fault");
    NotificationContext context("abc", &exception, nullptr, nullptr);
    context.ProcessId(0x10);
    context.ThreadId(0x20);
    // A context built from a thread name fills in neither machine name nor path, unlike the
    // default constructor tested further down.
    EXPECT_TRUE(context.MachineName().empty());
    EXPECT_TRUE(context.Path().empty());

    const std::string bytes = Encode(context);
    // There are 17 bytes: an empty string as a two-byte length, the process id and the thread id
    // in four bytes each, the thread name as length 3 and its letters, and another empty string.
    EXPECT_EQ(bytes, Bytes({0, 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 3, 0, 'a', 'b', 'c', 0, 0})) << Hex(bytes);

    context.MachineName(u"HOST");
    // The literal is split because a hex escape takes in every hex digit that follows, so the 'e'
    // after \xA9 would become part of the escape.
    context.Path(std::string("/srv/donn\xC3\xA9""es"));
    EXPECT_EQ(context.Path(), u"/srv/donn\u00E9es");
    const NotificationContext read = Decode<NotificationContext>(Encode(context));
    EXPECT_EQ(read.MachineName(), u"HOST");
    EXPECT_EQ(read.ProcessId(), 0x10u);
    EXPECT_EQ(read.ThreadId(), 0x20u);
    EXPECT_EQ(read.ThreadName(), "abc");
    EXPECT_EQ(read.Path(), u"/srv/donn\u00E9es");
    // The three pointers come back null, since an address from the writing process would mean
    // nothing to the reader.
    EXPECT_EQ(read.Exception(), nullptr);
    EXPECT_EQ(read.StdException(), nullptr);
    EXPECT_EQ(read.ExceptionPointers(), nullptr);
}

TEST(NotificationContext, DefaultDescribesTheCallingThread)
{
    // The default constructor asks the system, so the ids must match those of this very thread.
    // The thread id is the kernel's, from gettid, and not a pthread_t.
    const NotificationContext context;
    EXPECT_EQ(context.ProcessId(), static_cast<std::uint32_t>(getpid()));
    EXPECT_EQ(context.ThreadId(), static_cast<std::uint32_t>(gettid()));
    EXPECT_FALSE(context.MachineName().empty());
    EXPECT_EQ(context.Exception(), nullptr);
}

TEST(SEHInit, FaultTextNamesTheFaultAndItsInstruction)
{
    struct Case {
        std::uint32_t code;
        std::u16string expected;
    };
    // The ERR number depends on the fault code. The last case has a code without a number, and its
    // text leaves that part out but keeps the address.
    const Case cases[] = {
        {Platform::ExceptionCodes::ACCESS_VIOLATION, u"FATAL ERROR OCCURED! ERR01 Instruction Address: 000000000040101A"},
        {Platform::ExceptionCodes::INT_DIVIDE_BY_ZERO, u"FATAL ERROR OCCURED! ERR13 Instruction Address: 000000000040101A"},
        {Platform::ExceptionCodes::STACK_OVERFLOW, u"FATAL ERROR OCCURED! ERR19 Instruction Address: 000000000040101A"},
        {Platform::ExceptionCodes::INVALID_HANDLE, u"FATAL ERROR OCCURED! ERR22 Instruction Address: 000000000040101A"},
        {0x12345678, u"FATAL ERROR OCCURED! Instruction Address: 000000000040101A"},
    };
    // The address is written as upper-case hex padded with zeros to the width of a pointer:
    // 0x40101A becomes ten zeros and 40101A.
    static_assert(sizeof(void*) == 8, "the expected addresses are 16 digits wide");
    for (const Case& c : cases) {
        Platform::ExceptionRecord record;
        record.Code = c.code;
        record.Address = reinterpret_cast<const void*>(0x40101A);
        // Only the record is set; the text needs no processor context.
        const Platform::ExceptionPointers pointers{&record, nullptr};
        EXPECT_EQ(SEHInit::FaultText(&pointers), c.expected) << std::hex << c.code;
    }
    // With no record, or no pointers at all, just the fixed beginning is returned, with its
    // trailing space.
    const Platform::ExceptionPointers empty{};
    EXPECT_EQ(SEHInit::FaultText(&empty), u"FATAL ERROR OCCURED! ");
    EXPECT_EQ(SEHInit::FaultText(nullptr), u"FATAL ERROR OCCURED! ");
}

// DescribeFault takes the signal number and its si_code as plain values, so no signal has to be
// raised. The number alone is not enough: SIGFPE stands for both integer and floating-point
// division, and SIGILL for both illegal and privileged instructions.
TEST(SEHInit, SignalsMapToTheirFaultCodes)
{
    using namespace Platform::ExceptionCodes;
    EXPECT_EQ(Platform::DescribeFault(SIGFPE, FPE_INTDIV, nullptr, nullptr).Code, INT_DIVIDE_BY_ZERO);
    EXPECT_EQ(Platform::DescribeFault(SIGFPE, FPE_FLTDIV, nullptr, nullptr).Code, FLT_DIVIDE_BY_ZERO);
    EXPECT_EQ(Platform::DescribeFault(SIGSEGV, SEGV_MAPERR, nullptr, nullptr).Code, ACCESS_VIOLATION);
    EXPECT_EQ(Platform::DescribeFault(SIGBUS, BUS_ADRALN, nullptr, nullptr).Code, DATATYPE_MISALIGNMENT);
    EXPECT_EQ(Platform::DescribeFault(SIGILL, ILL_ILLOPC, nullptr, nullptr).Code, ILLEGAL_INSTRUCTION);
    EXPECT_EQ(Platform::DescribeFault(SIGILL, ILL_PRVOPC, nullptr, nullptr).Code, PRIV_INSTRUCTION);
    EXPECT_EQ(Platform::DescribeFault(SIGTRAP, TRAP_BRKPT, nullptr, nullptr).Code, BREAKPOINT);
}

// ---- Faults and terminate end the process after reaching the interface ----

// The faulting thread's kernel id, as it saw it.
std::atomic<std::uint32_t> g_FaultingThread{0};

// Writes what reaches it to stderr with plain system calls, where the death
// tests look for it. The notifications of a fault run on the reporting
// thread, not in the signal handler: they say which thread they run on and
// whether they were told the faulting thread's id.
class ReportingNotifications : public GlobalNotifications {
public:
    void UnhandledExceptionInfo(const Platform::ExceptionPointers* pointers) override
    {
        // The marker is written only when a fault address really arrived, so its presence in the
        // output proves that the record was passed on.
        if (pointers != nullptr && pointers->Record != nullptr && pointers->Record->Address != nullptr)
            Write("[info with address]\n");
    }
    void UnhandledException(const NotificationContext& context) override
    {
        std::string line = "[notified thread=" + context.ThreadName() + "] ";
        if (context.Exception() != nullptr)
            line += context.Exception()->WhatUtf8();
        Write(line + "\n");
        // The test for zero matters: if neither side had stored an id, two zeros would compare
        // equal and look like a match.
        const bool told = FaultingThreadID() != 0 && FaultingThreadID() == g_FaultingThread.load();
        Write("[reported on " + Platform::CurrentThreadName() + (told ? ", faulting thread known" : "") + "]\n");
    }
    void Terminate() override { Write("[terminate notified]\n"); }

private:
    // Writing straight to descriptor 2 leaves nothing in a buffer that the abort would lose. The
    // result is stored only to quiet the warning about an ignored return value.
    static void Write(const std::string& text) { [[maybe_unused]] auto n = write(2, text.data(), text.size()); }
};

// Called inside the death test statements, so it replaces the interface in the child process and
// the parent keeps its own.
void InstallReporting()
{
    GlobalNotifications::SetNotificationInterface(new ReportingNotifications);
}

// Being volatile, it forces the compiler to keep the stores, and with them the code that computes
// the value.
volatile int g_Sink = 0;

void DivideByZero()
{
    // A volatile divisor can't be folded at compile time, so the division is really executed. On
    // x86-64 an integer division by zero raises SIGFPE.
    volatile int divisor = 0;
    g_Sink = 100 / divisor;
}

// Recurses until the stack runs out; the volatile test keeps the compiler
// from seeing an endless recursion.
int Recurse(int depth)
{
    // The 512 bytes make every level use real stack, so the limit is reached soon.
    volatile char frame[512];
    frame[0] = static_cast<char>(depth);
    if (g_Sink == -1)
        return frame[0];
    // Adding frame[0] after the call means this is no tail call. Otherwise the compiler could turn
    // the recursion into a loop that never uses up the stack.
    return Recurse(depth + 1) + frame[0];
}

// Runs body on a new thread prepared for fault handling. With a body that faults, join does not
// return, because the process ends first.
void RunInNamedThread(void (*body)())
{
    std::thread([body] {
        // Set up on the new thread itself and before body, since an alternate signal stack belongs
        // to one thread and is not inherited.
        const SEHInit faults;
        // The name has 29 characters, more than the 15 Linux keeps for a thread, so finding it
        // whole in the report shows that it was not read back from the kernel.
        Platform::SetCurrentThreadName("Fault thread with a long name");
        // Stored before body runs, because nothing after the fault is executed on this thread.
        g_FaultingThread = static_cast<std::uint32_t>(::gettid());
        body();
    }).join();
}

class FaultDeathTest : public testing::Test {
protected:
    // The threadsafe style starts the test program anew for the child. A plain fork would copy
    // only the calling thread, and these tests depend on other threads.
    FaultDeathTest() { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FaultDeathTest, DivisionByZeroIsReportedWithItsTextThenAborts)
{
    // The pattern also fixes the order: first the bare fault text on a line of its own, then the
    // call with the fault's address, then the call with the context. The dot matches line ends
    // here, so .* can skip lines in between.
    EXPECT_DEATH(
        {
            InstallReporting();
            RunInNamedThread(DivideByZero);
        },
        "FATAL ERROR OCCURED! ERR13 Instruction Address: [0-9A-F]{16}\n"
        ".*\\[info with address\\]\n"
        ".*\\[notified thread=Fault thread with a long name\\] FATAL ERROR OCCURED! ERR13 Instruction Address: "
        "[0-9A-F]{16}");
}

// The handler only hands the fault over: the notifications, which allocate
// and lock, run on the reporting thread, told which thread faulted.
TEST_F(FaultDeathTest, TheReportIsWrittenOnTheReportingThread)
{
    // Here [^\n]* stays within one line, so the line about the reporting thread must follow the
    // notification directly.
    EXPECT_DEATH(
        {
            InstallReporting();
            RunInNamedThread(DivideByZero);
        },
        "\\[notified thread=Fault thread with a long name\\] FATAL ERROR OCCURED! ERR13 [^\n]*\n"
        "\\[reported on FaultReportThread, faulting thread known\\]");
}

// Run by the test below in a process of its own: a fault on a named thread.
TEST(FaultChild, DISABLED_FaultsOnANamedThread)
{
    InstallReporting();
    RunInNamedThread(DivideByZero);
}

// The whole of what a fault's process writes, read from outside: the
// report, and, in the ThreadSanitizer build, no word of a call the signal
// handler should not have made.
TEST(FaultReport, TheSignalHandlerMakesOnlyAsyncSignalSafeCalls)
{
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    // Both output streams are joined because the report goes to stderr. The path is quoted for the
    // shell, and the extra option is needed to run a disabled test.
    const std::string output = Vorsk::Testing::CommandOutput(
        "'" + self + "' --gtest_also_run_disabled_tests --gtest_filter=FaultChild.DISABLED_FaultsOnANamedThread 2>&1");
    EXPECT_NE(output.find("FATAL ERROR OCCURED! ERR13"), std::string::npos) << output;
    EXPECT_NE(output.find("[reported on FaultReportThread, faulting thread known]"), std::string::npos) << output;
    // ThreadSanitizer uses this word when a signal handler makes a call that is not allowed there.
    // In other builds the last two checks hold trivially.
    EXPECT_EQ(output.find("signal-unsafe"), std::string::npos) << output;
    EXPECT_EQ(output.find("ThreadSanitizer"), std::string::npos) << output;
}

TEST_F(FaultDeathTest, InvalidMemoryAccessIsReported)
{
    EXPECT_DEATH(
        {
            InstallReporting();
            RunInNamedThread([] { *static_cast<volatile int*>(nullptr) = 1; });
        },
        "\\[notified thread=Fault thread with a long name\\] FATAL ERROR OCCURED! ERR01 ");
}

// With the thread's stack used up, the handler can run only on a stack of its own. The overflow
// arrives as a memory fault too, so ERR19 in place of ERR01 shows that the two are told apart.
TEST_F(FaultDeathTest, StackOverflowIsReportedFromTheAlternateStack)
{
    EXPECT_DEATH(
        {
            InstallReporting();
            RunInNamedThread([] { g_Sink = Recurse(0); });
        },
        "\\[notified thread=Fault thread with a long name\\] FATAL ERROR OCCURED! ERR19 ");
}

TEST_F(FaultDeathTest, TerminateReachesTheInterfaceThenTheEarlierHandler)
{
    EXPECT_DEATH(
        {
            InstallReporting();
            try {
                throw std::runtime_error("lost");
            } catch (...) {
                // Called inside the catch block so that the exception is still current. The
                // standard library's handler can then name its type, which shows that the call was
                // passed on after the notification.
                std::terminate();
            }
        },
        "\\[terminate notified\\]\n"
        ".*terminate called after throwing an instance of 'std::runtime_error'");
}

} // namespace
