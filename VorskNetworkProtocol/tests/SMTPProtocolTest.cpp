// The SMTP client: its dialogue and reply table over a scripted peer, and
// real transactions with python3-aiosmtpd.

#include "MailTestServers.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolMessageIds.h>
#include <VorskNetworkProtocol/VorskSMTPProtocol.h>

#include <VorskNetworkHelper/VorskEmailAddress.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskSMTPMailMessage.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskMessageInfo.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

using VorskNetwork::EmailAddress;
using VorskNetwork::SMTPMailMessage;
using VorskNetwork::SMTPProtocol;
using VorskNetwork::Testing::PacketSocket;
using VorskNetwork::Testing::SMTPRecorderServer;
namespace Messages = VorskNetwork::ProtocolMessages;

std::unique_ptr<SMTPMailMessage> Message(const std::string& sender, const std::vector<std::string>& to,
                                         const std::string& body = "Hello\n")
{
    std::vector<EmailAddress> recipients;
    for (const std::string& address : to)
        recipients.emplace_back(address);
    Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> buffer(new Vorsk::ByteStreamBuf(body));
    return std::make_unique<SMTPMailMessage>(EmailAddress(sender), recipients, "Alert", buffer,
                                             "text/plain; charset=utf-8");
}

// The message text as it must reach the server: CR LF line ends.
std::string OnTheWire(const SMTPMailMessage& message)
{
    Vorsk::ByteStreamBuf text;
    message.GenerateMessage(text);
    std::string wire;
    char previous = 0;
    for (char c : text.Bytes()) {
        if (c == '\n' && previous != '\r')
            wire.push_back('\r');
        wire.push_back(c);
        previous = c;
    }
    if (!wire.empty() && wire.back() != '\n')
        wire += "\r\n";
    return wire;
}

std::string Dotted(std::string wire)
{
    std::string dotted;
    bool lineStart = true;
    for (char c : wire) {
        if (lineStart && c == '.')
            dotted.push_back('.');
        dotted.push_back(c);
        lineStart = c == '\n';
    }
    return dotted;
}

TEST(SMTPProtocol, TheDialogue)
{
    Vorsk::SmartPtr<PacketSocket> peer(new PacketSocket);
    for (const char* reply : {"220 mail.test ready\r\n", "250-mail.test\r\n250-SIZE 1000\r\n", "250 HELP\r\n",
                              "250 sender ok\r\n", "250 recipient ok\r\n", "354 go on\r\n", "250 queued\r\n"})
        peer->Feed(reply);
    Vorsk::SmartPtr<SMTPProtocol> client(new SMTPProtocol(Vorsk::SmartPtr<VorskNetwork::TCPSocket>(peer.Get()), "kyto.test"));
    const auto message = Message("Alerts <alerts@kyto.test>", {"Admin <admin@kyto.test>"}, "a\n.\n.b\n");
    EXPECT_EQ(client->SendMail(*message), 1u);
    EXPECT_EQ(peer->Sent(), "EHLO kyto.test\r\nMAIL FROM: <alerts@kyto.test>\r\nRCPT TO: <admin@kyto.test>\r\nDATA\r\n" +
                                Dotted(OnTheWire(*message)) + ".\r\n");
    EXPECT_EQ(client->GetState(), VorskNetwork::Protocol::IDLE);
}

