/*
 * Takes a test from input texts to a decoded record. MakeInformation builds document information
 * by writing and rereading its stream form, Save feeds it and the texts to a writer made from
 * ConverterMembers, and Decode unpacks the result. Save must therefore run before RecordBytes or
 * Decode has a record to read. RecordDecoder then walks the bytes strictly in order, since each
 * part's place depends on the lengths before it.
 */
#pragma once
// The converted-document record tests' tools: the converter's members as
// the writer borrows them, documents and document information as a
// conversion leaves them, and a decoder of the record written here from
// the record's tables alone (no stream operator of the libraries).

#include <Converter/ConvertedRecordWriter.h>
#include <Converter/ConvertersConfig.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <Tolvan/Document.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskCompression/VorskZLib.h>

#include <VorskCore/VorskLogEntry.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskByteStreamBuf.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Tolvan::Testing {

// The two classification tables as the converter fills them.
inline ClassTable PositionClasses()
{
    // Keys are inclusive upper bounds, so position 100 is class 0 and 101 is class 1; the last key
    // catches every remaining 32-bit value.
    return {{100, 0}, {250, 1}, {1000, 2}, {0xFFFFFFFF, 3}};
}

inline ClassTable LengthClasses()
{
    const std::uint32_t keys[] = {16,    22,    31,    43,    61,     86,     120,    168,    236,    330,   462,
                                  647,   907,   1269,  1777,  2489,   3484,   4878,   6830,   9562,   13386, 18741,
                                  26238, 36733, 51427, 71998, 100797, 141116, 197562, 276587, 387222};
    // The 31 keys get classes 0 to 30 in order, and the final entry adds class 31 for everything
    // larger. A length of 16 gives class 0, 17 gives 1 and 387223 gives 31.
    ClassTable table;
    std::uint8_t value = 0;
    for (std::uint32_t key : keys)
        table.emplace(key, value++);
    table.emplace(0xFFFFFFFF, 31);
    return table;
}

// What the writer borrows from its converter.
struct ConverterMembers {
    ConvertersConfig Config;
    VorskLanguage::Language Language{VorskLanguage::Language::NO_STEMMING};
    VorskLanguage::DidYouMeanPredicate DidYouMean{4, true, true, true, true};
    // Points into this same object, so a copy of the struct would still refer to the original's
    // DidYouMean.
    const VorskLanguage::WordsExtractorPredicateBase* Predicate = &DidYouMean;
    ClassTable TermPositionClasses = PositionClasses();
    ClassTable DocumentLengthClasses = LengthClasses();
    // Declared before the two buffers that take its address, so it is constructed before them and
    // destroyed after them.
    VorskCompression::ZLib Compressor{1, 8, 15};
    VorskCompression::OCompressedBuffer CompressedOutput{nullptr, &Compressor, 0x10000};
    VorskCompression::ICompressedBuffer CompressedInput{nullptr, &Compressor, 0x10000};
    std::atomic<bool> Stop{false};

    ConvertedRecordWriter Writer() const
    {
        // The casts let Save accept the members by const reference while the writer still gets
        // these very buffers to work with.
        return ConvertedRecordWriter(Config, Language, *Predicate, TermPositionClasses, DocumentLengthClasses,
                                     const_cast<VorskCompression::OCompressedBuffer&>(CompressedOutput),
                                     const_cast<VorskCompression::ICompressedBuffer&>(CompressedInput), Stop);
    }
};

// The text device's five texts.
struct DeviceTexts {
    std::u16string Main;
    std::u16string Underlined;
    std::u16string BigFont;
    std::u16string Bold;
    std::u16string Hidden;
};

// Copies the code units in the machine's own byte order, two bytes each, so "ab" becomes four
// bytes.
inline std::string Utf16Bytes(const std::u16string& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(char16_t));
}

