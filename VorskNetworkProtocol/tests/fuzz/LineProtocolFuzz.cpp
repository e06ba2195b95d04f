// Feeds arbitrary server bytes to the line protocol's reply reader and
// data block reader, through a socket that delivers them in pieces of
// random sizes: each receive gets exactly one piece. The replies are read
// in turn; a reply whose code is odd announces a data block, read to its
// end. Two different cuttings of the same bytes must give the same
// replies, blocks and final error; none may read outside its data or wait
// for bytes that cannot come.
//
// Input: one byte seeding the cuts, then the server's bytes.

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskProtocol.h>
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include <VorskBase/VorskMessageInfo.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>

namespace {

using VorskNetwork::Protocol;

// A socket whose peer is the other end of a sequenced-packet pair: one
// receive, one piece.
class PieceSocket final : public VorskNetwork::TCPSocket {
public:
    explicit PieceSocket(int handle) : TCPSocket(1000, 1000) { SetHandle(handle); }
    void Connect() override {}
};

class Reader final : public Protocol {
public:
    explicit Reader(const Vorsk::SmartPtr<VorskNetwork::TCPSocket>& socket) : Protocol(socket, u"", u"", nullptr) {}

    // Every reply and block, then the error that ended the reading.
    std::string ReadAll()
    {
        std::string log;
        try {
            for (int replies = 0; replies < 1000; ++replies) {
                SetState(AWAITING);
                const Reply reply = ReceiveCommand();
                log += std::to_string(reply.code) + ' ' + reply.text + '\n';
                if (reply.code % 2 == 1) {
                    SetState(AWAITING);
                    char piece[300];
                    for (std::uint32_t count; (count = ReceiveData(piece, sizeof piece)) != 0;)
                        log.append(piece, count);
                    if (GetState() != IDLE)
                        return log + "cut";
                    if (log.size() < 3 || log.compare(log.size() - 3, 3, ".\r\n") != 0)
                        std::abort(); // a whole block ends with its terminator line
                }
            }
        } catch (const VorskNetwork::NetworkException& error) {
            const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
            log += "error " + std::to_string(info != nullptr ? info->GetMessageId() : -1);
        }
        return log;
    }
};

std::string Read(std::string_view data, std::uint32_t seed)
{
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0)
        std::abort();
    const int size = 1 << 22;
    ::setsockopt(ends[1], SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    ::setsockopt(ends[0], SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    std::minstd_rand random(seed);
    // Pieces within the smallest receive the reader makes.
    for (std::size_t position = 0; position < data.size();) {
        const std::size_t length = std::min<std::size_t>(1 + random() % 300, data.size() - position);
        if (::send(ends[1], data.data() + position, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length))
            std::abort();
        position += length;
    }
    ::shutdown(ends[1], SHUT_WR);
    Vorsk::SmartPtr<Reader> reader(new Reader(Vorsk::SmartPtr<VorskNetwork::TCPSocket>(new PieceSocket(ends[0]))));
    std::string log = reader->ReadAll();
    ::close(ends[1]);
    return log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    if (Read(bytes, data[0]) != Read(bytes, data[0] + 7919u))
        std::abort();
    return 0;
}
