#include "KillChild.h"

#include <VorskBase/VorskException.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace DocumentsManagerNS::Testing {

namespace {

CrashPoint g_KillTarget = CrashPoint::COUNT;
std::uint32_t g_KillOccurrence = 0;
std::uint32_t g_KillSeen = 0;

void KillAtTarget(CrashPoint point)
{
    if (point == g_KillTarget && ++g_KillSeen == g_KillOccurrence)
        ::kill(::getpid(), SIGKILL);
}

} // namespace

void Tell(int descriptor, std::uint32_t kind, std::uint32_t index)
{
    const ChildMessage message{kind, index};
    if (::write(descriptor, &message, sizeof message) != sizeof message)
        ::_exit(4);
}

ChildOutcome RunChild(CrashPoint point, std::uint32_t occurrence, std::uint32_t delay,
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
        if (point != CrashPoint::COUNT) {
            g_KillTarget = point;
            g_KillOccurrence = occurrence;
            g_KillSeen = 0;
            SetCrashPointHook(&KillAtTarget);
        }
        int code = 0;
        try {
            work(channel[1]);
        } catch (const Vorsk::BaseException& e) {
            std::fprintf(stderr, "child: %s\n", e.WhatUtf8().c_str());
            code = 3;
        } catch (const std::exception& e) {
            std::fprintf(stderr, "child: %s\n", e.what());
            code = 3;
        }
        ::_exit(code);
    }
    ::close(channel[1]);
    if (delay != 0) {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        ::kill(child, SIGKILL);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    ChildOutcome outcome;
    ChildMessage message;
    while (::read(channel[0], &message, sizeof message) == sizeof message)
        outcome.messages.push_back(message);
    ::close(channel[0]);
    outcome.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    outcome.failed = !outcome.killed && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    return outcome;
}

std::uint64_t KillSeed(std::uint64_t fallback)
{
    const char* text = std::getenv("KYTO_DOCUMENTS_SEED");
    return text != nullptr ? std::strtoull(text, nullptr, 0) : fallback;
}

std::uint32_t KillRounds()
{
    const char* text = std::getenv("KYTO_DOCUMENTS_SOAK");
    const long rounds = text != nullptr ? std::strtol(text, nullptr, 10) : 0;
    return rounds > 0 ? static_cast<std::uint32_t>(rounds) : 1;
}

} // namespace DocumentsManagerNS::Testing
