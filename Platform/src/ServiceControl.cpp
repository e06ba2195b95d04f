/*
 * Connects a program to systemd: it reports service states over the notification socket, turns
 * signals into service controls on a thread, and writes the unit and account files. The writers
 * check names and command words first, blank control characters in descriptions, and then replace
 * the target by renaming a temporary file over it. Tools such as systemctl run without a shell,
 * their output collected through pipes. Most operations answer 0 or an errno value, but the tool
 * runners return the exit code and report errors separately.
 */
#include <Platform/ServiceControl.h>

#include "FileWrites.h"

#include <Platform/MachineRoot.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Platform {

namespace ServiceControlDetail {

// The signals ServiceSignalThread blocks and waits for. One added here needs a case in ControlOf,
// or the handler gets control 0.
constexpr int CONTROL_SIGNALS[] = {SIGTERM, SIGINT, SIGUSR1, SIGUSR2, SIGHUP};

// Closes a descriptor on every way out.
struct ServiceDescriptor {
    int fd = -1;
    ~ServiceDescriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool HasControl(std::string_view text)
{
    // Without the cast, UTF-8 bytes from 0x80 up would be negative where char is signed, and count
    // as control characters.
    for (char c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

// A word of a command line as systemd reads it: in double quotes, with
// '\' and '"' escaped, '%' (specifiers) and '$' (variables) doubled.
std::string QuotedWord(std::string_view word)
{
    // The word 5% "x" becomes "5%% \"x\"". Control characters pass unchanged; IsValidServiceUnit
    // refuses them beforehand.
    std::string quoted = "\"";
    for (char c : word) {
        if (c == '\\' || c == '"')
            quoted.push_back('\\');
        else if (c == '%' || c == '$')
            quoted.push_back(c);
        quoted.push_back(c);
    }
    quoted.push_back('"');
    return quoted;
}

std::string UnitOf(const std::string& dependency)
{
    // "db" becomes "db.service", while "network.target" stays as it is.
    return dependency.find('.') == std::string::npos ? dependency + ".service" : dependency;
}

} // namespace ServiceControlDetail

int NotifyServiceManager(std::string_view state)
{
    const char* target = std::getenv("NOTIFY_SOCKET");
    // ENOENT tells the caller that no manager asked for notifications.
    if (target == nullptr || *target == '\0')
        return ENOENT;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::size_t length = std::strlen(target);
    // The name must leave room for a terminator, and be an absolute path or, with '@', an abstract
    // socket name.
    if (length >= sizeof address.sun_path || (target[0] != '/' && target[0] != '@'))
        return EINVAL;
    std::memcpy(address.sun_path, target, length);
    if (target[0] == '@')
        address.sun_path[0] = '\0';
    ServiceControlDetail::ServiceDescriptor socket;
    socket.fd = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (socket.fd < 0)
        return errno;
    // Only the name's own bytes are counted: in an abstract address the array's trailing zeros
    // would be part of the name and reach a different socket.
    const socklen_t size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
    if (::sendto(socket.fd, state.data(), state.size(), MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&address),
                 size) < 0)
        return errno;
    return 0;
}

std::string ServiceStateNotification(std::uint32_t state)
{
    // READY=1 goes with running and continuing only; a Type=notify unit counts as started once it
    // arrives. An unknown state gives an empty text.
    switch (state) {
    case SERVICE_START_PENDING:
        return "STATUS=Starting";
    case SERVICE_RUNNING:
        return "READY=1\nSTATUS=Running";
    case SERVICE_STOP_PENDING:
        return "STOPPING=1\nSTATUS=Stopping";
    case SERVICE_STOPPED:
        return "STATUS=Stopped";
    case SERVICE_PAUSED:
        return "STATUS=Paused";
    case SERVICE_PAUSE_PENDING:
        return "STATUS=Pausing";
    case SERVICE_CONTINUE_PENDING:
        return "READY=1\nSTATUS=Continuing";
    default:
        return {};
    }
}

bool StartedByServiceManager()
{
    // systemd sets this variable for a unit's processes; child processes inherit it, so they
    // answer true as well.
    const char* invocation = std::getenv("INVOCATION_ID");
    return invocation != nullptr && *invocation != '\0';
}

bool ServiceManagerRunning()
{
    struct stat status;
    return ::stat("/run/systemd/system", &status) == 0 && S_ISDIR(status.st_mode);
}

ServiceSignalThread::ServiceSignalThread(std::function<void(std::uint32_t)> handler) : m_Handler(std::move(handler))
{
    sigemptyset(&m_Signals);
    for (int signal : ServiceControlDetail::CONTROL_SIGNALS)
        sigaddset(&m_Signals, signal);
    // Blocked before the thread starts, so that it and later threads inherit the mask. A thread
    // already running with these signals unblocked could still receive one, and the default action
    // of each ends the process.
    pthread_sigmask(SIG_BLOCK, &m_Signals, &m_Previous);
    // On failure the old mask comes back, and m_Error tells the destructor that there is no thread
    // to join.
    m_Error = pthread_create(&m_Thread, nullptr, &ServiceSignalThread::Loop, this);
    if (m_Error != 0)
        pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr);
}

ServiceSignalThread::~ServiceSignalThread()
{
    if (m_Error != 0)
        return;
    // The loop notices within its 100 ms wait, or after a handler call in progress. The handler
    // must not destroy this object: the thread would be joining itself.
    m_Quit = true;
    pthread_join(m_Thread, nullptr);
    // Signals that came after the thread left are dropped: the service is
    // ending anyway, and unblocked they would end the process at once.
    timespec none{0, 0};
    // The zero timeout only collects what is already pending. The old mask may return only after
    // that.
    while (sigtimedwait(&m_Signals, nullptr, &none) > 0) {
    }
    pthread_sigmask(SIG_SETMASK, &m_Previous, nullptr);
}

std::uint32_t ServiceSignalThread::ControlOf(int signal)
{
    switch (signal) {
    case SIGTERM:
    case SIGINT:
        return SERVICE_CONTROL_STOP;
    case SIGUSR1:
        return SERVICE_CONTROL_PAUSE;
    case SIGUSR2:
        return SERVICE_CONTROL_CONTINUE;
    case SIGHUP:
        return SERVICE_CONTROL_INTERROGATE;
    default:
        return 0;
    }
}

void* ServiceSignalThread::Loop(void* self)
{
    auto* thread = static_cast<ServiceSignalThread*>(self);
    // Fifteen characters and the terminator fill the 16 bytes Linux allows; a longer name would be
    // refused.
    pthread_setname_np(pthread_self(), "Service signals");
    while (!thread->m_Quit) {
        timespec wait{0, 100'000'000};
        // The timeout gives -1 and leads back to the check of m_Quit. The handler runs as ordinary
        // thread code, so it may lock and allocate; signals arriving meanwhile stay pending,
        // several of one kind merged into one.
        const int signal = sigtimedwait(&thread->m_Signals, nullptr, &wait);
        if (signal > 0 && thread->m_Handler)
            thread->m_Handler(ControlOf(signal));
    }
    return nullptr;
}

namespace ServiceControlDetail {

// Replaces `path` with `text` (0644): a temporary file, flushed, renamed
// over it.
int ReplaceFile(const std::string& path, const std::string& text)
{
    // The temporary lies beside the target because rename works only within one file system.
    // mkostemp writes the chosen name over the X's.
    std::string temporary = path + ".tmp-XXXXXX";
    ServiceDescriptor file;
    file.fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (file.fd < 0)
        return errno;
    // mkostemp creates the file 0600; fchmod sets the mode regardless of the umask.
    int result = ::fchmod(file.fd, 0644) == 0 ? 0 : errno;
    if (result == 0)
        result = FileWrites::WriteAll(file.fd, text);
    // Flushed before the rename, so that a crash does not leave the final name on unwritten
    // contents.
    if (result == 0 && ::fsync(file.fd) != 0)
        result = errno;
    if (result == 0 && ::rename(temporary.c_str(), path.c_str()) != 0)
        result = errno;
    // After a failure the previous file is still in place; only the temporary goes.
    if (result != 0)
        ::unlink(temporary.c_str());
    return result;
}

} // namespace ServiceControlDetail

std::string ServiceUnitDirectory()
{
    // An empty variable counts as unset. A set one is taken as it is, without InMachineRoot.
    const char* directory = std::getenv("KYTO_SYSTEMD_UNIT_DIR");
    return directory != nullptr && *directory != '\0' ? std::string(directory) : InMachineRoot("/etc/systemd/system");
}

std::string ServiceAccountName()
{
    const char* name = std::getenv("KYTO_SERVICE_USER");
    return name != nullptr && *name != '\0' ? name : "kyto";
}

int ExecutablePath(std::string& path)
{
    char buffer[4096];
    const ssize_t length = ::readlink("/proc/self/exe", buffer, sizeof buffer);
    if (length < 0)
        return errno;
    // readlink cuts a long path silently and adds no terminator, so a full buffer may hold a
    // shortened path and is refused.
    if (static_cast<std::size_t>(length) >= sizeof buffer)
        return ENAMETOOLONG;
    path.assign(buffer, static_cast<std::size_t>(length));
    return 0;
}

bool IsValidUnitName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    for (char c : name) {
        // Without '/' a name cannot lead into another directory when the writers append it to one.
        // '@' is missing too, so "name@1" is refused.
        const bool allowed = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' ||
                             c == '-' || c == '_' || c == '.' || c == '\\';
        if (!allowed)
            return false;
    }
    return true;
}

