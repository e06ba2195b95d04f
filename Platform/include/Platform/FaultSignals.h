#pragma once
// Processor faults: the signals that stand for the platform's structured
// exceptions.
//
// A processor fault (an invalid memory access, a division by zero, an
// illegal instruction...) cannot safely be turned into an exception that
// lets the faulting code run on: the process reports it and ends. The
// handler installed here receives a record of the fault in the platform's
// terms (exception code, faulting instruction), runs on the faulting
// thread's alternate signal stack, so it also runs after a stack overflow,
// and the process aborts when it returns.

#include <sys/types.h>
#include <Platform/PlatformExport.h>

#include <cstddef>
#include <cstdint>

namespace Platform {

// The platform's exception codes of the faults the design names.
namespace ExceptionCodes {
inline constexpr std::uint32_t ACCESS_VIOLATION = 0xC0000005;
inline constexpr std::uint32_t BREAKPOINT = 0x80000003;
inline constexpr std::uint32_t DATATYPE_MISALIGNMENT = 0x80000002;
inline constexpr std::uint32_t SINGLE_STEP = 0x80000004;
inline constexpr std::uint32_t ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
inline constexpr std::uint32_t FLT_DENORMAL_OPERAND = 0xC000008D;
inline constexpr std::uint32_t FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr std::uint32_t FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr std::uint32_t FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr std::uint32_t FLT_OVERFLOW = 0xC0000091;
inline constexpr std::uint32_t FLT_STACK_CHECK = 0xC0000092;
inline constexpr std::uint32_t FLT_UNDERFLOW = 0xC0000093;
inline constexpr std::uint32_t INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr std::uint32_t INT_OVERFLOW = 0xC0000095;
inline constexpr std::uint32_t PRIV_INSTRUCTION = 0xC0000096;
inline constexpr std::uint32_t NONCONTINUABLE_EXCEPTION = 0xC0000025;
inline constexpr std::uint32_t IN_PAGE_ERROR = 0xC0000006;
inline constexpr std::uint32_t ILLEGAL_INSTRUCTION = 0xC000001D;
inline constexpr std::uint32_t STACK_OVERFLOW = 0xC00000FD;
inline constexpr std::uint32_t INVALID_DISPOSITION = 0xC0000026;
inline constexpr std::uint32_t GUARD_PAGE = 0x80000001;
inline constexpr std::uint32_t INVALID_HANDLE = 0xC0000008;
} // namespace ExceptionCodes

// One fault.
struct PLATFORM_EXPORT ExceptionRecord {
    // An ExceptionCodes value; 0 for a fatal signal that no code describes.
    std::uint32_t Code = 0;
    // The faulting instruction; null when the processor state does not say.
    const void* Address = nullptr;
    int Signal = 0;
    // The kernel's si_code: why the signal came.
    int SignalCode = 0;
    // The memory address that faulted (si_addr), for memory faults.
    const void* DataAddress = nullptr;
};

// What a fault handler receives: the record, and the faulting thread's
// processor state (a ucontext_t), null when unknown.
struct PLATFORM_EXPORT ExceptionPointers {
    const ExceptionRecord* Record = nullptr;
    const void* Context = nullptr;
};

// Must not return; if it does, the process aborts.
using FaultHandler = void (*)(const ExceptionPointers& pointers);

// Routes the fault signals of the whole process (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP) to `handler`, on the faulting thread's alternate signal
// stack when it has one. While one thread reports, a second fault on the
// same thread aborts at once, and a fault on another thread waits (at most
// 30 s) for the report to end the process. Calling it again only changes
// the handler. False when a signal action could not be installed.
PLATFORM_EXPORT bool InstallFaultHandler(FaultHandler handler) noexcept;

// Gives the fault signals back the actions they had before
// InstallFaultHandler.
PLATFORM_EXPORT void RestoreFaultHandlers() noexcept;

// The kernel id of the thread whose fault is being reported; 0 before any
// fault. The handler may have the report written on another thread: crash
// reports take the failure's thread from here.
PLATFORM_EXPORT pid_t FaultingThread() noexcept;

// The record of a fault signal: the code from the signal and its si_code,
// the instruction address from `context` (a ucontext_t, may be null).
PLATFORM_EXPORT ExceptionRecord DescribeFault(int signal, int signalCode, const void* dataAddress,
                                              const void* context) noexcept;

// Gives the calling thread an alternate signal stack for as long as the
// object lives, unless it already has one large enough. Destroyed on
// another thread (a process that exits from a secondary thread), it leaves
// the stack in place rather than pull it from under its thread.
class PLATFORM_EXPORT AlternateSignalStack {
public:
    static constexpr std::size_t SIZE = 256 * 1024;

    AlternateSignalStack() noexcept;
    ~AlternateSignalStack();

    AlternateSignalStack(const AlternateSignalStack&) = delete;
    AlternateSignalStack& operator=(const AlternateSignalStack&) = delete;

    // Whether this object installed a stack (false when the thread had one).
    bool Installed() const noexcept { return m_Mapping != nullptr; }

private:
    void* m_Mapping = nullptr;
    std::size_t m_MappingSize = 0;
    int m_Thread = 0;
    void* m_PreviousStack = nullptr;
    std::size_t m_PreviousSize = 0;
    int m_PreviousFlags = 0;
};

} // namespace Platform
