// One connection to an instance that is not started, from a local user who
// is not an administrator, carrying arbitrary bytes. After the handshake
// and the identity block, the input is cut into packets: a control byte
// (its low 7 bits the payload's length, its high bit the last packet of a
// message) and the payload. Whatever arrives, the instance answers or ends
// the connection: it never crashes, never sets the service's stop event,
// and reads every message through its bounded window.

#include <KytoInstance/Instance.h>

#include <VorskWindows/VorskNTNetwork.h>
#include <VorskWindows/VorskNamedPipe.h>

#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <VorskCore/VorskLogDispatcher.h>
#include <VorskThread/VorskEventSemaphore.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskHandle.h>

#include <Platform/SecurityIdentifier.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

namespace Tolvan {

struct InstanceTesting {
    static void Prepare(Instance& instance)
    {
        instance.InitializeLogging(Vorsk::SmartPtr<Vorsk::LogCallInterface>());
        instance.InitializeSecurity();
    }
    static void Serve(Instance& instance, VorskWindows::ServerNamedPipe& pipe) { instance.ClientThread(&pipe); }
};

} // namespace Tolvan

namespace {

struct FuzzedInstance {
    FuzzedInstance()
    {
        char pattern[] = "/tmp/kyto-instance-fuzz-XXXXXX";
        if (::mkdtemp(pattern) == nullptr)
            std::abort();
        const std::string folder = pattern;
        const std::string values = folder + "/current.cfg";
        std::ofstream(values) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                 "<Config Name=\"Kyto\" version=\"20040126-1\"><Global>"
                                 "<IndexFilesPath value=\"" << folder << "/index\"/>"
                                 "<LogFilesPath value=\"" << folder << "/logs\"/>"
                                 "<ConverterFilesPath value=\"" << folder << "/converter\"/>"
                                 "<CrawlerFilesPath value=\"" << folder << "/crawler\"/>"
                                 "<CacheFilesPath value=\"" << folder << "/cache\"/>"
                                 "</Global></Config>\n";
        instance = new Tolvan::Instance("fuzz", values, values, KYTO_INSTANCE_DEFAULTS, "", "",
                                        u"fuzz", u"fuzz", false, &stopEvent, {});
        Tolvan::InstanceTesting::Prepare(*instance);
        VorskWindows::ServerNamedPipe::SetHandshakeTimeLimit(2000);
        ::system(("rm -rf '" + folder + "'").c_str());
    }

    VorskThread::EventSemaphore stopEvent{true, false};
    Tolvan::InstancePtr instance;
};

// The handshake word and an identity block that declares an account which
// is no administrator (honoured: the caller is the service's own account).
std::string Opening()
{
    const std::uint32_t word = VorskWindows::NamedPipe::HANDSHAKE_WORD;
    Vorsk::ByteStreamBuf block;
    Vorsk::BinaryStream stream(block);
    const Platform::SidBytes user = Platform::UserSid(61234);
    const VorskSecurity::NetworkID declared(
        VorskSecurity::SecurityIDCache::CreateSecurityIDFromPSID(user.data(), user.size()),
        VorskWindows::NTNetwork::GetLocalComputerName());
    stream << std::u16string(u"fuzz") << true << declared << std::uint32_t{0} << std::u16string(u"fuzz");
    const std::uint32_t length = static_cast<std::uint32_t>(block.Bytes().size());
    const auto bytes = [](const std::uint32_t& value) { return std::string(reinterpret_cast<const char*>(&value), 4); };
    return bytes(word) + bytes(length) + block.Bytes();
}

std::string Packets(const std::uint8_t* data, std::size_t size)
{
    std::string bytes;
    std::size_t at = 0;
    while (at < size) {
        const std::uint8_t control = data[at++];
        const std::uint32_t length = static_cast<std::uint32_t>(std::min<std::size_t>(control & 0x7F, size - at));
        const std::uint32_t last = (control & 0x80) != 0 ? 1 : 0;
        bytes.append(reinterpret_cast<const char*>(&length), 4);
        bytes.append(reinterpret_cast<const char*>(&last), 4);
        bytes.append(reinterpret_cast<const char*>(data + at), length);
        at += length;
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static FuzzedInstance fuzzed;
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    const std::string input = Opening() + Packets(data, std::min<std::size_t>(size, 200000));
    std::thread writer([&] {
        for (std::size_t sent = 0; sent < input.size();) {
            const ssize_t count = ::send(ends[1], input.data() + sent, input.size() - sent, MSG_NOSIGNAL);
            if (count <= 0)
                break;
            sent += static_cast<std::size_t>(count);
        }
        ::shutdown(ends[1], SHUT_WR);
    });
    // The answers are read as they come, so that the instance never waits
    // on a full socket.
    std::thread reader([&] {
        char buffer[65536];
        while (::recv(ends[1], buffer, sizeof buffer, 0) > 0) {
        }
    });
    {
        Vorsk::SmartPtr<VorskWindows::ServerNamedPipe> pipe(new VorskWindows::ServerNamedPipe);
        try {
            pipe->Initialize(Vorsk::Handle(ends[0]));
            Tolvan::InstanceTesting::Serve(*fuzzed.instance, *pipe);
        } catch (const VorskWindows::NamedPipe::NamedPipeException&) {
        }
    }
    writer.join();
    reader.join();
    ::close(ends[1]);
    if (fuzzed.stopEvent.Posted() || fuzzed.instance->GetState() != 0)
        std::abort();
    return 0;
}
