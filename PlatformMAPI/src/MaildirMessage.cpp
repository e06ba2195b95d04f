// A Maildir message file read into a message of the model.

#include <PlatformMAPI/MaildirProvider.h>

#include "MaildirParse.h"

#include <PlatformMAPI/MAPITags.h>
#include <PlatformMAPI/MailModel.h>

#include <Platform/Utf8.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskNetworkHelper/VorskAddressList.h>
#include <VorskNetworkHelper/VorskMIMESection.h>
#include <VorskNetworkHelper/VorskMailHeader.h>
#include <VorskParser/VorskHtmlDocParser.h>
#include <VorskParser/VorskHtmlDocTree.h>
#include <VorskParser/VorskHtmlKeywordTable.h>

#include <optional>

namespace Platform {

namespace {

using MailModel::Bytes;
using MailModel::ParsedAttachment;
using MailModel::ParsedMessage;
using MailModel::Value;
using SectionPtr = Vorsk::SmartPtr<VorskNetwork::MIMEMessage::Section>;
namespace MailHeader = VorskNetwork::MailHeader;

// Embedded messages inside embedded messages, at most.
constexpr int MAXIMUM_EMBEDDING = 8;

std::string Field(const MailHeader::Fields& fields, const char* name)
{
    const auto found = fields.find(name);
    return found != fields.end() ? found->second : std::string();
}

std::u16string Trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    return WidenUtf8(std::string_view(text).substr(first, text.find_last_not_of(" \t") - first + 1));
}

std::u16string JoinedNames(const std::vector<VorskNetwork::EmailAddress>& addresses)
{
    std::u16string joined;
    for (const VorskNetwork::EmailAddress& address : addresses) {
        const std::string& shown = address.Name().empty() ? address.Address() : address.Name();
        if (shown.empty())
            continue;
        if (!joined.empty())
            joined += u"; ";
        joined += WidenUtf8(shown);
    }
    return joined;
}

void FillEnvelope(ParsedMessage& message, const MailHeader::Fields& fields)
{
    message.properties.Set(PR_SUBJECT_W, Trimmed(MailHeader::DecodeText(Field(fields, "subject"))));
    message.properties.Set(PR_DISPLAY_TO_W, JoinedNames(VorskNetwork::ParseAddressList(Field(fields, "to"))));
    message.properties.Set(PR_DISPLAY_CC_W, JoinedNames(VorskNetwork::ParseAddressList(Field(fields, "cc"))));
    message.properties.Set(PR_DISPLAY_BCC_W, JoinedNames(VorskNetwork::ParseAddressList(Field(fields, "bcc"))));
    const std::vector<VorskNetwork::EmailAddress> from = VorskNetwork::ParseAddressList(Field(fields, "from"));
    const VorskNetwork::EmailAddress sender = from.empty() ? VorskNetwork::EmailAddress() : from.front();
    message.properties.Set(PR_SENDER_NAME_W, WidenUtf8(sender.Name().empty() ? sender.Address() : sender.Name()));
    message.properties.Set(PR_SENDER_EMAIL_ADDRESS_W, WidenUtf8(sender.Address()));
    message.properties.Set(PR_SENDER_ADDRTYPE_W, u"SMTP");
    if (const std::optional<std::int64_t> seconds = MailHeader::ParseDate(Field(fields, "date")))
        message.properties.Set(PR_MESSAGE_DELIVERY_TIME, FileTimeOfUnixSeconds(*seconds));
    // Every header field becomes a named property of the internet headers
    // set once the message is put into its world.
    message.headers.reserve(fields.size());
    for (const auto& [name, value] : fields)
        message.headers.emplace_back(WidenUtf8(name), WidenUtf8(value));
}

// An attachment's record key: its place in the message (its number, 4
// bytes little-endian).
Bytes RecordKeyOf(std::uint32_t number)
{
    Bytes key;
    for (int shift = 0; shift < 32; shift += 8)
        key.push_back(static_cast<char>((number >> shift) & 0xFF));
    return key;
}

// A binary value that takes the bytes it is given.
Value TakenBinary(std::string&& bytes)
{
    Value value;
    value.type = PT_BINARY;
    value.bytes = std::move(bytes);
    return value;
}

std::string ContentOf(const SectionPtr& section)
{
    Vorsk::ByteStreamBuf content;
    section->GetContent(content, VorskNetwork::MIMEMessage::Section::RAW);
    return content.Bytes();
}

std::string SectionField(const SectionPtr& section, const char* name)
{
    std::string value;
    section->GetField(name, value);
    return value;
}

// The section's media type in lower case: its Content-Type value up to the
// parameters, or the type the MIME classes gave a section without one (a
// uuencoded file); empty for plain text by default, and for a type without
// a subtype ("text"), which RFC 2045 reads as the default too.
std::string MediaTypeOf(const SectionPtr& section)
{
    std::string type = section->ContentTypeStr();
    if (type.empty() && section->ContentTypeID() != VorskNetwork::ContentType::TEXT_PLAIN)
        type = section->ContentType();
    type = type.substr(0, type.find(';'));
    std::string lower;
    for (char c : type)
        if (c != ' ' && c != '\t')
            lower.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    return lower.find('/') == std::string::npos ? std::string() : lower;
}

// The file name mail readers show for a part: Content-Disposition's
// "filename", else Content-Type's "name".
std::string FileNameOf(const SectionPtr& section)
{
    if (auto name = MailHeader::Parameter(SectionField(section, "content-disposition"), "filename"); name && !name->empty())
        return *name;
    if (auto name = MailHeader::Parameter(SectionField(section, "content-type"), "name"); name && !name->empty())
        return *name;
    return {};
}

// The section's content decoded (transfer encoding and charset) into UTF-16.
std::u16string UnicodeTextOf(const SectionPtr& section)
{
    Vorsk::ByteStreamBuf text;
    section->GetContent(text, VorskNetwork::MIMEMessage::Section::UNICODE_TEXT);
    const std::string& bytes = text.Bytes();
    std::u16string units(bytes.size() / 2, u'\0');
    for (std::size_t index = 0; index < units.size(); ++index)
        units[index] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * index]) |
                                             (static_cast<unsigned char>(bytes[2 * index + 1]) << 8));
    return units;
}

