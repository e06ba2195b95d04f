// The main of every test program: GoogleTest's own, plus a listener that
// gives the text of a library exception escaping a test. GoogleTest names
// an exception not derived from std::exception only "Unknown C++
// exception"; it reports that failure from within its catch handler, so
// the listener can still rethrow the exception and print its class and text.
//
// A second listener watches for a test that hangs: one still running after
// KYTO_TEST_HANG_SECONDS (600 by default, 0 turns the watch off; CTest's
// own limit is longer) gets the stacks of all its process's threads printed
// through gdb, when installed, and the process aborts. A hang then leaves
// the evidence of where it waits instead of only a time-out.

#include <VorskBase/VorskException.h>

#include <gtest/gtest.h>

#include <cxxabi.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <typeinfo>

extern char** environ;

namespace {

std::string VorskTestMainClassName(const std::type_info& type)
{
    int status = 0;
    const std::unique_ptr<char, decltype(&std::free)> name(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                           &std::free);
    return status == 0 && name ? std::string(name.get()) : std::string(type.name());
}

class BaseExceptionPrinter : public testing::EmptyTestEventListener {
public:
    void OnTestPartResult(const testing::TestPartResult& result) override
    {
        if (!result.failed() || std::string_view(result.message()).find("Unknown C++ exception") == std::string_view::npos)
            return;
        const std::exception_ptr escaped = std::current_exception();
        if (!escaped)
            return;
        try {
            std::rethrow_exception(escaped);
        } catch (const Vorsk::BaseException& e) {
            std::printf("The exception: %s: %s\n", VorskTestMainClassName(typeid(e)).c_str(), e.WhatUtf8().c_str());
            std::fflush(stdout);
        } catch (...) {
        }
    }
};

// The watch over one test at a time. Its state is never freed: the watching
// thread may still wait on it while the program's static objects go.
class HangWatch : public testing::EmptyTestEventListener {
public:
    explicit HangWatch(std::chrono::seconds limit) : m_Limit(limit) {}

    void OnTestStart(const testing::TestInfo& test) override
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        m_State->test = std::string(test.test_suite_name()) + "." + test.name();
        m_State->deadline = std::chrono::steady_clock::now() + m_Limit;
        ++m_State->serial;
        if (!m_State->started) {
            m_State->started = true;
            std::thread(&HangWatch::Watch, m_State, m_Limit).detach();
        }
        m_State->changed.notify_all();
    }
    void OnTestEnd(const testing::TestInfo&) override
    {
        std::lock_guard<std::mutex> hold(m_State->lock);
        m_State->test.clear();
        ++m_State->serial;
        m_State->changed.notify_all();
    }

private:
    struct State {
        std::mutex lock;
        std::condition_variable changed;
        std::string test;
        std::chrono::steady_clock::time_point deadline;
        unsigned long serial = 0;
        bool started = false;
    };

    static void Watch(State* state, std::chrono::seconds limit)
    {
        ::pthread_setname_np(::pthread_self(), "TestHangWatch");
        std::unique_lock<std::mutex> hold(state->lock);
        for (;;) {
            if (state->test.empty()) {
                state->changed.wait(hold);
                continue;
            }
            const unsigned long serial = state->serial;
            if (state->changed.wait_until(hold, state->deadline, [&] { return state->serial != serial; }))
                continue;
            std::fprintf(stderr, "\n%s has run for %lld s: the stacks of this process's threads follow.\n",
                         state->test.c_str(), static_cast<long long>(limit.count()));
            std::fflush(stderr);
            PrintStacks();
            std::abort();
        }
    }

    // gdb attached to this very process, its output on the standard error.
    static void PrintStacks()
    {
        ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
        const std::string pid = std::to_string(::getpid());
        const char* arguments[] = {"gdb", "-batch", "-nx", "-p", pid.c_str(), "-ex", "thread apply all bt", nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
        pid_t child = -1;
        if (::posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(arguments), environ) == 0) {
            int status = 0;
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
            }
        } else {
            std::fprintf(stderr, "(gdb is not installed: no stacks)\n");
        }
        posix_spawn_file_actions_destroy(&actions);
        std::fflush(stderr);
    }

    std::chrono::seconds m_Limit;
    State* m_State = new State;
};

std::chrono::seconds HangLimit()
{
    const char* text = std::getenv("KYTO_TEST_HANG_SECONDS");
    if (text == nullptr || *text == '\0')
        return std::chrono::seconds(600);
    return std::chrono::seconds(std::strtoll(text, nullptr, 10));
}

} // namespace

int main(int argc, char** argv)
{
    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new BaseExceptionPrinter);
    if (const std::chrono::seconds limit = HangLimit(); limit.count() > 0)
        testing::UnitTest::GetInstance()->listeners().Append(new HangWatch(limit));
    return RUN_ALL_TESTS();
}
