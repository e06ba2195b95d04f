// Feeds arbitrary server bytes to the line protocol clients through a
// socket that delivers them in pieces of random sizes: each receive gets
// exactly one piece. Two different cuttings of the same bytes must give
// the same results and final error; none may read outside its data or
// wait for bytes that cannot come. Three readers, by the first byte:
//   0  the numeric replies and data blocks of the base: the replies are
//      read in turn, and one whose code is odd announces a block;
//   1  POP3, logged in: its status lines, message lists and messages;
//   2  NNTP: group lists, GROUP replies and articles.
//
// Input: one byte (reader: its value modulo 3; it also seeds the cuts),
// then the server's bytes.

#include <VorskNetworkProtocol/VorskNNTPProtocol.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskPOP3Protocol.h>
#include <VorskNetworkProtocol/VorskProtocol.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskNetworkProtocol/VorskTCPSocket.h>

#include <VorskBase/VorskMessageInfo.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <vector>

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

std::string Error(const Vorsk::Exception& error)
{
    const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
    return "error " + std::to_string(info != nullptr ? info->GetMessageId() : -1);
}

std::string ReadPOP3(const Vorsk::SmartPtr<VorskNetwork::TCPSocket>& socket)
{
    std::string log;
    try {
        Vorsk::SmartPtr<VorskNetwork::POP3Protocol> client(new VorskNetwork::POP3Protocol(socket, u"u", u"p"));
        for (int round = 0; round < 100; ++round) {
            std::vector<std::pair<std::uint32_t, std::uint32_t>> list;
            client->GetMessageList(list);
            for (const auto& [number, size] : list)
                log += std::to_string(number) + ' ' + std::to_string(size) + '\n';
            Vorsk::ByteStreamBuf message;
            log += client->GetMail(1, message) ? "mail\n" : "no mail\n";
            log += message.Bytes();
        }
    } catch (const Vorsk::Exception& error) {
        log += Error(error);
    }
    return log;
}

std::string ReadNNTP(const Vorsk::SmartPtr<VorskNetwork::TCPSocket>& socket)
{
    std::string log;
    try {
        Vorsk::SmartPtr<VorskNetwork::NNTPProtocol> client(new VorskNetwork::NNTPProtocol(socket, u"u", u"p"));
        for (int round = 0; round < 100; ++round) {
            VorskNetwork::NNTPProtocol::NewsgroupList list;
            client->GetNewsgroupList(list);
            for (const auto& group : list)
                log += std::string(group->GetName().begin(), group->GetName().end()) + ' ' +
                       std::to_string(group->GetFirstMessageIndex()) + ' ' +
                       std::to_string(group->GetLastMessageIndex()) + '\n';
            const auto group = client->SetNewsgroup(u"g");
            if (!group.IsNull() && group->GetFirstMessageIndex() > group->GetLastMessageIndex())
                std::abort();
            log += group.IsNull() ? "none\n" : std::to_string(group->GetLastMessageIndex()) + '\n';
            Vorsk::ByteStreamBuf article;
            log += client->GetMessageW(1, article) ? "article\n" : "no article\n";
            log += article.Bytes();
        }
    } catch (const Vorsk::Exception& error) {
        log += Error(error);
    }
    return log;
}

std::string Read(std::string_view data, std::uint32_t seed, int reader)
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
    const Vorsk::SmartPtr<VorskNetwork::TCPSocket> socket(new PieceSocket(ends[0]));
    std::string log;
    if (reader == 1)
        log = ReadPOP3(socket);
    else if (reader == 2)
        log = ReadNNTP(socket);
    else
        log = Vorsk::SmartPtr<Reader>(new Reader(socket))->ReadAll();
    ::close(ends[1]);
    return log;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0 || size > 256 * 1024)
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const int reader = data[0] % 3;
    if (Read(bytes, data[0], reader) != Read(bytes, data[0] + 7919u, reader))
        std::abort();
    return 0;
}
