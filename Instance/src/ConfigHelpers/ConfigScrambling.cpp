// Passwords kept in a configuration are scrambled: ":" followed by the
// Base64 text of the password in the binary stream's wide-string form (a
// 16-bit count, or 0xFFFF and a 32-bit count, then the UTF-16 units).
//
// This is obfuscation, not protection: anyone who can read the
// configuration can read the passwords. What protects them is that the
// configuration files are the service's alone, and that no log entry or
// error text ever holds a password in the clear (the texts of a failed
// unscrambling are the stream's, never the input's).

#include <KytoInstance/ConfigHelpers.h>

#include <VorskEncoding/VorskBaseEncoding.h>

#include <VorskConfig/VorskXMLConfig.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <Platform/Utf8.h>

#include <string>

namespace Tolvan {

namespace {

// Puts the value in its scrambled form unless it is empty or already
// begins with the mark; a value in form records nothing.
void ScrambleStoredPassword(const VorskConfig::XMLConfig::ValuePtr& value)
{
    const std::u16string& text = value->WSValue();
    if (text.empty() || text.front() == ConfigHelpers::COLON.front())
        return;
    *value = ConfigHelpers::StringToEncryptedString(text);
}

} // namespace

void ConfigHelpers::CompleteConfig(const VorskConfig::XMLConfig& config)
{
    ForEachSource(config, [&config](const SourceVisit& visit) {
        ScrambleStoredPassword(config.GetSection(FullPath(*visit.Source))->GetValue(PASSWORD_NAME));
    });

    const VorskConfig::XMLConfig::SectionPtr global = config.GetSection(SECTION_GLOBAL);
    for (const std::u16string* name : {&WEB_PROXY_PASSWORD_NAME, &SUPPORT_SITE_PASSWORD_NAME, &MA_SMTP_PASSWORD_NAME})
        ScrambleStoredPassword(global->GetValue(*name));
}

std::u16string ConfigHelpers::StringToEncryptedString(const std::u16string& text)
{
    Vorsk::ByteStreamBuf clear;
    Vorsk::BinaryStream stream(clear);
    stream << text;
    Vorsk::ByteStreamBuf encoded;
    VorskEncoding::CreateEncoder(VorskEncoding::BASE64)->Encode(clear, encoded);
    return COLON + Platform::WidenUtf8(encoded.Bytes());
}

std::u16string ConfigHelpers::EncryptedStringToString(const std::u16string& text)
{
    if (text.empty() || text.front() != COLON.front())
        return text;
    Vorsk::ByteStreamBuf encoded(Platform::NarrowToUtf8(std::u16string_view(text).substr(1)));
    Vorsk::ByteStreamBuf decoded;
    VorskEncoding::CreateEncoder(VorskEncoding::BASE64)->Decode(encoded, decoded);
    // The reader takes memory as the bytes arrive, never from the count it
    // finds: a text that was never scrambled ends in the stream's
    // end-of-data error.
    Vorsk::BinaryStream stream(decoded);
    std::u16string clearText;
    stream >> clearText;
    return clearText;
}

} // namespace Tolvan
