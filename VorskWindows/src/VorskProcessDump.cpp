#include <VorskWindows/VorskProcessDump.h>

#include <VorskMem/VorskMemoryPool.h>

#include <Platform/CrashReport.h>

#include <map>
#include <unistd.h>

namespace VorskWindows {

namespace ProcessDumpDetail {

constexpr std::size_t NAME_SIZE = 4096;

// The suites by name, so that they print in the order of their names.
const std::map<std::string, std::uint16_t>& SuiteNames()
{
    static const std::map<std::string, std::uint16_t> suites = {
        {"Small Business", 0x1},
        {"Enterprise", 0x2},
        {"Backoffice", 0x4},
        {"Communications", 0x8},
        {"Terminal", 0x10},
        {"Small Business Restricted", 0x20},
        {"Embedded Nt", 0x40},
        {"Datacenter", 0x80},
        {"Single User Ts", 0x100},
        {"Personal", 0x200},
        {"Windows Server 2003 Web Edition", 0x400},
        {"Embedded Restricted", 0x800},
        {"Security Appliance", 0x1000},
    };
    return suites;
}

// Made when the library loads: the signal that collects the threads'
// stacks and the times a report needs are ready before any failure.
struct CrashReportsReady {
    CrashReportsReady()
    {
        Platform::PrepareCrashReports(false);
        SuiteNames();
    }
};
const CrashReportsReady g_CrashReportsReady;

} // namespace ProcessDumpDetail

std::string WriteCoreDump(const std::string& path, bool full, const Platform::ExceptionPointers*, std::uint32_t)
{
    char name[ProcessDumpDetail::NAME_SIZE];
    if (!Platform::CrashFileName(path.c_str(), ".dmp", name, sizeof name))
        return path;
    const int fd = Platform::CreateCrashFile(name, sizeof name);
    if (fd >= 0) {
        ::close(fd);
        Platform::WriteCoreFile(name, full);
    }
    return name;
}

ProcessDump::ProcessDump(std::uint32_t errorThreadId, const void* errorContext)
    : m_ErrorThreadId(errorThreadId), m_ErrorContext(errorContext), m_ProcessId(static_cast<std::uint32_t>(::getpid()))
{
}

std::string ProcessDump::Write(const std::string& path) const
{
    char name[ProcessDumpDetail::NAME_SIZE];
    if (!Platform::CrashFileName(path.c_str(), ".txt", name, sizeof name))
        return path;
    const int fd = Platform::CreateCrashFile(name, sizeof name);
    Platform::CrashReportInput input;
    input.errorThread = static_cast<pid_t>(m_ErrorThreadId);
    input.errorContext = m_ErrorContext;
    std::uint32_t current = 0;
    std::uint32_t peak = 0;
    VorskMem::VorskGetMemoryAllocated(current, peak);
    input.memoryCurrent = current;
    input.memoryPeak = peak;
    if (fd >= 0) {
        Platform::WriteCrashReport(fd, input);
        ::close(fd);
    }
    return name;
}

void ProcessDump::GetOSFromVersionInfo(const VersionInfo& info, std::ostream& out)
{
    switch (info.platformId + info.majorVersion + info.minorVersion) {
    case 5:
        out << "Windows 95";
        break;
    case 6:
        out << "Windows NT 4.0";
        break;
    case 7:
        out << "Windows 2000";
        break;
    case 8:
        out << "Windows XP";
        break;
    case 9:
        out << "Windows Server 2003 family";
        break;
    case 15:
        out << "Windows 98";
        break;
    case 56:
        out << "Windows NT 3.51";
        break;
    case 95:
        out << "Windows Me";
        break;
    default:
        break;
    }
    out << " Build: " << info.buildNumber << "\n";
    out << "Service pack: " << info.servicePack << " Major: " << info.servicePackMajor
        << " Minor: " << info.servicePackMinor << "\n";
    out << "Suite: ";
    bool first = true;
    for (const auto& [name, bit] : ProcessDumpDetail::SuiteNames()) {
        if ((info.suiteMask & bit) == 0)
            continue;
        if (!first)
            out << ", ";
        out << name;
        first = false;
    }
    out << "\n";
    out << "Type: ";
    switch (info.productType) {
    case 1:
        out << "Workstation";
        break;
    case 2:
        out << "Domain controller";
        break;
    case 3:
        out << "Server";
        break;
    default:
        break;
    }
    out << "\n";
}

} // namespace VorskWindows
