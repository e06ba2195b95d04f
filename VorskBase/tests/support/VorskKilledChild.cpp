/*
 * Runs a workload in a forked child that may die by SIGKILL at any point, and collects what it
 * reported through a pipe before it ended. Both public run functions share one helper, which
 * forks, optionally reads up to a trigger message, kills after the delay, waits, and then drains
 * the pipe. WaitForReleasedFiles is for the time after that, before the parent opens the child's
 * files again.
 */
#include "VorskKilledChild.h"

#include <VorskBase/VorskException.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <thread>

namespace Vorsk::Testing {

// A message is far smaller than PIPE_BUF, so the pipe takes it whole or not at all, and the
// parent's fixed-size reads stay aligned. Exit code 4 shows up as `failed` in the outcome.
void Tell(int descriptor, std::uint32_t kind, std::uint32_t index)
{
    const ChildMessage message{kind, index};
    if (::write(descriptor, &message, sizeof message) != sizeof message)
        ::_exit(4);
}

// SIGKILL cannot be caught, so no destructor runs and no buffer is flushed. The _exit behind it
// keeps the promise not to return.
void KillSelf()
{
    ::kill(::getpid(), SIGKILL);
    ::_exit(5);
}

namespace {

// Forks the child of RunChild and RunChildFromMessage; with `kind` set the
// delay before the kill counts from the child's first message of that kind.
ChildOutcome RunKilledChild(const std::function<void()>& arm, std::optional<std::uint32_t> kind, std::uint32_t delay,
                            const std::function<void(int descriptor)>& work)
{
    int channel[2];
    if (::pipe(channel) != 0)
        throw std::runtime_error("pipe");
    const pid_t child = ::fork();
    if (child < 0)
        throw std::runtime_error("fork");
    if (child == 0) {
        ::close(channel[0]);
        int code = 0;
        // An exception leaving this block would unwind into the test's own frames, now copied into
        // the child. Leaving by _exit likewise skips the exit handlers and stdio buffers inherited
        // from the parent.
        try {
            if (arm)
                arm();
            work(channel[1]);
        } catch (const BaseException& e) {
            std::fprintf(stderr, "child: %s\n", e.WhatUtf8().c_str());
            code = 3;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 3;
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    ChildOutcome outcome;
    ChildMessage message;
    // Without `kind` a delay of 0 means no kill; with it, 0 means a kill right after the message.
    bool kill = delay != 0;
    if (kind) {
        // Messages up to the first of `kind`; none when the child ends first.
        kill = false;
        // Ends at the end of the pipe too, which is reached only because the parent closed its own
        // writing end above.
        while (::read(channel[0], &message, sizeof message) == sizeof message) {
            outcome.messages.push_back(message);
            if (message.kind == *kind) {
                kill = true;
                break;
            }
        }
    }
    // The child has not been waited for yet, so its process id cannot have been reused, even if it
    // has already ended.
    if (kill) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
    }
    // A signal meant for another thread of the test (a timer, say) must not
    // end the wait early: the child could still hold its files.
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    // What the child wrote before its death stays in the pipe and is read here.
    while (::read(channel[0], &message, sizeof message) == sizeof message)
        outcome.messages.push_back(message);
    ::close(channel[0]);
    // Does not tell the parent's kill from KillSelf. Any other signal, or a nonzero exit code,
    // counts as failed.
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.failed = !outcome.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return outcome;
}

} // namespace

ChildOutcome RunChild(const std::function<void()>& arm, std::uint32_t delay,
                      const std::function<void(int descriptor)>& work)
{
    return RunKilledChild(arm, std::nullopt, delay, work);
}

ChildOutcome RunChildFromMessage(const std::function<void()>& arm, std::uint32_t kind, std::uint32_t delay,
                                 const std::function<void(int descriptor)>& work)
{
    return RunKilledChild(arm, kind, delay, work);
}

void WaitForReleasedFiles(const std::string& folder)
{
    // One deadline for the whole folder, not one for each file.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::error_code error;
    for (std::filesystem::recursive_directory_iterator at(folder, error), end; !error && at != end;
         at.increment(error)) {
        if (!at->is_regular_file(error))
            continue;
        // A fresh open has a lock of its own, so flock conflicts even with one this process holds
        // through another descriptor.
        const int descriptor = ::open(at->path().c_str(), O_RDONLY | O_CLOEXEC);
        if (descriptor < 0)
            continue; // removed meanwhile
        while (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            // Only a held lock or an interrupted call is tried again; other errors throw at once.
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() > deadline) {
                ::close(descriptor);
                throw std::runtime_error("a killed child's lock stays on " + at->path().string());
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ::close(descriptor); // drops the lock just taken
    }
}

// Base 0 accepts prefixes: "0x10" is 16 and "010" is 8. Text without a number gives 0, not the
// fallback.
std::uint64_t EnvironmentNumber(const char* name, std::uint64_t fallback)
{
    const char* text = std::getenv(name);
    return text != nullptr && *text != '\0' ? std::strtoull(text, nullptr, 0) : fallback;
}

} // namespace Vorsk::Testing
