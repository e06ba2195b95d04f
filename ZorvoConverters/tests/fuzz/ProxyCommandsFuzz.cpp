// The conversion module's command loops as a hostile client drives them.
// The first byte chooses the manager pipe (even) or a factory pipe (odd);
// the rest is cut into messages, each a u8 length and that many bytes. The
// module must answer or end the connection, and every thread it started
// must end once the client is gone.

#include <ZorvoConverters/ZorvoProxyProtocol.h>
#include <ZorvoConverters/ZorvoProxyStubManager.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskWindows/VorskNamedPipe.h>

#include "VorskScratchDirectory.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

using ZorvoConvertersNS::ProxyProtocol::OPENING;

// The module's runtime folder (its pipes), removed when the fuzzer exits.
const std::string& RuntimeDirectory()
{
    static const Vorsk::Testing::ScratchDirectory directory;
    static const bool named = ::setenv("KYTO_RUNTIME_DIR", directory.Path().c_str(), 1) == 0;
    static_cast<void>(named);
    return directory.Path();
}

Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> Open(const std::string& name)
{
    Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> pipe(new VorskWindows::ClientNamedPipe(name));
    pipe->Initialize(false, std::u16string());
    Vorsk::BinaryStream stream(*pipe);
    stream << OPENING;
    pipe->EndMessage();
    return pipe;
}

// Opens the module's pipe once its thread listens.
Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> OpenWhenReady(const std::string& name)
{
    for (;;) {
        try {
            return Open(name);
        } catch (const VorskWindows::NamedPipe::CannotOpenPipeException&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
}

// Sends the messages of `data`; replies pile up in the socket unread.
void SendMessages(VorskWindows::ClientNamedPipe& pipe, const std::uint8_t* data, std::size_t size)
{
    Vorsk::BinaryStream stream(pipe);
    std::size_t at = 0;
    while (at < size) {
        const std::size_t declared = data[at++];
        const std::size_t length = std::min<std::size_t>(declared, size - at);
        if (length > 0)
            stream.Write(data + at, static_cast<std::uint32_t>(length));
        at += length;
        pipe.EndMessage();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 4096)
        return 0;
    const std::string directory = RuntimeDirectory();
    static int round = 0;
    const std::string pipeName = "fuzz-" + std::to_string(::getpid()) + "-" + std::to_string(++round);
    Vorsk::InterlockedCounter busy;
    std::thread module([&] {
        ZorvoConvertersNS::ProxyStubManager::Process(pipeName, directory, nullptr, busy,
                                                     Vorsk::SmartPtr<Vorsk::LogCallInterface>());
    });
    try {
        const Vorsk::SmartPtr<VorskWindows::ClientNamedPipe> manager = OpenWhenReady(pipeName);
        if ((data[0] & 1) == 0) {
            SendMessages(*manager, data + 1, size - 1);
        } else {
            Vorsk::BinaryStream stream(*manager);
            stream << static_cast<std::int32_t>(ZorvoConvertersNS::ProxyProtocol::MANAGER_NEW_FACTORY);
            manager->EndMessage();
            manager->ReadMessage();
            const std::string factoryName = ZorvoConvertersNS::ProxyProtocol::ReadName(stream);
            manager->EndMessage();
            SendMessages(*OpenWhenReady(factoryName), data + 1, size - 1);
        }
    } catch (const Vorsk::BaseException&) {
        // The module ended the connection: that is an answer too.
    }
    // Leaving closes the client ends; the module must return.
    module.join();
    return 0;
}
