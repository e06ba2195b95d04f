#pragma once
// SMTPProtocol: delivers outgoing mail messages to one SMTP server over one
// connection, greeted and introduced (EHLO) at construction.
//
// The plain command set: EHLO, MAIL FROM, RCPT TO, DATA. No login (the user
// name and password are kept but never sent), no HELO fall-back, no TLS,
// no RSET. The greeting's and EHLO's replies are not examined.
//
// A message goes to its To, then Cc, then Bcc recipients (each list in its
// order) in transactions of at most 100 recipients, at least one: MAIL
// FROM with the sender's address, one RCPT TO per recipient (addresses
// only, never display names), DATA, the message text the composer writes
// anew for each transaction (sent as a data block: CR LF line ends, dots
// stuffed, the terminator line), and its reply. Every reply other than the
// expected one (250; 354 to DATA) raises the exception of its code:
//
//   450 SMTPMailBoxException 15      530 NetworkAccessDenied (empty)
//   451 SMTPException 14             535 NetworkAccessDenied (empty)
//   452 SMTPException 18             550 SMTPMailBoxException 16
//   501 InvalidToFieldException 19   551 SMTPMailBoxException 23
//   502 InvalidSMTPCommandException  552 InvalidMessageBodyException 20
//       (empty)                      553 SMTPMailBoxException 17
//   503 InvalidSMTPCommandException 13  554 SMTPException 21
//   504 InvalidSMTPCommandException  any other code, a positive one
//       (empty)                          included: SMTPException 22
//
// The first failure ends the whole operation: transactions already done
// stay delivered, and the failed one is left open, so a client is not
// reused after a failure. An empty sender address raises
// InvalidFromFieldException (19) before any command of the transaction.

#include <VorskNetworkProtocol/VorskProtocol.h>

#include <cstdint>
#include <string>

namespace VorskNetwork {

class SMTPMailMessage;

class SMTPProtocol : public Protocol {
public:
    // Recipients of one transaction at most.
    static constexpr std::size_t MAX_RECIPIENTS_PER_TRANSACTION = 100;

    // Connects (no-delay on), reads the greeting and sends "EHLO " and the
    // identification (CR, LF or NUL in it: NetworkException 25).
    SMTPProtocol(const std::u16string& server, std::uint16_t port, const std::u16string& userName,
                 const std::u16string& password, const std::string& identification,
                 const InternetConfig* settings = nullptr);
    // The same dialogue over a socket that is already connected.
    SMTPProtocol(const Vorsk::SmartPtr<TCPSocket>& socket, const std::string& identification);

    // Delivers the message; returns the number of its recipients. The
    // buffer form receives the message text once per transaction.
    std::uint32_t SendMail(const SMTPMailMessage& message);
    std::uint32_t SendMail(const SMTPMailMessage& message, Vorsk::BinaryStreamBuf& buffer);

protected:
    ~SMTPProtocol() override;

private:
    void Introduce(const std::string& identification);
    // Returns when `code` is `expected`, else raises the code's exception.
    void CodeAnalyse(std::uint32_t code, std::uint32_t expected) const;
};

} // namespace VorskNetwork
