#pragma once
// Fault reporting and the terminate handler.
//
// While an SEHInit is in force, a processor fault (invalid memory access,
// division by zero, illegal instruction, stack overflow...) anywhere in the
// process is reported and the process aborts: such a fault cannot be
// turned into an exception that lets the code run on. The report is the
// fault text
//     FATAL ERROR OCCURED! ERR13 Instruction Address: 00005581E2A3B1C4
// written to stderr, then the installed GlobalNotifications receives
// UnhandledExceptionInfo with the fault's record and UnhandledException
// with a context that carries the reporting thread's name and an
// SEHException holding the text. std::terminate reports Terminate to the
// installed interface, then calls the terminate handler that was in place
// before the first SEHInit, then aborts.
//
// The signal handler does only what is async-signal-safe (fixed buffers,
// write, poll; no lock, no allocation): the notifications run on a thread
// of their own ("FaultReportThread", started with the first SEHInit), which
// the handler wakes and waits for (at most two minutes: a report that
// needs a lock the faulting thread holds never ends). A forked child, which
// has no such thread, reports from the handler as before. The notifications
// learn the faulting thread from FaultingThreadID, since they run on
// another.
//
// The signal actions and the terminate handler are process-wide: the first
// SEHInit installs them and the last one to go restores what was there
// before. Each SEHInit also gives its thread an alternate signal stack, so
// a thread's stack overflow is reported too. The base library builds one
// for the process when it loads; the thread library builds one at the start
// of every thread it runs.

#include <VorskBase/VorskBaseExport.h>

#include <cstdint>
#include <memory>
#include <string>

namespace Platform {
class AlternateSignalStack;
struct ExceptionPointers;
}

namespace Vorsk {

// The kernel id of the thread whose fault is being reported (the
// notifications run on the reporting thread); 0 before any fault.
VORSKBASE_EXPORT std::uint32_t FaultingThreadID() noexcept;

class VORSKBASE_EXPORT SEHInit {
public:
    SEHInit();
    ~SEHInit();

    SEHInit(const SEHInit&) = delete;
    SEHInit& operator=(const SEHInit&) = delete;

    // The text of a fault: "FATAL ERROR OCCURED! ", the tag of its code
    // ("ERR01 " to "ERR22 "; nothing for another code) and, when the record
    // is present, "Instruction Address: " and the address in upper-case
    // hexadecimal, as wide as a pointer.
    static std::u16string FaultText(const Platform::ExceptionPointers* pointers);

private:
    std::unique_ptr<Platform::AlternateSignalStack> m_SignalStack;
};

} // namespace Vorsk
