#pragma once
// Runs the kie program built beside the tests, as a user would from a shell.

#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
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
    if (run.Unprivileged && ::geteuid() == 0) {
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

} // namespace KieToolTesting
