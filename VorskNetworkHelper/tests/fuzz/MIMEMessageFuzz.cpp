// Parses arbitrary bytes as a mail message and reads every section's
// content in every form: a malformed text must fail with the message
// errors, never by reading out of range, and the parse must stay bounded.

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskNetworkHelper/VorskEmailAddress.h>
#include <VorskNetworkHelper/VorskInternetMessage.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

using Section = VorskNetwork::MIMEMessage::Section;

void ReadAll(const Vorsk::SmartPtr<Section>& section)
{
    if (section->HasContent()) {
        for (const auto form : {Section::RAW, Section::BASE64, Section::UNICODE_TEXT}) {
            Vorsk::ByteStreamBuf target;
            section->GetContent(target, form);
        }
    }
    for (std::uint32_t i = 0; i < section->GetNbSubSections(); ++i)
        ReadAll(section->GetSubSection(i));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    const VorskNetwork::EmailAddress address(bytes);
    volatile std::size_t length = address.FullEmail().size();
    (void)length;
    try {
        const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> text(new Vorsk::ByteStreamBuf(bytes));
        const VorskNetwork::InternetMessage message(text);
        if (!message.GetFirstSection().IsNull())
            ReadAll(message.GetFirstSection());
        volatile std::size_t recipients = message.To().size() + message.From().FullEmail().size();
        (void)recipients;
    } catch (const VorskNetwork::InternetMessageException&) {
    }
    return 0;
}
