#include <ZorvoConverters/ZorvoTXTConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoDetector.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "ZorvoRewind.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskCharsetID.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskDetection/VorskCharsetDeclaration.h>
#include <VorskFile/VorskProgressBuffer.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

namespace ZorvoConvertersNS {

namespace {

// Consumes a byte-order mark at the read position; any other bytes looked
// at are handed back to the buffer.
void SkipByteOrderMark(Vorsk::BinaryStreamBuf& input)
{
    std::uint8_t head[3] = {};
    const std::uint32_t got = input.Get(head, sizeof head);
    std::uint32_t mark = 0;
    if (got >= 2 && ((head[0] == 0xFF && head[1] == 0xFE) || (head[0] == 0xFE && head[1] == 0xFF)))
        mark = 2;
    else if (got == 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF)
        mark = 3;
    if (got > mark) {
        auto rest = std::make_unique<std::uint8_t[]>(got - mark);
        std::memcpy(rest.get(), head + mark, got - mark);
        input.SetLookAhead(std::move(rest), got - mark);
    }
}

// The bytes a text's charset is judged on.
constexpr std::uint32_t UTF8_WINDOW = 65536;

// The detection reads a text that is ASCII but for a few characters as
// Windows-1252. A text whose bytes beyond ASCII are all well-formed UTF-8
// sequences is UTF-8: Windows-1252 text (accented letters mostly between
// ASCII letters) almost never forms them.
Vorsk::CHARSET SettleUtf8(Vorsk::BinaryStreamBuf& input, Vorsk::CHARSET detected)
{
    if (detected != Vorsk::CHARSET_CP1252)
        return detected;
    std::string head;
    RewindBuffer(input);
    input.Copy(head, UTF8_WINDOW);
    const bool beyondAscii =
        std::any_of(head.begin(), head.end(), [](char byte) { return static_cast<unsigned char>(byte) >= 0x80; });
    return beyondAscii && VorskDetection::IsUtf8Start(head) ? Vorsk::CHARSET_UTF8 : detected;
}

} // namespace

TXTConverter::TXTConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_TXT, u"txt", temporaryPath, true, true, true, true, true, true, true)
{
}

TXTConverter::~TXTConverter() = default;

void TXTConverter::vConvert(const ConvertParams& params) const
{
    if (params.Input.Size() == 0)
        return;
    OutputDevice& output = params.Output;
    output.StartDocument(OutputDevice::DEFAULT_START_DOCUMENT_PARAMS);
    output.StartPreFormattedText();
    ConverterString text;

    const Vorsk::CHARSET charset = SettleUtf8(params.Input, Detector::DetectCharset(params.Input));
    RewindBuffer(params.Input);
    VorskFile::IProgressBuffer input(params.Input, params.LogEntry, 0,
                                     VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
    SkipByteOrderMark(input);

    // Both loops end at the first pass that finds no byte left.
    if (charset == Vorsk::CHARSET_UCS2LE) {
        while (!params.StopFlag.load()) {
            if (input.Copy(text.String(), PASS_SIZE) == 0)
                break;
            output.WriteString(text);
            text.String().clear();
        }
    } else {
        // The bytes of a character the pass cut stay here for the next.
        std::string carry;
        while (!params.StopFlag.load()) {
            if (input.Copy(carry, PASS_SIZE - static_cast<std::uint32_t>(carry.size())) == 0)
                break;
            const std::uint32_t consumed =
                VorskCharset::Conv::Convert(charset, Vorsk::CHARSET_UCS2LE, carry, text.String());
            carry.erase(0, consumed);
            if (!text.String().empty()) {
                output.WriteString(text);
                text.String().clear();
            }
        }
    }
    output.EndPreFormattedText();
    output.EndDocument();
}

} // namespace ZorvoConvertersNS
