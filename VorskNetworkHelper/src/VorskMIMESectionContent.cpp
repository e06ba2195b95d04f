// The content of a MIME section in the form a caller asks for.

#include <VorskNetworkHelper/VorskMIMESection.h>

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskEncoding/VorskBaseEncoding.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskStaticMemoryBuffer.h>

#include <string>

namespace VorskNetwork {

namespace {

// Bytes of unencoded data per line of Base64 text (60 characters).
constexpr std::uint32_t BASE64_LINE_BYTES = 45;
constexpr std::uint32_t READ_BLOCK_SIZE = 4096;

void Rewind(Vorsk::BinaryStreamBuf& buffer)
{
    buffer.DropLookAhead();
    buffer.SeekG(0);
}

// Decodes Base64 text line by line: one CR at the end of a line is dropped,
// empty lines are skipped, and every other line is decoded on its own,
// however long it is.
void DecodeBase64Lines(Vorsk::BinaryStreamBuf& content, Vorsk::BinaryStreamBuf& output)
{
    const Vorsk::SmartPtr<VorskEncoding::BaseEncoding> decoder = VorskEncoding::CreateEncoder(VorskEncoding::BASE64);
    std::string line;
    const auto decodeLine = [&] {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            VorskFile::StaticMemoryBuffer source(line.data(), static_cast<std::uint32_t>(line.size()));
            decoder->Decode(source, output);
        }
        line.clear();
    };
    char block[READ_BLOCK_SIZE];
    for (;;) {
        const std::uint32_t count = content.Get(block, sizeof block);
        if (count == 0)
            break;
        for (std::uint32_t i = 0; i < count; ++i) {
            if (block[i] == '\n')
                decodeLine();
            else
                line.push_back(block[i]);
        }
    }
    decodeLine();
}

// Encodes data as Base64 text in lines of 45 input bytes, each full line
// followed by one LF and the last one by nothing.
void EncodeBase64Lines(Vorsk::BinaryStreamBuf& content, Vorsk::BinaryStreamBuf& output)
{
    const Vorsk::SmartPtr<VorskEncoding::BaseEncoding> encoder = VorskEncoding::CreateEncoder(VorskEncoding::BASE64);
    std::uint8_t chunk[BASE64_LINE_BYTES];
    for (;;) {
        std::uint32_t count = 0;
        while (count < BASE64_LINE_BYTES) {
            const std::uint32_t got = content.Get(chunk + count, BASE64_LINE_BYTES - count);
            if (got == 0)
                break;
            count += got;
        }
        VorskFile::StaticMemoryBuffer source(static_cast<const void*>(chunk), count);
        encoder->Encode(source, output);
        if (count < BASE64_LINE_BYTES)
            return;
        output.Write("\n", 1);
    }
}

} // namespace

void MIMEMessage::Section::GetContent(Vorsk::BinaryStreamBuf& target, FORMAT form) const
{
    if (m_Content.IsNull())
        return;
    if (form == UNICODE_TEXT) {
        VorskFile::MemoryBuffer decoded(1024);
        GetContent(decoded, RAW);
        Vorsk::CHARSET charset = MIMEMessage::GetCharset(m_ContentTypeText);
        if (charset == -1)
            charset = Vorsk::CHARSET_ISO_8859_1;
        Rewind(decoded);
        VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, decoded, target);
        return;
    }

    Vorsk::BinaryStreamBuf& content = *m_Content;
    Rewind(content);
    if (form == RAW) {
        switch (m_Encoding) {
        case RAW:
        case UNICODE_TEXT:
            content.Copy(target, 0xFFFFFFFFu);
            break;
        case BASE64:
            DecodeBase64Lines(content, target);
            break;
        case QUOTED_PRINTABLE:
            VorskEncoding::CreateEncoder(VorskEncoding::QUOTED_PRINTABLE)->Decode(content, target);
            break;
        case UUENCODE:
            VorskEncoding::CreateEncoder(VorskEncoding::UUENCODE)->Decode(content, target);
            break;
        }
    } else if (form == BASE64) {
        if (m_Encoding == RAW)
            EncodeBase64Lines(content, target);
        else if (m_Encoding == BASE64)
            content.Copy(target, 0xFFFFFFFFu);
    }
}

void MIMEMessage::Section::EncodingStr(std::string& text) const
{
    switch (m_Encoding) {
    case BASE64:
        text = "base64";
        break;
    case QUOTED_PRINTABLE:
        text = "quoted-printable";
        break;
    case UUENCODE:
        text = "uuencode";
        break;
    default:
        break;
    }
}

} // namespace VorskNetwork
