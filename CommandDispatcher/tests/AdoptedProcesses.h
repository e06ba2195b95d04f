#pragma once
// Test processes that start conversion modules or converter hosts (or
// programs that do) adopt the orphans those leave: a module whose starter
// was killed before it connected waits for ever for its first connection.
// Dependency-free, for every test program that needs it.

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace Tolvan::Testing {

// While it lives, this process adopts its orphaned descendants: conversion
// modules and converter hosts whose starter died (a killed child, a killed
// host) and that would otherwise wait for ever for a first connection.
// EndAdopted kills and reaps every child of this process by its id.
class AdoptedProcesses {
public:
    AdoptedProcesses() { ::prctl(PR_SET_CHILD_SUBREAPER, 1); }
    ~AdoptedProcesses()
    {
        EndAdopted();
        ::prctl(PR_SET_CHILD_SUBREAPER, 0);
    }
    AdoptedProcesses(const AdoptedProcesses&) = delete;
    AdoptedProcesses& operator=(const AdoptedProcesses&) = delete;

    // Called once the process's own converters are gone.
    static void EndAdopted()
    {
        const std::string self = std::to_string(::getpid());
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = entry.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            std::ifstream stat(entry.path() / "stat");
            std::string line;
            std::getline(stat, line);
            // "pid (comm) state ppid ...": the name may hold blanks.
            const std::size_t close = line.rfind(')');
            if (close == std::string::npos)
                continue;
            std::istringstream rest(line.substr(close + 1));
            std::string state;
            std::string parent;
            rest >> state >> parent;
            if (parent != self)
                continue;
            const pid_t child = static_cast<pid_t>(std::atoi(name.c_str()));
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
    }
};

} // namespace Tolvan::Testing
