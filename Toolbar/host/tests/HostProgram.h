#pragma once
// The host program as its tests run it: KytoBrowserHost started with its
// state file (KYTO_BROWSER_HOST_STATE), what it shows read on request
// (SIGUSR1), and the user's hands (xdotool). The program is ended
// (SIGTERM) and reaped with the object.

#include <QJsonObject>

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace HostTesting {

class HostProgram {
public:
    // The longest wait for one thing to show, generous for a loaded
    // machine of two processors.
    static constexpr std::chrono::seconds WAIT{240};

    // Starts `program` with `arguments`, writing its state to `statePath`.
    HostProgram(const std::string& program, const std::string& statePath, const std::vector<std::string>& arguments);
    ~HostProgram();
    HostProgram(const HostProgram&) = delete;
    HostProgram& operator=(const HostProgram&) = delete;

    bool Running() const noexcept { return m_Process > 0; }

    // Starting with the first state the host writes, asks for the state
    // until `ready` holds for it (or WAIT passes or the host ends; a test
    // failure then); the last state read. Each ask waits for its answer,
    // and the host is then left alone for as long as it took to answer (a
    // quarter of a second at least): a host asked again before it is done
    // answers back to back on a slow machine, its waits for the page (which
    // hold the user's input back) never end, and neither the keys typed nor
    // the highlighting get on.
    QJsonObject WaitFor(const std::function<bool(const QJsonObject&)>& ready);
    // Keeps the picture of the first window beside the last state under
    // screenshots/ (its path, or "(no picture)").
    std::string Keep(const std::string& name) const;

    static void Click(const QJsonObject& widget);
    static void Type(const std::string& text);
    static void Key(const std::string& key);

private:
    // Reads the state file into `read`; whether it is a state written after
    // the last one taken.
    bool Newer(QJsonObject& read) const;
    // Removes the state file and the pictures beside it.
    void RemoveState() const;
    // Whether the host has ended (it is reaped then, and m_End says how).
    bool Ended();

    pid_t m_Process = -1;
    std::string m_State;
    int m_Sequence = 0;
    std::string m_End;
};

// The first window of a state, and its document `index` (0 the page, then
// its frames).
QJsonObject FirstWindow(const QJsonObject& state);
QJsonObject Document(const QJsonObject& window, int index);

} // namespace HostTesting
