#pragma once
// The pauses between the tries to reach a pipe of the conversion module.
//
// A module just started, or a factory thread just created, listens within
// milliseconds: the first try comes at once and the pauses after a failed
// try grow from 1 ms, doubling, up to Waits.RetryDelay. The tries end when
// the pauses add up to the whole time the waits allow, Waits.StartDelay
// (after a start) and Waits.Retries pauses of Waits.RetryDelay, so a
// module that never listens is given up as late as with even pauses. A
// module known to have ended is given up at once, and a pause ends when it
// does.

#include <ZorvoConverters/ZorvoProxyConvertersFactory.h>
#include <ZorvoConverters/ZorvoProxyProcess.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

namespace ZorvoConvertersNS {

class ProxyRetries {
public:
    ProxyRetries(const ProxyWaits& waits, bool started)
        : m_Longest(std::max<std::uint32_t>(1, waits.RetryDelay)),
          m_Allowed(std::uint64_t(started ? waits.StartDelay : 0) + std::uint64_t(waits.Retries) * waits.RetryDelay)
    {
    }

    // After a failed try: false when the waits are used up, or when
    // `module` (when known) has ended or ends during the pause; otherwise
    // pauses and true.
    bool Pause(const ProxyModuleProcess* module = nullptr)
    {
        if (m_Waited >= m_Allowed || (module != nullptr && module->HasEnded()))
            return false;
        const std::uint64_t pause = std::min<std::uint64_t>({m_Next, m_Longest, m_Allowed - m_Waited});
        if (module != nullptr) {
            int status = 0;
            if (module->WaitForEnd(static_cast<std::uint32_t>(pause), status))
                return false;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        }
        m_Waited += pause;
        m_Next = std::min<std::uint64_t>(m_Next * 2, m_Longest);
        return true;
    }

    // A module started meanwhile gets its start's time as well.
    void Started(const ProxyWaits& waits) { m_Allowed += waits.StartDelay; }

    // The milliseconds paused so far.
    std::uint64_t Waited() const noexcept { return m_Waited; }

private:
    const std::uint64_t m_Longest;
    std::uint64_t m_Allowed;
    std::uint64_t m_Waited = 0;
    std::uint64_t m_Next = 1;
};

} // namespace ZorvoConvertersNS
