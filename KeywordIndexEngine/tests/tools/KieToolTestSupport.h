#pragma once
// Runs the kie program built beside the tests, as a user would from a shell.

#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>

namespace KieToolTesting {

struct KieOutcome {
    int status = -1; // the exit code; -1 when kie did not run or did not exit
    std::string output;
};

// Runs kie with `arguments` (already quoted for the shell), standard error
// joined to the output.
inline KieOutcome RunKie(const std::string& arguments)
{
    KieOutcome outcome;
    const std::string command = std::string("'") + KIE_TOOL_PROGRAM + "' " + arguments + " 2>&1";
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

} // namespace KieToolTesting
