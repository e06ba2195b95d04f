#pragma once
// Crash files: a core file a debugger opens and a text report a person
// reads, both of the calling process, written on its way down (from the
// fault handler, through the process's notifications).
//
// Names: a path that is empty or ends with '/' or '\' is a folder, and the
// file name is the program's, "_", the local time as "yymmdd_HHMMSS" and
// ".dmp" or ".txt"; any other path is the file name. Files are created
// 0600, exclusively and never through a symbolic link; a name that is
// taken gets "-1", "-2"... before its extension. The folder is not created.
//
// Both are safe on the crash path (see Platform/CrashReport.h): they
// allocate nothing until the file is written, and never wait without limit
// for another thread; the returned name is the only allocation.

#include <VorskWindows/VorskWindowsExport.h>

#include <cstdint>
#include <ostream>
#include <string>

namespace Platform {
struct ExceptionPointers;
}

namespace VorskWindows {

// Writes a core file of the process with gdb (all mappings when `full`) and
// returns its name, also when gdb is missing or failed: the file then stays
// empty. The failure's pointers and thread are accepted for the platform's
// sake: the core holds every thread as it was.
VORSKWINDOWS_EXPORT std::string WriteCoreDump(const std::string& path, bool full,
                                              const Platform::ExceptionPointers* pointers, std::uint32_t threadId);

class VORSKWINDOWS_EXPORT ProcessDump {
public:
    // What the platform reported as its version: the fields the report's
    // system line is made of.
    struct VersionInfo {
        std::uint32_t majorVersion = 0;
        std::uint32_t minorVersion = 0;
        std::uint32_t buildNumber = 0;
        std::uint32_t platformId = 0;
        std::string servicePack;
        std::uint16_t servicePackMajor = 0;
        std::uint16_t servicePackMinor = 0;
        std::uint16_t suiteMask = 0;
        std::uint8_t productType = 0;
    };

    // `errorThreadId`: the thread of the failure (0: none), marked in the
    // report; `errorContext`: its processor state (a ucontext_t), used when
    // that thread writes the report itself.
    explicit ProcessDump(std::uint32_t errorThreadId = 0, const void* errorContext = nullptr);

    // Writes the report and returns its name, also when the file could not
    // be made.
    std::string Write(const std::string& path) const;

    // The platform's version as text: the system's name by the sum of
    // platform id, major and minor version (5 "Windows 95", 6 "Windows NT
    // 4.0", 7 "Windows 2000", 8 "Windows XP", 9 "Windows Server 2003
    // family", 15 "Windows 98", 56 "Windows NT 3.51", 95 "Windows Me",
    // nothing for another sum), " Build: " and the build; the service pack
    // line; the suites whose bits are set, in the order of their names; the
    // product type. The report of this platform writes the kernel's own
    // version in its place.
    static void GetOSFromVersionInfo(const VersionInfo& info, std::ostream& out);

private:
    std::uint32_t m_ErrorThreadId;
    const void* m_ErrorContext;
    std::uint32_t m_ProcessId;
};

} // namespace VorskWindows
