#pragma once
// The converted-document record: all that the index reads of a converted
// document's content, written by SaveDocumentText as the last step of a
// conversion pass into the document's PreProcessedData.
//
// The record is one zlib stream (level 1, memory level 8, window bits 15)
// of the binary-stream encoding (little-endian integers; strings with a
// 16-bit length, or 0xFFFF and a 32-bit length from 0xFFFF units on;
// narrow strings are UTF-8, wide strings UTF-16):
//   u32 tag 0x0BF07E27
//   terms section of the document's words (main, custom, meta and hidden
//       text)
//   the shingle bag of the document information
//   the 15-byte document weight
//   u32 count + summary sentences (text, u16 word count, u16 score);
//       0 for a copy-protected document. The summary's own sentences come
//       first (scores at most SummarySentence::MAX_SUMMARY_SCORE); then,
//       for a document that is summarized with contextual excerpts, the
//       other sentences of its main text (ZorvoTextSentences.h), each
//       scored SummarySentence::TEXT_SCORE, 65535 sentences in all at most
//   u32 count + concepts (wide); 0 for a copy-protected document
//   u32 count + custom fields: each in its stream form, followed, for a
//       string field with CreateCustomField, by its terms section and its
//       next-words section
//   u32 count + spelling-corrector words (wide word, u32 occurrences)
//   next-words section of the main text
// A terms section is a u32 count, then per word: UTF-8 word, u16 term
// weight, u32 count and the ascending u32 positions; words come in the
// word table's order, on which no reader relies. A next-words section is a
// u32 count (0 and nothing more without GenerateNextWords), then per pair
// in (first, second) order: "first_second" in UTF-8, the merged weight of
// the two words in the same terms section (0 for a word missing there),
// and the pair's positions.
//
// A document that yields no word and no written custom field keeps no
// record: its state becomes 3 and PreProcessedData is left empty, and the
// stream stops after the custom fields. Otherwise its state becomes 0.
//
// The writer borrows the converter's members (configuration, language
// object for the spelling words, their predicate, the two classification
// tables, the compressed buffers over the converter's compressor and the
// stop flag); one conversion at a time uses them. The converter builds a
// writer over its members where it needs one, which costs nothing:
//     ConvertedRecordWriter(m_Config, m_Language, m_DidYouMeanPredicate,
//                           m_TermPositionClasses, m_DocumentLengthClasses,
//                           m_CompressedOutput, m_CompressedInput, m_Stop)
//         .SaveDocumentText(document, info, text, underlined, bigFont,
//                           bold, hidden, progressEntry);
#include <Converter/ConverterExport.h>
#include <Converter/DocumentWeights.h>

#include <ZorvoConverters/ZorvoConverterType.h>
#include <ZorvoConverters/ZorvoTextSentences.h>

#include <Tolvan/RankingWeights.h>

#include <VorskLanguage/VorskWordsExtractor.h>

#include <VorskCompression/VorskCompressedBuffer.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <string>
#include <unordered_map>
#include <vector>

namespace Vorsk {
class LogEntryCallInterface;
}

namespace VorskLanguage {
class Language;
class StopWords;
class WordsExtractorPredicateBase;
} // namespace VorskLanguage

namespace ZorvoConvertersNS {
class DocumentInfo;
}

namespace Tolvan {

class ConvertersConfig;
class Document;
struct AddressParts;

class CONVERTER_EXPORT ConvertedRecordWriter {
public:
    using WordTable = VorskLanguage::WordsExtractor::WordsMap;
    using PairTable = VorskLanguage::WordsExtractor::NextWordsMap;
    // The term weights of one terms section by word (the same words as
    // their UTF-8 forms, which the record writes).
    using TermWeights =
        std::unordered_map<std::u16string, RankingEngineTermDocWeight, VorskLanguage::WordsExtractor::WordHash>;

    static constexpr std::uint32_t RECORD_TAG = 0x0BF07E27;
    // The document states the writer leaves.
    static constexpr std::int32_t STATE_CONVERTED = 0;
    static constexpr std::int32_t STATE_CONVERTED_WITHOUT_CONTENT = 3;
    // Positions between the end of the main text and the custom text, so
    // that no phrase spans the two.
    static constexpr std::uint32_t CUSTOM_TEXT_GAP = 1000;
    // The word that ends a custom field's value, and its pair.
    static const std::u16string END_OF_VALUE_WORD; // "!"

    // None of the arguments is owned; all must outlive the writer.
    // `language` is the converter's own language object (no stemming), used
    // for the spelling-corrector words with `didYouMean`.
    ConvertedRecordWriter(const ConvertersConfig& config, const VorskLanguage::Language& language,
                          const VorskLanguage::WordsExtractorPredicateBase& didYouMean,
                          const ClassTable& termPositionClasses, const ClassTable& documentLengthClasses,
                          VorskCompression::OCompressedBuffer& compressedOutput,
                          VorskCompression::ICompressedBuffer& compressedInput, const std::atomic<bool>& stop);

