// Reading a converted document into the form a slice transaction takes
// (the stream's layout: FileTransactionsWriter.h). Everything here works on
// the document and the new object alone: any number of threads prepare
// documents at once.

#include <KeywordIndexEngine/PreparedDocument.h>

#include <KeywordIndexEngine/FileTransactionsWriter.h>
#include <KeywordIndexEngine/SliceTransactionLayout.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocument.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCompression/VorskBitsReaderWriter.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskCompressionExceptions.h>
#include <VorskCompression/VorskEliasDeltaCodes.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskWordsExtractor.h>

#include <algorithm>
#include <cmath>

namespace Tolvan {

namespace {

constexpr std::uint32_t CONVERTED_STREAM_BLOCK = 65536;

// Elias delta codes of word positions, gap coded from 0.
class PositionEncoder {
public:
    PositionEncoder() : m_Bits(&m_Buffer) {}

    const std::string& Encode(const Vorsk::FastVector<std::uint32_t>& positions)
    {
        m_Buffer.Clear();
        VorskCompression::EliasDeltaCodes::Compress(positions, true, m_Bits, 0);
        return m_Buffer.Bytes();
    }

    // The code of the positions, cut to at most `limit` bytes by dropping
    // positions from the end.
    const std::string& EncodeWithin(const Vorsk::FastVector<std::uint32_t>& positions, std::uint32_t limit)
    {
        std::size_t size = Encode(positions).size();
        if (size <= limit)
            return m_Buffer.Bytes();
        const double bytesPerPosition = std::max(1.0, static_cast<double>(size) / positions.size());
        Vorsk::FastVector<std::uint32_t> working = positions;
        while (size > limit) {
            const auto drop = std::max<std::size_t>(
                1, static_cast<std::size_t>(std::floor(static_cast<double>(size - limit) / bytesPerPosition)));
            working.resize(working.size() > drop ? working.size() - drop : 0);
            size = Encode(working).size();
        }
        return m_Buffer.Bytes();
    }

private:
    Vorsk::ByteStreamBuf m_Buffer;
    VorskCompression::BitsReaderWriter m_Bits;
};

// The field key: "@" + the index name, lower-cased code unit by code unit
// with the language library's folding.
std::string FieldKey(const std::string& indexName)
{
    std::u16string wide;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UTF8, Vorsk::CHARSET_UCS2LE, indexName, wide);
    std::u16string lower;
    for (char16_t c : wide)
        VorskLanguage::Language::ToLowerBase(std::u16string(1, c), lower, false);
    std::string key;
    VorskCharset::Conv::Convert(Vorsk::CHARSET_UCS2LE, Vorsk::CHARSET_UTF8, lower, key);
    return key;
}

std::u16string TrimBlanks(const std::u16string& text)
{
    const auto blank = [](char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; };
    std::size_t first = 0, last = text.size();
    while (first < last && blank(text[first]))
        ++first;
    while (last > first && blank(text[last - 1]))
        --last;
    return text.substr(first, last - first);
}

std::string CompressBlock(const std::string& bytes)
{
    Vorsk::ByteStreamBuf input(bytes);
    Vorsk::ByteStreamBuf output;
    VorskCompression::ZLib(input, output, SliceTransactionLayout::BLOCK_LEVEL, SliceTransactionLayout::BLOCK_MEMORY_LEVEL,
                           SliceTransactionLayout::BLOCK_WINDOW_BITS)
        .Compress();
    return output.Bytes();
}

// Reads one terms section, appending the position codes to `codes`.
void ReadTerms(Vorsk::BinaryStream& stream, PositionEncoder& encoder, std::string& codes,
               PreparedDocument::Terms& out)
{
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t t = 0; t < count; ++t) {
        PreparedDocument::Term term;
        std::uint16_t weight;
        VorskLanguage::WordsExtractor::Occurence occurence;
        stream >> term.Text >> weight >> occurence;
        RankingEngineTermDocWeight termWeight;
        termWeight.SetBits(weight);
        const Vorsk::FastVector<std::uint32_t>& positions = occurence.GetWordPosition();
        // Word positions ascend and stay below 0xFFFFFFFF; a list that does
        // not is damaged (and its gaps could not all be coded).
        for (std::size_t i = 0; i < positions.size(); ++i)
            if ((i != 0 && positions[i] <= positions[i - 1]) || positions[i] == 0xFFFFFFFF)
                throw VorskCompression::CompressionCorruptedStreamException();
        // The id is filled in by the slice that adds the document.
        term.Operation = SliceTransactionLayout::PackTermOperation(0, static_cast<std::uint32_t>(positions.size()),
                                                                   termWeight);
        const std::string& code = encoder.EncodeWithin(positions, FileTransactionsWriter::MAX_POSITION_CODE);
        term.Operation.PositionsLength = static_cast<std::uint16_t>(code.size());
        term.Operation.Positions = nullptr;
        term.CodeOffset = static_cast<std::uint32_t>(codes.size());
        codes += code;
        out.push_back(std::move(term));
    }
}

} // namespace

