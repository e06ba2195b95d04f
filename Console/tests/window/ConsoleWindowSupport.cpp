/*
 * Runs the console as a child process and watches it from outside, through the dump file it writes
 * and the windows xdotool reports. The waiting functions look, compare the clock with a WAIT
 * deadline, pause and look again. m_Process is positive only while there is a child still to be
 * reaped, and both WaitForExit and the destructor depend on that.
 */
#include "ConsoleWindowSupport.h"

#include "VorskTestSupport.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace KytoConsole::WindowTesting {

namespace {

std::string ReadWhole(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// A short pause between two looks at something another process changes.
void Breathe()
{
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

} // namespace

ConsoleProcess::ConsoleProcess(const std::string& dumpFile, const std::map<std::string, std::string>& environment,
                               const std::vector<std::string>& arguments, const std::string& user)
    : m_DumpFile(dumpFile)
{
    uid_t uid = 0;
    gid_t gid = 0;
    if (!user.empty()) {
        const passwd* entry = ::getpwnam(user.c_str());
        // An unknown account leaves m_Process at -1, so Started() is false and nothing runs.
        if (entry == nullptr)
            return;
        uid = entry->pw_uid;
        gid = entry->pw_gid;
    }
    const std::string log = dumpFile + ".log";
    m_Process = ::fork();
    if (m_Process == 0) {
        for (const auto& [name, value] : environment)
            ::setenv(name.c_str(), value.c_str(), 1);
        ::setenv("KYTO_CONSOLE_DUMP", dumpFile.c_str(), 1);
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        // Opened before the account changes, so the log can be created even where that user may
        // not write.
        const int output = ::open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (output >= 0) {
            ::dup2(output, 1);
            ::dup2(output, 2);
        }
        // The user id goes last: once root is given up, the process may no longer change its
        // groups. A failure ends the child, which must not go on as root.
        if (!user.empty() && (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0))
            ::_exit(3);
        std::vector<std::string> words{KYTO_CONSOLE_PROGRAM};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ConsoleProcess::~ConsoleProcess()
{
    // A kill with -1 would signal every process this one may signal, so a child that never started
    // or was already reaped must stop here.
    if (m_Process <= 0)
        return;
    ::kill(m_Process, SIGTERM);
    // The program stops on the signal; one that hangs is killed.
    for (int i = 0; i < 200; ++i) {
        // 200 looks 50 ms apart give the program about ten seconds.
        if (::waitpid(m_Process, nullptr, WNOHANG) == m_Process)
            return;
        Breathe();
    }
    ::kill(m_Process, SIGKILL);
    ::waitpid(m_Process, nullptr, 0);
}

std::string ConsoleProcess::Dump() const
{
    return ReadWhole(m_DumpFile);
}

bool ConsoleProcess::WaitForDump(const std::function<bool(const std::string&)>& done) const
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    // The condition is tried before the clock is looked at, so it runs at least once, and it must
    // cope with an empty dump.
    while (!done(Dump())) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        Breathe();
    }
    return true;
}

std::string ConsoleProcess::Window()
{
    // An id that was found is kept; after a timeout m_Window stays empty and the next call waits
    // again.
    if (m_Window.empty() && m_Process > 0)
        m_Window = WaitForWindow("^Zorvo Kyto Console$");
    return m_Window;
}

std::string ConsoleProcess::WaitForSecondWindow()
{
    const std::string main = Window();
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    for (;;) {
        std::istringstream ids(XdotoolOutput("search --onlyvisible --pid " + std::to_string(m_Process) + " --class ."));
        for (std::string id; std::getline(ids, id);)
            if (!id.empty() && id != main)
                return id;
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        Breathe();
    }
}

int ConsoleProcess::WaitForExit()
{
    if (m_Process <= 0)
        return -1;
    int status = 0;
    const pid_t process = m_Process;
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    while (::waitpid(process, &status, WNOHANG) != process) {
        // m_Process is kept on a timeout, so the destructor still ends the program.
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        Breathe();
    }
    // The child is reaped and the system may reuse its number, so the destructor must not signal
    // it.
    m_Process = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

int Xdotool(const std::string& arguments)
{
    // A shell reads the arguments, so callers must quote what it would interpret.
    const std::string command = "xdotool " + arguments + " >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string XdotoolOutput(const std::string& arguments)
{
    std::string output;
    FILE* pipe = ::popen(("xdotool " + arguments + " 2>/dev/null").c_str(), "r");
    if (pipe == nullptr)
        return output;
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe) != nullptr)
        output += buffer;
    ::pclose(pipe);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    return output;
}

std::string WaitForWindow(const std::string& name)
{
    const auto deadline = std::chrono::steady_clock::now() + WAIT;
    for (;;) {
        std::string found = XdotoolOutput("search --onlyvisible --name '" + name + "'");
        // Of several ids the first line is taken; with a single id find gives npos and substr
        // returns it whole.
        if (!found.empty())
            return found.substr(0, found.find('\n'));
        if (std::chrono::steady_clock::now() > deadline)
            return {};
        Breathe();
    }
}

std::string Screenshot(const std::string& name)
{
    std::filesystem::create_directories(KYTO_CONSOLE_SCREENSHOTS);
    const std::string path = std::string(KYTO_CONSOLE_SCREENSHOTS) + "/" + name + ".png";
    const std::string command = std::string(KYTO_CONSOLE_SCREEN_GRAB) + " '" + path + "' >/dev/null 2>&1";
    const int status = std::system(command.c_str());
    // The path comes back only when the grab exits with 0; otherwise the result is empty.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? path : std::string();
}

} // namespace KytoConsole::WindowTesting