TEST(SMTPProtocol, RepliesMapToTheirExceptions)
{
    struct Row {
        std::uint32_t code;
        std::function<bool(const Vorsk::Exception&)> isClass;
        std::int32_t id; // -1: an empty text, no message
    };
    using namespace VorskNetwork;
    const auto is = [](auto* typed) {
        return [](const Vorsk::Exception& e) {
            return dynamic_cast<const std::remove_pointer_t<decltype(typed)>*>(&e) != nullptr;
        };
    };
    const std::vector<Row> rows = {
        {450, is((SMTPMailBoxException*)nullptr), Messages::SMTP_MAILBOX_BUSY},
        {451, is((SMTPException*)nullptr), Messages::SMTP_DISCONNECTED},
        {452, is((SMTPException*)nullptr), Messages::SMTP_NO_STORAGE},
        {501, is((InvalidToFieldException*)nullptr), Messages::SMTP_SYNTAX_ERROR},
        {502, is((InvalidSMTPCommandException*)nullptr), -1},
        {503, is((InvalidSMTPCommandException*)nullptr), Messages::SMTP_BAD_SEQUENCE},
        {504, is((InvalidSMTPCommandException*)nullptr), -1},
        {530, is((NetworkAccessDenied*)nullptr), -1},
        {535, is((NetworkAccessDenied*)nullptr), -1},
        {550, is((SMTPMailBoxException*)nullptr), Messages::SMTP_MAILBOX_UNAVAILABLE},
        {551, is((SMTPMailBoxException*)nullptr), Messages::SMTP_USER_NOT_LOCAL},
        {552, is((InvalidMessageBodyException*)nullptr), Messages::SMTP_MESSAGE_TOO_LARGE},
        {553, is((SMTPMailBoxException*)nullptr), Messages::SMTP_MAILBOX_NAME},
        {554, is((SMTPException*)nullptr), Messages::SMTP_TRANSACTION_FAILED},
        {251, is((SMTPException*)nullptr), Messages::SMTP_UNKNOWN_ERROR},
        {421, is((SMTPException*)nullptr), Messages::SMTP_UNKNOWN_ERROR},
    };
    for (const Row& row : rows) {
        Vorsk::SmartPtr<PacketSocket> peer(new PacketSocket);
        for (const std::string& reply : {std::string("220 hi\r\n"), std::string("250 hello\r\n"),
                                        std::to_string(row.code) + " answer\r\n"})
            peer->Feed(reply);
        Vorsk::SmartPtr<SMTPProtocol> client(new SMTPProtocol(Vorsk::SmartPtr<VorskNetwork::TCPSocket>(peer.Get()), "k"));
        try {
            client->SendMail(*Message("a@b.test", {"c@d.test"}));
            ADD_FAILURE() << row.code << " raised nothing";
        } catch (const Vorsk::Exception& error) {
            EXPECT_TRUE(row.isClass(error)) << row.code;
            const Vorsk::MessageInfo* info = error.GetMessageInfo().Get();
            if (row.id < 0) {
                EXPECT_TRUE(info == nullptr || info->GetMessageId() < 0) << row.code;
                EXPECT_EQ(error.What(), u"") << row.code;
            } else {
                ASSERT_NE(info, nullptr) << row.code;
                EXPECT_EQ(info->GetMessageId(), row.id) << row.code;
            }
        }
        // The failed transaction is left as it is: no RSET, no QUIT.
        EXPECT_EQ(peer->Sent(), "EHLO k\r\nMAIL FROM: <a@b.test>\r\n") << row.code;
    }
}

TEST(SMTPProtocol, EmptySenderSendsNothing)
{
    Vorsk::SmartPtr<PacketSocket> peer(new PacketSocket);
    peer->Feed("220 hi\r\n");
    peer->Feed("250 hello\r\n");
    Vorsk::SmartPtr<SMTPProtocol> client(new SMTPProtocol(Vorsk::SmartPtr<VorskNetwork::TCPSocket>(peer.Get()), "k"));
    EXPECT_THROW(client->SendMail(*Message("", {"c@d.test"})), VorskNetwork::InvalidFromFieldException);
    EXPECT_EQ(peer->Sent(), "EHLO k\r\n");
}

class SMTPServerTest : public VorskNetwork::Testing::SMTPRecorderTest {
protected:
    static Vorsk::SmartPtr<SMTPProtocol> Connect()
    {
        return Vorsk::SmartPtr<SMTPProtocol>(new SMTPProtocol(u"127.0.0.1", Server().Port(), u"", u"", "kyto.test"));
    }
};

