#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConvertersLib/ZorvoConvertersLibMessageIds.h>

#include <Platform/Accounts.h>
#include <Platform/PipeSocket.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <VorskFile/VorskForkScope.h>

#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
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
    int Step;   // 0 exec, 1 identity, 2 limits, 3 descriptors, 4 session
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
[[noreturn]] void RunChild(char* const* argv, char* const* envp, int devNull, int output, int errors,
                           bool switchIds, uid_t uid, gid_t gid, std::uint64_t memoryLimit, int errorPipe) noexcept
{
    struct sigaction defaults;
    std::memset(&defaults, 0, sizeof defaults);
    defaults.sa_handler = SIG_DFL;
    for (int signal = 1; signal < NSIG; ++signal)
        ::sigaction(signal, &defaults, nullptr);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);

    if (::dup2(devNull, STDIN_FILENO) < 0 || (output >= 0 && ::dup2(output, STDOUT_FILENO) < 0) ||
        ::dup2(errors, STDERR_FILENO) < 0)
        ChildFail(errorPipe, 3);
    // A session of its own, without the starter's controlling terminal: a
    // module that a document took over cannot push input into the
    // terminal of whoever started the service (TIOCSTI needs it to be the
    // caller's controlling terminal), nor receive its signals.
    if (::setsid() < 0)
        ChildFail(errorPipe, 4);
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

// The bytes of the module's output kept for its errors: the end of what it
// wrote, well within a message parameter.
constexpr std::size_t OUTPUT_KEPT = 512;

// `text` on one line: control characters and runs of white space become one
// space, none at either end.
std::string OneLine(const std::string& text)
{
    std::string line;
    bool space = false;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= ' ' || byte == 0x7F) {
            space = !line.empty();
            continue;
        }
        if (space)
            line += ' ';
        space = false;
        line += c;
    }
    return line;
}

// A pipe whose read end (first) is this process's, non-blocking, and whose
// write end the child gets; both close-on-exec here.
bool OpenOutputPipe(int (&ends)[2])
{
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return false;
    if (::fcntl(ends[0], F_SETFL, O_NONBLOCK) == 0)
        return true;
    ::close(ends[0]);
    ::close(ends[1]);
    return false;
}

void CloseAll(std::initializer_list<int> descriptors) noexcept
{
    for (const int descriptor : descriptors)
        if (descriptor >= 0)
            ::close(descriptor);
}

} // namespace

struct ProxyModuleProcess::State {
    ~State() { CloseAll({PidFd, Output, Errors}); }

    // Reads what waits on `descriptor` into the kept output (passing the
    // module's standard error on to this process's); false at its end.
    bool Collect(int descriptor, bool isErrors)
    {
        char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno == EAGAIN;
            if (got == 0)
                return false;
            if (isErrors)
                for (ssize_t written = 0, put = 0; written < got; written += put)
                    if ((put = ::write(STDERR_FILENO, buffer + written, static_cast<std::size_t>(got - written))) <= 0)
                        break;
            const std::lock_guard<std::mutex> lock(Lock);
            Kept.append(buffer, static_cast<std::size_t>(got));
            if (Kept.size() > OUTPUT_KEPT) {
                std::size_t cut = Kept.size() - OUTPUT_KEPT;
                // Never in the middle of a UTF-8 sequence.
                while (cut < Kept.size() && (static_cast<unsigned char>(Kept[cut]) & 0xC0) == 0x80)
                    ++cut;
                Kept.erase(0, cut);
            }
        }
    }

    // The reaper: keeps the output while the module runs, then takes what
    // it wrote before it ended (no more: a process it started may hold the
    // pipes) and its exit status.
    void Reap()
    {
        pollfd watched[3] = {{PidFd, POLLIN, 0}, {Output, POLLIN, 0}, {Errors, POLLIN, 0}};
        for (;;) {
            if (::poll(watched, 3, -1) < 0) {
                if (errno == EINTR)
                    continue;
                break;
            }
            for (int pipe = 1; pipe < 3; ++pipe)
                if (watched[pipe].fd >= 0 && watched[pipe].revents != 0 && !Collect(watched[pipe].fd, pipe == 2))
                    watched[pipe].fd = -1;  // ended: poll ignores it from now on
            if ((watched[0].revents & POLLIN) != 0)
                break;
        }
        for (const int pipe : {Output, Errors})
            if (pipe >= 0)
                Collect(pipe, pipe == Errors);
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int result;
        do
            result = ::waitid(static_cast<idtype_t>(PIDFD_WAIT), static_cast<id_t>(PidFd), &info, WEXITED);
        while (result != 0 && errno == EINTR);
        const std::lock_guard<std::mutex> lock(Lock);
        HasEnded = true;
        Status = info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
        Ended.notify_all();
    }

    pid_t Pid = 0;
    int PidFd = -1;
    // The read ends of the module's standard output (-1 when attached) and
    // error.
    int Output = -1;
    int Errors = -1;
    mutable std::mutex Lock;
    mutable std::condition_variable Ended;
    bool HasEnded = false;
    int Status = 0;
    std::string Kept;
};

