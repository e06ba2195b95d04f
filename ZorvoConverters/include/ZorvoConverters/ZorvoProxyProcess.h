#pragma once
// ProxyModuleProcess: one started conversion module program.
//
// The module is started from its absolute path (no PATH search, no shell)
// with the arguments of its command line, in a session of its own (no
// controlling terminal, whoever started the starter), standard input on
// /dev/null,
// standard output on a pipe to the starter unless it shows its conversions
// ("-v": then it stays attached), standard error on another pipe whose bytes
// the starter passes on to its own standard error, and no other descriptor.
// The last bytes of both are kept, so that a module that ends before anyone
// reaches it says why (Output, EndedBeforeConnecting). Before it runs it gets
// no-new-privileges, the memory limit (RLIMIT_AS; none for 0 and in
// sanitizer builds) and, when the starter runs as root, the converter
// account: supplementary groups dropped, then the account's gid and uid, so
// it holds no capability; no parser ever runs as root, and a missing
// account is an error, never a fall-back.
//
// Its pipes live in the directory the starter gives it as KYTO_RUNTIME_DIR,
// Platform::ProgramRuntimeDirectory: the starter's own runtime directory, or
// under root the account's own ("<starter's runtime directory>-convert-
// <uid>", 0700, owned by the account). The starter reaches them by absolute
// names in that directory (ClientPipeName), never by looking for the
// directory again.
//
// The process is held by a pidfd: Kill signals exactly this process, never
// a recycled pid, and a reaper thread collects its output while it runs and
// its exit status as soon as it ends, also after the object is gone.
//
// Every launch error names the program, the account, the socket of the
// module's manager pipe and the reason (LaunchFailure), and so does every
// failure to reach one of its pipes later (ConnectionFailure, NotReached).

#include <ZorvoConverters/ZorvoConvertersExport.h>

#include <Platform/Accounts.h>

#include <VorskBase/VorskSmartPtr.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

struct ZORVOCONVERTERS_EXPORT ProxyModuleLaunch {
    // The program's absolute path and its arguments (argument 0 included).
    std::vector<std::string> Arguments;
    // Standard output stays attached.
    bool ShowConsole = false;
    // The account the module runs under when the starter is root.
    std::string Account;
    // Bytes of address space; 0 sets no limit.
    std::uint64_t MemoryLimit = 0;
    // The module's manager pipe (its "-p:" name), whose socket the launch's
    // errors name; empty: they name the pipe directory.
    std::string PipeName;
};

class ZORVOCONVERTERS_EXPORT ProxyModuleProcess : public Vorsk::RefCounted {
public:
    // Starts the module. CommunicationException, its text a LaunchFailure,
    // when it cannot be: "The conversion module was not found (%1)" for a
    // relative path or a program that does not exist, the account's own
    // message when the account does not exist, and "The conversion module
    // %1 cannot be started (%2)" with the system's reason otherwise.
    static Vorsk::SmartPtr<ProxyModuleProcess> Start(const ProxyModuleLaunch& launch);

    // Whether the calling process starts modules under another account
    // (it runs as root).
    static bool SwitchesAccount() noexcept;
    // Whether modules get their memory limit: not in sanitizer builds,
    // whose shadow memory needs more address space than any limit allows.
    static bool LimitsMemory() noexcept;
    // The account a program this process starts for `account` runs under:
    // that account when this process switches (never root itself), this
    // process's own otherwise (named by its uid when the account database
    // does not know it). 0, or ENOENT when there is no such account.
    static int ProgramAccount(const std::string& account, Platform::UserAccount& user);
    // The runtime directory of the modules this process starts under
    // `account` (Platform::ProgramRuntimeDirectory), created when missing:
    // the account's own under root, this process's own otherwise. 0 or an
    // errno value (ENOENT: no such account).
    static int AccountRuntimeDirectory(const std::string& account, std::string& path);

