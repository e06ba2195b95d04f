// The POP3 client against dovecot: listing, whole messages and headers
// (dot-stuffed lines and a 5 MiB message), deletion with and without QUIT,
// refused logins and refused numbers.

#include "MailTestServers.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskPOP3Protocol.h>

#include <VorskBase/VorskByteStreamBuf.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using VorskNetwork::POP3Protocol;
using VorskNetwork::Testing::DovecotServer;
using MessageList = std::vector<std::pair<std::uint32_t, std::uint32_t>>;

std::string WithCrLf(const std::string& text)
{
    std::string wire;
    for (char c : text) {
        if (c == '\n')
            wire.push_back('\r');
        wire.push_back(c);
    }
    return wire;
}

class POP3DovecotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!DovecotServer::Available())
            GTEST_SKIP() << "dovecot-pop3d is not installed (or not root)";
        ASSERT_TRUE(Server().Started()) << Server().Output();
        Server().Restore();
    }
    static DovecotServer& Server() { return DovecotServer::Instance(); }
    static Vorsk::SmartPtr<POP3Protocol> Connect(const char16_t* password = u"pop secret", const char16_t* user = u"mia")
    {
        return Vorsk::SmartPtr<POP3Protocol>(new POP3Protocol(u"127.0.0.1", Server().Port(), user, password));
    }
};

TEST_F(POP3DovecotTest, ListAndRetrieve)
{
    const auto client = Connect();
    MessageList list;
    client->GetMessageList(list);
    ASSERT_EQ(list.size(), DovecotServer::Messages().size()) << Server().Output();
    std::vector<std::string> expected;
    for (const std::string& message : DovecotServer::Messages())
        expected.push_back(WithCrLf(message));
    for (const auto& [number, size] : list) {
        Vorsk::ByteStreamBuf message;
        ASSERT_TRUE(client->GetMail(number, message));
        const std::string& bytes = message.Bytes();
        ASSERT_GE(bytes.size(), 3u);
        EXPECT_EQ(bytes.substr(bytes.size() - 5), "\r\n.\r\n");
        const std::string stored = bytes.substr(0, bytes.size() - 3);
        EXPECT_EQ(stored.size(), size) << number;
        const auto found = std::find(expected.begin(), expected.end(), stored);
        ASSERT_NE(found, expected.end()) << stored.substr(0, 200);

        Vorsk::ByteStreamBuf header;
        ASSERT_TRUE(client->GetMailHeader(number, header));
        EXPECT_EQ(header.Bytes(), found->substr(0, found->find("\r\n\r\n") + 4) + ".\r\n");
        expected.erase(found);
    }
    EXPECT_TRUE(expected.empty());
}

TEST_F(POP3DovecotTest, DeletionNeedsQuit)
{
    {
        const auto client = Connect();
        EXPECT_TRUE(client->DeleteMessage(1));
    }
    MessageList list;
    Connect()->GetMessageList(list);
    EXPECT_EQ(list.size(), DovecotServer::Messages().size());
    {
        const auto client = Connect();
        EXPECT_TRUE(client->DeleteMessage(1));
        client->QuitCommand();
        EXPECT_EQ(client->GetState(), VorskNetwork::Protocol::IDLE);
    }
    list.clear();
    Connect()->GetMessageList(list);
    EXPECT_EQ(list.size(), DovecotServer::Messages().size() - 1);
}

TEST_F(POP3DovecotTest, Refusals)
{
    const auto client = Connect();
    Vorsk::ByteStreamBuf target(std::string("kept"));
    EXPECT_FALSE(client->GetMail(99, target));
    EXPECT_FALSE(client->GetMailHeader(99, target));
    EXPECT_FALSE(client->DeleteMessage(99));
    EXPECT_EQ(target.Bytes(), "kept");
    // The dialogue goes on after the refusals.
    MessageList list;
    client->GetMessageList(list);
    EXPECT_EQ(list.size(), DovecotServer::Messages().size());

    EXPECT_THROW(Connect(u"wrong"), VorskNetwork::Pop3LoginFailed);
    EXPECT_THROW(Connect(u"pop secret", u""), VorskNetwork::Pop3LoginFailed);
}

} // namespace
