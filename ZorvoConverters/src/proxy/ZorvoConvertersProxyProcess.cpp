#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/Accounts.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/Utf8.h>

#include <VorskFile/VorskForkScope.h>

#include <fcntl.h>
#include <linux/close_range.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>

extern char** environ;

namespace ZorvoConvertersNS {

namespace {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

constexpr int PIDFD_WAIT = 3;  // P_PIDFD of waitid

// What the child reports through its error pipe before it dies.
struct ChildFailure {
    int Step;   // 0 exec, 1 identity, 2 limits, 3 descriptors
    int Error;
};

[[noreturn]] void ChildFail(int pipe, int step) noexcept
{
    const ChildFailure failure{step, errno};
    [[maybe_unused]] const ssize_t written = ::write(pipe, &failure, sizeof failure);
    ::_exit(127);
}

// Closes every descriptor from 3 up but `kept`.
void CloseAllBut(int kept) noexcept
{
    const auto keptNumber = static_cast<unsigned>(kept);
    const unsigned above = keptNumber < 3u ? 3u : keptNumber + 1;
    const bool closed = (keptNumber <= 3u || ::syscall(SYS_close_range, 3u, keptNumber - 1, 0u) == 0) &&
                        ::syscall(SYS_close_range, above, ~0u, 0u) == 0;
    if (!closed) {
        for (int fd = 3; fd < 65536; ++fd)
            if (fd != kept)
                ::close(fd);
    }
}

// Runs in the forked child: system calls only, nothing that allocates or
// locks (the parent's other threads vanished in the middle of whatever
// they held).
[[noreturn]] void RunChild(char* const* argv, char* const* envp, int devNull, bool showConsole, bool switchIds,
                           uid_t uid, gid_t gid, std::uint64_t memoryLimit, int errorPipe) noexcept
{
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::dup2(devNull, STDIN_FILENO) < 0 || (!showConsole && ::dup2(devNull, STDOUT_FILENO) < 0))
        ChildFail(errorPipe, 3);
    if (switchIds) {
        if (::syscall(SYS_setgroups, 0, nullptr) != 0 || ::syscall(SYS_setresgid, gid, gid, gid) != 0 ||
            ::syscall(SYS_setresuid, uid, uid, uid) != 0)
            ChildFail(errorPipe, 1);
    }
    if (::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0)
        ChildFail(errorPipe, 2);
    if (memoryLimit > 0) {
        const rlimit limit{memoryLimit, memoryLimit};
        if (::setrlimit(RLIMIT_AS, &limit) != 0)
            ChildFail(errorPipe, 2);
    }
    // Every descriptor past the standard three but the error pipe closes
    // now, not at the exec: the parent's file locks are given back when
    // this call returns, before the exec ends the error pipe (close-on-exec,
    // so it still reports a failed exec) and the parent opens its files
    // again (ForkScope).
    CloseAllBut(errorPipe);
    ::execve(argv[0], argv, envp);
    ChildFail(errorPipe, 0);
}

// Opens `path` as a directory owned by `uid` with mode 0700, creating it.
int PrepareDirectory(const std::string& path, uid_t uid, gid_t gid)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return errno;
    const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return errno == ELOOP ? EACCES : errno;
    struct stat status;
    int error = 0;
    if (::fstat(fd, &status) != 0)
        error = errno;
    else if (status.st_uid != uid && status.st_uid != 0)
        error = EACCES;  // someone else's: never taken over
    else if ((status.st_uid != uid || status.st_gid != gid) && ::fchown(fd, uid, gid) != 0)
        error = errno;
    else if ((status.st_mode & 07777) != 0700 && ::fchmod(fd, 0700) != 0)
        error = errno;
    ::close(fd);
    return error;
}

[[noreturn]] void ThrowSystem(int error, const std::string& what)
{
    throw CommunicationException(Platform::WidenUtf8(what + ": " + std::strerror(error)));
}

} // namespace

struct ProxyModuleProcess::State {
    ~State()
    {
        if (PidFd >= 0)
            ::close(PidFd);
    }
    pid_t Pid = 0;
    int PidFd = -1;
    mutable std::mutex Lock;
    mutable std::condition_variable Ended;
    bool HasEnded = false;
    int Status = 0;
};

bool ProxyModuleProcess::LimitsMemory() noexcept
{
    return !SANITIZED;
}

bool ProxyModuleProcess::SwitchesAccount() noexcept
{
    return ::geteuid() == 0;
}

int ProxyModuleProcess::AccountRuntimeDirectory(const std::string& account, std::string& path)
{
    Platform::UserAccount user;
    if (const int error = Platform::FindUser(account, user))
        return error;
    std::string own;
    if (const int error = Platform::RuntimeDirectory(own))
        return error;
    path = own + "-convert-" + std::to_string(user.uid);
    return PrepareDirectory(path, user.uid, user.gid);
}

