#include <ZorvoConverters/ZorvoDOCConverter.h>

#include <ZorvoConverters/ZorvoConverterString.h>
#include <ZorvoConverters/ZorvoConvertersExceptions.h>
#include <ZorvoConverters/ZorvoDocumentInfo.h>
#include <ZorvoConverters/ZorvoHTMLStyleSheet.h>
#include <ZorvoConverters/ZorvoOutputDevice.h>

#include "DocFIB.h"
#include "DocPieceTable.h"
#include "DocTextFilter.h"
#include "OfficeCompoundDocument.h"

#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskCharset/VorskConv.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <vector>

namespace ZorvoConvertersNS {

namespace {

const OutputDevice::CSSClassV WORD_DOCUMENT_CLASSES{HTMLStyleSheet::CSS_WORD_DOCUMENT};
const OutputDevice::StartDocumentParams WORD_START_DOCUMENT_PARAMS{
    OutputDevice::DEFAULT_DOCUMENT_TITLE, false, OutputDevice::DEFAULT_X_FACTOR, OutputDevice::DEFAULT_Y_FACTOR,
    WORD_DOCUMENT_CLASSES};

const std::u16string WORD_DOCUMENT_STREAM = u"WordDocument";
const std::u16string TABLE_0_STREAM = u"0Table";
const std::u16string TABLE_1_STREAM = u"1Table";

// How many progress reports the text gives at most.
constexpr std::uint64_t WORD_PROGRESS_STEPS = 64;

// The UTF-16 unit of each byte of a compressed piece.
const std::array<char16_t, 256>& Windows1252()
{
    static const std::array<char16_t, 256> table = [] {
        std::array<char16_t, 256> units{};
        const auto convert = VorskCharset::Conv::MbToWcConversionFunction(Vorsk::CHARSET_CP1252);
        for (unsigned byte = 0; byte < 256; ++byte) {
            const auto source = static_cast<std::uint8_t>(byte);
            std::uint8_t target[4] = {};
            std::uint32_t consumed = 0;
            std::uint32_t produced = 0;
            convert(&source, 1, consumed, target, sizeof target, produced, false, true);
            units[byte] = produced >= 2 ? static_cast<char16_t>(target[0] | target[1] << 8) : u' ';
        }
        return units;
    }();
    return table;
}

// The text of the pieces on its way to the device: decoded block by block,
// filtered, and sent in strings of at most MAX_STRING_UNITS units.
class WordTextWriter {
public:
    WordTextWriter(const BaseConverter::ConvertParams& params, Vorsk::BinaryStreamBuf& wordDocument,
                   std::uint64_t characters)
        : m_Params(params), m_WordDocument(wordDocument), m_Characters(characters)
    {
        // Blocks no larger than the stream, strings no larger than the text.
        m_Bytes.resize(std::max<std::uint32_t>(2, std::min(DOCConverter::READ_BLOCK_SIZE, wordDocument.Size())));
        m_Units.reserve(m_Bytes.size());
        // The text never holds more than a string and a block, nor more than
        // the characters of the sound pieces, which lie inside the stream.
        m_String.String().reserve(static_cast<std::size_t>(
            std::min<std::uint64_t>(characters, DOCConverter::MAX_STRING_UNITS + DOCConverter::READ_BLOCK_SIZE)));
    }

    void WritePiece(const Doc::DocPieceTable::Piece& piece)
    {
        if (piece.characters == 0)
            return;
        const std::uint32_t unitSize = piece.compressed ? 1 : 2;
        m_WordDocument.SeekG(piece.offset);
        std::uint64_t left = piece.Bytes();
        while (left != 0) {
            if (m_Params.StopFlag.load(std::memory_order_relaxed))
                throw StopException();
            auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, m_Bytes.size()));
            // Whole units: `left` is even for UTF-16, the block at least 2.
            if (!piece.compressed)
                want &= ~1U;
            if (m_WordDocument.Get(m_Bytes.data(), want) != want)
                throw CorruptedDocumentException();
            left -= want;
            Decode(want, piece.compressed);
            m_String.String().append(m_Units.data(), m_Filter.Filter(m_Units.data(), m_Units.size()));
            while (m_String.String().size() >= DOCConverter::MAX_STRING_UNITS)
                Flush(DOCConverter::MAX_STRING_UNITS);
            Progress(want / unitSize);
        }
    }

