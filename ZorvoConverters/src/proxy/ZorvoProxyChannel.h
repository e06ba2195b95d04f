#pragma once
// The client end of one factory pipe, shared by a proxy factory and every
// proxy converter it handed out, so that either may outlive the other.

#include <VorskBase/VorskSmartPtr.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <atomic>
#include <cstdint>
#include <mutex>

namespace ZorvoConvertersNS {

struct ProxyChannel {
    // Held while one exchange (a configuration, a conversion, the
    // disconnect) uses the pipe: a pipe carries one at a time, and two
    // converters of one factory used at once wait for each other instead
    // of mixing their messages.
    std::mutex Lock;
    // Null once disconnected, or once an exchange broke off in the middle
    // of a message (the pipe can no longer be read in step).
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> Pipe;
    // The conversion under way or last sent (0 before the first), for the
    // manager's stop requests.
    std::atomic<std::uint32_t> ConversionID{0};
};

} // namespace ZorvoConvertersNS