// The text of an HTML page as the HTML converter reads it: the page parsed
// by the tolerant document parser, its text blocks in order with a space
// for each word-separating tag; markup, attribute values, comments, scripts
// and styles give no text.
std::u16string TextOfHtml(const std::u16string& page)
{
    static const VorskParser::HtmlKeywordTable table(VorskParser::HtmlKeywordTable::DEFAULT_PRT);
    Vorsk::ByteStreamBuf bytes(NarrowToUtf8(page));
    VorskParser::HtmlDocTree tree(Vorsk::CHARSET_UTF8);
    VorskParser::HtmlDocParser(bytes, table, tree).Parse();
    std::u16string text;
    tree.GetText(text);
    return text;
}

void FillMessage(ParsedMessage& message, std::string&& text, int depth, std::uint32_t leftOut);

struct Walk {
    ParsedMessage& message;
    int depth;
    bool bodyFound = false;
    // The first HTML part without a file name: the body of a message
    // without a plain-text part.
    SectionPtr html = SectionPtr();
    std::uint32_t leftOut = 0;

    // A new attachment numbered after the last, of the given method.
    ParsedAttachment& AddAttachment(std::uint32_t method)
    {
        ParsedAttachment& attachment = message.attachments.emplace_back();
        attachment.method = method;
        return attachment;
    }

    void AddEmbedded(const SectionPtr& section)
    {
        ParsedAttachment& attachment = AddAttachment(ATTACH_EMBEDDED_MSG);
        attachment.properties.Set(PR_ATTACH_MIME_TAG_W, u"message/rfc822");
        if (const std::string name = FileNameOf(section); !name.empty())
            attachment.properties.Set(PR_ATTACH_LONG_FILENAME_W, WidenUtf8(name));
        attachment.embedded = std::make_unique<ParsedMessage>();
        if (depth < MAXIMUM_EMBEDDING)
            FillMessage(*attachment.embedded, ContentOf(section), depth + 1, 0);
        std::u16string subject;
        if (const MailModel::Value* value = attachment.embedded->properties.Find(PR_SUBJECT_W))
            subject = value->text;
        attachment.properties.Set(PR_DISPLAY_NAME_W, subject);
    }

    void AddByValue(const SectionPtr& section, const std::u16string& name, const std::string& type)
    {
        ParsedAttachment& attachment = AddAttachment(ATTACH_BY_VALUE);
        std::string bytes = ContentOf(section);
        attachment.properties.Set(PR_DISPLAY_NAME_W, name);
        attachment.properties.Set(PR_ATTACH_LONG_FILENAME_W, name);
        attachment.properties.Set(PR_ATTACH_MIME_TAG_W, WidenUtf8(type));
        attachment.properties.Set(PR_ATTACH_SIZE, static_cast<std::int64_t>(bytes.size()));
        attachment.properties.Set(PR_ATTACH_DATA_BIN, TakenBinary(std::move(bytes)));
    }

    void SetBody(std::u16string&& body)
    {
        Value value;
        value.text = std::move(body);
        message.properties.Set(PR_BODY_W, std::move(value));
        bodyFound = true;
    }

    // A message without a plain-text part has the text of its first HTML
    // part as its body, as a mail store serves it.
    void SetBodyFromHtml()
    {
        if (bodyFound || html.IsNull())
            return;
        std::u16string text;
        try {
            text = TextOfHtml(UnicodeTextOf(html));
        } catch (const Vorsk::BaseException&) {
            // The page cannot be read.
            ++leftOut;
            return;
        }
        SetBody(std::move(text));
    }

