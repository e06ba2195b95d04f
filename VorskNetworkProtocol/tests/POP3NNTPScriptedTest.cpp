// The POP3 and NNTP clients over a scripted peer replaying a server's
// replies: logins, listings, group selection, articles and refusals.

#include "HTTPTestServers.h"

#include <VorskNetworkProtocol/VorskNNTPProtocol.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskPOP3Protocol.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using VorskNetwork::NNTPProtocol;
using VorskNetwork::POP3Protocol;
using VorskNetwork::Testing::PacketSocket;
using MessageList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

Vorsk::SmartPtr<PacketSocket> Peer(const std::vector<std::string>& packets, bool close = true)
{
    Vorsk::SmartPtr<PacketSocket> peer(new PacketSocket);
    for (const std::string& packet : packets)
        peer->Feed(packet);
    if (close)
        peer->Close();
    return peer;
}

Vorsk::SmartPtr<VorskNetwork::TCPSocket> Socket(const Vorsk::SmartPtr<PacketSocket>& peer)
{
    return Vorsk::SmartPtr<VorskNetwork::TCPSocket>(peer.Get());
}

// ---- POP3 --------------------------------------------------------------------

const std::vector<std::string> LOGIN = {"+OK ready\r\n", "+OK user\r\n", "+OK pass\r\n"};

std::vector<std::string> After(const std::vector<std::string>& first, const std::vector<std::string>& then)
{
    std::vector<std::string> all = first;
    all.insert(all.end(), then.begin(), then.end());
    return all;
}

TEST(POP3Scripted, Login)
{
    // A negative greeting is still followed by USER.
    auto peer = Peer({"-ERR busy\r\n", "+OK user\r\n", "+OK pass\r\n"});
    Vorsk::SmartPtr<POP3Protocol> client(new POP3Protocol(Socket(peer), u"mia", u""));
    EXPECT_EQ(peer->Sent(), "USER mia\r\nPASS \r\n"); // the empty password with its blank

    // Names in Windows-1252.
    peer = Peer(LOGIN);
    client = new POP3Protocol(Socket(peer), u"jos\u00e9", u"\u20ac");
    EXPECT_EQ(peer->Sent(), "USER jos\xE9\r\nPASS \x80\r\n");

    peer = Peer({"+OK ready\r\n", "-ERR no such user\r\n"});
    EXPECT_THROW(new POP3Protocol(Socket(peer), u"mia", u"pw"), VorskNetwork::Pop3LoginFailed);
    EXPECT_EQ(peer->Sent(), "USER mia\r\n");
    peer = Peer(LOGIN);
    EXPECT_THROW(new POP3Protocol(Socket(peer), u"", u"pw"), VorskNetwork::Pop3LoginFailed);
    EXPECT_EQ(peer->Sent(), "");

    // A status line starting with another byte.
    peer = Peer({"+OK ready\r\n", "OK user\r\n"});
    try {
        Vorsk::SmartPtr<POP3Protocol> failed(new POP3Protocol(Socket(peer), u"mia", u"pw"));
        ADD_FAILURE();
    } catch (const VorskNetwork::NetworkException& error) {
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), VorskNetwork::ProtocolMessages::UNEXPECTED_DATA);
    }
}

TEST(POP3Scripted, Listings)
{
    auto peer = Peer(After(LOGIN, {"+OK 2 messages\r\n", "1 120\r\n2 3400\r\n", ".\r\n"}));
    Vorsk::SmartPtr<POP3Protocol> client(new POP3Protocol(Socket(peer), u"mia", u"pw"));
    MessageList list{{9, 9}};
    client->GetMessageList(list);
    EXPECT_EQ(list, (MessageList{{9, 9}, {1, 120}, {2, 3400}}));

    for (const std::string& bad : {std::string("1\r\n.\r\n"), std::string("1 x\r\n.\r\n"),
                                   std::string("1 99999999999\r\n.\r\n"), std::string("1 2\r\n")}) {
        peer = Peer(After(LOGIN, {"+OK list\r\n", bad}));
        client = new POP3Protocol(Socket(peer), u"mia", u"pw");
        MessageList unchanged;
        EXPECT_THROW(client->GetMessageList(unchanged), VorskNetwork::Pop3InvalidListOfMessage) << bad;
        EXPECT_TRUE(unchanged.empty());
    }

    peer = Peer(After(LOGIN, {"-ERR not now\r\n"}));
    client = new POP3Protocol(Socket(peer), u"mia", u"pw");
    MessageList unchanged;
    client->GetMessageList(unchanged);
    EXPECT_TRUE(unchanged.empty());
}

