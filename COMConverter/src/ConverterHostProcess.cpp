/*
 * Starts the converter host program and follows it until it ends. The constructor settles account,
 * runtime directory and arguments, spawns the program, opens a pidfd on it and leaves a detached
 * reaper thread waiting for its end. The destructor leaves another detached thread that kills a
 * host which lingers. The object and these threads share one State through a shared_ptr, whose
 * lock guards the end flag and the status. The process-wide choice of program and module has its
 * own lock, and a launch gets those values passed in.
 */
#include "ConverterHostProcess.h"

#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <VorskCOMHelper/VorskCOMClassRegistry.h>
#include <VorskCOMHelper/VorskCOMExceptions.h>

#include <VorskFile/VorskForkScope.h>

#include <Platform/Accounts.h>
#include <Platform/ComResult.h>
#include <Platform/PipeSocket.h>
#include <Platform/RuntimeDirectory.h>
#include <Platform/SystemError.h>
#include <Platform/Utf8.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

namespace Tolvan {

namespace {

constexpr int PIDFD_WAIT = 3;  // P_PIDFD of waitid
// How long a host whose client went may keep running before it is killed.
constexpr auto LINGER = std::chrono::seconds(5);

struct Settings {
    std::mutex lock;
    std::string program;
    std::string conversionModule;
};

Settings& TheSettings()
{
    static Settings settings;
    return settings;
}

// An address in this library, for its folder.
[[gnu::visibility("hidden")]] void LibraryAnchor() {}

} // namespace

// Owned jointly by the object, the reaper and the killer, so the pidfd stays open until the last
// of them is done with it. The pid and pidFd are set before the reaper starts and do not change
// afterwards, so they are read without the lock.
struct ConverterHostProcess::State {
    ~State()
    {
        if (pidFd >= 0)
            ::close(pidFd);
    }
    pid_t pid = 0;
    int pidFd = -1;
    std::mutex lock;
    std::condition_variable ended;
    bool hasEnded = false;
    // The exit code, or minus the signal that ended the host.
    int status = 0;
};

void ConverterHostProcess::UseProgram(const std::string& program, const std::string& conversionModule)
{
    Settings& settings = TheSettings();
    const std::lock_guard<std::mutex> lock(settings.lock);
    settings.program = program;
    settings.conversionModule = conversionModule;
}

std::string ConverterHostProcess::Program()
{
    // The lock is held just for the look at the setting; the search for the library's folder below
    // needs no shared state.
    Settings& settings = TheSettings();
    {
        const std::lock_guard<std::mutex> lock(settings.lock);
        if (!settings.program.empty())
            return settings.program;
    }
    const std::string library = VorskCOM::ModulePathOf(reinterpret_cast<const void*>(&LibraryAnchor));
    // With the library at /opt/a/lib.so the slash is at 6, the first 7 characters are kept and the
    // answer is /opt/a/KytoConverterHost. A path without a slash gives the bare name, which the
    // constructor refuses as not absolute.
    const std::size_t slash = library.rfind('/');
    return (slash == std::string::npos ? std::string() : library.substr(0, slash + 1)) + "KytoConverterHost";
}

std::string ConverterHostProcess::ConversionModule()
{
    Settings& settings = TheSettings();
    const std::lock_guard<std::mutex> lock(settings.lock);
    return settings.conversionModule;
}

ConverterHostProcess::ConverterHostProcess(const ConverterHostLaunch& launch)
    : m_State(std::make_shared<State>()), m_Program(launch.program), m_AccountName(launch.account)
{
    std::vector<std::string> arguments = {launch.program, "-p:" + launch.pipeName,
                                          "-s:" + std::to_string(::geteuid())};
    // The host's pipe lives in the directory it is given: its account's own
    // when this process is root and it switches, this process's otherwise.
    Platform::UserAccount user;
    if (ZorvoConvertersNS::ProxyModuleProcess::ProgramAccount(launch.account, user) != 0)
        ThrowStartFailure(u"no account " + Platform::WidenUtf8(launch.account));
    // Failure texts from here on use the name the account lookup gave instead of the one asked
    // for.
    m_AccountName = user.name;
    if (ZorvoConvertersNS::ProxyModuleProcess::SwitchesAccount())
        arguments.push_back("-u:" + launch.account);
    if (const int error = Platform::ProgramRuntimeDirectory(user.uid, user.gid, m_Directory))
        ThrowStartFailure(u"its runtime directory: " + Platform::SystemErrorText(error));
    // Set before the path check below, so that a refused program path is already reported together
    // with the host's socket.
    m_ClientPipeName = m_Directory + "/" + launch.pipeName;
    if (launch.program.empty() || launch.program[0] != '/')
        ThrowStartFailure(u"not an absolute path");
    if (!launch.conversionModule.empty())
        arguments.push_back("-m:" + launch.conversionModule);
    std::vector<std::string> environment = Platform::ProgramEnvironment(m_Directory);

    // Both arrays point into the strings of `arguments` and `environment`, so neither vector may
    // change between here and the spawn. Each array ends with the null pointer that exec expects.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawnattr_init(&attributes);
    ::posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    ::posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    ::posix_spawn_file_actions_addclosefrom_np(&actions, 3);
    // Ignored signals and the signal mask survive an exec. Without the full default set and the
    // empty mask, the host would inherit whatever this process ignores or blocks.
    sigset_t all;
    sigfillset(&all);
    sigset_t none;
    sigemptyset(&none);
    ::posix_spawnattr_setsigdefault(&attributes, &all);
    ::posix_spawnattr_setsigmask(&attributes, &none);
    // A session of its own: the host, and the modules it starts, never hold
    // the controlling terminal of whoever started this process, so a host
    // that a document took over can push no input into that terminal.
    ::posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int error = 0;
    {
        // Until the child has closed its copies of this process's
        // descriptors, files this process opens again wait (ForkScope);
        // posix_spawn returns once it has exec'd.
        const VorskFile::ForkScope spawning;
        error = ::posix_spawn(&pid, launch.program.c_str(), &actions, &attributes, argv.data(), envp.data());
    }
    ::posix_spawn_file_actions_destroy(&actions);
    ::posix_spawnattr_destroy(&attributes);
    // posix_spawn returns its error number instead of setting errno.
    if (error != 0)
        ThrowStartFailure(Platform::SystemErrorText(error));

    m_State->pid = pid;
    // The pid still names the host here even if it has already exited, as long as nothing else
    // reaps it. Later signals go through the pidfd, which cannot come to mean another process when
    // the number is reused.
    m_State->pidFd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
    if (m_State->pidFd < 0) {
        // Saved first, since kill and waitpid may overwrite errno. The destructor does not run for
        // a constructor that throws and no reaper exists yet, so the child is killed and collected
        // right here.
        const int openError = errno;
        ::kill(pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        ThrowStartFailure(Platform::SystemErrorText(openError));
    }
    // The thread captures the shared State and not `this`, because it can outlive the object.
    std::thread reaper([state = m_State] {
        siginfo_t info;
        std::memset(&info, 0, sizeof info);
        int result;
        do
            result = ::waitid(static_cast<idtype_t>(PIDFD_WAIT), static_cast<id_t>(state->pidFd), &info, WEXITED);
        while (result != 0 && errno == EINTR);
        const std::lock_guard<std::mutex> lock(state->lock);
        state->hasEnded = true;
        // An exit with code 3 is stored as 3, an end by SIGKILL as -9.
        state->status = info.si_code == CLD_EXITED ? info.si_status : -info.si_status;
        state->ended.notify_all();
    });
    ::pthread_setname_np(reaper.native_handle(), "HostReaper");
    reaper.detach();
}

ConverterHostProcess::~ConverterHostProcess()
{
    // The wait happens on a detached thread, so destroying the object does not block for the
    // linger time. An end reported by the reaper wakes it early, and then no signal is sent.
    std::thread killer([state = m_State] {
        std::unique_lock<std::mutex> lock(state->lock);
        if (!state->ended.wait_for(lock, LINGER, [&] { return state->hasEnded; }))
            ::syscall(SYS_pidfd_send_signal, state->pidFd, SIGKILL, nullptr, 0);
    });
    ::pthread_setname_np(killer.native_handle(), "HostLinger");
    killer.detach();
}

std::int32_t ConverterHostProcess::ProcessID() const noexcept
{
    return m_State->pid;
}

bool ConverterHostProcess::HasEnded() const noexcept
{
    const std::lock_guard<std::mutex> lock(m_State->lock);
    return m_State->hasEnded;
}

bool ConverterHostProcess::HasEnded(int& status) const noexcept
{
    const std::lock_guard<std::mutex> lock(m_State->lock);
    // Still 0 while the host runs, so the value means something only when the answer is true.
    status = m_State->status;
    return m_State->hasEnded;
}

std::string ConverterHostProcess::SocketPath() const
{
    std::string socket;
    // When the socket path cannot be worked out, the directory stands in for it, so the message
    // still says where to look.
    return Platform::PipeSocketPath(m_ClientPipeName, false, socket) == 0 ? socket : m_Directory;
}

std::u16string ConverterHostProcess::Failure(const std::u16string& failure) const
{
    // An empty directory means the constructor failed before preparing one; the message then gets
    // no socket.
    return ZorvoConvertersNS::ProxyModuleProcess::LaunchFailure(failure, m_Program, m_AccountName,
                                                                 m_Directory.empty() ? std::string() : SocketPath());
}

void ConverterHostProcess::ThrowStartFailure(const std::u16string& reason) const
{
    // Called from within the constructor, so the text is built from the members set up to that
    // point.
    VorskCOM::Exception failure(Platform::CO_E_SERVER_EXEC_FAILURE, nullptr);
    failure.SetWhat(Failure(u"The converter host cannot be started (" + reason + u")") + u": ");
    throw failure;
}

void ConverterHostProcess::Kill() noexcept
{
    // Only sends the signal and does not wait: HasEnded turns true later, once the reaper has
    // collected the host.
    const std::lock_guard<std::mutex> lock(m_State->lock);
    if (!m_State->hasEnded)
        ::syscall(SYS_pidfd_send_signal, m_State->pidFd, SIGKILL, nullptr, 0);
}

} // namespace Tolvan