// The detection results and lists a conversion leaves in its document
// information (which only the pipeline and the stream reader may set).
struct InformationSpec {
    // The language and score members below are written only when this is true; otherwise they have
    // no effect.
    bool Detected = false;
    Vorsk::LANGUAGE Language = -1;
    Vorsk::LANGUAGE First = -1;
    float FirstScore = 0;
    Vorsk::LANGUAGE Second = -1;
    std::vector<std::u16string> Concepts;
    // Text, word count, score.
    std::vector<std::tuple<std::u16string, std::uint16_t, std::uint16_t>> Sentences;
    std::vector<std::uint32_t> Shingles;
    bool CopyProtected = false;
    std::vector<std::pair<std::string, Vorsk::Variant>> Fields;
};

// Takes the stream form of a simple object, replaces the part that describes detection results,
// and reads the whole back into a new object. This depends on the exact layout of the form's end,
// so a change to that format must be followed here.
inline Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo> MakeInformation(const InformationSpec& spec)
{
    ZorvoConvertersNS::DocumentInfo base;
    base.DocumentCopyProtected(spec.CopyProtected);
    for (const auto& [name, value] : spec.Fields)
        base.Field(name, value);
    Vorsk::ByteStreamBuf head;
    Vorsk::BinaryStream headStream(head);
    headStream << base;
    // Without detection, concepts, sentences and shingles the form ends
    // with a 0 byte and three 0 counts, then the attachment allowance (17
    // bytes) and the warning count: replace the four, keep the allowance,
    // add no warning.
    std::string bytes = head.Bytes();
    // In a form of 100 bytes the allowance is bytes 79 to 95, followed by the four-byte warning
    // count.
    const std::string allowance = bytes.substr(bytes.size() - 4 - 17, 17);
    // The 13 bytes are the detection flag and three four-byte counts. A form of 100 bytes is cut
    // to 66, leaving just the part before them.
    bytes.resize(bytes.size() - 13 - 17 - 4);
    Vorsk::ByteStreamBuf tail;
    Vorsk::BinaryStream stream(tail);
    stream << static_cast<std::uint8_t>(spec.Detected);
    // The language fields follow the flag only when it is 1. The last value, the second language's
    // score, is fixed at 0.
    if (spec.Detected)
        stream << spec.Language << spec.First << spec.FirstScore << spec.Second << 0.0f;
    stream << static_cast<std::uint32_t>(spec.Concepts.size());
    for (const std::u16string& conceptText : spec.Concepts)
        stream << conceptText;
    stream << static_cast<std::uint32_t>(spec.Sentences.size());
    for (const auto& [text, words, score] : spec.Sentences)
        stream << text << words << score;
    stream << static_cast<std::uint32_t>(spec.Shingles.size());
    for (std::uint32_t shingle : spec.Shingles)
        stream << shingle;
    // Joins the parts in the order the reader expects; the four zero bytes are a warning count of
    // 0.
    Vorsk::ByteStreamBuf whole(bytes + tail.Bytes() + allowance + std::string(4, '\0'));
    Vorsk::BinaryStream reader(whole);
    Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo> information(new ZorvoConvertersNS::DocumentInfo);
    reader >> *information;
    return information;
}

// Runs SaveDocumentText over the texts; returns the progress entry.
inline Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> Save(const ConverterMembers& converter,
                                                          const Vorsk::SmartPtr<Document>& document,
                                                          const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& info,
                                                          const DeviceTexts& texts)
{
    // The texts become byte buffers like those a text device fills. They are locals, so they last
    // until SaveDocumentText has returned.
    Vorsk::ByteStreamBuf main(Utf16Bytes(texts.Main));
    Vorsk::ByteStreamBuf underlined(Utf16Bytes(texts.Underlined));
    Vorsk::ByteStreamBuf bigFont(Utf16Bytes(texts.BigFont));
    Vorsk::ByteStreamBuf bold(Utf16Bytes(texts.Bold));
    Vorsk::ByteStreamBuf hidden(Utf16Bytes(texts.Hidden));
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
    converter.Writer().SaveDocumentText(document, info, main, underlined, bigFont, bold, hidden, entry);
    return entry;
}