Vorsk::SmartPtr<ProxyModuleProcess> ProxyModuleProcess::Start(const ProxyModuleLaunch& launch)
{
    const std::u16string modulePath =
        Platform::WidenUtf8(launch.Arguments.empty() ? std::string() : launch.Arguments.front());
    if (launch.Arguments.empty() || launch.Arguments.front().empty() || launch.Arguments.front()[0] != '/')
        throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_NOT_FOUND, modulePath));

    const bool switchIds = SwitchesAccount();
    Platform::UserAccount user;
    std::string pipeDirectory;
    std::vector<std::string> environment;
    for (char** variable = environ; variable != nullptr && *variable != nullptr; ++variable) {
        if (!switchIds || std::strncmp(*variable, "KYTO_RUNTIME_DIR=", 17) != 0)
            environment.emplace_back(*variable);
    }
    if (switchIds) {
        if (launch.Account.empty() || Platform::FindUser(launch.Account, user) != 0)
            throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::CONVERTER_ACCOUNT_MISSING,
                                                       Platform::WidenUtf8(launch.Account)));
        if (user.uid == 0)
            throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::CONVERTER_ACCOUNT_MISSING,
                                                       Platform::WidenUtf8(launch.Account)));
        if (const int error = AccountRuntimeDirectory(launch.Account, pipeDirectory))
            ThrowSystem(error, "The conversion module's runtime directory cannot be prepared");
        environment.push_back("KYTO_RUNTIME_DIR=" + pipeDirectory);
    }

    std::vector<char*> argv;
    for (const std::string& argument : launch.Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0)
        ThrowSystem(errno, "/dev/null");
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        ::close(devNull);
        ThrowSystem(error, "pipe2");
    }
    const std::uint64_t limit = SANITIZED ? 0 : launch.MemoryLimit;
    // Until the child has exec'd it holds a copy of every descriptor of
    // this process, the locks of the files open here included: files this
    // process opens again meanwhile wait for the exec (ForkScope).
    std::optional<VorskFile::ForkScope> forking(std::in_place);
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(argv.data(), envp.data(), devNull, launch.ShowConsole, switchIds, user.uid, user.gid, limit,
                 errorPipe[1]);
    const int forkError = errno;
    ::close(devNull);
    ::close(errorPipe[1]);
    if (pid < 0) {
        ::close(errorPipe[0]);
        ThrowSystem(forkError, "fork");
    }
    // The error pipe ends at the exec (close-on-exec) or brings the failure.
    ChildFailure failure{};
    ssize_t got;
    do
        got = ::read(errorPipe[0], &failure, sizeof failure);
    while (got < 0 && errno == EINTR);
    forking.reset();
    ::close(errorPipe[0]);
    if (got == static_cast<ssize_t>(sizeof failure)) {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (failure.Step == 0)
            throw CommunicationException(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_NOT_FOUND, modulePath));
        ThrowSystem(failure.Error, "The conversion module cannot be started");
    }

    auto state = std::make_shared<State>();
    state->Pid = pid;
    state->PidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state->PidFd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ThrowSystem(error, "pidfd_open");
    }
    // The reaper collects the exit status as soon as the module ends, so
    // that no zombie outlives it, also when this object is long gone.
    std::thread reaper([state] {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int result;
        do
            result = ::waitid(static_cast<idtype_t>(PIDFD_WAIT), static_cast<id_t>(state->PidFd), &info, WEXITED);
        while (result != 0 && errno == EINTR);
        const std::lock_guard<std::mutex> lock(state->Lock);
        state->HasEnded = true;
        state->Status = info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
        state->Ended.notify_all();
    });
    // Named here rather than by the thread itself, so that it carries its
    // name by the time Start returns.
    ::pthread_setname_np(reaper.native_handle(), "ProxyReaper");
    reaper.detach();
    return Vorsk::SmartPtr<ProxyModuleProcess>(new ProxyModuleProcess(std::move(state), std::move(pipeDirectory)));
}

ProxyModuleProcess::ProxyModuleProcess(std::shared_ptr<State> state, std::string pipeDirectory)
    : m_State(std::move(state)), m_PipeDirectory(std::move(pipeDirectory))
{
}

ProxyModuleProcess::~ProxyModuleProcess() = default;

std::int32_t ProxyModuleProcess::ProcessID() const noexcept
{
    return m_State->Pid;
}

std::string ProxyModuleProcess::ClientPipeName(const std::string& name) const
{
    return m_PipeDirectory.empty() ? name : m_PipeDirectory + "/" + name;
}

bool ProxyModuleProcess::Kill() noexcept
{
    return ::syscall(SYS_pidfd_send_signal, m_State->PidFd, SIGKILL, nullptr, 0) == 0;
}

bool ProxyModuleProcess::HasEnded() const noexcept
{
    const std::lock_guard<std::mutex> lock(m_State->Lock);
    return m_State->HasEnded;
}

bool ProxyModuleProcess::WaitForEnd(std::uint32_t milliseconds, int& status) const
{
    std::unique_lock<std::mutex> lock(m_State->Lock);
    if (!m_State->Ended.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_State->HasEnded; }))
        return false;
    status = m_State->Status;
    return true;
}

} // namespace ZorvoConvertersNS
