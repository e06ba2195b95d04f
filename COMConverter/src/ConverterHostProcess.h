#pragma once
// One started converter host program, seen from its client.
//
// The host is started with posix_spawn from its absolute path (no PATH
// search, no shell), in a session of its own (no controlling terminal):
// standard input and output on /dev/null, standard error inherited, every other descriptor closed, default signal actions
// and an empty signal mask. Its arguments name its pipe ("-p:"), the uid
// allowed to call it besides its own ("-s:", this process's), and, when
// this process is root, the converter account it switches to before
// anything else ("-u:"); a conversion module program other than its default
// is named with "-m:". Its KYTO_RUNTIME_DIR is the directory its pipe lives
// in, Platform::ProgramRuntimeDirectory (the account's own under root, this
// process's otherwise), where the client reaches it by an absolute name.
// The process is held by a pidfd: Kill signals exactly it, and a reaper
// thread collects its exit status as soon as it ends (then closing the
// pidfd), also after this object is gone. Its errors name the program, the
// account, the socket of its pipe and the reason (Failure).

#include <cstdint>
#include <memory>
#include <string>

namespace Tolvan {

struct ConverterHostLaunch {
    std::string program;
    std::string pipeName;
    // The account the host runs under when this process is root.
    std::string account;
    // Empty: the host's default conversion module.
    std::string conversionModule;
};

class ConverterHostProcess {
public:
    // Starts the host; VorskCOM::Exception CO_E_SERVER_EXEC_FAILURE when it
    // cannot be started (no program, no account, a runtime directory that
    // cannot be prepared), its text a Failure.
    explicit ConverterHostProcess(const ConverterHostLaunch& launch);
    // Kills the host when it is still running a few seconds later (it ends
    // by itself once its client's connections close).
    ~ConverterHostProcess();

    ConverterHostProcess(const ConverterHostProcess&) = delete;
    ConverterHostProcess& operator=(const ConverterHostProcess&) = delete;

    std::int32_t ProcessID() const noexcept;
    // The name by which this process reaches the host's pipe:
    // "<directory>/<pipe name>".
    const std::string& ClientPipeName() const noexcept { return m_ClientPipeName; }
    bool HasEnded() const noexcept;
    // Whether the host has ended, with `status` its exit code or minus the
    // signal that ended it.
    bool HasEnded(int& status) const noexcept;
    // "<failure> (program P, account A, socket S)" of this host.
    std::u16string Failure(const std::u16string& failure) const;
    // SIGKILL through the pidfd.
    void Kill() noexcept;

    // Process-wide: the program clients start, and the conversion module
    // their hosts start (empty: the defaults).
    static void UseProgram(const std::string& program, const std::string& conversionModule);
    // The program (beside this library unless another was chosen) and the
    // module.
    static std::string Program();
    static std::string ConversionModule();

private:
    struct State;
    std::string SocketPath() const;
    [[noreturn]] void ThrowStartFailure(const std::u16string& reason) const;

    std::shared_ptr<State> m_State;
    std::string m_Program;
    std::string m_AccountName;
    std::string m_Directory;
    std::string m_ClientPipeName;
};

} // namespace Tolvan
