#pragma once
// The service program run by a test in the background: its standard
// output and error go to files, signals reach it, and its end is waited
// for with a generous deadline. The program inherits the test's
// environment as it is when it starts.

#include <VorskTestSupport.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace KytoServiceNS::Testing {

class ServiceProgram {
public:
    // Generous, for loaded machines.
    static constexpr std::chrono::seconds WAIT{60};

    // Starts KYTO_SERVICE_PROGRAM with `arguments`; its output and errors
    // go to "<files>.out" and "<files>.err". With `through`, that command
    // (looked up in PATH) runs the program, which comes after its words: a
    // chain of commands that each exec the next ("unshare ... setpriv ...")
    // keeps the process this object signals and waits for.
    ServiceProgram(const std::vector<std::string>& arguments, const std::string& files,
                   const std::vector<std::string>& through = {})
        : m_Output(files + ".out"), m_Errors(files + ".err")
    {
        std::vector<std::string> words = through;
        words.push_back(KYTO_SERVICE_PROGRAM);
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, m_Output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, m_Errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (posix_spawnp(&m_Process, argv[0], &actions, nullptr, argv.data(), environ) != 0)
            m_Process = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    // A program still running is killed.
    ~ServiceProgram()
    {
        if (m_Process > 0 && !m_Ended) {
            ::kill(m_Process, SIGKILL);
            ::waitpid(m_Process, nullptr, 0);
        }
    }
    ServiceProgram(const ServiceProgram&) = delete;
    ServiceProgram& operator=(const ServiceProgram&) = delete;

    bool Started() const { return m_Process > 0; }
    pid_t ProcessID() const { return m_Process; }
    void Signal(int signal) const { ::kill(m_Process, signal); }

    // The exit status, once the program has ended within WAIT; -1 when it
    // has not (or died of a signal).
    int Wait()
    {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (!m_Ended && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            const pid_t ended = ::waitpid(m_Process, &status, WNOHANG);
            if (ended == m_Process) {
                m_Ended = true;
                m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        }
        return m_Ended ? m_Status : -1;
    }
    // Whether it still runs.
    bool Running()
    {
        if (m_Ended)
            return false;
        int status = 0;
        if (::waitpid(m_Process, &status, WNOHANG) != m_Process)
            return true;
        m_Ended = true;
        m_Status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return false;
    }

    std::string Output() const { return Vorsk::Testing::ReadFile(m_Output); }
    std::string Errors() const { return Vorsk::Testing::ReadFile(m_Errors); }
    // Waits (within WAIT) until the standard error holds `text`.
    bool WaitForError(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + WAIT;
        while (Errors().find(text) == std::string::npos) {
            if (!Running() || std::chrono::steady_clock::now() > deadline)
                return Errors().find(text) != std::string::npos;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    }

private:
    std::string m_Output;
    std::string m_Errors;
    pid_t m_Process = -1;
    bool m_Ended = false;
    int m_Status = -1;
};

} // namespace KytoServiceNS::Testing
