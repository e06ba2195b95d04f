#include <ZorvoConverters/ZorvoWPConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>
#include <ZorvoConverters/ZorvoWPDocumentSummary.h>
#include <ZorvoConverters/ZorvoWPIndex.h>
#include <ZorvoConverters/ZorvoWPTextParser.h>

#include "../ZorvoRewind.h"

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskException.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskProgressBuffer.h>
#include <VorskFile/VorskSubBinaryStreamBuf.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace ZorvoConvertersNS {

namespace {

// The copy of a compressed input.
constexpr std::uint32_t WP_COPY_CHUNK_SIZE = 32768;
constexpr std::uint32_t WP_COPY_MEMORY_LIMIT = 262144;

const OutputDevice::CSSClassV WP_DOCUMENT_CLASSES{HTMLStyleSheet::CSS_WP_DOCUMENT};
const OutputDevice::StartDocumentParams WP_START_DOCUMENT_PARAMS{
    OutputDevice::DEFAULT_DOCUMENT_TITLE, false, OutputDevice::DEFAULT_X_FACTOR, OutputDevice::DEFAULT_Y_FACTOR,
    WP_DOCUMENT_CLASSES};

// The 16-byte file header.
struct WPHeader {
    std::uint32_t signature = 0;
    std::uint32_t documentOffset = 0;
    std::uint8_t productType = 0;
    std::uint8_t fileType = 0;
    std::uint8_t majorVersion = 0;
    std::uint8_t minorVersion = 0;
    std::uint16_t encryptionKey = 0;
    std::uint16_t indexHeaderOffset = 0;
};

WPHeader ReadWPHeader(Vorsk::BinaryStreamBuf& input)
{
    std::uint8_t bytes[WPConverter::HEADER_SIZE];
    input.Read(bytes, sizeof bytes);
    const auto word = [&bytes](int at) { return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8); };
    WPHeader header;
    header.signature = word(0) | static_cast<std::uint32_t>(word(2)) << 16;
    header.documentOffset = word(4) | static_cast<std::uint32_t>(word(6)) << 16;
    header.productType = bytes[8];
    header.fileType = bytes[9];
    header.majorVersion = bytes[10];
    header.minorVersion = bytes[11];
    header.encryptionKey = word(12);
    header.indexHeaderOffset = word(14);
    return header;
}

// Sends the text of one 6.x general text packet: a space, then, when the
// packet's block sizes add up to its length, the text of its blocks.
void OutputWPGeneralTextPacket(const BaseConverter::ConvertParams& params, Vorsk::BinaryStreamBuf& input,
                               const WP5GeneralIndex& packet)
{
    ConverterString space(u" ");
    params.Output.WriteString(space);

    input.SeekG(packet.Offset());
    Vorsk::BinaryStream stream(input);
    std::uint16_t blocks = 0;
    std::uint32_t firstBlock = 0;
    stream >> blocks >> firstBlock;
    const std::uint64_t sizesLength = 4 * std::uint64_t{blocks} + 6;
    const auto bytesLeft = [&input] { return std::uint64_t{input.Size()} - input.TellG(); };
    if (packet.Length() <= sizesLength || bytesLeft() <= packet.Length())
        return;
    // In 64 bits: sizes that wrap to a matching sum are refused.
    std::uint64_t textLength = 0;
    for (std::uint16_t i = 0; i < blocks; ++i) {
        std::uint32_t size = 0;
        stream >> size;
        textLength += size;
    }
    if (packet.Length() != textLength + sizesLength || bytesLeft() <= packet.Length())
        return;
    const std::uint64_t start = std::uint64_t{packet.Offset()} + firstBlock;
    if (start > input.Size())
        throw VorskFile::SeekOutOfRangeException();
    // The text reads to the end of the input at most.
    const auto end = static_cast<std::uint32_t>(std::min<std::uint64_t>(start + textLength, input.Size()));
    VorskFile::SubBinaryStreamBuf window(static_cast<std::uint32_t>(start), end, input);
    WP6TextParser(window, params.Options, params.StopFlag, params.Output).Parse();
}

} // namespace

WPConverter::WPConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_WP, u"wp", temporaryPath, true, true, true, true, true, true, true)
{
}

WPConverter::~WPConverter() = default;

void WPConverter::vConvert(const ConvertParams& params) const
{
    RewindBuffer(params.Input);
    Vorsk::BinaryStreamBuf* inputBuffer = &params.Input;
    std::optional<VorskFile::DiskBuffer> copy;
    if (params.Compressed) {
        // The inflated input reads forward only; the index needs seeks.
        copy.emplace(TemporaryPath(), WP_COPY_CHUNK_SIZE, WP_COPY_MEMORY_LIMIT);
        params.Input.Copy(*copy, 0xFFFFFFFF);
        inputBuffer = &*copy;
    }
    Vorsk::BinaryStreamBuf& input = *inputBuffer;
    OutputDevice& output = params.Output;
    output.StartDocument(WP_START_DOCUMENT_PARAMS);

    const WPHeader header = ReadWPHeader(input);
    if (header.signature != SIGNATURE)
        throw CorruptedDocumentException();
    if (header.productType != PRODUCT_TYPE || header.fileType != FILE_TYPE)
        throw UnsupportedVersionException();
    if (header.encryptionKey != 0)
        throw EncryptedDocumentException();

    const bool wp5 = header.majorVersion == 0;
    Vorsk::BinaryStream stream(input);
    Vorsk::SmartPtr<WPIndexArea> area;
    if (wp5) {
        Vorsk::SmartPtr<WP5IndexArea> area5(new WP5IndexArea);
        stream >> *area5;
        area = area5;
    } else {
        if (header.indexHeaderOffset != 0)
            input.SeekG(header.indexHeaderOffset);
        Vorsk::SmartPtr<WP6IndexArea> area6(new WP6IndexArea);
        stream >> *area6;
        area = area6;
    }

    const WPIndexArea::IndexList summaries =
        area->GetIndexes(wp5 ? WP5IndexArea::SUMMARY_PACKET : WP6IndexArea::SUMMARY_PACKET);
    if (!summaries.empty()) {
        Vorsk::SmartPtr<WPDocumentSummary> summary;
        if (wp5)
            summary = new WP5DocumentSummary(input, TemporaryPath(), *summaries.front(), params.StopFlag);
        else
            summary = new WP6DocumentSummary(input, TemporaryPath(), static_cast<const WP6Index&>(*summaries.front()),
                                             params.StopFlag);
        summary->CopyTo(*output.GetDocumentInfo());
    }

    if (header.documentOffset >= input.Size())
        throw CorruptedDocumentException();

    try {
        {
            VorskFile::SubBinaryStreamBuf window(header.documentOffset, input.Size(), input);
            VorskFile::IProgressBuffer progress(window, params.LogEntry, 0,
                                                VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
            if (wp5)
                WP5TextParser(progress, params.Options, params.StopFlag, output).Parse();
            else
                WP6TextParser(progress, params.Options, params.StopFlag, output).Parse();
        }
        if (!wp5) {
            for (const auto& packet : area->GetIndexes(WP6IndexArea::GENERAL_TEXT_PACKET))
                OutputWPGeneralTextPacket(params, input, *packet);
        }
    } catch (const Vorsk::BinaryStreamGetEOFException&) {
        // Damage inside the text ends it quietly: what was sent stays.
    } catch (const VorskFile::SeekOutOfRangeException&) {
    } catch (const CorruptedDocumentException&) {
    }
    output.EndDocument();
}

} // namespace ZorvoConvertersNS