// The decompressed bytes of a document's PreProcessedData.
inline std::string RecordBytes(const Document& document)
{
    // The cast is needed because reading moves the buffer's position, although the content stays
    // the same.
    auto& data = const_cast<Vorsk::BinaryStreamBuf&>(document.PreProcessedData());
    // Rewinding first lets the same document be decoded more than once.
    data.SeekG(0);
    std::string compressed;
    data.Copy(compressed, data.Size());
    Vorsk::ByteStreamBuf input(compressed);
    Vorsk::ByteStreamBuf output;
    // The parameters 1, 8 and 15 are the ones ConverterMembers gives its compressor.
    VorskCompression::ZLib(input, output, 1, 8, 15).Decompress();
    return output.Bytes();
}

// ---- The decoder -----------------------------------------------------------

struct DecodedTerm {
    std::string Word;
    std::uint16_t Weight = 0;
    std::vector<std::uint32_t> Positions;
};
using DecodedTerms = std::map<std::string, DecodedTerm>;

// Holds one custom field. Terms and pairs are filled only if HasSections is true, and Text only
// for type 0.
struct DecodedField {
    std::string Name;
    std::string IndexName;
    std::uint8_t Type = 0;
    std::string Text;
    std::uint8_t State = 0;
    bool HasSections = false;
    DecodedTerms Terms;
    DecodedTerms Pairs;
    // The map sorts its keys, so the order in which pairs were written is kept separately.
    std::vector<std::string> PairOrder;
};

struct DecodedRecord {
    std::uint32_t Tag = 0;
    DecodedTerms Terms;
    std::vector<std::uint32_t> Shingles;
    std::uint8_t Weight[15] = {};
    std::vector<std::tuple<std::u16string, std::uint16_t, std::uint16_t>> Sentences;
    std::vector<std::u16string> Concepts;
    std::vector<DecodedField> Fields;
    std::map<std::u16string, std::uint32_t> SpellingWords;
    DecodedTerms Pairs;
    std::vector<std::string> PairOrder;
    // Where the record ended: after the custom fields for a discarded record.
    bool Complete = false;
};

// Reads the record front to back with a single position. It keeps a reference to the bytes, so the
// string must outlive the decoder.
class RecordDecoder {
public:
    explicit RecordDecoder(const std::string& bytes) : m_Bytes(bytes) {}

    DecodedRecord Decode()
    {
        DecodedRecord record;
        record.Tag = U32();
        Terms(record.Terms);
        for (std::uint32_t n = U32(); n > 0; --n)
            record.Shingles.push_back(U32());
        // The document weight is kept as 15 raw bytes, to be compared without interpreting them.
        Take(record.Weight, 15);
        for (std::uint32_t n = U32(); n > 0; --n) {
            std::u16string text = Wide();
            // Read into a local first because the order in which function arguments are evaluated
            // is unspecified; two reads inside the call could swap word count and score.
            const std::uint16_t words = U16();
            record.Sentences.emplace_back(text, words, U16());
        }
        for (std::uint32_t n = U32(); n > 0; --n)
            record.Concepts.push_back(Wide());
        for (std::uint32_t n = U32(); n > 0; --n)
            record.Fields.push_back(Field());
        // A discarded record ends here, which is valid; Complete then stays false so that tests
        // can tell the two forms apart.
        if (m_Position == m_Bytes.size())
            return record;
        for (std::uint32_t n = U32(); n > 0; --n) {
            std::u16string word = Wide();
            record.SpellingWords[word] = U32();
        }
        // Pairs use the same layout as terms, but their written order is recorded as well.
        Terms(record.Pairs, &record.PairOrder);
        record.Complete = true;
        // Leftover bytes mean that the writer and this layout disagree, even if everything before
        // them decoded.
        if (m_Position != m_Bytes.size())
            throw std::runtime_error("bytes after the record");
        return record;
    }