    // The sections in text order (the MIME classes keep a section's parts
    // last first).
    void Visit(const SectionPtr& section)
    {
        if (section->IsEmbeddedMessage()) {
            if (section->HasContent())
                AddEmbedded(section);
            return;
        }
        if (!section->IsMultipart() && section->HasContent()) {
            const std::string type = MediaTypeOf(section);
            const std::string name = FileNameOf(section);
            const bool text = type.empty() || type.starts_with("text/") || type.starts_with("message/");
            if (type == "message/external-body")
                ++leftOut;  // a reference to a body kept elsewhere
            else if (!name.empty())
                AddByValue(section, WidenUtf8(name), type);
            else if (!text)
                AddByValue(section, WidenUtf8(section->Name().empty() ? type : section->Name()), type);
            else if (!bodyFound && (type.empty() || type == "text/plain"))
                SetBody(UnicodeTextOf(section));
            else if (type == "text/html" && html.IsNull())
                html = section;
        }
        for (std::uint32_t index = section->GetNbSubSections(); index-- > 0;)
            Visit(section->GetSubSection(index));
    }
};

void FillMessage(ParsedMessage& message, std::string&& text, int depth, std::uint32_t leftOut)
{
    message.properties.Set(PR_MESSAGE_CLASS_W, u"IPM.Note");
    FillEnvelope(message, MailHeader::ReadFields(text));
    Walk walk{message, depth};
    walk.leftOut = leftOut;
    try {
        const Vorsk::SmartPtr<Vorsk::BinaryStreamBuf> buffer(new Vorsk::ByteStreamBuf(text));
        // The buffer holds the text from here on.
        std::string().swap(text);
        const VorskNetwork::MIMEMessage mail(buffer, VorskNetwork::MIMEMessage::Tolerance::LEAVE_OUT_SECTION);
        walk.leftOut += mail.LeftOutSections() + mail.CutHeaders();
        if (const SectionPtr first = mail.GetFirstSection()) {
            const Vorsk::CHARSET charset = VorskNetwork::MIMEMessage::GetCharset(first->ContentTypeStr());
            if (charset > 0)
                message.properties.Set(PR_MESSAGE_CODEPAGE, static_cast<std::int64_t>(charset));
            walk.Visit(first);
            walk.SetBodyFromHtml();
        }
    } catch (const Vorsk::BaseException&) {
        // What the body held past this point cannot be read.
        ++walk.leftOut;
    }
    if (walk.leftOut > 0)
        message.properties.Set(PR_KYTO_PARTS_LEFT_OUT, static_cast<std::int64_t>(walk.leftOut));
    message.properties.Set(PR_HASATTACH, static_cast<std::int64_t>(message.attachments.empty() ? 0 : 1));
}

} // namespace

namespace MailModel {

ParsedMessage ParseMaildirMessage(std::string&& text, std::uint32_t leftOut)
{
    ParsedMessage parsed;
    FillMessage(parsed, std::move(text), 0, leftOut);
    return parsed;
}

std::uint64_t HeldBytes(const ParsedMessage& parsed)
{
    std::uint64_t held = sizeof parsed + parsed.properties.HeldBytes();
    for (const auto& [name, value] : parsed.headers)
        held += sizeof name + sizeof value + (name.size() + value.size()) * sizeof(char16_t);
    for (const ParsedAttachment& attachment : parsed.attachments)
        held += sizeof attachment + attachment.properties.HeldBytes() +
                (attachment.embedded ? HeldBytes(*attachment.embedded) : 0);
    return held;
}

void PutParsedMessage(Message& message, ParsedMessage&& parsed)
{
    message.properties.Take(std::move(parsed.properties));
    World& world = message.GetWorld();
    for (auto& [name, value] : parsed.headers) {
        const std::uint16_t id = world.MapName(PS_INTERNET_HEADERS, name);
        if (id != 0) {
            Value text;
            text.text = std::move(value);
            message.properties.Set(PROP_TAG(PT_UNICODE, id), std::move(text));
        }
    }
    for (ParsedAttachment& parsedAttachment : parsed.attachments) {
        Attachment& attachment = message.AddAttachment(parsedAttachment.method);
        attachment.properties.Take(std::move(parsedAttachment.properties));
        attachment.properties.Set(PR_RECORD_KEY, RecordKeyOf(attachment.Number()));
        if (parsedAttachment.embedded) {
            attachment.embedded = std::make_unique<Message>(world, message.GetStore(), nullptr);
            attachment.embedded->SetContainer(message);
            PutParsedMessage(*attachment.embedded, std::move(*parsedAttachment.embedded));
        }
    }
    parsed = ParsedMessage();
}

} // namespace MailModel

void ReadMaildirMessage(MailModel::Message& message, const std::string& text)
{
    MailModel::PutParsedMessage(message, MailModel::ParseMaildirMessage(std::string(text)));
}

} // namespace Platform
