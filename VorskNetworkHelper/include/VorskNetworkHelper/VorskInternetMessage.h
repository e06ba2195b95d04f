#pragma once
// InternetMessage: a mail message: a MIME message (VorskMIMEMessage.h)
// with its importance, its To, Cc and Bcc address lists, and readers of
// its message id, sender, subject and date.
//
// The readers give the header values exactly as they stand: no encoded
// words are decoded and no date is parsed; a missing field reads as empty.
// The importance comes from "Importance", or from "X-Priority" when there
// is no Importance value: "high" or "1" is high, "low" or "5" low (whole
// value, exact case), anything else normal. Each address list is its field
// cut at every comma (commas in quotes included), one address per piece;
// an empty or missing field gives one empty address.

#include <VorskNetworkHelper/VorskNetworkHelperExport.h>
#include <VorskNetworkHelper/VorskEmailAddress.h>
#include <VorskNetworkHelper/VorskMIMEMessage.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VorskNetwork {

class VORSKNETWORKHELPER_EXPORT InternetMessage : public MIMEMessage {
public:
    enum Importance : std::int32_t {
        IMPORTANCE_LOW = 0,
        IMPORTANCE_NORMAL = 1,
        IMPORTANCE_HIGH = 2,
    };

    // Parses as MIMEMessage does, then reads importance and address lists.
    explicit InternetMessage(Vorsk::BinaryStreamBuf& text);
    explicit InternetMessage(const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf>& text);
    ~InternetMessage() override;

    std::string MessageId() const;
    std::string Subject() const;
    std::string Date() const;
    EmailAddress From() const;
    std::vector<EmailAddress> To() const { return m_To; }
    std::vector<EmailAddress> Cc() const { return m_Cc; }
    std::vector<EmailAddress> Bcc() const { return m_Bcc; }
    std::int32_t GetImportance() const { return m_Importance; }

protected:
    // A message being composed: empty first section, normal importance,
    // empty lists.
    InternetMessage();

    // Appends the addresses of a comma-separated list to `addresses`.
    static void SliptAndAdd(const std::string& text, std::vector<EmailAddress>& addresses);

    std::int32_t m_Importance = IMPORTANCE_NORMAL;
    std::vector<EmailAddress> m_To;
    std::vector<EmailAddress> m_Cc;
    std::vector<EmailAddress> m_Bcc;

private:
    void ReadEnvelope();
    std::string FieldValue(const std::string& name) const;
};

} // namespace VorskNetwork