bool IsValidUnitUser(std::string_view name)
{
    if (name.empty() || name.size() > 32)
        return false;
    // All digits mean a numeric id. Ten digits compare correctly as text: "4294967294" passes,
    // "4294967295", the id that stands for none, does not.
    if (name.find_first_not_of("0123456789") == std::string_view::npos)
        return name.size() < 10 || (name.size() == 10 && name < "4294967295");
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
    if (!letter(name[0]))
        return false;
    for (char c : name)
        if (!letter(c) && !(c >= '0' && c <= '9') && c != '.' && c != '-')
            return false;
    return true;
}

std::string FormatServiceUnit(const ServiceUnit& unit)
{
    // A line break in a description or comment would otherwise start a new line of the unit file,
    // read as a directive.
    const auto printable = [](std::string text) {
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
                c = ' ';
        return text;
    };
    std::string escaped;
    for (char c : printable(unit.description)) {
        // systemd expands '%' specifiers in Description, so "50%" is written "50%%".
        if (c == '%')
            escaped.push_back('%');
        escaped.push_back(c);
    }
    std::string text = unit.comment.empty() ? std::string() : "# " + printable(unit.comment) + "\n";
    text += "[Unit]\nDescription=" + escaped + "\n";
    // After sets only the order; Wants starts the dependency as well, without failing this unit
    // when it fails.
    for (const std::string& dependency : unit.dependencies)
        text += "After=" + ServiceControlDetail::UnitOf(dependency) + "\nWants=" +
                ServiceControlDetail::UnitOf(dependency) + "\n";
    // With NotifyAccess=main, systemd ignores notifications from child processes. The ExecStart
    // line stays open for the words that follow.
    text += "\n[Service]\nType=notify\nNotifyAccess=main\nExecStart=";
    for (std::size_t i = 0; i < unit.command.size(); ++i) {
        if (i > 0)
            text.push_back(' ');
        text += ServiceControlDetail::QuotedWord(unit.command[i]);
    }
    // Without User= the service runs as root, which the scheduler's run-as
    // accounts need (a job's tasks run with its account's ids).
    if (!unit.user.empty())
        text += "\nUser=" + unit.user;
    // The leading line break ends the ExecStart or User line. RuntimeDirectory makes /run/kyto,
    // the directory the function RuntimeDirectory looks for, and Preserve keeps it when the
    // service stops.
    text += "\nRuntimeDirectory=kyto\nRuntimeDirectoryPreserve=yes\nStateDirectory=kyto\nLimitCORE=infinity\n";
    text += "\n[Install]\nWantedBy=multi-user.target\n";
    for (const std::string& alias : unit.aliases)
        text += "Alias=" + alias + "\n";
    return text;
}