    // Writes the record of `document` from its conversion: `documentInfo`
    // and the text device's main, underlined, big-font, bold and hidden
    // texts (UTF-16, read from their start). Reports progress 0.0 and 1.0
    // on `progressEntry` (and the main text's reading between), and sets
    // its language field. Fills PreProcessedData, the state, the
    // CopyProtection flag and the "syslanguage" field.
    // Throws UnsupportedLanguageException (DocumentLanguage::Accept) and
    // ConversionStoppedException when the stop flag is found raised before
    // the address is read, after the main text, before each custom field,
    // before the meta text, after the custom and the hidden text, and after
    // the lookups; errors of the streams, buffers and compression pass
    // unchanged. An exception leaves the state as it was, and
    // PreProcessedData too unless the lookups were built.
    void SaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                          const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                          Vorsk::BinaryStreamBuf& text, Vorsk::BinaryStreamBuf& underlinedText,
                          Vorsk::BinaryStreamBuf& bigFontText, Vorsk::BinaryStreamBuf& boldText,
                          Vorsk::BinaryStreamBuf& hiddenText,
                          const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const;
    // SaveDocumentText in its two steps, for a caller that writes the
    // record later (on another thread): first the language, which may
    // refuse the document (progress 0.0, the "syslanguage" field and the
    // entry's language; `textBytes`: the size of the main text), then the
    // rest with the language text the first step gave. The first step
    // changes nothing the second reads but the document's fields.
    std::string AcceptLanguage(Document& document, const ZorvoConvertersNS::DocumentInfo& documentInfo,
                               std::uint32_t textBytes,
                               const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const;
    void WriteRecord(const Vorsk::SmartPtr<Document>& document,
                     const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                     const std::string& languageText, Vorsk::BinaryStreamBuf& text,
                     Vorsk::BinaryStreamBuf& underlinedText, Vorsk::BinaryStreamBuf& bigFontText,
                     Vorsk::BinaryStreamBuf& boldText, Vorsk::BinaryStreamBuf& hiddenText,
                     const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const;

    // One terms section of `words`, weighted with the document's lookups
    // and the address lookups built here; each word's weight is stored in
    // `termWeights` (for the pairs; null without).
    void SaveTermsInfo(Vorsk::BinaryStream& stream, const WordTable& words, const VorskLanguage::Language& language,
                       const VorskLanguage::StopWords& stopWords, const DocumentLookups& lookups,
                       const AddressParts& address, TermWeights* termWeights) const;
    // One next-words section (a single 0 when `pairs` is null).
    static void SaveNextWords(Vorsk::BinaryStream& stream, const PairTable* pairs, const TermWeights& termWeights);
    // The custom-field count and entries; true when one was written.
    bool SaveCustomFields(Vorsk::BinaryStream& stream, const Document& document,
                          const VorskLanguage::Language& language, const DocumentLookups& lookups,
                          const AddressParts& address) const;
    // The spelling-corrector count and words.
    static void SaveWordCorrectorWords(Vorsk::BinaryStream& stream, const WordTable& words);
    // Appends the document information's text fields (narrow or wide) whose
    // lower-case names are not in `customFieldNames`, each after a blank,
    // when the document's IndexMeta flag is set.
    static void SaveMetaInformation(const Document& document, const ZorvoConvertersNS::DocumentInfo& documentInfo,
                                    const std::set<std::string>& customFieldNames, std::u16string& text);
    // Adds the entries of `source` to `words`: a new word as it is; to a
    // known word its positions, no more than keep it at `maximumPositions`
    // (0: no limit).
    static void MergeWords(WordTable& words, WordTable& source, std::uint32_t maximumPositions);

    // The share of a document's progress that the conversion proper takes,
    // by converter type; SaveDocumentText reports the rest.
    static double GetConverterRatio(ZorvoConvertersNS::CONVERTER_TYPE_ENUM converterType);

private:
    void CheckStop() const;
    // The sentences of the main text the record keeps beside the summary's.
    std::vector<ZorvoConvertersNS::TextSentence> TextSentencesOf(const Document& document,
                                                                 const ZorvoConvertersNS::DocumentInfo& information,
                                                                 const VorskLanguage::Language& language,
                                                                 Vorsk::BinaryStreamBuf& text) const;

    const ConvertersConfig& m_Config;
    const VorskLanguage::Language& m_Language;
    const VorskLanguage::WordsExtractorPredicateBase& m_DidYouMeanPredicate;
    const ClassTable& m_TermPositionClasses;
    const ClassTable& m_DocumentLengthClasses;
    VorskCompression::OCompressedBuffer& m_CompressedOutput;
    VorskCompression::ICompressedBuffer& m_CompressedInput;
    const std::atomic<bool>& m_Stop;
};

} // namespace Tolvan