    // Sends what is left.
    void Finish() { Flush(m_String.String().size()); }

private:
    void Decode(std::uint32_t count, bool compressed)
    {
        m_Units.resize(compressed ? count : count / 2);
        if (compressed) {
            const auto& table = Windows1252();
            for (std::uint32_t index = 0; index < count; ++index)
                m_Units[index] = table[m_Bytes[index]];
        } else {
            for (std::size_t index = 0; index < m_Units.size(); ++index)
                m_Units[index] = static_cast<char16_t>(m_Bytes[2 * index] | m_Bytes[2 * index + 1] << 8);
        }
    }

    // Sends the first `count` units (fewer when they would end between the
    // halves of a surrogate pair); the string keeps its room for the next.
    void Flush(std::size_t count)
    {
        std::u16string& text = m_String.String();
        if (count < text.size() && count != 0 && text[count - 1] >= 0xD800 && text[count - 1] < 0xDC00)
            --count;
        if (count == 0)
            return;
        std::u16string rest = text.substr(count);
        text.resize(count);
        m_Params.Output.WriteString(m_String);
        m_String.String().assign(rest);
    }

    void Progress(std::uint64_t characters)
    {
        m_Done += characters;
        if (m_Characters == 0)
            return;
        const std::uint64_t step = std::min(m_Done, m_Characters) * WORD_PROGRESS_STEPS / m_Characters;
        if (step != m_Step) {
            m_Step = step;
            m_Params.LogEntry->SetProgress(static_cast<double>(step) / WORD_PROGRESS_STEPS);
        }
    }

    const BaseConverter::ConvertParams& m_Params;
    Vorsk::BinaryStreamBuf& m_WordDocument;
    const std::uint64_t m_Characters;
    std::uint64_t m_Done = 0;
    std::uint64_t m_Step = 0;
    std::vector<std::uint8_t> m_Bytes;
    std::vector<char16_t> m_Units;
    // The text not yet sent.
    ConverterString m_String;
    Doc::DocTextFilter m_Filter;
};

} // namespace

DOCConverter::DOCConverter(const std::string& temporaryPath)
    : BaseConverter(CONVERTER_TYPE_DOC, u"doc", temporaryPath, true, true, true, true, true, true, true)
{
}

DOCConverter::~DOCConverter() = default;

void DOCConverter::vConvert(const ConvertParams& params) const
{
    const OfficeCompoundDocument document(params, TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT);
    VorskFile::DiskBuffer wordDocument(TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT);
    document.ReadStream(WORD_DOCUMENT_STREAM, wordDocument);
    const Doc::DocFIB fib = Doc::ReadDocFIB(wordDocument, FIRST_SUPPORTED_NFIB);
    std::optional<Doc::DocPieceTable> pieces;
    {
        VorskFile::DiskBuffer table(TemporaryPath(), COPY_CHUNK_SIZE, COPY_MEMORY_LIMIT);
        document.ReadStream(fib.table1 ? TABLE_1_STREAM : TABLE_0_STREAM, table);
        pieces.emplace(table, fib.fcClx, fib.lcbClx);
    }
    if (params.StopFlag.load())
        return;

    params.Output.GetDocumentInfo()->ExtractOLEFields(document.Root());
    params.Output.StartDocument(WORD_START_DOCUMENT_PARAMS);
    WordTextWriter writer(params, wordDocument, pieces->Characters(wordDocument.Size()));
    for (std::uint32_t index = 0; index < pieces->Count(); ++index) {
        std::optional<Doc::DocPieceTable::Piece> piece;
        try {
            piece = pieces->At(index, wordDocument.Size());
        } catch (const ErrorException&) {
            // A damaged piece: the others still hold text.
            continue;
        }
        writer.WritePiece(*piece);
    }
    writer.Finish();
    params.Output.EndDocument();
}

} // namespace ZorvoConvertersNS
