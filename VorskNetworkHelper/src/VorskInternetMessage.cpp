#include <VorskNetworkHelper/VorskInternetMessage.h>

#include <VorskNetworkHelper/VorskMIMESection.h>

namespace VorskNetwork {

InternetMessage::InternetMessage() = default;

InternetMessage::InternetMessage(Vorsk::BinaryStreamBuf& text) : MIMEMessage(text)
{
    ReadEnvelope();
}

InternetMessage::InternetMessage(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text) : MIMEMessage(text)
{
    ReadEnvelope();
}

InternetMessage::~InternetMessage() = default;

std::string InternetMessage::FieldValue(const std::string& name) const
{
    std::string value;
    GetField(name, value);
    return value;
}

void InternetMessage::ReadEnvelope()
{
    // X-Priority counts only when there is no Importance value.
    std::string importance = FieldValue("importance");
    if (importance.empty())
        importance = FieldValue("x-priority");
    if (importance == "high" || importance == "1")
        m_Importance = IMPORTANCE_HIGH;
    else if (importance == "low" || importance == "5")
        m_Importance = IMPORTANCE_LOW;
    SliptAndAdd(FieldValue("to"), m_To);
    SliptAndAdd(FieldValue("cc"), m_Cc);
    SliptAndAdd(FieldValue("bcc"), m_Bcc);
}

std::string InternetMessage::MessageId() const
{
    return FieldValue("message-id");
}

std::string InternetMessage::Subject() const
{
    return FieldValue("subject");
}

std::string InternetMessage::Date() const
{
    return FieldValue("date");
}

EmailAddress InternetMessage::From() const
{
    return EmailAddress(FieldValue("from"));
}

void InternetMessage::SliptAndAdd(const std::string& text, std::vector<EmailAddress>& addresses)
{
    // A comma that ends the text starts no further piece; an empty text is
    // one (empty) piece.
    std::size_t start = 0;
    for (;;) {
        const std::size_t comma = text.find(',', start);
        addresses.emplace_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos || comma + 1 == text.size())
            return;
        start = comma + 1;
    }
}

} // namespace VorskNetwork
