// The line protocol base over a scripted peer: replies in any split, their
// errors, data blocks both ways, commands that would smuggle a line, and
// QUIT on a closed connection.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskProtocol.h>
#include <VorskNetworkProtocol/VorskTCPActiveSocket.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VorskNetwork::NetworkException;
using VorskNetwork::Protocol;
using VorskNetwork::Testing::PacketSocket;
namespace Messages = VorskNetwork::ProtocolMessages;

// The base's protected operations, opened for the tests.
class OpenProtocol : public Protocol {
public:
    explicit OpenProtocol(const Vorsk::SmartPtr<VorskNetwork::TCPSocket>& socket)
        : Protocol(socket, u"", u"", nullptr)
    {
    }
    using Protocol::ReceiveCommand;
    using Protocol::ReceiveData;
    using Protocol::SendCommand;
    using Protocol::SendData;
    using Protocol::SetState;

    // Moves to AWAITING first, because ReceiveCommand called while IDLE reads nothing and returns
    // code 0, as RepliesInAnySplit checks.
    Reply Await()
    {
        SetState(AWAITING);
        return ReceiveCommand();
    }
    // Returns the block as ReceiveData delivers it: doubled dots at a line start are reduced to
    // one, and the closing ".\r\n" line stays in the result, so the expected strings of whole
    // blocks end with it.
    std::string Block()
    {
        SetState(AWAITING);
        Vorsk::ByteStreamBuf target;
        ReceiveData(target, nullptr);
        return target.Bytes();
    }
};

// A client over a packet socket: each packet of the script is one receive.
struct Fixture {
    // Must stay declared before client: members are initialised in order of declaration, and the
    // initialiser of client calls peer.Get().
    Vorsk::SmartPtr<PacketSocket> peer{new PacketSocket};
    Vorsk::SmartPtr<OpenProtocol> client{new OpenProtocol(Vorsk::SmartPtr<VorskNetwork::TCPSocket>(peer.Get()))};

    // With `finish` the peer closes behind the last packet, so a receive past the script meets the
    // end of the stream. Pass false where the connection has to be open still, so that an error
    // cannot come from a close.
    void Script(const std::vector<std::string>& packets, bool finish = true)
    {
        for (const std::string& packet : packets)
            peer->Feed(packet);
        if (finish)
            peer->Close();
    }
};

// Runs `action`, which must raise NetworkException with catalogue `id`
// (and `parameter`, when given).
template <class Action>
void ExpectNetworkError(Action action, std::int32_t id, const char* parameter = nullptr)
{
    try {
        // An exception of another type passes through this helper and fails the test in gtest
        // itself.
        action();
        ADD_FAILURE() << "no exception, expected id " << id;
    } catch (const NetworkException& error) {
        const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
        // ASSERT returns from this helper alone, and the calling test goes on. It has to stop
        // here, since the next lines read through `info`.
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(info->GetMessageId(), id);
        if (parameter != nullptr) {
            ASSERT_EQ(info->GetParameters().size(), 1u);
        }
    }
}