TEST(POP3Scripted, MessagesAndRefusals)
{
    auto peer = Peer(After(LOGIN, {"-ERR no such message\r\n", "+OK 30 octets\r\n..dot\r\nbody\r\n.", "\r\n",
                                   "+OK top\r\nSubject: x\r\n\r\n.\r\n", "+OK deleted\r\n", "-ERR gone\r\n",
                                   "+OK cut\r\nhalf"}));
    Vorsk::SmartPtr<POP3Protocol> client(new POP3Protocol(Socket(peer), u"mia", u"pw"));
    Vorsk::ByteStreamBuf target;
    EXPECT_FALSE(client->GetMail(7, target));
    EXPECT_EQ(target.Bytes(), "");
    EXPECT_TRUE(client->GetMail(1, target));
    EXPECT_EQ(target.Bytes(), ".dot\r\nbody\r\n.\r\n");
    Vorsk::ByteStreamBuf header;
    EXPECT_TRUE(client->GetMailHeader(1, header));
    EXPECT_EQ(header.Bytes(), "Subject: x\r\n\r\n.\r\n");
    EXPECT_TRUE(client->DeleteMessage(1));
    EXPECT_FALSE(client->DeleteMessage(1));
    Vorsk::ByteStreamBuf cut;
    EXPECT_THROW(client->GetMail(2, cut), VorskNetwork::NetworkException);
    EXPECT_EQ(peer->Sent(), "USER mia\r\nPASS pw\r\nRETR 7\r\nRETR 1\r\nTOP 1 0\r\nDELE 1\r\nDELE 1\r\nRETR 2\r\n");
}

// ---- NNTP --------------------------------------------------------------------

TEST(NNTPScripted, GroupLists)
{
    auto peer = Peer({"200 news ready\r\n", "215 list follows\r\ncomp.lang 120 15 y\r\n",
                      "misc.empty 9 10 n\r\n.\r\n"});
    Vorsk::SmartPtr<NNTPProtocol> client(new NNTPProtocol(Socket(peer), u"u", u"p"));
    NNTPProtocol::NewsgroupList list;
    client->GetNewsgroupList(list);
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]->GetName(), u"comp.lang");
    EXPECT_EQ(list[0]->GetFirstMessageIndex(), 15u);
    EXPECT_EQ(list[0]->GetLastMessageIndex(), 120u);
    EXPECT_EQ(list[1]->GetFirstMessageIndex(), 0u); // lowest 10 above highest 9: empty
    EXPECT_EQ(list[1]->GetLastMessageIndex(), 0u);

    for (const std::string& bad : {std::string("comp.lang 120\r\n.\r\n"), std::string(" 1 2 y\r\n.\r\n"),
                                   std::string("g x 1\r\n.\r\n"), std::string("g 1 2 y\r\n")}) {
        peer = Peer({"200 ready\r\n", "215 list\r\n", bad});
        client = new NNTPProtocol(Socket(peer), u"u", u"p");
        NNTPProtocol::NewsgroupList unchanged;
        EXPECT_THROW(client->GetNewsgroupList(unchanged), VorskNetwork::NNTPResponseIncomplete) << bad;
        EXPECT_TRUE(unchanged.empty());
    }
}

