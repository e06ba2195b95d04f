/*
 * Turns fatal hardware signals into an ExceptionRecord, passes it to one registered handler and
 * then aborts the process. InstallFaultHandler registers OnFault for each listed signal, and
 * OnFault builds the record through DescribeFault. g_Reporter lets a single thread report, while
 * g_InstallMutex guards installing and restoring but is not taken during a fault.
 * AlternateSignalStack gives the thread that constructs it a separate stack, so that a fault
 * caused by stack exhaustion can still be handled.
 */
#include <Platform/FaultSignals.h>

#include <signal.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <iterator>
#include <mutex>

namespace Platform {

namespace {

// The order matters only in that g_Previous uses the same index for each signal's former action.
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP};
constexpr std::size_t SIGNAL_COUNT = std::size(FAULT_SIGNALS);

// A memory fault this close to the stack pointer is the stack running into
// its guard page.
constexpr std::uintptr_t STACK_OVERFLOW_REACH = 64 * 1024;

// A stack a thread already has is kept when it is at least this large.
constexpr std::size_t MIN_KEPT_STACK = 64 * 1024;

// Atomic because OnFault reads it without g_InstallMutex, which the faulting thread might itself
// hold.
std::atomic<FaultHandler> g_Handler{nullptr};
std::mutex g_InstallMutex;
bool g_Installed = false;
struct sigaction g_Previous[SIGNAL_COUNT];

// The thread that is reporting a fault, 0 when none.
std::atomic<pid_t> g_Reporter{0};

// Runs inside a signal handler, so it avoids stdio, whose locks the interrupted code may hold.
void WriteError(const char* text) noexcept
{
    std::size_t length = 0;
    while (text[length] != '\0')
        ++length;
    // Nothing useful can be done when stderr is gone.
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, text, length);
}

const void* InstructionPointer(const void* context) noexcept
{
    if (context == nullptr)
        return nullptr;
    const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return reinterpret_cast<const void*>(state->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
    return reinterpret_cast<const void*>(state->uc_mcontext.pc);
#else
    (void)state;
    return nullptr;
#endif
}

std::uintptr_t StackPointer(const void* context) noexcept
{
    if (context == nullptr)
        return 0;
    const auto* state = static_cast<const ucontext_t*>(context);
#if defined(__x86_64__)
    return static_cast<std::uintptr_t>(state->uc_mcontext.gregs[REG_RSP]);
#elif defined(__aarch64__)
    return static_cast<std::uintptr_t>(state->uc_mcontext.sp);
#else
    (void)state;
    return 0;
#endif
}

// With the stack pointer at 0x500000, addresses from 0x4F0000 up to 0x50FFFF count as near. The
// reach is added to the address rather than taken from sp, which would wrap for a small sp. An
// unknown stack pointer or a null address is never near.
bool NearStackPointer(const void* address, const void* context) noexcept
{
    const std::uintptr_t sp = StackPointer(context);
    const auto at = reinterpret_cast<std::uintptr_t>(address);
    if (sp == 0 || at == 0)
        return false;
    return at + STACK_OVERFLOW_REACH >= sp && at < sp + STACK_OVERFLOW_REACH;
}

// Translates a signal and its si_code into one exception code; 0 means there is no match. The
// context matters only for SIGSEGV, where the distance to the stack pointer separates a stack
// overflow from other bad accesses.
std::uint32_t FaultCode(int signal, int code, const void* dataAddress, const void* context) noexcept
{
    using namespace ExceptionCodes;
    switch (signal) {
    case SIGSEGV:
        return NearStackPointer(dataAddress, context) ? STACK_OVERFLOW : ACCESS_VIOLATION;
    case SIGBUS:
        return code == BUS_ADRALN ? DATATYPE_MISALIGNMENT : IN_PAGE_ERROR;
    case SIGFPE:
        switch (code) {
        case FPE_INTDIV: return INT_DIVIDE_BY_ZERO;
        case FPE_INTOVF: return INT_OVERFLOW;
        case FPE_FLTDIV: return FLT_DIVIDE_BY_ZERO;
        case FPE_FLTOVF: return FLT_OVERFLOW;
        case FPE_FLTUND: return FLT_UNDERFLOW;
        case FPE_FLTRES: return FLT_INEXACT_RESULT;
        case FPE_FLTINV: return FLT_INVALID_OPERATION;
        case FPE_FLTSUB: return ARRAY_BOUNDS_EXCEEDED;
        default: return 0;
        }
    case SIGILL:
        return code == ILL_PRVOPC || code == ILL_PRVREG ? PRIV_INSTRUCTION : ILLEGAL_INSTRUCTION;
    case SIGTRAP:
        return code == TRAP_TRACE ? SINGLE_STEP : BREAKPOINT;
    default:
        return 0;
    }
}

// abort raises SIGABRT, which is not among FAULT_SIGNALS, so ending here does not lead back into
// OnFault.
[[noreturn]] void Die() noexcept
{
    std::abort();
}

void OnFault(int signal, siginfo_t* info, void* context)
{
    const pid_t self = ::gettid();
    pid_t reporter = 0;
    // The first thread to arrive swaps its id in for 0, and nothing sets it back. On failure the
    // exchange writes the current owner into reporter, which the next test compares with this
    // thread.
    if (!g_Reporter.compare_exchange_strong(reporter, self)) {
        if (reporter == self) {
            WriteError("A fault occurred while a fault was being reported.\n");
            Die();
        }
        // Another thread reports and will end the process; leave it the
        // time to do so, without hanging forever if it cannot.
        for (int i = 0; i < 300; ++i) {
            // 300 pauses of 100 ms add up to about 30 seconds.
            timespec pause{0, 100'000'000};
            ::nanosleep(&pause, nullptr);
        }
        Die();
    }
    const ExceptionRecord record =
        DescribeFault(signal, info != nullptr ? info->si_code : 0, info != nullptr ? info->si_addr : nullptr, context);
    const ExceptionPointers pointers{&record, context};
    if (const FaultHandler handler = g_Handler.load())
        handler(pointers);
    // A handler that returns still ends the process; resuming would run the faulting instruction
    // again.
    Die();
}

} // namespace