TEST(LineProtocol, RepliesInAnySplit)
{
    struct Case {
        std::vector<std::string> packets;
        std::uint32_t code;
        std::string text;
    };
    // The code comes from the first line and is cut from the text of each line, while the line
    // ends stay. A "-" after the code announces another line and a space marks the last, so
    // "211-a\r\n211 b\r\n" gives 211 and "a\r\nb\r\n". The splits fall inside the code, inside the
    // text and between CR and LF.
    const std::vector<Case> cases = {
        {{"250 o", "k\r", "\n"}, 250, "ok\r\n"},
        {{"2", "50 ok\r\n"}, 250, "ok\r\n"},
        {{"211-a\r\n211 b\r\n"}, 211, "a\r\nb\r\n"},
        {{"211-a\r", "\n211 b\r\n"}, 211, "a\r\nb\r\n"},
        // Later lines are not parsed: another code is taken as it comes.
        {{"211-a\r\n999 b\r\n"}, 211, "a\r\nb\r\n"},
        {{"250-first\r\n250-second\r\n250 last\r\n"}, 250, "first\r\nsecond\r\nlast\r\n"},
        {{"220 \r\n"}, 220, "\r\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Script(c.packets);
        const Protocol::Reply reply = f.client->Await();
        EXPECT_EQ(reply.code, c.code) << c.text;
        EXPECT_EQ(reply.text, c.text);
        EXPECT_EQ(f.client->GetState(), Protocol::IDLE);
        // Idle: nothing is read.
        EXPECT_EQ(f.client->ReceiveCommand().code, 0u);
    }
}

TEST(LineProtocol, TwoRepliesInOneSegment)
{
    Fixture f;
    // The stream ends after the one packet: a second receive would fail.
    f.Script({"250 a\r\n354 b\r\n"});
    EXPECT_EQ(f.client->Await().code, 250u);
    // Has to be answered from what the first receive left over: "250 a\r\n" takes 7 bytes of the
    // packet, and the 7 bytes of "354 b\r\n" wait in the client.
    const Protocol::Reply second = f.client->Await();
    EXPECT_EQ(second.code, 354u);
    EXPECT_EQ(second.text, "b\r\n");
}

TEST(LineProtocol, MalformedReplies)
{
    struct Case {
        std::vector<std::string> packets;
        std::int32_t id;
        const char* parameter;
    };
    // Two kinds of error: three digits with a value below 100 are an invalid code ("099" reads as
    // 99), while a line of the wrong form is unexpected data. The form needs three digits and then
    // a separator, so "250\r\n" fails although its code is good.
    const std::vector<Case> cases = {
        {{"099 low\r\n"}, Messages::INVALID_REPLY_CODE, "99"},
        {{"000 zero\r\n"}, Messages::INVALID_REPLY_CODE, "0"},
        {{"25 two digits\r\n"}, Messages::UNEXPECTED_DATA, nullptr},
        {{"250x letter\r\n"}, Messages::UNEXPECTED_DATA, nullptr},
        {{"2a0 letter\r\n"}, Messages::UNEXPECTED_DATA, nullptr},
        {{"250\r\n"}, Messages::UNEXPECTED_DATA, nullptr},
        {{"250-a\r\n25\r\n"}, Messages::UNEXPECTED_DATA, nullptr}, // a short continuation line
        {{"250 cut"}, Messages::UNEXPECTED_DATA, nullptr},         // closed inside the reply
        {{"250-a\r\n"}, Messages::UNEXPECTED_DATA, nullptr},       // closed after a continuation
        {{}, Messages::UNEXPECTED_DATA, nullptr},                  // closed before any byte
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Script(c.packets);
        ExpectNetworkError([&] { f.client->Await(); }, c.id, c.parameter);
    }
    // The parameter of id 5 is the code read, in decimal.
    Fixture f;
    f.Script({"099 low\r\n"});
    try {
        f.client->Await();
        ADD_FAILURE();
    } catch (const NetworkException& error) {
        // The number is printed without its leading zero: "099" from the peer appears as (99).
        EXPECT_NE(error.What().find(u"(99)"), std::u16string::npos);
    }
}

TEST(LineProtocol, RepliesAreBounded)
{
    // A server that never ends its line, and one that never ends its reply:
    // both stop past 64 KiB with id 25, the connection still open. Over
    // TCP, which holds the whole script at once.
    const std::string endless(Protocol::MAX_REPLY_SIZE + 1000, 'x');
    // Each round adds 406 bytes, 400 of text, the line end and the next "250-", so every line
    // announces another and the script ends without a last line.
    std::string lines = "250-";
    while (lines.size() <= Protocol::MAX_REPLY_SIZE + 1000)
        lines += std::string(400, 'y') + "\r\n250-";
    for (const std::string& script : {endless, lines}) {
        VorskNetwork::Testing::LoopbackListener listener;
        Vorsk::SmartPtr<VorskNetwork::TCPSocket> socket(
            new VorskNetwork::TCPActiveSocket(VorskNetwork::IP(std::string("127.0.0.1")), listener.Port(), 5000, 5000));
        socket->Connect();
        // Held until the end of the round: the connection stays open while the client reads, so
        // the error comes from the bound and not from a close.
        const VorskNetwork::Testing::Descriptor server = listener.Accept();
        // Server and client share this thread, so the whole script has to fit into the socket
        // buffers before the first read. A much longer one could block here.
        VorskNetwork::Testing::SendAll(server.Get(), script);
        Vorsk::SmartPtr<OpenProtocol> client(new OpenProtocol(socket));
        ExpectNetworkError([&] { client->Await(); }, Messages::UNEXPECTED_DATA);
    }
}

TEST(LineProtocol, CommandsCannotSmuggleALine)
{
    // The last command gives its length, 8, because a std::string made from the bare literal would
    // end at the NUL and lose the "\0b" under test.
    for (const std::string& command : {std::string("RCPT TO: <a@b>\r\nRCPT TO: <c@d>"), std::string("USER a\nb"),
                                       std::string("USER a\rb"), std::string("USER a\0b", 8)}) {
        Fixture f;
        f.Script({"250 ok\r\n"}, false);
        ExpectNetworkError([&] { f.client->SendCommand(command); }, Messages::UNEXPECTED_DATA);
        // The refusal comes before any output: not even the harmless part in front of the line
        // break is sent.
        EXPECT_EQ(f.peer->Sent(), "");
    }
    Fixture f;
    f.Script({"250 ok\r\n"});
    // SendCommand adds the line end itself and returns the reply, so callers pass the bare
    // command.
    EXPECT_EQ(f.client->SendCommand("NOOP").code, 250u);
    EXPECT_EQ(f.peer->Sent(), "NOOP\r\n");
}

TEST(LineProtocol, DataBlocksReceived)
{
    struct Case {
        std::vector<std::string> packets;
        std::string block;
        std::string after; // the reply that follows the block
    };
    // A dot at a line start is special even when packets split it from its neighbours. "." then
    // ".last" becomes ".last", and "." then "\r" then "x" is no end of block, so ".\rx" is kept
    // whole. Dots inside a line, as in "mid..dle", are left alone. Bytes behind the closing line
    // belong to the next reply.
    const std::vector<Case> cases = {
        {{"a\r\n", "b\r\n.", "\r", "\n", "250 next\r\n"}, "a\r\nb\r\n.\r\n", "next\r\n"},
        {{"a\r\n.\r\n250 next\r\n"}, "a\r\n.\r\n", "next\r\n"},
        {{"..first\r\nmid..dle\r\n..\r\n.", ".last\r\n.\r\n"}, ".first\r\nmid..dle\r\n.\r\n.last\r\n.\r\n", ""},
        {{".\r\n"}, ".\r\n", ""},
        {{"a\r\n.", "\r", "x\r\n.\r\n"}, "a\r\n.\rx\r\n.\r\n", ""},
        {{"a\r", "\n", ".", ".b\r\n.\r\n"}, "a\r\n.b\r\n.\r\n", ""},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Script(c.packets);
        EXPECT_EQ(f.client->Block(), c.block);
        EXPECT_EQ(f.client->GetState(), Protocol::IDLE);
        // An empty `after` means that the script holds nothing behind the block, so an Await would
        // fail on the closed stream.
        if (!c.after.empty()) {
            EXPECT_EQ(f.client->Await().text, c.after);
        }
    }
}

TEST(LineProtocol, StuffedDotsThatCameWithTheStatusLine)
{
    Fixture f;
    // The first packet carries the status line and the start of the block, so the bytes already in
    // the client need the same dot handling as received ones. The dot that ends this packet pairs
    // with the one that starts the next: "..c" becomes ".c".
    f.Script({"215 list follows\r\n..a\r\nb\r\n..\r\n.", ".c\r\n.\r\n"});
    EXPECT_EQ(f.client->Await().code, 215u);
    EXPECT_EQ(f.client->Block(), ".a\r\nb\r\n.\r\n.c\r\n.\r\n");
}

TEST(LineProtocol, SmallPiecesOfABlock)
{
    Fixture f;
    f.Script({"..ab\r\ncd\r\n.\r\n250 x\r\n"});
    f.client->SetState(Protocol::AWAITING);
    std::string block;
    char piece[3];
    // A count of 0 marks the end of the block. The result has 12 bytes, so pieces of 3 need at
    // least four calls, and the line ends and the closing dot have to survive being handed out in
    // parts.
    for (std::uint32_t count; (count = f.client->ReceiveData(piece, sizeof piece)) != 0;)
        block.append(piece, count);
    EXPECT_EQ(block, ".ab\r\ncd\r\n.\r\n");
    EXPECT_EQ(f.client->Await().code, 250u);
}

TEST(LineProtocol, ABlockCutByTheServer)
{
    Fixture f;
    f.Script({"a\r\nb"});
    // A stream that ends inside a block raises nothing. The state is what tells the two apart:
    // RECEIVING_DATA after a cut block, IDLE after a whole one.
    EXPECT_EQ(f.client->Block(), "a\r\nb");
    EXPECT_EQ(f.client->GetState(), Protocol::RECEIVING_DATA);
}

TEST(LineProtocol, DataBlocksSent)
{
    struct Case {
        std::string data;
        std::string sent;
    };
    // A bare LF becomes CRLF and an existing CRLF is kept. A dot at a line start is doubled, a
    // missing last line end is added, and ".\r\n" closes the block. So "." goes out as
    // "..\r\n.\r\n", while empty data sends the closing line alone, with no blank line before it.
    const std::vector<Case> cases = {
        {"a\n.b\n.\nc\r\nd", "a\r\n..b\r\n..\r\nc\r\nd\r\n.\r\n"},
        {"line\n", "line\r\n.\r\n"},
        {"", ".\r\n"},
        {".", "..\r\n.\r\n"},
        {"x\r\n", "x\r\n.\r\n"},
        {std::string(5000, 'a') + "\n." + std::string(4000, 'b'),
         std::string(5000, 'a') + "\r\n.." + std::string(4000, 'b') + "\r\n.\r\n"},
    };
    for (const Case& c : cases) {
        Fixture f;
        f.Script({"250 stored\r\n"});
        Vorsk::ByteStreamBuf source(c.data);
        f.client->SendData(source);
        EXPECT_EQ(f.client->GetState(), Protocol::AWAITING);
        // SendData has already moved to AWAITING, so the reply is read without the help of Await.
        EXPECT_EQ(f.client->ReceiveCommand().code, 250u);
        EXPECT_EQ(f.peer->Sent(), c.sent);
    }
}

TEST(LineProtocol, QuitAfterTheServerClosed)
{
    Fixture f;
    f.peer->Close();
    f.client->QuitCommand();
    EXPECT_EQ(f.client->GetState(), Protocol::DROPPED);
    // Nothing more goes out, and nothing raises past QuitCommand.
    f.client->QuitCommand();
    EXPECT_EQ(f.client->GetState(), Protocol::DROPPED);

    Fixture polite;
    polite.Script({"221 bye\r\n"});
    polite.client->QuitCommand();
    // The peer closes behind its reply here too, but the reply arrived, so the state is IDLE and
    // not DROPPED.
    EXPECT_EQ(polite.client->GetState(), Protocol::IDLE);
    EXPECT_EQ(polite.peer->Sent(), "QUIT\r\n");
}

} // namespace