    // "<failure> (program P, account A, socket S)": the text of every
    // launch error of a module or of another program started the same way.
    static std::u16string LaunchFailure(const std::u16string& failure, const std::string& program,
                                        const std::string& account, const std::string& socket);
    // How a started program ended before anyone reached it, from its
    // `status` (as WaitForEnd gives it) and the last of what it wrote
    // (`output`, on one line; left out when empty): "it exited with status
    // 3 before connecting, having written "..."", "it was ended by signal
    // SIGKILL (9) before connecting".
    static std::u16string EndedBeforeConnecting(int status, const std::string& output);
    // Why a started program that still runs was not reached: "it did not
    // answer within S seconds (<the last try's error>)".
    static std::u16string DidNotAnswer(double seconds, const std::u16string& lastError);

    ~ProxyModuleProcess() override;
    ProxyModuleProcess(const ProxyModuleProcess&) = delete;
    ProxyModuleProcess& operator=(const ProxyModuleProcess&) = delete;

    std::int32_t ProcessID() const noexcept;
    // The directory of the module's pipes, the KYTO_RUNTIME_DIR it was given.
    const std::string& PipeDirectory() const noexcept { return m_PipeDirectory; }
    // The name by which this process reaches the module's pipe `name`:
    // "<directory>/<name>".
    std::string ClientPipeName(const std::string& name) const;
    // LaunchFailure of this module (its program, the account it runs under)
    // with the socket of its pipe `name` (a plain name, or the name
    // ClientPipeName gives).
    std::u16string Failure(const std::u16string& failure, const std::string& name) const;
    // The Failure "Unable to connect to the conversion module: <reason>" of
    // its pipe `name`, for a pipe that broke or answered out of turn.
    std::u16string ConnectionFailure(const std::string& name, const std::u16string& reason) const;
    // The ConnectionFailure of its pipe `name`, tried for `seconds` without
    // being reached (the last try failing with `lastError`): the reason is
    // how the module ended (EndedBeforeConnecting) once it has, else that
    // it did not answer (DidNotAnswer).
    std::u16string NotReached(const std::string& name, double seconds, const std::u16string& lastError) const;

    // The last bytes the module wrote on its standard output (when not
    // attached) and error, in the order they came, as one line: control
    // characters and runs of white space become one space. Complete once
    // the module has ended (HasEnded).
    std::string Output() const;

    // SIGKILL through the pidfd; false when the module has already ended.
    bool Kill() noexcept;
    // Ends the module and waits until it is reaped: SIGTERM through the
    // pidfd (a module stops at it), then SIGKILL when it has not ended
    // within `graceMilliseconds`. False only when it still runs KILL_WAIT
    // milliseconds after the kill (a process stuck in the kernel).
    bool End(std::uint32_t graceMilliseconds);
    static constexpr std::uint32_t KILL_WAIT = 10000;
    // Whether the module has ended (and been reaped).
    bool HasEnded() const noexcept;
    // Whether an end `status` (as WaitForEnd gives it) came from outside the
    // module's work: a signal that only another process sends (SIGKILL:
    // an administrator, the out-of-memory killer, a watchdog; SIGTERM,
    // SIGINT, SIGHUP), or an orderly stop (status 0). Faults (SIGSEGV,
    // SIGABRT, SIGBUS, ...) and other exit statuses are the module's own.
    static bool IsOutsideEnd(int status) noexcept;
    // For a module whose pipe just broke: waits at most `milliseconds` for
    // its end (a module that closed its pipe by dying is reaped within
    // moments) and tells whether it ended from outside (IsOutsideEnd).
    // False for a module that still runs then.
    bool EndedFromOutside(std::uint32_t milliseconds) const;
    // How long a pipe's breaking is given to show up as the module's end.
    static constexpr std::uint32_t END_WAIT = 5000;
    // Waits at most `milliseconds` for the end; true when it ended, with
    // `status` its exit code, or minus the signal that ended it.
    bool WaitForEnd(std::uint32_t milliseconds, int& status) const;

private:
    struct State;
    ProxyModuleProcess(std::shared_ptr<State> state, std::string program, std::string accountName,
                       std::string pipeDirectory);
    // The socket file of the module's pipe `name` (its directory when the
    // path cannot be formed).
    std::string SocketPath(const std::string& name) const;

    std::shared_ptr<State> m_State;
    std::string m_Program;
    std::string m_AccountName;
    std::string m_PipeDirectory;
};

} // namespace ZorvoConvertersNS