    std::uint8_t U8()
    {
        std::uint8_t value;
        Take(&value, 1);
        return value;
    }
    std::uint16_t U16()
    {
        std::uint8_t b[2];
        Take(b, 2);
        // The low byte comes first: 0x34 followed by 0x12 gives 0x1234.
        return static_cast<std::uint16_t>(b[0] | b[1] << 8);
    }
    std::uint32_t U32()
    {
        std::uint8_t b[4];
        Take(b, 4);
        // The top byte is widened to unsigned before the shift, because a value of 0x80 or more
        // shifted by 24 would not fit in a signed int.
        return b[0] | b[1] << 8 | b[2] << 16 | static_cast<std::uint32_t>(b[3]) << 24;
    }
    // Short lengths take two bytes. The value 0xFFFF announces a four-byte length instead, so FF
    // FF 00 00 01 00 means 65536.
    std::uint32_t Length()
    {
        const std::uint16_t shortLength = U16();
        return shortLength == 0xFFFF ? U32() : shortLength;
    }
    std::string Narrow()
    {
        std::string text(Length(), '\0');
        Take(text.data(), text.size());
        return text;
    }
    // The length counts code units, not bytes: a length of 3 is followed by six bytes.
    std::u16string Wide()
    {
        std::u16string text(Length(), u'\0');
        for (char16_t& c : text)
            c = U16();
        return text;
    }

private:
    // The number readers and both string readers get their bytes here; only the skipped values in
    // Field move the position themselves.
    void Take(void* destination, std::size_t count)
    {
        if (m_Bytes.size() - m_Position < count)
            throw std::runtime_error("record ends early");
        std::memcpy(destination, m_Bytes.data() + m_Position, count);
        m_Position += count;
    }

    // Reads a count, then for each entry the word, a 16-bit weight, a position count and the
    // positions. When order is given, it receives the words as they were written, which the sorted
    // map cannot show.
    void Terms(DecodedTerms& terms, std::vector<std::string>* order = nullptr)
    {
        for (std::uint32_t n = U32(); n > 0; --n) {
            DecodedTerm term;
            term.Word = Narrow();
            term.Weight = U16();
            for (std::uint32_t count = U32(); count > 0; --count)
                term.Positions.push_back(U32());
            if (order != nullptr)
                order->push_back(term.Word);
            // A repeated word is an error, because the map would otherwise silently hide the
            // second entry.
            if (!terms.emplace(term.Word, term).second)
                throw std::runtime_error("word written twice: " + term.Word);
        }
    }

    DecodedField Field()
    {
        DecodedField field;
        field.Name = Narrow();
        field.IndexName = Narrow();
        field.Type = U8();
        // The type decides how many bytes the value takes: a string for 0, eight bytes for 1, four
        // for 2 to 4, and none for other types. Numeric values are skipped, not stored.
        switch (field.Type) {
        case 0: field.Text = Narrow(); break;
        case 1: m_Position += 8; break;
        case 2:
        case 3:
        case 4: m_Position += 4; break;
        default: break;
        }
        // The text is discarded, but it must be read to reach the state byte.
        Narrow(); // date format
        field.State = U8();
        // Sections follow only if bit 0x02 is set and the field is a string: state 0x03 with type
        // 0 has them, state 0x02 with type 2 does not.
        field.HasSections = (field.State & 0x02) != 0 && field.Type == 0;
        if (field.HasSections) {
            Terms(field.Terms);
            Terms(field.Pairs, &field.PairOrder);
        }
        return field;
    }

    const std::string& m_Bytes;
    std::size_t m_Position = 0;
};

inline DecodedRecord Decode(const Document& document)
{
    // Kept in a named local because the decoder only refers to the string.
    const std::string bytes = RecordBytes(document);
    return RecordDecoder(bytes).Decode();
}

} // namespace Tolvan::Testing