// Works from its arguments alone and touches no shared state. With a null context the instruction
// address is null and a SIGSEGV is reported as an access violation.
ExceptionRecord DescribeFault(int signal, int signalCode, const void* dataAddress, const void* context) noexcept
{
    ExceptionRecord record;
    record.Code = FaultCode(signal, signalCode, dataAddress, context);
    record.Address = InstructionPointer(context);
    record.Signal = signal;
    record.SignalCode = signalCode;
    record.DataAddress = dataAddress;
    return record;
}

bool InstallFaultHandler(FaultHandler handler) noexcept
{
    std::lock_guard<std::mutex> lock(g_InstallMutex);
    // Stored before any signal is registered, so OnFault finds it from the first fault on. A later
    // call only swaps the handler and returns true.
    g_Handler.store(handler);
    if (g_Installed)
        return true;
    struct sigaction action = {};
    action.sa_sigaction = OnFault;
    // SA_ONSTACK makes the handler run on the thread's alternate stack if it has one; on an
    // exhausted normal stack it could not start.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // With an empty mask, a different fault signal raised during reporting enters OnFault again
    // and reaches its same-thread branch.
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i) {
        if (::sigaction(FAULT_SIGNALS[i], &action, &g_Previous[i]) != 0) {
            // Undoes the registrations already made: if index 2 fails, 1 and then 0 are put back.
            while (i-- > 0)
                ::sigaction(FAULT_SIGNALS[i], &g_Previous[i], nullptr);
            return false;
        }
    }
    g_Installed = true;
    return true;
}

pid_t FaultingThread() noexcept
{
    return g_Reporter.load();
}

void RestoreFaultHandlers() noexcept
{
    std::lock_guard<std::mutex> lock(g_InstallMutex);
    if (!g_Installed)
        return;
    for (std::size_t i = 0; i < SIGNAL_COUNT; ++i)
        ::sigaction(FAULT_SIGNALS[i], &g_Previous[i], nullptr);
    // Lets a later InstallFaultHandler register the signals again.
    g_Installed = false;
}

AlternateSignalStack::AlternateSignalStack() noexcept
{
    stack_t current = {};
    if (::sigaltstack(nullptr, &current) != 0)
        return;
    // The kernel refuses to change an alternate stack while the thread is running on it.
    if ((current.ss_flags & SS_ONSTACK) != 0)
        return;
    if ((current.ss_flags & SS_DISABLE) == 0 && current.ss_size >= MIN_KEPT_STACK)
        return;

    // One guard page below the stack turns an overflow of the handler
    // itself into a plain crash instead of silent corruption.
    const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    const std::size_t size = SIZE + page;
    void* mapping = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
    if (mapping == MAP_FAILED)
        return;
    ::mprotect(mapping, page, PROT_NONE);

    stack_t stack = {};
    // Stacks grow downwards, so the guard page is at the low end and the usable SIZE bytes begin
    // one page above it.
    stack.ss_sp = static_cast<char*>(mapping) + page;
    stack.ss_size = SIZE;
    stack.ss_flags = 0;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, size);
        return;
    }
    m_Mapping = mapping;
    m_MappingSize = size;
    // An alternate stack belongs to one thread, so the destructor must know which thread it was
    // set for.
    m_Thread = ::gettid();
    m_PreviousStack = current.ss_sp;
    m_PreviousSize = current.ss_size;
    m_PreviousFlags = current.ss_flags;
}

AlternateSignalStack::~AlternateSignalStack()
{
    // On another thread, sigaltstack would change that thread's stack, and unmapping would pull
    // memory from under the one that uses it.
    if (m_Mapping == nullptr || m_Thread != ::gettid())
        return;
    stack_t previous = {};
    // A thread that had no alternate stack goes back to having none; otherwise its earlier,
    // smaller one is set again.
    if ((m_PreviousFlags & SS_DISABLE) != 0) {
        previous.ss_flags = SS_DISABLE;
    } else {
        previous.ss_sp = m_PreviousStack;
        previous.ss_size = m_PreviousSize;
        previous.ss_flags = 0;
    }
    // A stack still in use cannot be unmapped; that cannot happen here
    // since the handler never returns into the faulting code.
    if (::sigaltstack(&previous, nullptr) == 0)
        ::munmap(m_Mapping, m_MappingSize);
}

} // namespace Platform