bool IsValidServiceUnit(const ServiceUnit& unit)
{
    // The program must be given by absolute path; no search is left to systemd.
    if (!IsValidUnitName(unit.name) || unit.command.empty() || unit.command[0].empty() || unit.command[0][0] != '/')
        return false;
    for (const std::string& word : unit.command)
        if (ServiceControlDetail::HasControl(word))
            return false;
    for (const std::string& dependency : unit.dependencies)
        if (!IsValidUnitName(dependency))
            return false;
    if (!unit.user.empty() && !IsValidUnitUser(unit.user))
        return false;
    // Aliases are written as given, without UnitOf's suffix, so "db" is refused and "db.service"
    // accepted.
    for (const std::string& alias : unit.aliases)
        if (!IsValidUnitName(alias) || alias.find('.') == std::string::npos)
            return false;
    return true;
}

int WriteServiceUnit(const std::string& directory, const ServiceUnit& unit)
{
    if (!IsValidServiceUnit(unit))
        return EINVAL;
    // The name comes without suffix: "kyto" gives "kyto.service". systemd sees the change only
    // after a daemon-reload, which is the caller's to request.
    return ServiceControlDetail::ReplaceFile(directory + "/" + unit.name + ".service", FormatServiceUnit(unit));
}

std::string SysusersDirectory()
{
    const char* directory = std::getenv("KYTO_SYSUSERS_DIR");
    if (directory != nullptr && *directory != '\0')
        return directory;
    // A redirected unit directory takes the account files along unless they have their own
    // variable, so both stay out of the system's directories.
    const char* units = std::getenv("KYTO_SYSTEMD_UNIT_DIR");
    return units != nullptr && *units != '\0' ? std::string(units) : InMachineRoot("/etc/sysusers.d");
}