TEST_F(SMTPServerTest, RecipientsInTransactionsOfAHundred)
{
    struct Case {
        std::size_t to, cc, bcc;
        std::vector<std::size_t> transactions;
    };
    for (const Case& c : {Case{100, 0, 0, {100}}, Case{101, 0, 0, {100, 1}}, Case{60, 60, 30, {100, 50}},
                          Case{80, 70, 50, {100, 100}}}) {
        Server().Clear();
        const auto message = Message("alerts@kyto.test", {});
        std::vector<std::string> expected;
        for (std::size_t i = 0; i < c.to + c.cc + c.bcc; ++i) {
            const std::string address = "r" + std::to_string(i) + "@kyto.test";
            expected.push_back(address);
            if (i < c.to)
                message->AddTo(EmailAddress(address));
            else if (i < c.to + c.cc)
                message->AddCc(EmailAddress(address));
            else
                message->AddBcc(EmailAddress(address));
        }
        EXPECT_EQ(Connect()->SendMail(*message), expected.size());
        const auto transactions = Server().Transactions();
        ASSERT_EQ(transactions.size(), c.transactions.size()) << c.to << " " << c.cc << " " << c.bcc;
        std::vector<std::string> received;
        for (std::size_t t = 0; t < transactions.size(); ++t) {
            EXPECT_EQ(transactions[t].recipients.size(), c.transactions[t]);
            EXPECT_EQ(transactions[t].sender, "alerts@kyto.test");
            EXPECT_EQ(transactions[t].data, OnTheWire(*message));
            received.insert(received.end(), transactions[t].recipients.begin(), transactions[t].recipients.end());
        }
        EXPECT_EQ(received, expected); // To, then Cc, then Bcc
    }
}

TEST_F(SMTPServerTest, NoRecipientIsRefusedAtData)
{
    try {
        Connect()->SendMail(*Message("alerts@kyto.test", {}));
        ADD_FAILURE();
    } catch (const VorskNetwork::InvalidSMTPCommandException& error) {
        EXPECT_EQ(error.GetMessageInfo()->GetMessageId(), Messages::SMTP_BAD_SEQUENCE);
    }
    EXPECT_TRUE(Server().Transactions().empty());
}

TEST_F(SMTPServerTest, TheDataArrivesIntact)
{
    const std::string body = ".\nfirst\n.\n..two\n.three\r\nlast line.\n.";
    const auto message = Message("alerts@kyto.test", {"admin@kyto.test"}, body);
    Connect()->SendMail(*message);
    const auto transactions = Server().Transactions();
    ASSERT_EQ(transactions.size(), 1u);
    EXPECT_EQ(transactions[0].data, OnTheWire(*message));
    EXPECT_NE(transactions[0].data.find("\r\n.\r\nfirst\r\n.\r\n..two\r\n.three\r\nlast line.\r\n.\r\n"),
              std::string::npos);
}

TEST_F(SMTPServerTest, RefusalsOfARealServer)
{
    EXPECT_THROW(Connect()->SendMail(*Message("alerts@kyto.test", {"refuse-251@kyto.test"})),
                 VorskNetwork::SMTPException);
    EXPECT_THROW(Connect()->SendMail(*Message("deny-535@kyto.test", {"admin@kyto.test"})),
                 VorskNetwork::NetworkAccessDenied);
    EXPECT_THROW(Connect()->SendMail(*Message("alerts@kyto.test", {"a@kyto.test", "refuse-550@kyto.test"})),
                 VorskNetwork::SMTPMailBoxException);
    EXPECT_THROW(Connect()->SendMail(*Message("big@kyto.test", {"admin@kyto.test"})),
                 VorskNetwork::InvalidMessageBodyException);
    EXPECT_TRUE(Server().Transactions().empty());
    // The same connection serves a second message after a first.
    const auto client = Connect();
    client->SendMail(*Message("alerts@kyto.test", {"a@kyto.test"}));
    client->SendMail(*Message("alerts@kyto.test", {"b@kyto.test"}));
    EXPECT_EQ(Server().Transactions().size(), 2u);
}

} // namespace
