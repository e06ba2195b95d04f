#pragma once
// SMTPMailMessage: composes one outgoing mail and writes its complete text
// (header lines, blank line, body, attachments) ready to be sent as the
// data of a mail transaction.
//
// The header values live in the fields of the message's first section
// ("from", "date", "subject", "message-id"), the recipients in the To, Cc
// and Bcc lists; the body is the first section's content and attachments
// are its sub-sections. A content-type text that names "multipart" (any
// case) makes the message multipart/mixed; attachments are written after
// the body either way, each as a Base64 part.
//
// Everything but the attachments and the added recipients is fixed at
// construction, the date, delimiter and message id included (two messages
// made within one second share the last two). The body and attachment
// buffers are shared, not copied, and must not change before the text is
// generated. No header line can be broken by a value: CR, LF and NUL in the
// subject, names and content types are written as spaces, and quotes and
// backslashes in quoted names are escaped. No Bcc line is written.
//
// The message id comes from a random engine of the message's own, seeded
// with the time; the process-wide C generator is left alone.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>
#include <VorskNetworkHelper/VorskInternetMessage.h>

#include <VorskBase/VorskSmartPtr.h>

#include <string>
#include <vector>

namespace Vorsk {
class DateTime;
}

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT SMTPMailMessage : public InternetMessage {
public:
    static constexpr char DATE_FORMAT[] = "%a, %d %b %Y %H:%M:%S +0000";
    static constexpr char X_INFO[] = "Kyto document search server";

    // The recipient goes to the To list as it is.
    SMTPMailMessage(const EmailAddress& sender, const EmailAddress& recipient, const std::string& subject,
                    const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body, const std::string& contentType);
    // The To list is a copy of `recipients`, empty addresses included.
    SMTPMailMessage(const EmailAddress& sender, const std::vector<EmailAddress>& recipients,
                    const std::string& subject, const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body,
                    const std::string& contentType);
    ~SMTPMailMessage() override;

    // Each appends a copy and gives true, or gives false and changes
    // nothing when the address part is empty.
    bool AddTo(const EmailAddress& address);
    bool AddCc(const EmailAddress& address);
    bool AddBcc(const EmailAddress& address);

    // Adds an attachment of `data`, stored in the transfer encoding that
    // `transferEncoding` names ("base64", "quoted-printable", "uuencode",
    // anything else: none). It is written as Base64, decoded first when
    // stored quoted-printable or uuencoded. Const like the design's, though
    // it changes the shared first section.
    void AddAttachement(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& data, const std::string& fileName,
                        const std::string& contentType, const std::string& transferEncoding) const;

    // Appends the whole message text; the same text on every call.
    void GenerateMessage(Vorsk::BinaryStreamBuf& output) const;

private:
    SMTPMailMessage(const EmailAddress& sender, const std::string& subject,
                    const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body, const std::string& contentType,
                    const Vorsk::DateTime& now);

    bool IsMultipart() const;
    void GenerateHeader(Vorsk::BinaryStreamBuf& output) const;
    void GenerateBodyHeader(Vorsk::BinaryStreamBuf& output) const;
    void GenerateEndMessage(Vorsk::BinaryStreamBuf& output) const;
    void GenerateAttachment(Vorsk::BinaryStreamBuf& output, const Section& attachment) const;
    static std::string GenerateMultiPartDelimiter(const Vorsk::DateTime& now);
    std::string GenerateMessageId(const Vorsk::DateTime& now) const;

    std::string m_Delimiter;
};

} // namespace VorskNetwork
