#pragma once
// Crash reports and core files, written from a fault handler.
//
// Everything here after PrepareCrashReports is safe in a signal handler:
// it allocates nothing from the heap (fixed buffers, and libbacktrace,
// which maps its memory), writes with write(2), and never waits without
// limit for another thread. A report holds a header (the process, its
// times and memory, the system, processors, memory status and free disk
// space) and one section per thread of the process, in the order of
// /proc/self/task, each with the thread's name and its call stack:
// function, symbol address, instruction address, module, and the source
// file and line where debug information has them. The stack of another
// thread is taken by that thread itself, in the handler of a reserved
// real-time signal, into a preallocated slot; a thread that does not
// answer within 200 ms keeps its section without frames. Function names
// are written as the symbol tables hold them (C++ names mangled: the
// demangler of the C++ library allocates).
//
// The core file is gdb's (its "gcore" command, on this process), so it is
// written only where gdb is installed.

#include <Platform/PlatformExport.h>

#include <cstddef>
#include <cstdint>
#include <sys/types.h>

namespace Platform {

// Readies crash reports: the symbol state, the signal that collects other
// threads' stacks, the local time offset, the process's start time and
// program file. With `loadSymbols`, also reads the debug information of
// the program and the libraries loaded now (otherwise the first report
// does). Call from an ordinary thread; later calls only load the symbols
// when asked and not done yet. 0 or an errno value.
PLATFORM_EXPORT int PrepareCrashReports(bool loadSymbols = false) noexcept;

// The name of a crash file into `name`: `path` itself, unless it is empty
// or ends with '/' or '\' (a folder, whose final '\' becomes '/'): then
// the folder, the program's file name, "_", the local time as
// "yymmdd_HHMMSS" and `extension`. False when it does not fit.
PLATFORM_EXPORT bool CrashFileName(const char* path, const char* extension, char* name, std::size_t size) noexcept;

// Creates the file `name` for writing: mode 0600, exclusively, not through
// a symbolic link. While the name is taken, "-1", "-2"... up to "-99" go
// before its extension, and `name` becomes the name used. The descriptor,
// or -1 with errno set.
PLATFORM_EXPORT int CreateCrashFile(char* name, std::size_t size) noexcept;

struct PLATFORM_EXPORT CrashReportInput {
    pid_t errorThread = 0;               // the thread of the failure; 0: none
    const void* errorContext = nullptr;  // its processor state (a ucontext_t), when that thread reports
    // The memory pool's bytes, now and at the peak; the memory lines are
    // written when `memoryCurrent` is not 0.
    std::uint64_t memoryCurrent = 0;
    std::uint64_t memoryPeak = 0;
};

// Writes the report to `fd`. Reports are written one at a time in the
// process: a second writer waits at most 10 s, then writes the header and
// no stacks.
PLATFORM_EXPORT void WriteCrashReport(int fd, const CrashReportInput& input) noexcept;

// Writes a core file of this process over the file `name` (which the
// caller created) with gdb, all mappings when `full`; waits at most
// `seconds` for gdb. 0, ENOENT when gdb is not installed, ETIMEDOUT, EIO
// when gdb failed, or an errno value.
PLATFORM_EXPORT int WriteCoreFile(const char* name, bool full, int seconds = 120) noexcept;

} // namespace Platform
