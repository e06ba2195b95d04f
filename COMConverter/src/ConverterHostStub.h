#pragma once
// The host's end of one client connection, in place of the platform's
// marshalling stub: it reads the client's calls (ConverterHostProtocol.h),
// calls the host object with streams over the bytes that came and a log
// entry that reaches back to the client's, and sends the results.

#include <COMConverter/IZorvoIndexerConverter.h>

namespace VorskWindows {
class ServerNamedPipe;
}

namespace Tolvan::ConverterHostStub {

// Serves the calls of `pipe` (its handshake done) until the client closes
// it; what ends the session (a closed or broken pipe, a message out of the
// protocol) leaves as that exception. The calling thread is named after
// the connection's first call: "HostCall" for the call connection,
// "HostControl" for the control one.
void Serve(VorskWindows::ServerNamedPipe& pipe, IZorvoIndexerConverter& host);

} // namespace Tolvan::ConverterHostStub