Vorsk::SmartPtrToConst<PreparedDocument> PreparedDocument::Read(const Document& document)
{
    Vorsk::SmartPtr<PreparedDocument> prepared(new PreparedDocument());
    PreparedDocument& out = *prepared;

    // The stored document; its in-slice id is not part of the stored form.
    IndexedDocument indexed(0);
    indexed.SetURI(document.URIAsString());
    indexed.SetPrintableURI(document.PrintableURIAsString());
    indexed.SetClickableURI(document.ClickableURIAsString());
    indexed.SetTitle(TrimBlanks(document.Title()));
    indexed.SetDate(document.IndexModifiedDate() == Vorsk::DateTime::minimum ? document.ModifiedDate()
                                                                              : document.IndexModifiedDate());
    indexed.SetRetrievedDate(document.RetrievedDate());
    indexed.SetCollectionID(document.GetCollectionID());
    indexed.SetSourceID(document.GetSourceID());
    indexed.SetOriginalSize(document.OriginalSize());
    indexed.SetIsAttachment(document.IsAttachment());
    indexed.SetContainsAttachment(document.ContainsAttachment());
    indexed.SetHasHTMLVersion(document.HasHTMLVersion());
    indexed.SetIsRecord(document.IsRecord());
    indexed.SetIsReference(document.IsReference());
    indexed.SetIsCaseSensitive(document.CaseSensitive());
    indexed.SetIsCopyProtected(document.CopyProtection());
    indexed.SetSkipSentencesScoring(!document.GenerateContextualExcerpt());

    // The converted stream is a mutable member of the document: reading it
    // moves its read position only.
    auto& data = const_cast<Vorsk::BinaryStreamBuf&>(document.PreProcessedData());
    data.SeekG(0);
    VorskCompression::ZLib decompressor(1, 8, 15);
    VorskCompression::ICompressedBuffer input(&data, &decompressor, CONVERTED_STREAM_BLOCK);
    Vorsk::BinaryStream stream(input);
    PositionEncoder encoder;

    std::uint32_t tag;
    stream >> tag;
    ReadTerms(stream, encoder, out.PositionCodes, out.TextTerms);
    stream >> indexed.GetShingleBag();
    stream.Read(&out.Weight, RankingEngineDocWeight::STREAMED_SIZE);
    std::uint32_t count;
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        SummarySentence sentence;
        stream >> sentence;
        if (sentence.IsTextSentence())
            indexed.GetTextSentences().Add(sentence.Sentence(), sentence.WordCount());
        else
            indexed.GetSummarySentence().push_back(std::move(sentence));
    }
    stream >> count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::u16string text;
        stream >> text;
        indexed.GetConcepts().push_back(std::move(text));
    }

    // Custom fields, each followed by its terms and word pairs when it
    // makes terms of a text value.
    stream >> count;
    std::vector<CustomField> fields;
    for (std::uint32_t i = 0; i < count; ++i) {
        CustomField field;
        stream >> field;
        field.SetIdxFieldName("@" + field.GetIdxFieldName());
        if (field.CreateCustomField()) {
            const std::string key = FieldKey(field.GetIdxFieldName());
            if (field.GetType() == CustomFieldValue::TYPE_STRING) {
                out.FieldTerms.emplace_back(key, Terms());
                ReadTerms(stream, encoder, out.PositionCodes, out.FieldTerms.back().second);
                ReadTerms(stream, encoder, out.PositionCodes, out.FieldTerms.back().second);
            }
            out.PresenceKeys.push_back(key);
        }
        fields.push_back(std::move(field));
    }
    for (auto field = fields.rbegin(); field != fields.rend(); ++field) {
        if (field->IncludeInResults()) {
            if (CustomField::GetIsSystemField(field->GetFieldName()))
                indexed.AddSystemField(*field);
            else
                indexed.AddUserField(*field);
        }
    }
    for (CustomField& field : fields)
        if (field.CreateCustomField() && field.GetType() != CustomFieldValue::TYPE_STRING)
            out.KeptFields.push_back(std::move(field));

    // Spelling words: the occurrence code is occurrences - 1 as an unsigned
    // byte, capped at 255 (so 0 occurrences gives 255).
    stream >> count;
    Vorsk::ByteStreamBuf words;
    Vorsk::BinaryStream wordStream(words);
    wordStream << count;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::pair<std::u16string, std::uint32_t> word;
        stream >> word.first >> word.second;
        const std::uint32_t code = std::min<std::uint32_t>(word.second - 1, 255);
        wordStream << word.first << static_cast<std::uint8_t>(code);
        word.second = code + 1;
        out.SpellingWords.push_back(std::move(word));
    }
    out.WordBlock = CompressBlock(words.Bytes());
    ReadTerms(stream, encoder, out.PositionCodes, out.TextTerms);

    out.HasShingles = !indexed.GetShingleBag().Shingles().empty();
    Vorsk::ByteStreamBuf stored;
    Vorsk::BinaryStream storedStream(stored);
    indexed.Save(storedStream);
    out.StoredDocument = CompressBlock(stored.Bytes());
    return Vorsk::SmartPtrToConst<PreparedDocument>(prepared);
}

} // namespace Tolvan