TEST(NNTPScripted, LoginWhenAsked)
{
    auto peer = Peer({"200 ready\r\n", "480 authentication required\r\n", "381 password\r\n", "281 welcome\r\n",
                      "215 list\r\na.b 5 1 y\r\n.\r\n"});
    Vorsk::SmartPtr<NNTPProtocol> client(new NNTPProtocol(Socket(peer), u"reader", u"secret"));
    NNTPProtocol::NewsgroupList list;
    client->GetNewsgroupList(list);
    EXPECT_EQ(list.size(), 1u);
    EXPECT_EQ(peer->Sent(), "LIST\r\nAUTHINFO USER reader\r\nAUTHINFO PASS secret\r\nLIST\r\n");

    peer = Peer({"200 ready\r\n", "480 authentication required\r\n", "281 welcome\r\n"});
    client = new NNTPProtocol(Socket(peer), u"reader", u"secret");
    EXPECT_THROW(client->GetNewsgroupList(list), VorskNetwork::NNTPLoginProcedureNotComplete);

    peer = Peer({"200 ready\r\n", "480 authentication required\r\n", "381 password\r\n", "482 rejected\r\n"});
    client = new NNTPProtocol(Socket(peer), u"reader", u"secret");
    EXPECT_THROW(client->GetNewsgroupList(list), VorskNetwork::NNTPLoginFailedException);

    // A server that answers 480 for ever gets one login per operation.
    std::vector<std::string> forever = {"200 ready\r\n"};
    for (int i = 0; i < 2; ++i)
        forever.insert(forever.end(), {"480 again\r\n", "381 password\r\n", "281 welcome\r\n", "480 again\r\n"});
    peer = Peer(forever);
    client = new NNTPProtocol(Socket(peer), u"reader", u"secret");
    NNTPProtocol::NewsgroupList unchanged;
    client->GetNewsgroupList(unchanged);
    EXPECT_TRUE(unchanged.empty());
    EXPECT_TRUE(client->SetNewsgroup(u"a.b").IsNull());
    EXPECT_EQ(peer->Sent(), "LIST\r\nAUTHINFO USER reader\r\nAUTHINFO PASS secret\r\nLIST\r\n"
                            "GROUP a.b\r\nAUTHINFO USER reader\r\nAUTHINFO PASS secret\r\nGROUP a.b\r\n");
}

TEST(NNTPScripted, GroupSelection)
{
    auto peer = Peer({"200 ready\r\n", "211 30 100 129 comp.lang\r\n", "211 30 100 comp.lang\r\n",
                      "411 no such group\r\n", "211 0 10 9 misc.empty\r\n"});
    Vorsk::SmartPtr<NNTPProtocol> client(new NNTPProtocol(Socket(peer), u"u", u"p"));
    const auto group = client->SetNewsgroup(u"comp.lang");
    ASSERT_FALSE(group.IsNull());
    EXPECT_EQ(group->GetName(), u"comp.lang");
    EXPECT_EQ(group->GetFirstMessageIndex(), 100u);
    EXPECT_EQ(group->GetLastMessageIndex(), 129u);
    EXPECT_THROW(client->SetNewsgroup(u"comp.lang"), VorskNetwork::NNTPResponseIncomplete);
    (void)peer->Sent(); // what went before
    EXPECT_TRUE(client->SetNewsgroup(u"no.such").IsNull());
    EXPECT_EQ(peer->Sent(), "GROUP no.such\r\n"); // and nothing more
    const auto empty = client->SetNewsgroup(u"misc.empty");
    ASSERT_FALSE(empty.IsNull());
    EXPECT_EQ(empty->GetFirstMessageIndex(), 0u);
    EXPECT_EQ(empty->GetLastMessageIndex(), 0u);
    // A copy has its own count.
    NNTPProtocol::Newsgroup copy(*group);
    EXPECT_EQ(copy.NbRef(), 0);
    EXPECT_EQ(copy.GetLastMessageIndex(), 129u);
}

TEST(NNTPScripted, Articles)
{
    auto peer = Peer({"200 ready\r\n", "423 no such article\r\n", "220 3 <a@b> article\r\nSubject: s\r\n\r\n..x\r\n",
                      "last\r\n.", "\r", "\n", "221 3 <a@b> head\r\nSubject: s\r\n.\r\n"});
    Vorsk::SmartPtr<NNTPProtocol> client(new NNTPProtocol(Socket(peer), u"u", u"p"));
    Vorsk::ByteStreamBuf target;
    EXPECT_FALSE(client->GetMessageW(2, target));
    EXPECT_EQ(target.Bytes(), "");
    EXPECT_TRUE(client->GetMessageW(3, target));
    EXPECT_EQ(target.Bytes(), "Subject: s\r\n\r\n.x\r\nlast\r\n.\r\n");
    Vorsk::ByteStreamBuf header;
    EXPECT_TRUE(client->GetMessageHeader(header, 3));
    EXPECT_EQ(header.Bytes(), "Subject: s\r\n.\r\n");
    EXPECT_EQ(peer->Sent(), "ARTICLE 2\r\nARTICLE 3\r\nHEAD 3\r\n");

    // A stop flag already set reads nothing of the block.
    peer = Peer({"200 ready\r\n", "220 3 <a@b>\r\nbody\r\n.\r\n"});
    client = new NNTPProtocol(Socket(peer), u"u", u"p");
    const std::atomic<bool> stop{true};
    Vorsk::ByteStreamBuf stopped;
    EXPECT_TRUE(client->GetMessageW(3, stopped, &stop));
    EXPECT_EQ(stopped.Bytes(), "");
}

} // namespace
