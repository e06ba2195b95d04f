#include "ProgramRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace ZorvoSearchInstaller {

namespace {

// The argument vector of a run: the program's path, then `arguments`.
std::vector<char*> ArgumentVector(const std::string& program, std::vector<std::string>& words,
                                  const std::vector<std::string>& arguments)
{
    words.clear();
    words.push_back(program);
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> vector;
    for (std::string& word : words)
        vector.push_back(word.data());
    vector.push_back(nullptr);
    return vector;
}

// Waits for `child`; its status, or false.
bool WaitFor(pid_t child, int& status)
{
    for (;;) {
        if (::waitpid(child, &status, 0) == child)
            return true;
        if (errno != EINTR)
            return false;
    }
}

// Spawn settings: standard input from /dev/null, every descriptor above
// standard error closed, the default signal handling and an empty mask.
class SpawnSettings {
public:
    SpawnSettings()
    {
        m_Ready = ::posix_spawn_file_actions_init(&m_Actions) == 0;
        m_Ready = m_Ready && ::posix_spawnattr_init(&m_Attributes) == 0;
        m_Ready = m_Ready && ::posix_spawn_file_actions_addopen(&m_Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) == 0;
        m_Ready = m_Ready && ::posix_spawn_file_actions_addclosefrom_np(&m_Actions, STDERR_FILENO + 1) == 0;
        sigset_t none;
        sigset_t all;
        sigemptyset(&none);
        sigfillset(&all);
        m_Ready = m_Ready && ::posix_spawnattr_setsigmask(&m_Attributes, &none) == 0;
        m_Ready = m_Ready && ::posix_spawnattr_setsigdefault(&m_Attributes, &all) == 0;
        m_Ready = m_Ready &&
                  ::posix_spawnattr_setflags(&m_Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    }
    ~SpawnSettings()
    {
        ::posix_spawn_file_actions_destroy(&m_Actions);
        ::posix_spawnattr_destroy(&m_Attributes);
    }
    SpawnSettings(const SpawnSettings&) = delete;
    SpawnSettings& operator=(const SpawnSettings&) = delete;

    bool Ready() const { return m_Ready; }
    const posix_spawn_file_actions_t* Actions() const { return &m_Actions; }
    const posix_spawnattr_t* Attributes() const { return &m_Attributes; }

private:
    posix_spawn_file_actions_t m_Actions{};
    posix_spawnattr_t m_Attributes{};
    bool m_Ready = false;
};

} // namespace

std::optional<int> RunAndWait(const std::string& program, const std::vector<std::string>& arguments)
{
    std::vector<std::string> words;
    std::vector<char*> argv = ArgumentVector(program, words, arguments);
    const SpawnSettings settings;
    if (!settings.Ready())
        return std::nullopt;
    pid_t child = -1;
    if (::posix_spawn(&child, program.c_str(), settings.Actions(), settings.Attributes(), argv.data(), environ) != 0)
        return std::nullopt;
    int status = 0;
    if (!WaitFor(child, status) || !WIFEXITED(status))
        return std::nullopt;
    return WEXITSTATUS(status);
}

bool StartDetached(const std::string& program)
{
    // Everything the children need is made before the fork: between fork
    // and exec they call only functions that are safe in a copy of a
    // process with threads.
    std::vector<std::string> words;
    std::vector<char*> argv = ArgumentVector(program, words, {});
    char** const environment = environ;
    const int input = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (input < 0)
        return false;
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0) {
        ::close(input);
        return false;
    }

    const pid_t child = ::fork();
    if (child == 0) {
        // The middle process: a new session, then the program's process,
        // then gone, so that the program is no child of the host.
        ::setsid();
        const pid_t grandchild = ::fork();
        if (grandchild == 0) {
            sigset_t none;
            sigemptyset(&none);
            ::sigprocmask(SIG_SETMASK, &none, nullptr);
            ::dup2(input, STDIN_FILENO);
            ::close_range(STDERR_FILENO + 1, ~0U, CLOSE_RANGE_CLOEXEC);
            ::execve(argv[0], argv.data(), environment);
            // Tell the host that the program did not start.
            const char failed = 1;
            [[maybe_unused]] const ssize_t ignored = ::write(report[1], &failed, 1);
            ::_exit(127);
        }
        ::_exit(grandchild > 0 ? 0 : 1);
    }
    ::close(input);
    ::close(report[1]);
    bool started = false;
    if (child > 0) {
        int status = 0;
        started = WaitFor(child, status) && WIFEXITED(status) && WEXITSTATUS(status) == 0;
        // The pipe closes at the program's exec (nothing read) or carries
        // its failure.
        char failed = 0;
        ssize_t count;
        do {
            count = ::read(report[0], &failed, 1);
        } while (count < 0 && errno == EINTR);
        started = started && count == 0;
    }
    ::close(report[0]);
    return started;
}

} // namespace ZorvoSearchInstaller
