#pragma once
// The pipe transport's errors. A pipe session ends on any NamedPipeException.

#include <VorskBase/VorskException.h>

namespace VorskWindows {

class NamedPipe {
public:
    // Base of the pipe errors; not a WindowsException.
    VORSK_DECLARE_EXCEPTION(NamedPipeException, Vorsk::Exception);
    // The other end disconnected, a transfer failed, or the handshake word
    // differed (empty text).
    VORSK_DECLARE_EXCEPTION(BrokenPipeException, NamedPipeException);
    // The shutdown event ended a wait.
    VORSK_DECLARE_EXCEPTION(MustClosePipeException, NamedPipeException);
    // The client could not open the pipe.
    VORSK_DECLARE_EXCEPTION(CannotOpenPipeException, NamedPipeException);
};

} // namespace VorskWindows