std::string ConverterAccountName()
{
    const char* name = std::getenv("KYTO_CONVERT_USER");
    return name != nullptr && *name != '\0' ? name : "kyto-convert";
}

bool IsValidSystemAccountName(std::string_view name)
{
    // Unlike IsValidUnitUser, this refuses capitals and dots, and allows 31 characters instead of
    // 32.
    return !name.empty() && name.size() <= 31 &&
           name.find_first_not_of("abcdefghijklmnopqrstuvwxyz0123456789_-") == std::string_view::npos &&
           name[0] != '-';
}

std::string FormatSysusers(const std::vector<SystemAccount>& accounts)
{
    std::string text = "# The system accounts of the Kyto service.\n";
    for (const SystemAccount& account : accounts) {
        // A "g" line makes a group alone, a "u" line a user with its group; the "-" leaves the id
        // to systemd.
        if (account.group) {
            text += "g " + account.name + " -\n";
            continue;
        }
        std::string description = account.description;
        // A quote would close the description's field early, and a line break would start another
        // entry.
        for (char& c : description)
            if (c == '"' || static_cast<unsigned char>(c) < 0x20)
                c = ' ';
        text += "u " + account.name + " - \"" + description + "\"\n";
    }
    return text;
}

int WriteSysusersFile(const std::string& directory, const std::string& name, const std::vector<SystemAccount>& accounts)
{
    if (!IsValidUnitName(name))
        return EINVAL;
    // All accounts are checked before anything is written, so one bad name leaves the existing
    // file as it was.
    for (const SystemAccount& account : accounts) {
        if (!IsValidSystemAccountName(account.name))
            return EINVAL;
        // No document parser or service account may be root.
        if (!account.group && account.name == "root")
            return EPERM;
    }
    return ServiceControlDetail::ReplaceFile(directory + "/" + name + ".conf", FormatSysusers(accounts));
}

int RemoveSysusersFile(const std::string& directory, const std::string& name)
{
    if (!IsValidUnitName(name))
        return EINVAL;
    // Removes only the file: accounts already created from it stay. A missing file answers ENOENT.
    return ::unlink((directory + "/" + name + ".conf").c_str()) == 0 ? 0 : errno;
}

