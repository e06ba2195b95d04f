#pragma once
// Runs the kie program built beside the tests, as a user would from a shell.

#include <VorskTestSupport.h>

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace KieToolTesting {

struct KieOutcome {
    int status = -1; // the exit code; -1 when kie did not run or did not exit
    std::string output;
};

// How kie is started.
struct KieRun {
    // The current folder kie starts in; empty: the test's own.
    std::string Folder;
    // Run as the unprivileged user "nobody" (65534), so that files without
    // read permission are unreadable even when the tests run as root.
    bool Unprivileged = false;
    // With Unprivileged: the account (user and group id) to run as, and its
    // supplementary groups.
    int Account = 65534;
    std::vector<int> Groups{};
    // With Unprivileged, in place of Account and Groups: the account of
    // this name, with the groups the account database gives it.
    std::string Login{};
    // Put before the command ("VAR=value ").
    std::string Environment{};
    // A command kie runs through, before its account changes ("unshare -m
    // ... "), its words quoted for the shell.
    std::string Through{};
};

// The account tests drop to when they need permissions to hold.
inline constexpr int UNPRIVILEGED_ID = 65534;

// Quotes a text for the shell.
inline std::string Quoted(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// Runs kie with `arguments` (already quoted for the shell), standard error
// joined to the output.
inline KieOutcome RunKie(const std::string& arguments, const KieRun& run = {})
{
    KieOutcome outcome;
    std::string command;
    if (!run.Folder.empty())
        command += "cd " + Quoted(run.Folder) + " && ";
    command += run.Environment;
    command += run.Through;
    if (run.Unprivileged && ::geteuid() == 0 && !run.Login.empty()) {
        command += "setpriv --reuid=" + Quoted(run.Login) + " --regid=$(id -g " + Quoted(run.Login) + ") --init-groups ";
    } else if (run.Unprivileged && ::geteuid() == 0) {
        command += "setpriv --reuid=" + std::to_string(run.Account) + " --regid=" + std::to_string(run.Account);
        if (run.Groups.empty()) {
            command += " --clear-groups ";
        } else {
            command += " --groups=";
            for (std::size_t i = 0; i < run.Groups.size(); ++i)
                command += (i == 0 ? "" : ",") + std::to_string(run.Groups[i]);
            command += ' ';
        }
    }
    command += Quoted(KIE_TOOL_PROGRAM) + " " + arguments + " 2>&1";
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return outcome;
    std::array<char, 4096> buffer;
    while (const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), pipe))
        outcome.output.append(buffer.data(), got);
    const int status = ::pclose(pipe);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return outcome;
}

// Whether kie can run unprivileged here (as root, "nobody" must reach the
// program and its libraries).
inline bool CanRunUnprivileged()
{
    return ::geteuid() != 0 || RunKie("help", KieRun{"", true}).status == 0;
}

// The lines of `kie list`: the indexed addresses.
inline std::multiset<std::string> ListedAddresses(const std::string& output)
{
    std::multiset<std::string> addresses;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);)
        if (line.starts_with("file://"))
            addresses.insert(line);
    return addresses;
}

