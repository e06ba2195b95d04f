#pragma once
// ProxyModuleProcess: one started conversion module program.
//
// The module is started from its absolute path (no PATH search, no shell)
// with the arguments of its command line, standard input on /dev/null,
// standard output on /dev/null unless it shows its conversions ("-v"),
// standard error inherited and no other descriptor. Before it runs it gets
// no-new-privileges, the memory limit (RLIMIT_AS; none for 0 and in
// sanitizer builds) and, when the starter runs as root, the converter
// account: supplementary groups dropped, then the account's gid and uid, so
// it holds no capability. Its pipes then live in the account's own runtime
// directory ("<starter's runtime directory>-convert-<uid>", 0700, owned by
// the account), which it is given as KYTO_RUNTIME_DIR; no parser ever runs
// as root, and a missing account is an error, never a fall-back.
//
// The process is held by a pidfd: Kill signals exactly this process, never
// a recycled pid, and a reaper thread collects its exit status as soon as it
// ends, also after the object is gone.

#include <ZorvoConverters/ZorvoConvertersExport.h>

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
};

class ZORVOCONVERTERS_EXPORT ProxyModuleProcess : public Vorsk::RefCounted {
public:
    // Starts the module. CommunicationException with "The conversion module
    // was not found (%1)" when the program cannot be run, and with its own
    // message when the account does not exist or its runtime directory
    // cannot be prepared.
    static Vorsk::SmartPtr<ProxyModuleProcess> Start(const ProxyModuleLaunch& launch);

    // Whether the calling process starts modules under another account
    // (it runs as root).
    static bool SwitchesAccount() noexcept;
    // Whether modules get their memory limit: not in sanitizer builds,
    // whose shadow memory needs more address space than any limit allows.
    static bool LimitsMemory() noexcept;
    // The runtime directory of `account`'s modules, created when missing
    // (root only). 0 or an errno value (ENOENT: no such account).
    static int AccountRuntimeDirectory(const std::string& account, std::string& path);

    ~ProxyModuleProcess() override;
    ProxyModuleProcess(const ProxyModuleProcess&) = delete;
    ProxyModuleProcess& operator=(const ProxyModuleProcess&) = delete;

    std::int32_t ProcessID() const noexcept;
    // The directory of the module's pipes when it is not the starter's
    // ("" then): a client reaches pipe P as "<directory>/P".
    const std::string& PipeDirectory() const noexcept { return m_PipeDirectory; }
    // The name by which this process reaches the module's pipe `name`.
    std::string ClientPipeName(const std::string& name) const;

    // SIGKILL through the pidfd; false when the module has already ended.
    bool Kill() noexcept;
    // Whether the module has ended (and been reaped).
    bool HasEnded() const noexcept;
    // Waits at most `milliseconds` for the end; true when it ended, with
    // `status` its exit code, or minus the signal that ended it.
    bool WaitForEnd(std::uint32_t milliseconds, int& status) const;

private:
    struct State;
    explicit ProxyModuleProcess(std::shared_ptr<State> state, std::string pipeDirectory);

    std::shared_ptr<State> m_State;
    std::string m_PipeDirectory;
};

} // namespace ZorvoConvertersNS
