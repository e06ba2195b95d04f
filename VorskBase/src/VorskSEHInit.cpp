#include <VorskBase/VorskSEHInit.h>

#include <VorskBase/VorskException.h>
#include <VorskBase/VorskGlobalNotifications.h>
#include <VorskBase/VorskNotificationContext.h>

#include <Platform/FaultSignals.h>
#include <Platform/ThreadIdentity.h>
#include <VorskMem/VorskMemoryPool.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <exception>
#include <new>

namespace Vorsk {

namespace {

struct FaultTag {
    std::uint32_t code;
    const char* tag;
};

constexpr FaultTag FAULT_TAGS[] = {
    {Platform::ExceptionCodes::ACCESS_VIOLATION, "ERR01 "},
    {Platform::ExceptionCodes::BREAKPOINT, "ERR02 "},
    {Platform::ExceptionCodes::DATATYPE_MISALIGNMENT, "ERR03 "},
    {Platform::ExceptionCodes::SINGLE_STEP, "ERR04 "},
    {Platform::ExceptionCodes::ARRAY_BOUNDS_EXCEEDED, "ERR05 "},
    {Platform::ExceptionCodes::FLT_DENORMAL_OPERAND, "ERR06 "},
    {Platform::ExceptionCodes::FLT_DIVIDE_BY_ZERO, "ERR07 "},
    {Platform::ExceptionCodes::FLT_INEXACT_RESULT, "ERR08 "},
    {Platform::ExceptionCodes::FLT_INVALID_OPERATION, "ERR09 "},
    {Platform::ExceptionCodes::FLT_OVERFLOW, "ERR10 "},
    {Platform::ExceptionCodes::FLT_STACK_CHECK, "ERR11 "},
    {Platform::ExceptionCodes::FLT_UNDERFLOW, "ERR12 "},
    {Platform::ExceptionCodes::INT_DIVIDE_BY_ZERO, "ERR13 "},
    {Platform::ExceptionCodes::INT_OVERFLOW, "ERR14 "},
    {Platform::ExceptionCodes::PRIV_INSTRUCTION, "ERR15 "},
    {Platform::ExceptionCodes::NONCONTINUABLE_EXCEPTION, "ERR16 "},
    {Platform::ExceptionCodes::IN_PAGE_ERROR, "ERR17 "},
    {Platform::ExceptionCodes::ILLEGAL_INSTRUCTION, "ERR18 "},
    {Platform::ExceptionCodes::STACK_OVERFLOW, "ERR19 "},
    {Platform::ExceptionCodes::INVALID_DISPOSITION, "ERR20 "},
    {Platform::ExceptionCodes::GUARD_PAGE, "ERR21 "},
    {Platform::ExceptionCodes::INVALID_HANDLE, "ERR22 "},
};

// Room for the longest text: prefix, tag, address label and 16 digits.
constexpr std::size_t FAULT_TEXT_SIZE = 96;

// Appends `text` to buffer[length...] within `size` (one byte kept for the
// terminator); returns the new length.
std::size_t Append(char* buffer, std::size_t size, std::size_t length, const char* text) noexcept
{
    while (*text != '\0' && length + 1 < size)
        buffer[length++] = *text++;
    buffer[length] = '\0';
    return length;
}

// Builds the fault text without allocating, so the fault handler can use
// it before anything else.
std::size_t FormatFaultText(const Platform::ExceptionPointers* pointers, char* buffer, std::size_t size) noexcept
{
    std::size_t length = Append(buffer, size, 0, "FATAL ERROR OCCURED! ");
    const Platform::ExceptionRecord* record = pointers != nullptr ? pointers->Record : nullptr;
    if (record == nullptr)
        return length;
    for (const FaultTag& tag : FAULT_TAGS) {
        if (tag.code == record->Code) {
            length = Append(buffer, size, length, tag.tag);
            break;
        }
    }
    length = Append(buffer, size, length, "Instruction Address: ");
    static const char HEX[] = "0123456789ABCDEF";
    char digits[2 * sizeof(void*) + 1];
    auto address = reinterpret_cast<std::uintptr_t>(record->Address);
    for (std::size_t i = 2 * sizeof(void*); i-- > 0;) {
        digits[i] = HEX[address & 0xF];
        address >>= 4;
    }
    digits[2 * sizeof(void*)] = '\0';
    return Append(buffer, size, length, digits);
}

std::u16string Widen(const char* text)
{
    std::u16string wide;
    for (; *text != '\0'; ++text)
        wide.push_back(static_cast<unsigned char>(*text));
    return wide;
}

// What the notifications of a fault receive: the record, then the context
// with the faulting thread's name and the fault's text. They allocate,
// lock and call anything: they run on the reporting thread, never in the
// signal handler, unless no reporting thread can take them (below).
void NotifyFault(const Platform::ExceptionPointers& pointers, const char* text, const char* threadName) noexcept
{
    try {
        BaseException::HandleException(&pointers);
        const SEHException exception(Widen(text));
        const NotificationContext context(threadName, &exception, nullptr, &pointers);
        GlobalNotifications::GetNotificationInterface()->UnhandledException(context);
    } catch (...) {
        // Nothing may leave the report; the process ends anyway.
    }
}

// The reporting thread ("FaultReportThread"), started with the first
// SEHInit: it sleeps on a pipe until a fault handler hands it the fault,
// writes the report through the notifications, and tells the handler on a
// second pipe. The handler itself only formats into fixed buffers, writes
// to the pipes and polls, all async-signal-safe, and takes no lock: the
// faulting thread may hold any lock (the allocator's too) when it faults.
// A report that never ends (the faulting thread held a lock it needs)
// stops being waited for after REPORT_WAIT_MS, and the process aborts.
constexpr int REPORT_WAIT_MS = 120000;
constexpr char REPORT_REQUEST = 'r';
constexpr char REPORTER_QUIT = 'q';

// The process-wide record: how many SEHInit objects exist, and what was
// installed before the first of them.
pthread_mutex_t g_Mutex = PTHREAD_MUTEX_INITIALIZER;
int g_Count = 0;
std::terminate_handler g_PreviousTerminate = nullptr;
// The terminate handler to chain to: the first one any SEHInit replaced.
std::terminate_handler g_ChainedTerminate = nullptr;

struct FaultReporter {
    int Wake[2] = {-1, -1};
    int Done[2] = {-1, -1};
    // The process that started the thread: a forked child has none.
    pid_t Process = 0;
    pthread_t Thread{};
    bool Running = false;
};

FaultReporter g_FaultReporter;
std::atomic<const Platform::ExceptionPointers*> g_PendingFault{nullptr};
char g_PendingText[FAULT_TEXT_SIZE];
char g_PendingThreadName[256];
sigset_t g_PendingMask;

void* RunFaultReporter(void*)
{
    // Signals are for the other threads: this one only reports.
    sigset_t all;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    Platform::SetCurrentThreadName("FaultReportThread");
    for (;;) {
        char request = 0;
        const ssize_t got = ::read(g_FaultReporter.Wake[0], &request, 1);
        if (got < 0 && errno == EINTR)
            continue;
        if (got != 1 || request == REPORTER_QUIT)
            return nullptr;
        if (const Platform::ExceptionPointers* pointers = g_PendingFault.load(std::memory_order_acquire)) {
            // The report runs with the faulting thread's signal mask, as it
            // did on that thread: the programs it starts (the debugger that
            // writes the core file) inherit it, and one started with every
            // signal blocked would never see its inferior stop.
            pthread_sigmask(SIG_SETMASK, &g_PendingMask, nullptr);
            NotifyFault(*pointers, g_PendingText, g_PendingThreadName);
            pthread_sigmask(SIG_BLOCK, &all, nullptr);
        }
        const char done = REPORT_REQUEST;
        [[maybe_unused]] const ssize_t written = ::write(g_FaultReporter.Done[1], &done, 1);
    }
}

void ClosePair(int (&pair)[2]) noexcept
{
    for (int& fd : pair) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

// With g_Mutex held.
void StartFaultReporter() noexcept
{
    FaultReporter& reporter = g_FaultReporter;
    if (::pipe2(reporter.Wake, O_CLOEXEC) != 0 || ::pipe2(reporter.Done, O_CLOEXEC) != 0) {
        ClosePair(reporter.Wake);
        ClosePair(reporter.Done);
        return;
    }
    reporter.Process = ::getpid();
    // The thread is born with every signal blocked: a process signal (a
    // service's SIGUSR1, a stop request) must never land on it before it
    // runs, since for it the default action would end the process.
    sigset_t all;
    sigset_t previous;
    sigfillset(&all);
    pthread_sigmask(SIG_BLOCK, &all, &previous);
    reporter.Running = pthread_create(&reporter.Thread, nullptr, &RunFaultReporter, nullptr) == 0;
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    if (!reporter.Running) {
        ClosePair(reporter.Wake);
        ClosePair(reporter.Done);
    }
}

// With g_Mutex held.
void StopFaultReporter() noexcept
{
    FaultReporter& reporter = g_FaultReporter;
    if (!reporter.Running)
        return;
    if (reporter.Process == ::getpid()) {
        const char quit = REPORTER_QUIT;
        if (::write(reporter.Wake[1], &quit, 1) == 1)
            pthread_join(reporter.Thread, nullptr);
    }
    reporter.Running = false;
    ClosePair(reporter.Wake);
    ClosePair(reporter.Done);
}

// A fork leaves the child without the reporting thread (the child reports
// its faults from the handler, as before). The thread is joined before the
// fork and started again after it in the parent, so that a process that is
// otherwise single-threaded forks as one: a child may then start threads
// of its own, which ThreadSanitizer refuses after a multi-threaded fork. A
// reporting thread at work (a fault is being reported) or forking itself
// is left alone.
bool g_RestartAfterFork = false;

void BeforeFork() noexcept
{
    pthread_mutex_lock(&g_Mutex);
    g_RestartAfterFork = false;
    if (g_FaultReporter.Running && g_FaultReporter.Process == ::getpid() &&
        !pthread_equal(g_FaultReporter.Thread, pthread_self()) && g_PendingFault.load() == nullptr) {
        StopFaultReporter();
        g_RestartAfterFork = true;
    }
}

void AfterForkInParent() noexcept
{
    if (g_RestartAfterFork)
        StartFaultReporter();
    g_RestartAfterFork = false;
    pthread_mutex_unlock(&g_Mutex);
}

void AfterForkInChild() noexcept
{
    g_RestartAfterFork = false;
    pthread_mutex_unlock(&g_Mutex);
}

const int g_ForkHandlers = pthread_atfork(&BeforeFork, &AfterForkInParent, &AfterForkInChild);

// Hands the fault to the reporting thread and waits for its report; false
// when there is no such thread in this process.
bool HandFaultToReporter(const Platform::ExceptionPointers& pointers) noexcept
{
    const FaultReporter& reporter = g_FaultReporter;
    if (!reporter.Running || reporter.Process != ::getpid())
        return false;
    g_PendingFault.store(&pointers, std::memory_order_release);
    const char request = REPORT_REQUEST;
    if (::write(reporter.Wake[1], &request, 1) != 1)
        return false;
    timespec start{};
    ::clock_gettime(CLOCK_MONOTONIC, &start);
    for (;;) {
        timespec now{};
        ::clock_gettime(CLOCK_MONOTONIC, &now);
        const long long waited = (now.tv_sec - start.tv_sec) * 1000LL + (now.tv_nsec - start.tv_nsec) / 1000000;
        if (waited >= REPORT_WAIT_MS)
            return true;
        pollfd done = {reporter.Done[0], POLLIN, 0};
        const int ready = ::poll(&done, 1, static_cast<int>(REPORT_WAIT_MS - waited));
        if (ready > 0 || (ready < 0 && errno != EINTR))
            return true;
    }
}

// Runs on the faulting thread, on its alternate stack; the process aborts
// when it returns. Everything here is async-signal-safe: the text goes to
// stderr first with nothing but a system call, so it is seen whatever
// happens next, then the report is the reporting thread's.
void ReportFault(const Platform::ExceptionPointers& pointers)
{
    char text[FAULT_TEXT_SIZE];
    const std::size_t length = FormatFaultText(&pointers, text, sizeof text);
    text[length] = '\n';
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length + 1);
    text[length] = '\0';
    std::memcpy(g_PendingText, text, length + 1);
    Platform::CurrentThreadName(g_PendingThreadName, sizeof g_PendingThreadName);
    pthread_sigmask(SIG_SETMASK, nullptr, &g_PendingMask);
    // The memory pool counts each thread's small blocks on the thread until
    // they make a step; reading its counters here hands the faulting
    // thread's count over (lock-free), so the report, written on another
    // thread, counts them too.
    std::uint32_t memoryCurrent = 0;
    std::uint32_t memoryPeak = 0;
    VorskMem::VorskGetMemoryAllocated(memoryCurrent, memoryPeak);
    if (HandFaultToReporter(pointers))
        return;
    // A forked child, which has no reporting thread: reported here, as the
    // process was before it forked.
    NotifyFault(pointers, g_PendingText, g_PendingThreadName);
}

void OnTerminate()
{
    try {
        GlobalNotifications::GetNotificationInterface()->Terminate();
    } catch (...) {
    }
    const std::terminate_handler chained = g_ChainedTerminate;
    if (chained != nullptr && chained != &OnTerminate)
        chained();
    std::abort();
}

} // namespace

SEHInit::SEHInit() : m_SignalStack(new (std::nothrow) Platform::AlternateSignalStack())
{
    pthread_mutex_lock(&g_Mutex);
    if (g_Count++ == 0) {
        StartFaultReporter();
        Platform::InstallFaultHandler(&ReportFault);
        g_PreviousTerminate = std::set_terminate(&OnTerminate);
        if (g_ChainedTerminate == nullptr && g_PreviousTerminate != &OnTerminate)
            g_ChainedTerminate = g_PreviousTerminate;
    }
    pthread_mutex_unlock(&g_Mutex);
}

SEHInit::~SEHInit()
{
    pthread_mutex_lock(&g_Mutex);
    if (--g_Count == 0) {
        std::set_terminate(g_PreviousTerminate);
        Platform::RestoreFaultHandlers();
        StopFaultReporter();
    }
    pthread_mutex_unlock(&g_Mutex);
}

std::uint32_t FaultingThreadID() noexcept
{
    return static_cast<std::uint32_t>(Platform::FaultingThread());
}

std::u16string SEHInit::FaultText(const Platform::ExceptionPointers* pointers)
{
    char text[FAULT_TEXT_SIZE];
    FormatFaultText(pointers, text, sizeof text);
    return Widen(text);
}

} // namespace Vorsk