// A kie run whose output is read as it comes, on a pseudo-terminal or a
// pipe (standard error joined to it). kie starts with SIGINT and SIGTERM
// taking their default actions, as a shell starts a command in the
// foreground (whatever the tests' own runner ignores), but for `ignored`
// (a signal number, 0 for none), which it starts ignoring, as a shell's
// background job does.
class RunningKie {
public:
    RunningKie(const std::vector<std::string>& arguments, bool terminal, int ignored = 0)
    {
        std::vector<std::string> all{KIE_TOOL_PROGRAM};
        all.insert(all.end(), arguments.begin(), arguments.end());
        if (terminal) {
            m_Child = ::forkpty(&m_Output, nullptr, nullptr, nullptr);
        } else {
            int pipes[2];
            if (::pipe(pipes) != 0)
                return;
            m_Child = ::fork();
            if (m_Child == 0) {
                ::dup2(pipes[1], STDOUT_FILENO);
                ::dup2(pipes[1], STDERR_FILENO);
            }
            ::close(pipes[1]);
            m_Output = pipes[0];
        }
        if (m_Child == 0) {
            for (const int signal : {SIGINT, SIGTERM})
                ::signal(signal, signal == ignored ? SIG_IGN : SIG_DFL);
            std::vector<char*> argv;
            for (std::string& argument : all)
                argv.push_back(argument.data());
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The process's descriptor, readable once it has ended (glibc's
        // pidfd_open lacks C linkage in C++ here).
        if (m_Child > 0)
            m_Process = static_cast<int>(::syscall(SYS_pidfd_open, m_Child, 0));
    }
    ~RunningKie()
    {
        if (m_Child > 0 && !m_Ended) {
            ::kill(m_Child, SIGKILL);
            Reap(true);
        }
        if (m_Output >= 0)
            ::close(m_Output);
        if (m_Process >= 0)
            ::close(m_Process);
    }
    RunningKie(const RunningKie&) = delete;
    RunningKie& operator=(const RunningKie&) = delete;

    pid_t Pid() const { return m_Child; }
    const std::string& Output() const { return m_Text; }

    // Reads until the output holds `text` (true) or ends (false).
    bool ReadUntil(const std::string& text)
    {
        return ReadUntil([&text](const std::string& output) { return output.find(text) != std::string::npos; });
    }
    // Reads until `seen` holds for the output (true) or the output ends.
    bool ReadUntil(const std::function<bool(const std::string&)>& seen)
    {
        while (!seen(m_Text))
            if (!ReadSome())
                return false;
        return true;
    }
    // Waits until kie has ended, reading what it writes meanwhile, at most
    // `limit` (a bound against a hang, not a pause): whether it ended. The
    // output may go on (a program kie started may hold it).
    bool Ended(std::chrono::milliseconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool open = true;
        while (!m_Ended) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd watched[2] = {{m_Process, POLLIN, 0}, {m_Output, POLLIN, 0}};
            if (::poll(watched, open ? 2 : 1, static_cast<int>(left.count())) < 0 && errno != EINTR)
                return false;
            if ((watched[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0)
                open = ReadSome();
            if ((watched[0].revents & POLLIN) != 0)
                Reap(false);
        }
        return true;
    }
    // Reads to the end of the output, then waits for kie; its exit status
    // (-1 when a signal ended it).
    int Wait()
    {
        while (ReadSome()) {
        }
        if (!m_Ended)
            Reap(true);
        return m_Status;
    }
    // The exit status once Ended or Wait saw the end.
    int Status() const { return m_Status; }

private:
    void Reap(bool block)
    {
        int status = 0;
        if (::waitpid(m_Child, &status, block ? 0 : WNOHANG) != m_Child)
            return;
        m_Ended = true;
        m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool ReadSome()
    {
        char buffer[4096];
        for (;;) {
            const ::ssize_t got = ::read(m_Output, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            // A pseudo-terminal whose other end closed reads EIO.
            if (got <= 0)
                return false;
            m_Text.append(buffer, static_cast<std::size_t>(got));
            return true;
        }
    }

    pid_t m_Child = -1;
    int m_Output = -1;
    int m_Process = -1;
    bool m_Ended = false;
    int m_Status = -1;
    std::string m_Text;
};

// The conversion module kie started (a child of it), or -1. Every
// process's status is read rather than kie's threads' lists of children,
// which the kernel keeps per thread and which a read may find without a
// child while the threads come and go.
inline pid_t ModuleOf(pid_t kie)
{
    std::error_code error;
    for (std::filesystem::directory_iterator entry("/proc", error), end; !error && entry != end;
         entry.increment(error)) {
        const std::string name = entry->path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        int parent = 0;
        std::uint64_t start = 0;
        if (Vorsk::Testing::ParentAndStartOf(std::stoi(name), parent, start) && parent == kie)
            return static_cast<pid_t>(std::stol(name));
    }
    return -1;
}

} // namespace KieToolTesting
