#pragma once
// How `kie index` ends on SIGINT (Ctrl-C) or SIGTERM: within a few seconds,
// whatever it is doing, as a command-line tool does, with the index whole.
//
// The first signal raises a flag the run reads between any two steps (the
// folders walked, each file, the waits for conversions and commits), and
// gives both signals back their earlier action, so that a second one ends
// kie at once (the next open recovers the index, as after a kill). A
// watcher thread then runs the run's wake-up (OnSignal), which ends the
// waits that do not read the flag, and gives the run GRACE to end. A run
// still going then is ended the way a kill would end it (its last commit
// stands, the next open recovers the index), after the folders given to
// RemoveAtForcedEnd are removed: `kie: interrupted...` on the standard
// error, exit status 128 + the signal. A signal ignored when kie started
// (a background job of a shell) stays ignored.
//
// One Interruption at a time, in the process's main thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace Kie {

class Interruption {
public:
    // How long an interrupted run may take to end by itself.
    static constexpr std::chrono::seconds GRACE{4};

    // Installs the handlers and starts the watcher; the destructor ends the
    // watcher and puts the earlier handlers back.
    explicit Interruption(std::chrono::milliseconds grace = GRACE);
    ~Interruption();
    Interruption(const Interruption&) = delete;
    Interruption& operator=(const Interruption&) = delete;

    const std::atomic<bool>& Flag() const;
    // The signal that raised it (0 while none).
    int Signal() const;
    // The exit status of a run that a signal ended: 128 + the signal.
    int ExitStatus() const { return 128 + Signal(); }

    // While the registration lives, `wake` runs on the watcher's thread at
    // the first signal, or at once when that came already. It must not
    // wait for the run.
    class Registration {
    public:
        explicit Registration(Interruption& owner) : m_Owner(owner) {}
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        Interruption& m_Owner;
    };
    [[nodiscard]] Registration OnSignal(std::function<void()> wake);

    // A folder a forced end removes (one the run would remove as it ends).
    void RemoveAtForcedEnd(const std::string& folder);

private:
    void Watch();
    [[noreturn]] void EndNow();

    const std::chrono::milliseconds m_Grace;
    int m_Wake = -1;
    std::mutex m_Mutex;
    std::condition_variable m_Changed;
    bool m_Signalled = false;
    bool m_Done = false;
    std::function<void()> m_OnSignal;
    std::vector<std::string> m_Folders;
    std::thread m_Watcher;
};

} // namespace Kie