bool ProxyModuleProcess::LimitsMemory() noexcept
{
    return !SANITIZED;
}

bool ProxyModuleProcess::SwitchesAccount() noexcept
{
    return ::geteuid() == 0;
}

int ProxyModuleProcess::ProgramAccount(const std::string& account, Platform::UserAccount& user)
{
    if (SwitchesAccount()) {
        if (account.empty() || Platform::FindUser(account, user) != 0 || user.uid == 0)
            return ENOENT;
        return 0;
    }
    user.uid = static_cast<std::uint32_t>(::geteuid());
    user.gid = static_cast<std::uint32_t>(::getegid());
    if (Platform::FindUser(user.uid, user) != 0)
        user.name = std::to_string(user.uid);
    return 0;
}

int ProxyModuleProcess::AccountRuntimeDirectory(const std::string& account, std::string& path)
{
    Platform::UserAccount user;
    if (const int error = ProgramAccount(account, user))
        return error;
    return Platform::ProgramRuntimeDirectory(user.uid, user.gid, path);
}

std::u16string ProxyModuleProcess::LaunchFailure(const std::u16string& failure, const std::string& program,
                                                 const std::string& account, const std::string& socket)
{
    const auto message =
        socket.empty()
            ? VORSK_MESSAGE(Messages::MODULE, Messages::LAUNCH_FAILED_WITHOUT_SOCKET, failure, program, account)
            : VORSK_MESSAGE(Messages::MODULE, Messages::LAUNCH_FAILED, failure, program, account, socket);
    return message->GetMsg(false);
}

std::u16string ProxyModuleProcess::EndedBeforeConnecting(int status, const std::string& output)
{
    Vorsk::SmartPtr<Vorsk::MessageInfo> ended;
    if (status >= 0) {
        ended = VORSK_MESSAGE(Messages::MODULE, Messages::ENDED_WITH_STATUS, static_cast<std::int32_t>(status));
    } else {
        const char* name = ::sigabbrev_np(-status);
        ended = VORSK_MESSAGE(Messages::MODULE, Messages::ENDED_BY_SIGNAL,
                              name != nullptr ? "SIG" + std::string(name) : std::string("?"),
                              static_cast<std::int32_t>(-status));
    }
    const std::string line = OneLine(output);
    if (line.empty())
        return ended->GetMsg(false);
    return VORSK_MESSAGE(Messages::MODULE, Messages::ENDED_HAVING_WRITTEN, ended->GetMsg(false), line)->GetMsg(false);
}

std::u16string ProxyModuleProcess::DidNotAnswer(double seconds, const std::u16string& lastError)
{
    return VORSK_MESSAGE(Messages::MODULE, Messages::NO_ANSWER_WITHIN, seconds, lastError)->GetMsg(false);
}

Vorsk::SmartPtr<ProxyModuleProcess> ProxyModuleProcess::Start(const ProxyModuleLaunch& launch)
{
    const std::string program = launch.Arguments.empty() ? std::string() : launch.Arguments.front();
    const bool switchIds = SwitchesAccount();
    Platform::UserAccount user;
    const int noAccount = ProgramAccount(launch.Account, user);
    const std::string accountName = noAccount != 0 ? launch.Account : user.name;
    std::string pipeDirectory;
    // Every error of the launch names it.
    const auto fail = [&](const Vorsk::SmartPtr<Vorsk::MessageInfo>& failure) {
        std::string socket;
        if (!pipeDirectory.empty() &&
            (launch.PipeName.empty() ||
             Platform::PipeSocketPath(pipeDirectory + "/" + launch.PipeName, false, socket) != 0))
            socket = pipeDirectory;
        return CommunicationException(LaunchFailure(failure->GetMsg(false), program, accountName, socket));
    };
    const auto cannotStart = [&](int error) {
        return fail(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_CANNOT_START, program,
                                  Platform::SystemErrorText(error)));
    };

    if (noAccount != 0)
        throw fail(VORSK_MESSAGE(Messages::MODULE, Messages::CONVERTER_ACCOUNT_MISSING, launch.Account));
    if (const int error = Platform::ProgramRuntimeDirectory(user.uid, user.gid, pipeDirectory)) {
        pipeDirectory.clear();
        throw fail(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_CANNOT_START, program,
                                 VORSK_MESSAGE(Messages::MODULE, Messages::RUNTIME_DIRECTORY_FAILED,
                                               Platform::SystemErrorText(error))
                                     ->GetMsg(false)));
    }
    if (program.empty() || program[0] != '/')
        throw fail(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_NOT_FOUND, program));
    const std::vector<std::string> environment = Platform::ProgramEnvironment(pipeDirectory);

    std::vector<char*> argv;
    for (const std::string& argument : launch.Arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& variable : environment)
        envp.push_back(const_cast<char*>(variable.c_str()));
    envp.push_back(nullptr);

    int output[2] = {-1, -1};
    int errors[2] = {-1, -1};
    int errorPipe[2] = {-1, -1};
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0 || (!launch.ShowConsole && !OpenOutputPipe(output)) || !OpenOutputPipe(errors) ||
        ::pipe2(errorPipe, O_CLOEXEC) != 0) {
        const int error = errno;
        CloseAll({devNull, output[0], output[1], errors[0], errors[1]});
        throw cannotStart(error);
    }
    const std::uint64_t limit = SANITIZED ? 0 : launch.MemoryLimit;
    // Until the child has exec'd it holds a copy of every descriptor of
    // this process, the locks of the files open here included: files this
    // process opens again meanwhile wait for the exec (ForkScope).
    std::optional<VorskFile::ForkScope> forking(std::in_place);
    const pid_t pid = ::fork();
    if (pid == 0)
        RunChild(argv.data(), envp.data(), devNull, output[1], errors[1], switchIds, user.uid, user.gid, limit,
                 errorPipe[1]);
    const int forkError = errno;
    CloseAll({devNull, output[1], errors[1], errorPipe[1]});
    if (pid < 0) {
        CloseAll({output[0], errors[0], errorPipe[0]});
        throw cannotStart(forkError);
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
        CloseAll({output[0], errors[0]});
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (failure.Step == 0 && failure.Error == ENOENT)
            throw fail(VORSK_MESSAGE(Messages::MODULE, Messages::MODULE_NOT_FOUND, program));
        throw cannotStart(failure.Error);
    }

    auto state = std::make_shared<State>();
    state->Pid = pid;
    state->Output = output[0];
    state->Errors = errors[0];
    state->PidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (state->PidFd < 0) {
        const int error = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        throw cannotStart(error);
    }
    // The reaper collects the output and the exit status as soon as the
    // module ends, so that no zombie outlives it, also when this object is
    // long gone.
    std::thread reaper([state] { state->Reap(); });
    // Named here rather than by the thread itself, so that it carries its
    // name by the time Start returns.
    ::pthread_setname_np(reaper.native_handle(), "ProxyReaper");
    reaper.detach();
    return Vorsk::SmartPtr<ProxyModuleProcess>(
        new ProxyModuleProcess(std::move(state), program, accountName, std::move(pipeDirectory)));
}

