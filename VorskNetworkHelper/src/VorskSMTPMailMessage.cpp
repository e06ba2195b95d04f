/*
 * Holds a mail message and writes it to a stream as header, body and Base64 attachments. The body
 * is the first section and attachments are subsections of it; sender, date, subject and message id
 * are stored as fields. One delimiter, made at construction, is announced in a multipart header
 * and then used before the parts and at the end, so these must agree. GenerateMessage calls the
 * other Generate methods in the order the format needs. Bcc recipients are kept in the object but
 * not written to the header.
 */
#include <VorskNetworkHelper/VorskSMTPMailMessage.h>

#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskString.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskFile/VorskMemoryBuffer.h>

#include <random>
#include <string_view>

namespace VorskNetwork {

namespace {

constexpr char CRLF[] = "\r\n";
constexpr char DEFAULT_MAIL_DOMAIN[] = "localhost";

void Put(Vorsk::BinaryStreamBuf& output, std::string_view text)
{
    output.Write(text.data(), static_cast<std::uint32_t>(text.size()));
}

void PutLine(Vorsk::BinaryStreamBuf& output, std::string_view name, std::string_view value)
{
    Put(output, name);
    Put(output, value);
    Put(output, CRLF);
}

// A value that cannot end its header line: CR, LF and NUL become spaces.
std::string HeaderText(std::string_view value)
{
    std::string text(value);
    for (char& c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            c = ' ';
    return text;
}

// A header value in double quotes, its quotes and backslashes escaped.
std::string Quoted(std::string_view value)
{
    std::string text = "\"";
    for (const char c : HeaderText(value)) {
        if (c == '"' || c == '\\')
            text.push_back('\\');
        text.push_back(c);
    }
    text.push_back('"');
    return text;
}

// The addresses separated by commas, folded before an address that would
// take its line past 78 bytes: a long list must not make a line longer
// than mail servers take (998 bytes), and a hundred recipients would.
// `nameSize` is the size of the field name before the list.
std::string AddressList(const std::vector<EmailAddress>& addresses, std::size_t nameSize)
{
    constexpr std::size_t FOLD_AT = 78;
    std::string text;
    std::size_t lineSize = nameSize;
    for (std::size_t i = 0; i < addresses.size(); ++i) {
        const std::string address = addresses[i].FullEmail();
        if (i != 0) {
            // The 2 is for the comma and space. After "To: " (4) and an address of 40 bytes the
            // line is at 44; a second of 40 would make 86, so it moves to a new line, whose
            // leading space counts as 1.
            if (lineSize + 2 + address.size() > FOLD_AT) {
                text += ",\r\n ";
                lineSize = 1;
            } else {
                text += ", ";
                lineSize += 2;
            }
        }
        text += address;
        lineSize += address.size();
    }
    return text;
}

} // namespace

// The time comes in as an argument so that delimiter, date and message id are made from the same
// instant; the constructors below read the clock once and pass it on.
SMTPMailMessage::SMTPMailMessage(const EmailAddress& sender, const std::string& subject,
                                 const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body, const std::string& contentType,
                                 const Vorsk::DateTime& now)
    : m_Delimiter(GenerateMultiPartDelimiter(now))
{
    if (!body.IsNull() && body->Size() > 0) {
        m_FirstSection = new Section(body, std::string(), ContentType::UNKNOWN, Section::RAW);
        if (!contentType.empty())
            m_FirstSection->ContentTypeStr(contentType);
    }
    SetField("from", sender.FullEmail());
    SetField("date", now.AsStringUTC(DATE_FORMAT));
    SetField("subject", subject);
    // Comes after the sender is set, because GenerateMessageId takes its domain from From().
    SetField("message-id", GenerateMessageId(now));
}

SMTPMailMessage::SMTPMailMessage(const EmailAddress& sender, const EmailAddress& recipient,
                                 const std::string& subject, const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body,
                                 const std::string& contentType)
    : SMTPMailMessage(sender, subject, body, contentType, Vorsk::DateTime::GetCurrentDateTime())
{
    m_To.push_back(recipient);
}

SMTPMailMessage::SMTPMailMessage(const EmailAddress& sender, const std::vector<EmailAddress>& recipients,
                                 const std::string& subject, const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& body,
                                 const std::string& contentType)
    : SMTPMailMessage(sender, subject, body, contentType, Vorsk::DateTime::GetCurrentDateTime())
{
    m_To = recipients;
}

SMTPMailMessage::~SMTPMailMessage() = default;

// An empty address is refused with false and the list stays as it was; AddCc and AddBcc do the
// same.
bool SMTPMailMessage::AddTo(const EmailAddress& address)
{
    if (address.Address().empty())
        return false;
    m_To.push_back(address);
    return true;
}

bool SMTPMailMessage::AddCc(const EmailAddress& address)
{
    if (address.Address().empty())
        return false;
    m_Cc.push_back(address);
    return true;
}

// GenerateHeader writes no line for these, so the other recipients do not see them in the message.
bool SMTPMailMessage::AddBcc(const EmailAddress& address)
{
    if (address.Address().empty())
        return false;
    m_Bcc.push_back(address);
    return true;
}

// Can be const because the change is made to the section that m_FirstSection points to, not to the
// message object itself. transferEncoding tells how the data is encoded already;
// GenerateAttachment writes it as Base64 whatever it says.
void SMTPMailMessage::AddAttachement(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& data, const std::string& fileName,
                                     const std::string& contentType, const std::string& transferEncoding) const
{
    const Vorsk::SmartPtr<Section> attachment(
        new Section(data, fileName, ContentType::UNKNOWN, Section::GetEncodeType(transferEncoding)));
    attachment->ContentTypeStr(contentType);
    m_FirstSection->AddSubSection(attachment);
}

std::string SMTPMailMessage::GenerateMultiPartDelimiter(const Vorsk::DateTime& now)
{
    return "Multi_Part_Delimiter_" + std::to_string(now.UTCTime());
}

std::string SMTPMailMessage::GenerateMessageId(const Vorsk::DateTime& now) const
{
    // A generator of the message's own, seeded with the seconds, so that
    // nothing else in the process sees its sequence change.
    std::mt19937 random(static_cast<std::uint32_t>(now.UTCTime()));
    // Drawn in two statements, because the order of evaluation within the + expression below is
    // not fixed by the language and the id could then depend on the compiler.
    const std::uint32_t first = random();
    const std::uint32_t second = random();
    const EmailAddress sender = From();
    const std::string& address = sender.Address();
    const std::size_t at = address.find('@');
    // A sender with no "@", or with nothing after it, gets the default domain, so that the id has
    // a right-hand side in either case.
    const std::string domain =
        at != std::string::npos && at + 1 < address.size() ? address.substr(at + 1) : DEFAULT_MAIL_DOMAIN;
    return std::to_string(now.UTCTime()) + "_" + std::to_string(second) + "_" + std::to_string(first) + "@" + domain;
}

// Steers the header, the body header and the end line alike, so its answer must not change while
// one message is written. The type text is lowered before the search, so Section::MULTIPART has to
// be lower case.
bool SMTPMailMessage::IsMultipart() const
{
    return Vorsk::ToLower(m_FirstSection->ContentTypeStr()).find(Section::MULTIPART) != std::string::npos;
}

void SMTPMailMessage::GenerateHeader(Vorsk::BinaryStreamBuf& output) const
{
    if (const std::string from = From().FullEmail(); !from.empty())
        PutLine(output, "From: ", from);
    if (const std::string date = Date(); !date.empty())
        PutLine(output, "Date: ", HeaderText(date));
    // The 4 is the length of "To: ", which shares the first line with the list; "Cc: " is as long.
    if (!m_To.empty())
        PutLine(output, "To: ", AddressList(m_To, 4));
    if (!m_Cc.empty())
        PutLine(output, "Cc: ", AddressList(m_Cc, 4));
    if (const std::string subject = Subject(); !subject.empty())
        PutLine(output, "Subject: ", HeaderText(subject));
    if (m_Importance == IMPORTANCE_HIGH)
        PutLine(output, "X-priority: ", "high");
    else if (m_Importance == IMPORTANCE_LOW)
        PutLine(output, "X-priority: ", "low");
    // A message id stands in angle brackets on its header line.
    if (const std::string id = MessageId(); !id.empty())
        PutLine(output, "Message-ID: ", "<" + HeaderText(id) + ">");
    if (IsMultipart()) {
        // Replaces the section's own type text, so that the boundary named here is the one the
        // parts use.
        PutLine(output, "Content-Type: ", "multipart/mixed; boundary=\"" + m_Delimiter + "\"");
    } else {
        const std::string& text = m_FirstSection->ContentTypeStr();
        PutLine(output, "Content-Type: ", HeaderText(text.empty() ? m_FirstSection->ContentType() : text));
    }
    PutLine(output, "X-Sender: ", "Zorvo SMTP mailer Version 1.0");
    PutLine(output, "X-Files: ", "The truth is out there");
    PutLine(output, "X-Info: ", X_INFO);
}

void SMTPMailMessage::GenerateBodyHeader(Vorsk::BinaryStreamBuf& output) const
{
    if (!IsMultipart())
        return;
    Put(output, CRLF);
    PutLine(output, "--", m_Delimiter);
    // The message's own type text names the multipart: the body part is
    // the type its identifier names, or plain text.
    const std::string& type = m_FirstSection->ContentType();
    PutLine(output, "Content-Type: ", type.empty() ? ContentType::ContentTypeName(ContentType::TEXT_PLAIN) : type);
    Put(output, CRLF);
}

void SMTPMailMessage::GenerateAttachment(Vorsk::BinaryStreamBuf& output, const Section& attachment) const
{
    // Content before this need not end in a line break, and a delimiter counts only at the start
    // of a line.
    Put(output, CRLF);
    Put(output, CRLF);
    PutLine(output, "--", m_Delimiter);
    std::string type = attachment.ContentTypeStr();
    // The type text set by the caller comes first, then the name of the section's type, then the
    // general binary type.
    if (type.empty())
        type = attachment.ContentType();
    if (type.empty())
        type = ContentType::ContentTypeName(ContentType::APPLICATION_OCTET_STREAM);
    PutLine(output, "Content-Type: ", HeaderText(type));
    if (!attachment.Name().empty())
        PutLine(output, "Content-Disposition: attachment; filename=", Quoted(attachment.Name()));
    PutLine(output, "Content-Transfer-Encoding: ", "base64");
    Put(output, CRLF);
    if (attachment.Encoding() == Section::QUOTED_PRINTABLE || attachment.Encoding() == Section::UUENCODE) {
        // Only decoded or Base64 data can be written as Base64: decode first.
        const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> decoded(new VorskFile::MemoryBuffer(4096));
        attachment.GetContent(*decoded, Section::RAW);
        const Section plain(decoded, attachment.Name(), ContentType::UNKNOWN, Section::RAW);
        plain.GetContent(output, Section::BASE64);
    } else {
        attachment.GetContent(output, Section::BASE64);
    }
    Put(output, CRLF);
}

// A delimiter D opens parts as "--D" and closes the message as "--D--"; the two trailing hyphens
// tell a reader that no part follows.
void SMTPMailMessage::GenerateEndMessage(Vorsk::BinaryStreamBuf& output) const
{
    if (!IsMultipart())
        return;
    Put(output, CRLF);
    PutLine(output, "--" + m_Delimiter, "--");
}

void SMTPMailMessage::GenerateMessage(Vorsk::BinaryStreamBuf& output) const
{
    GenerateHeader(output);
    // The blank line that ends the header; GenerateHeader does not write it.
    Put(output, CRLF);
    GenerateBodyHeader(output);
    if (m_FirstSection->HasContent())
        m_FirstSection->GetContent(output, Section::RAW);
    // Attachments have to come after the body and before the end line, since mail readers ignore
    // what follows the closing delimiter.
    for (std::uint32_t i = 0; i < m_FirstSection->GetNbSubSections(); ++i)
        GenerateAttachment(output, *m_FirstSection->GetSubSection(i));
    GenerateEndMessage(output);
}

} // namespace VorskNetwork
