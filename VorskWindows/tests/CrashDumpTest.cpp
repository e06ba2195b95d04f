// Crash files: a faulting child leaves a report with every thread and a
// core file gdb opens; file names; the version formatter's tables.

#include <VorskWindows/VorskProcessDump.h>

#include <VorskTestSupport.h>

#include <gtest/gtest.h>

#include <dirent.h>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <regex>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace VorskWindows::CrashDumpTesting {

std::string FileText(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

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

std::string Ending(const std::vector<std::string>& names, const std::string& extension)
{
    for (const std::string& name : names)
        if (name.size() > extension.size() && name.compare(name.size() - extension.size(), extension.size(), extension) == 0)
            return name;
    return {};
}

// The sections of a report, by their "Thread 0x" lines.
std::vector<std::string> ThreadSections(const std::string& report)
{
    std::vector<std::string> sections;
    std::size_t at = report.find("\nThread 0x");
    while (at != std::string::npos) {
        const std::size_t next = report.find("\nThread 0x", at + 1);
        sections.push_back(report.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        at = next;
    }
    return sections;
}

// Core files are written where gdb is, and not in sanitizer builds, whose
// shadow memory makes them take minutes.
bool WritesCores()
{
    return ::access("/usr/bin/gdb", X_OK) == 0 && Vorsk::Testing::PoolCountsAllocations();
}

TEST(CrashDumpTest, AFaultingChildLeavesAReportAndACoreFile)
{
    Vorsk::Testing::ScratchDirectory folder;
    const std::string output = folder.File("stdout");
    std::string program = VORSK_CRASH_TEST_PROGRAM;
    std::string target = folder.Path() + "/";
    std::string core = WritesCores() ? "small" : "none";
    char* arguments[] = {program.data(), target.data(), core.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, arguments, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT) << status;
    const std::string line = FileText(output).substr(0, FileText(output).find('\n'));

    const std::vector<std::string> files = FilesIn(folder.Path());
    const std::string reportName = Ending(files, ".txt");
    ASSERT_FALSE(reportName.empty());
    EXPECT_TRUE(std::regex_match(reportName, std::regex("CrashTestProgram_[0-9]{6}_[0-9]{6}(-[0-9]+)?\\.txt")))
        << reportName;
    struct stat mode;
    ASSERT_EQ(::stat(folder.File(reportName).c_str(), &mode), 0);
    EXPECT_EQ(mode.st_mode & 0777, 0600u);
    const std::string report = FileText(folder.File(reportName));

    // The header, under its labels.
    const std::string stars(76, '*');
    EXPECT_EQ(report.rfind(stars + "\nDump date: ", 0), 0u) << report;
    for (const std::string& label :
         {std::string("\n\nProcess: \n\tName: ") + program + "\n", std::string("\tTimes (GMT):\n\t\tCreation: "),
          std::string("\n\t\tExit    : 00:00:00\n\t\tKernel  : "), std::string("\n\t\tUser    : "),
          std::string("\n\nOS version: Linux "), std::string("\n\nNumber of processors: "),
          std::string("\n\nMemory status: \n\tLoad: "), std::string("%\n\tTotalPhys: "), std::string("\tAvailPhys: "),
          std::string("\tTotalPageFile: "), std::string("\tAvailPageFile: "), std::string("\tTotalVirtual: "),
          std::string("\tAvailVirtual: "), std::string("\tAvailExtendedVirtual: 0k\n"),
          std::string("\nAvailable disk space on '/' "), "k\n" + stars + "\n\n\n"})
        EXPECT_NE(report.find(label), std::string::npos) << label;
    if (Vorsk::Testing::PoolCountsAllocations()) {
        EXPECT_NE(report.find("\tMemory usage: \n\t\tCurrent: "), std::string::npos);
    }

    // A section per thread; the marker, the function, its file and line on
    // the failing one.
    const std::vector<std::string> sections = ThreadSections(report);
    ASSERT_EQ(sections.size(), 3u) << report;
    int marked = 0;
    for (const std::string& section : sections) {
        if (section.find(" <--- ERROR OCCURED IN THIS THREAD\n") == std::string::npos)
            continue;
        ++marked;
        const std::size_t function = section.find("CrashInFunction");
        ASSERT_NE(function, std::string::npos) << section;
        EXPECT_NE(section.find("] in 'CrashTestProgram'\n", function), std::string::npos) << section;
        EXPECT_NE(section.find("CrashTestProgram.cpp [Line " + line + "]", function), std::string::npos)
            << line << "\n" << section;
        // The failing function is the first frame: the report machinery is
        // left out.
        const std::size_t firstFrame = section.find("\n\t") + 2;
        EXPECT_NE(section.substr(firstFrame, section.find('\n', firstFrame) - firstFrame).find("CrashInFunction"),
                  std::string::npos)
            << section;
        EXPECT_LT(section.find("CrashInFunction"), section.find("\n\tmain ")) << section;
    }
    EXPECT_EQ(marked, 1);
    EXPECT_NE(report.find(": Kyto worker 1\n\tpause"), std::string::npos) << report;
    EXPECT_NE(report.find(": Kyto worker 2\n"), std::string::npos) << report;

    // The core file opens in gdb, with the failing function on a stack.
    if (!WritesCores())
        GTEST_SKIP() << "no core file: gdb is missing, or a sanitizer is on";
    const std::string coreName = Ending(files, ".dmp");
    ASSERT_TRUE(std::regex_match(coreName, std::regex("CrashTestProgram_[0-9]{6}_[0-9]{6}\\.dmp"))) << coreName;
    const std::string backtrace = folder.File("backtrace");
    const std::string command = "gdb --nx -batch -ex 'thread apply all bt' '" + program + "' '" +
                                folder.File(coreName) + "' > '" + backtrace + "' 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    const std::string threads = FileText(backtrace);
    EXPECT_NE(threads.find("CrashInFunction"), std::string::npos) << threads;
    EXPECT_NE(threads.find("Thread 3 "), std::string::npos) << threads;
}

TEST(CrashDumpTest, FileNames)
{
    Vorsk::Testing::ScratchDirectory folder;
    const std::string self = [] {
        std::string path(4096, '\0');
        path.resize(static_cast<std::size_t>(::readlink("/proc/self/exe", path.data(), path.size())));
        return path.substr(path.rfind('/') + 1);
    }();
    const std::regex generated(self + "_[0-9]{6}_[0-9]{6}(-[0-9]+)?\\.txt");

    // A folder, written either way; the written report names no failing
    // thread, and holds the writing thread's own section.
    const std::string written = ProcessDump().Write(folder.Path() + "/");
    ASSERT_EQ(written.rfind(folder.Path() + "/", 0), 0u);
    EXPECT_TRUE(std::regex_match(written.substr(folder.Path().size() + 1), generated)) << written;
    const std::string report = FileText(written);
    EXPECT_EQ(report.find("ERROR OCCURED"), std::string::npos);
    std::ostringstream self_thread;
    self_thread << "Thread 0x" << std::uppercase << std::hex << ::syscall(SYS_gettid) << ": ";
    EXPECT_NE(report.find(self_thread.str()), std::string::npos) << report;
    const std::string backslashed = ProcessDump().Write(folder.Path() + "\\");
    EXPECT_EQ(backslashed.rfind(folder.Path() + "/" + self + "_", 0), 0u) << backslashed;
    EXPECT_EQ(::access(backslashed.c_str(), F_OK), 0);

    // A file name is used as it is; a name that is taken gets a number.
    const std::string named = folder.File("report.log");
    EXPECT_EQ(ProcessDump().Write(named), named);
    EXPECT_EQ(ProcessDump().Write(named), folder.File("report-1.log"));
    EXPECT_EQ(ProcessDump().Write(named), folder.File("report-2.log"));
    // Never through a link.
    ASSERT_EQ(::symlink("/etc/passwd", folder.File("link.txt").c_str()), 0);
    EXPECT_EQ(ProcessDump().Write(folder.File("link.txt")), folder.File("link-1.txt"));

    // The empty path is the current folder.
    char previous[4096];
    ASSERT_NE(::getcwd(previous, sizeof previous), nullptr);
    ASSERT_EQ(::chdir(folder.Path().c_str()), 0);
    const std::string here = ProcessDump().Write("");
    ASSERT_EQ(::chdir(previous), 0);
    EXPECT_TRUE(std::regex_match(here, generated)) << here;
    EXPECT_EQ(::access(folder.File(here).c_str(), F_OK), 0);
}

TEST(CrashDumpTest, VersionTexts)
{
    struct VersionCase {
        std::uint32_t platform, major, minor;
        const char* name;
    };
    const VersionCase versions[] = {
        {1, 4, 0, "Windows 95"},      {2, 4, 0, "Windows NT 4.0"}, {2, 5, 0, "Windows 2000"},
        {2, 5, 1, "Windows XP"},      {2, 5, 2, "Windows Server 2003 family"},
        {1, 4, 10, "Windows 98"},     {2, 3, 51, "Windows NT 3.51"}, {1, 4, 90, "Windows Me"},
        {3, 5, 0, "Windows XP"},  // the sum alone decides
        {2, 6, 2, ""},
    };
    for (const VersionCase& c : versions) {
        ProcessDump::VersionInfo info;
        info.platformId = c.platform;
        info.majorVersion = c.major;
        info.minorVersion = c.minor;
        info.buildNumber = 2600;
        std::ostringstream out;
        ProcessDump::GetOSFromVersionInfo(info, out);
        EXPECT_EQ(out.str().substr(0, out.str().find('\n')), std::string(c.name) + " Build: 2600") << c.name;
    }
    ProcessDump::VersionInfo info;
    info.platformId = 2;
    info.majorVersion = 5;
    info.minorVersion = 1;
    info.buildNumber = 2600;
    info.servicePack = "Service Pack 2";
    info.servicePackMajor = 2;
    info.suiteMask = 0x112;
    info.productType = 1;
    std::ostringstream out;
    ProcessDump::GetOSFromVersionInfo(info, out);
    EXPECT_EQ(out.str(), "Windows XP Build: 2600\n"
                         "Service pack: Service Pack 2 Major: 2 Minor: 0\n"
                         "Suite: Enterprise, Single User Ts, Terminal\n"
                         "Type: Workstation\n");
    info.suiteMask = 0x1FFF;
    info.productType = 9;
    out.str("");
    ProcessDump::GetOSFromVersionInfo(info, out);
    EXPECT_NE(out.str().find("Suite: Backoffice, Communications, Datacenter, Embedded Nt, Embedded Restricted, "
                             "Enterprise, Personal, Security Appliance, Single User Ts, Small Business, Small "
                             "Business Restricted, Terminal, Windows Server 2003 Web Edition\nType: \n"),
              std::string::npos)
        << out.str();
}

} // namespace VorskWindows::CrashDumpTesting