int RemoveServiceUnit(const std::string& directory, const std::string& name)
{
    if (!IsValidUnitName(name))
        return EINVAL;
    // The service is neither stopped nor disabled by this.
    return ::unlink((directory + "/" + name + ".service").c_str()) == 0 ? 0 : errno;
}

namespace ServiceControlDetail {

// Reads the two pipes (either may be -1) until both end.
void ReadBoth(int outputPipe, std::string* output, int errorPipe, std::string* errors)
{
    // poll skips negative descriptors, so a pipe not asked for, or one set to -1 at its end, drops
    // out.
    pollfd ends[2] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    std::string* targets[2] = {output, errors};
    for (;;) {
        if (ends[0].fd < 0 && ends[1].fd < 0)
            return;
        // Both pipes are watched together: reading one to its end first could block for good while
        // the child waits on the other, full one.
        if (::poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            return;
        }
        for (int i = 0; i < 2; ++i) {
            // Any event leads to a read, a hang-up too, since the end shows only as a read of 0
            // bytes.
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            char buffer[4096];
            const ssize_t got = ::read(ends[i].fd, buffer, sizeof buffer);
            if (got > 0)
                targets[i]->append(buffer, static_cast<std::size_t>(got));
            else if (got == 0 || errno != EINTR)
                ends[i].fd = -1;
        }
    }
}

} // namespace ServiceControlDetail

int RunSystemctl(const std::vector<std::string>& arguments, int& error, std::string* output, std::string* errors)
{
    // A non-zero exit code is not an error here: "is-active" on a stopped unit returns 3 with
    // `error` 0.
    return RunServiceTool("systemctl", arguments, error, output, errors);
}

int RunServiceTool(const std::string& tool, const std::vector<std::string>& arguments, int& error, std::string* output,
                   std::string* errors)
{
    std::vector<std::string> words{tool};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    // argv points into the strings of `words`, which must not change until the spawn is done.
    for (std::string& word : words)
        argv.push_back(word.data());
    argv.push_back(nullptr);
    // The read and write ends of the pipes of standard output and error.
    int outputEnds[2] = {-1, -1};
    int errorEnds[2] = {-1, -1};
    const auto closeAll = [&] {
        for (int* end : {&outputEnds[0], &outputEnds[1], &errorEnds[0], &errorEnds[1]})
            if (*end >= 0) {
                ::close(*end);
                *end = -1;
            }
    };
    // A stream without a target string gets no pipe, and the child shares this process's own.
    // O_CLOEXEC keeps the pipe ends out of the child, except for the copies made by dup2 below.
    if ((output != nullptr && ::pipe2(outputEnds, O_CLOEXEC) != 0) ||
        (errors != nullptr && ::pipe2(errorEnds, O_CLOEXEC) != 0)) {
        error = errno;
        closeAll();
        return -1;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (output != nullptr)
        posix_spawn_file_actions_adddup2(&actions, outputEnds[1], STDOUT_FILENO);
    if (errors != nullptr)
        posix_spawn_file_actions_adddup2(&actions, errorEnds[1], STDERR_FILENO);
    pid_t child = 0;
    // Searches PATH, and returns its error number instead of setting errno.
    error = posix_spawnp(&child, tool.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write ends must close before reading, or ReadBoth would never see the pipes
    // end.
    for (int* end : {&outputEnds[1], &errorEnds[1]})
        if (*end >= 0) {
            ::close(*end);
            *end = -1;
        }
    // Read before waiting: a child blocked on a full pipe would never exit.
    if (error == 0)
        ServiceControlDetail::ReadBoth(outputEnds[0], output, errorEnds[0], errors);
    closeAll();
    if (error != 0)
        return -1;
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = errno;
            return -1;
        }
    }
    // A child ended by a signal has no exit code; it is reported as -1 with ECHILD.
    if (!WIFEXITED(status)) {
        error = ECHILD;
        return -1;
    }
    return WEXITSTATUS(status);
}

} // namespace Platform
