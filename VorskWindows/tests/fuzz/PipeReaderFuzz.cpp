// Feeds arbitrary bytes, after the handshake word, to a server pipe: the
// identity block (declarations allowed), then messages of packets read to
// their end. Whatever the bytes, the pipe ends with one of its own errors,
// a stream's end of data or an identifier error, never worse.

#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskSecurityExceptions.h>

#include <VorskBase/VorskBinaryStream.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool configured = [] {
        VorskWindows::ServerNamedPipe::SetAuthorisedImpersonators({});
        VorskWindows::ServerNamedPipe::SetHandshakeTimeLimit(100);
        return true;
    }();
    (void)configured;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    std::string input(reinterpret_cast<const char*>(&VorskWindows::NamedPipe::HANDSHAKE_WORD), 4);
    input.append(reinterpret_cast<const char*>(data), size > 100000 ? 100000 : size);
    for (std::size_t sent = 0; sent < input.size();) {
        const ssize_t count = ::send(ends[1], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
        if (count <= 0)
            break;
        sent += static_cast<std::size_t>(count);
    }
    ::shutdown(ends[1], SHUT_WR);
    try {
        Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe);
        pipe->Initialize(Vorsk::Handle(ends[0]));
        for (const auto& identity : pipe->GetClientNetworkIDs())
            identity.GetStreamedSize();
        char buffer[4096];
        for (;;) {
            pipe->ReadMessage();
            while (pipe->Get(buffer, sizeof buffer) == sizeof buffer) {
            }
            pipe->EndMessage();
        }
    } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
    } catch (const Vorsk::BinaryStreamException&) {
    } catch (const VorskSecurity::SecurityException&) {
    }
    ::close(ends[1]);
    return 0;
}