ProxyModuleProcess::ProxyModuleProcess(std::shared_ptr<State> state, std::string program, std::string accountName,
                                       std::string pipeDirectory)
    : m_State(std::move(state)),
      m_Program(std::move(program)),
      m_AccountName(std::move(accountName)),
      m_PipeDirectory(std::move(pipeDirectory))
{
}

ProxyModuleProcess::~ProxyModuleProcess() = default;

std::int32_t ProxyModuleProcess::ProcessID() const noexcept
{
    return m_State->Pid;
}

std::string ProxyModuleProcess::ClientPipeName(const std::string& name) const
{
    return m_PipeDirectory + "/" + name;
}

std::string ProxyModuleProcess::SocketPath(const std::string& name) const
{
    const std::string client = !name.empty() && name.front() == '/' ? name : ClientPipeName(name);
    std::string socket;
    return Platform::PipeSocketPath(client, false, socket) == 0 ? socket : m_PipeDirectory;
}

std::u16string ProxyModuleProcess::Failure(const std::u16string& failure, const std::string& name) const
{
    return LaunchFailure(failure, m_Program, m_AccountName, SocketPath(name));
}

std::u16string ProxyModuleProcess::ConnectionFailure(const std::string& name, const std::u16string& reason) const
{
    return Failure(VORSK_MESSAGE(Messages::MODULE, Messages::UNABLE_TO_CONNECT_BECAUSE, reason)->GetMsg(false), name);
}

std::u16string ProxyModuleProcess::NotReached(const std::string& name, double seconds,
                                              const std::u16string& lastError) const
{
    int status = 0;
    return ConnectionFailure(name, WaitForEnd(0, status) ? EndedBeforeConnecting(status, Output())
                                                         : DidNotAnswer(seconds, lastError));
}

std::string ProxyModuleProcess::Output() const
{
    const std::lock_guard<std::mutex> lock(m_State->Lock);
    return OneLine(m_State->Kept);
}

bool ProxyModuleProcess::Kill() noexcept
{
    return ::syscall(SYS_pidfd_send_signal, m_State->PidFd, SIGKILL, nullptr, 0) == 0;
}

bool ProxyModuleProcess::End(std::uint32_t graceMilliseconds)
{
    int status = 0;
    for (const auto& [signal, wait] : {std::pair<int, std::uint32_t>{SIGTERM, graceMilliseconds}, {SIGKILL, KILL_WAIT}}) {
        // The pidfd names this process alone, also once it has ended (the
        // signal then fails and the wait returns at once).
        ::syscall(SYS_pidfd_send_signal, m_State->PidFd, signal, nullptr, 0);
        if (WaitForEnd(wait, status))
            return true;
    }
    return false;
}

bool ProxyModuleProcess::IsOutsideEnd(int status) noexcept
{
    return status == 0 || status == -SIGKILL || status == -SIGTERM || status == -SIGINT || status == -SIGHUP;
}

bool ProxyModuleProcess::EndedFromOutside(std::uint32_t milliseconds) const
{
    int status = 0;
    return WaitForEnd(milliseconds, status) && IsOutsideEnd(status);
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
