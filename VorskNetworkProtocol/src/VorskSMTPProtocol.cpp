#include <VorskNetworkProtocol/VorskSMTPProtocol.h>

#include "VorskProtocolErrors.h"

#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>

#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskSMTPMailMessage.h>

#include <VorskFile/VorskMemoryBuffer.h>

#include <vector>

namespace VorskNetwork {

namespace {

constexpr std::uint32_t SMTP_OK = 250;
constexpr std::uint32_t SMTP_START_DATA = 354;
// The block size of the buffer the message text is written into.
constexpr std::uint32_t MESSAGE_CHUNK_SIZE = 1024;

} // namespace

SMTPProtocol::SMTPProtocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                           const std::u16string& password, const std::string& identification,
                           const InternetConfig* settings)
    : Protocol(server, port, userName, password, settings, true)
{
    Introduce(identification);
}

SMTPProtocol::SMTPProtocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::string& identification)
    : Protocol(socket, std::u16string(), std::u16string(), nullptr)
{
    Introduce(identification);
}

SMTPProtocol::~SMTPProtocol() = default;

void SMTPProtocol::Introduce(const std::string& identification)
{
    SetState(AWAITING);
    ReceiveCommand();
    SendCommand("EHLO " + identification);
}

std::uint32_t SMTPProtocol::SendMail(const SMTPMailMessage& message)
{
    Vorsk::SmartPtr<VorskFile::MemoryBuffer> buffer(new VorskFile::MemoryBuffer(MESSAGE_CHUNK_SIZE));
    return SendMail(message, *buffer);
}

std::uint32_t SMTPProtocol::SendMail(const SMTPMailMessage& message, Vorsk::BinaryStreamBuf& buffer)
{
    std::vector<EmailAddress> recipients = message.To();
    for (const auto& list : {message.Cc(), message.Bcc()})
        recipients.insert(recipients.end(), list.begin(), list.end());
    const std::string sender = message.From().Address();

    std::size_t next = 0;
    do {
        if (sender.empty())
            VORSK_PROTOCOL_THROW(InvalidFromFieldException, ProtocolMessages::SMTP_SYNTAX_ERROR);
        CodeAnalyse(SendCommand("MAIL FROM: <" + sender + ">").code, SMTP_OK);
        const std::size_t end = std::min(recipients.size(), next + MAX_RECIPIENTS_PER_TRANSACTION);
        for (; next < end; ++next)
            CodeAnalyse(SendCommand("RCPT TO: <" + recipients[next].Address() + ">").code, SMTP_OK);
        CodeAnalyse(SendCommand("DATA").code, SMTP_START_DATA);
        message.GenerateMessage(buffer);
        SendData(buffer);
        CodeAnalyse(ReceiveCommand().code, SMTP_OK);
    } while (next < recipients.size());
    return static_cast<std::uint32_t>(recipients.size());
}

void SMTPProtocol::CodeAnalyse(std::uint32_t code, std::uint32_t expected) const
{
    if (code == expected)
        return;
    namespace M = ProtocolMessages;
    switch (code) {
    case 450:
        VORSK_PROTOCOL_THROW(SMTPMailBoxException, M::SMTP_MAILBOX_BUSY);
    case 451:
        VORSK_PROTOCOL_THROW(SMTPException, M::SMTP_DISCONNECTED);
    case 452:
        VORSK_PROTOCOL_THROW(SMTPException, M::SMTP_NO_STORAGE);
    case 501:
        VORSK_PROTOCOL_THROW(InvalidToFieldException, M::SMTP_SYNTAX_ERROR);
    case 502:
    case 504:
        throw InvalidSMTPCommandException(u"");
    case 503:
        VORSK_PROTOCOL_THROW(InvalidSMTPCommandException, M::SMTP_BAD_SEQUENCE);
    case 530:
    case 535:
        throw NetworkAccessDenied(u"");
    case 550:
        VORSK_PROTOCOL_THROW(SMTPMailBoxException, M::SMTP_MAILBOX_UNAVAILABLE);
    case 551:
        VORSK_PROTOCOL_THROW(SMTPMailBoxException, M::SMTP_USER_NOT_LOCAL);
    case 552:
        VORSK_PROTOCOL_THROW(InvalidMessageBodyException, M::SMTP_MESSAGE_TOO_LARGE);
    case 553:
        VORSK_PROTOCOL_THROW(SMTPMailBoxException, M::SMTP_MAILBOX_NAME);
    case 554:
        VORSK_PROTOCOL_THROW(SMTPException, M::SMTP_TRANSACTION_FAILED);
    default:
        VORSK_PROTOCOL_THROW(SMTPException, M::SMTP_UNKNOWN_ERROR);
    }
}

} // namespace VorskNetwork
