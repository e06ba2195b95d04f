/*
 * Turns the texts of a converted document into its compressed converted-document record, held in
 * the document itself. The language is accepted first; then the words of the main, custom and
 * hidden texts go into one table with continuing positions, lookups are built to weight them, and
 * the sections are streamed in a fixed order. The compressed buffers are shared by successive
 * records, so a use attaches a target and detaches it afterwards. The stop flag is tested between
 * stages and ends the work with an exception.
 */
#include <Converter/ConvertedRecordWriter.h>

#include <Converter/CNVException.h>
#include <Converter/ConvertersConfig.h>
#include <Converter/AddressParts.h>
#include <Converter/DocumentLanguage.h>

#include <ZorvoConverters/ZorvoDocumentInfo.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/LoggingFields.h>
#include <Tolvan/Sentence.h>

#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskLanguage/VorskWordLookup.h>
#include <VorskLanguage/VorskWordsExtractorPredicate.h>

#include <VorskFile/VorskDiskBuffer.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskFile/VorskProgressBuffer.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskString.h>

#include <Platform/Utf8.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <unordered_set>
#include <vector>

namespace Tolvan {

namespace ConvertedRecordWriterDetail {

using VorskLanguage::WordLookup;
using WordTable = ConvertedRecordWriter::WordTable;
using PairTable = ConvertedRecordWriter::PairTable;

// Options of Language::PrepareString: lower case and base letters for the
// document texts, lower case only for the summary text.
constexpr std::uint32_t DOCUMENT_TEXT_OPTIONS = 3;
constexpr std::uint32_t SUMMARY_TEXT_OPTIONS = 1;
// The language identifier the document's words are extracted with.
constexpr std::int32_t EXTRACTION_LANGUAGE = 1;
// Summary sentences that mark their words as summary words: the ten of
// lowest score.
constexpr std::size_t SUMMARY_LOOKUP_SENTENCES = 10;
// The most sentences the stored form of a document keeps.
constexpr std::size_t MAX_STORED_SENTENCES = 0xFFFF;

// Caps the value where a plain cast would wrap: 70000 gives 65535 and not 4464.
std::uint16_t To16Bits(std::uint32_t value)
{
    return static_cast<std::uint16_t>(std::min<std::uint32_t>(value, 0xFFFF));
}
// Word tables start with room for this many words.
constexpr std::size_t WORD_TABLE_BUCKETS = 100;
// A field value extracted whole has no word length limit.
constexpr std::uint32_t NO_WORD_LENGTH_LIMIT = 0xFFFFFFFF;
constexpr std::uint32_t NO_POSITION = 0xFFFFFFFF;
// Buffers of the prepared texts: memory window chunk and limit.
struct SpillSizes {
    std::uint32_t chunk;
    std::uint32_t limit;
};
// The limit also decides in WriteRecord whether the main text is kept compressed. It is compared
// with a size in bytes, so 262144 stands for 131072 UTF-16 units.
constexpr SpillSizes MAIN_TEXT_SPILL = {32768, 262144};
constexpr SpillSizes STYLED_TEXT_SPILL = {1024, 8192};
constexpr SpillSizes BIG_FONT_TEXT_SPILL = {2048, 16384};
constexpr std::uint32_t SUMMARY_TEXT_CHUNK = 4096;

const VorskLanguage::DefaultWordsExtractorPredicate g_DefaultPredicate;

std::unique_ptr<VorskFile::DiskBuffer> SpillBuffer(const SpillSizes& sizes)
{
    return std::make_unique<VorskFile::DiskBuffer>(Document::GetTemporaryPath(), sizes.chunk, sizes.limit);
}

// The text prepared for word lookups, in a buffer of its own.
std::unique_ptr<VorskFile::DiskBuffer> PreparedText(const VorskLanguage::Language& language,
                                                    Vorsk::BinaryStreamBuf& text, const SpillSizes& sizes)
{
    std::unique_ptr<VorskFile::DiskBuffer> prepared = SpillBuffer(sizes);
    language.PrepareString(text, *prepared, DOCUMENT_TEXT_OPTIONS);
    // The buffer has just been written; going back to the start lets the caller read the prepared
    // text from its first word.
    prepared->SeekG(0);
    return prepared;
}

WordTable NewWordTable()
{
    WordTable words;
    words.reserve(WORD_TABLE_BUCKETS);
    return words;
}

// Lower case without accents, ligatures spelled out: the form PrepareString
// gives the document texts, for texts that do not come from a buffer.
std::u16string Normalised(const std::u16string& text)
{
    // The reserved size is a starting capacity and no bound: a ligature spelled out makes the
    // result longer than the input.
    std::u16string normalised;
    normalised.reserve(text.size());
    VorskLanguage::Language::Fold(text, normalised);
    return normalised;
}

// `word` in UTF-8 in place of the content of `out` (which keeps its capacity:
// one conversion per word of a record). Words hold no lone surrogate: the
// word scanner keeps letters and digits below U+0100 and what case
// folding makes of them.
void AssignUtf8(const std::u16string& word, std::string& out)
{
    // Units below 0x80 are the same in UTF-8 and are copied one by one. The first unit beyond them
    // drops the partial copy and converts the whole word: for "abcé" three letters are pushed,
    // then replaced by the five bytes of the full conversion.
    out.clear();
    for (char16_t c : word) {
        if (c >= 0x80) {
            out = Platform::NarrowToUtf8(word);
            return;
        }
        out.push_back(static_cast<char>(c));
    }
}

void WriteOccurences(Vorsk::BinaryStream& stream, const VorskLanguage::WordsExtractor::Occurence& occurence)
{
    stream << occurence;
}

// The six lookups of the document, and what they are built from.
class Lookups {
public:
    // The summary lookup starts empty because the body adds a selection of sentences to it.
    // Concepts and title are raw strings and pass true as last argument; the styled texts come
    // already prepared and pass false.
    Lookups(const Document& document, const ZorvoConvertersNS::DocumentInfo& information,
            const VorskLanguage::Language& language, const VorskLanguage::StopWords& stopWords,
            std::uint32_t maximumWordLength, Vorsk::BinaryStreamBuf& underlinedText,
            Vorsk::BinaryStreamBuf& bigFontText, Vorsk::BinaryStreamBuf& boldText)
        : m_Summary(std::u16string(), &language, stopWords, maximumWordLength, true),
          m_Concepts(information.Concepts(), &language, stopWords, maximumWordLength, true),
          m_Title(document.Title(), &language, stopWords, maximumWordLength, true),
          m_Underlined(StyledLookup(language, stopWords, maximumWordLength, underlinedText, STYLED_TEXT_SPILL)),
          m_BigFont(StyledLookup(language, stopWords, maximumWordLength, bigFontText, BIG_FONT_TEXT_SPILL)),
          m_Bold(StyledLookup(language, stopWords, maximumWordLength, boldText, STYLED_TEXT_SPILL))
    {
        // The summary words are those of the sentences of lowest score;
        // equal scores keep the document's order.
        const auto& sentences = information.SummarySentences();
        // Indexes are sorted in place of the sentences, whose own order is still needed when
        // WriteRecord stores them. Scores 5, 2, 5, 1 give the order 3, 1, 0, 2: the two equal
        // scores stay in document order.
        std::vector<std::size_t> order(sentences.size());
        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return sentences[a]->Score() < sentences[b]->Score();
        });
        // The minimum matters for short summaries: resizing three indexes to ten would append
        // zeros and add the first sentence again and again.
        order.resize(std::min(order.size(), SUMMARY_LOOKUP_SENTENCES));
        for (std::size_t index : order)
            m_Summary.Add(sentences[index]->Sentence(), true, maximumWordLength, 0);
    }

    // The words of a styled text, prepared as the main text is (no further
    // folding); most documents have none.
    static WordLookup StyledLookup(const VorskLanguage::Language& language, const VorskLanguage::StopWords& stopWords,
                                   std::uint32_t maximumWordLength, Vorsk::BinaryStreamBuf& text,
                                   const SpillSizes& sizes)
    {
        if (text.Size() == 0)
            return WordLookup(std::u16string(), &language, stopWords, maximumWordLength, false);
        // The prepared buffer is a temporary that is destroyed at the end of this statement, so
        // the lookup has to take its words from it while it is being constructed.
        return WordLookup(*PreparedText(language, text, sizes), &language, stopWords, maximumWordLength, false);
    }

    // The result holds references to this object's members, so the Lookups object must outlive
    // every use of it.
    DocumentLookups Get() const { return {m_Summary, m_Concepts, m_Title, m_Underlined, m_BigFont, m_Bold}; }
    std::uint32_t TitleWords() const { return m_Title.NumberOfWords(); }

private:
    WordLookup m_Summary;
    WordLookup m_Concepts;
    WordLookup m_Title;
    WordLookup m_Underlined;
    WordLookup m_BigFont;
    WordLookup m_Bold;
};

} // namespace ConvertedRecordWriterDetail

// Marks the end of a custom field's value, as a word of its own or as the second half of a pair.
// Being punctuation, it differs from the words of letters and digits that the scanner finds.
const std::u16string ConvertedRecordWriter::END_OF_VALUE_WORD = u"!";

// The stop flag is watched and not copied, so it must outlive the writer. The compressed buffers
// are borrowed as well: WriteRecord points them at its own targets, which means that two records
// cannot be written through the same pair of buffers at the same time.
ConvertedRecordWriter::ConvertedRecordWriter(const ConvertersConfig& config, const VorskLanguage::Language& language,
                                             const VorskLanguage::WordsExtractorPredicateBase& didYouMean,
                                             const ClassTable& termPositionClasses,
                                             const ClassTable& documentLengthClasses,
                                             VorskCompression::OCompressedBuffer& compressedOutput,
                                             VorskCompression::ICompressedBuffer& compressedInput,
                                             const std::atomic<bool>& stop)
    : m_Config(config),
      m_Language(language),
      m_DidYouMeanPredicate(didYouMean),
      m_TermPositionClasses(termPositionClasses),
      m_DocumentLengthClasses(documentLengthClasses),
      m_CompressedOutput(compressedOutput),
      m_CompressedInput(compressedInput),
      m_Stop(stop)
{
}

std::vector<ZorvoConvertersNS::TextSentence> ConvertedRecordWriter::TextSentencesOf(
    const Document& document, const ZorvoConvertersNS::DocumentInfo& information,
    const VorskLanguage::Language& language, Vorsk::BinaryStreamBuf& text) const
{
    // Only a summarized document whose summaries follow the query shows
    // them; the stored form holds at most 65535 sentences in all.
    const std::size_t summarySentences = information.SummarySentences().size();
    // The text gets the room the summary leaves: with 5 summary sentences, at most 65530 are asked
    // for. Returning early for a full summary also keeps the unsigned subtraction below from
    // wrapping.
    if (!document.Summarize() || !document.GenerateContextualExcerpt() || text.Size() == 0 ||
        summarySentences >= ConvertedRecordWriterDetail::MAX_STORED_SENTENCES)
        return {};
    // Holds the exact text of the summary sentences, which WriteRecord stores ahead of the text's
    // own, so that the scan can tell them from new ones.
    std::unordered_set<std::u16string> known;
    for (const auto& sentence : information.SummarySentences())
        known.insert(sentence->Sentence());
    return ZorvoConvertersNS::TextSentences(text, language, known,
                                            ConvertedRecordWriterDetail::MAX_STORED_SENTENCES - summarySentences, m_Stop);
}

void ConvertedRecordWriter::CheckStop() const
{
    // Relaxed order is enough because the flag publishes no other data. The exception leaves
    // WriteRecord before it sets the document's state, so this class records no outcome for a
    // stopped conversion.
    if (m_Stop.load(std::memory_order_relaxed))
        throw ConversionStoppedException(u"");
}

void ConvertedRecordWriter::SaveDocumentText(const Vorsk::SmartPtr<Document>& document,
                                             const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                                             Vorsk::BinaryStreamBuf& text, Vorsk::BinaryStreamBuf& underlinedText,
                                             Vorsk::BinaryStreamBuf& bigFontText, Vorsk::BinaryStreamBuf& boldText,
                                             Vorsk::BinaryStreamBuf& hiddenText,
                                             const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const
{
    // Acceptance comes first because a refusal throws, which spares the word extraction, and
    // because the language text it returns goes into the document weight.
    const std::string languageText = AcceptLanguage(*document, *documentInfo, text.Size(), progressEntry);
    WriteRecord(document, documentInfo, languageText, text, underlinedText, bigFontText, boldText, hiddenText,
                progressEntry);
}

// The text is UTF-16, so its byte size is halved before it meets the tolerance: 5000 bytes are
// 2500 units, which a tolerance of 2500 still accepts in an unsupported language. A refusal throws
// before the document or the entry's language field is changed.
std::string ConvertedRecordWriter::AcceptLanguage(Document& document,
                                                  const ZorvoConvertersNS::DocumentInfo& information,
                                                  std::uint32_t textBytes,
                                                  const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const
{
    progressEntry->SetProgress(0.0);
    // The language: refused, or named in the "syslanguage" field and the
    // entry.
    const std::string languageText =
        DocumentLanguage::Accept(information, textBytes / 2, m_Config.GetLangToleranceSize());
    // An empty text means accepted without a name; the document's field and the entry then keep
    // what they had.
    if (!languageText.empty()) {
        if (CustomField* field = document.GetCustomField(CustomField::SYSLANGUAGE)) {
            // The flag matters as much as the value: the custom text and SaveCustomFields both
            // pass over a field that is marked empty, so the language would not reach the record.
            field->SetValue(languageText);
            field->IsEmpty(false);
        }
        // Widening one char at a time is correct here because the language names and the blank
        // between them are ASCII.
        progressEntry->SetField(LoggingFields::FIELD_CRAWLER_LANGUAGE,
                                std::u16string(languageText.begin(), languageText.end()));
    }
    return languageText;
}

// Positions tie the stages together: main text, custom text and hidden text are numbered one after
// the other, and their tables are merged in that order. The lookups and the record come
// afterwards, since term weights need the merged table's first positions. The state is set last,
// once it is known whether the record has content.
void ConvertedRecordWriter::WriteRecord(const Vorsk::SmartPtr<Document>& documentPtr,
                                        const Vorsk::SmartPtr<ZorvoConvertersNS::DocumentInfo>& documentInfo,
                                        const std::string& languageText, Vorsk::BinaryStreamBuf& text,
                                        Vorsk::BinaryStreamBuf& underlinedText, Vorsk::BinaryStreamBuf& bigFontText,
                                        Vorsk::BinaryStreamBuf& boldText, Vorsk::BinaryStreamBuf& hiddenText,
                                        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& progressEntry) const
{
    using namespace ConvertedRecordWriterDetail;
    Document& document = *documentPtr;
    const ZorvoConvertersNS::DocumentInfo& information = *documentInfo;
    const std::uint32_t maximumWordLength = m_Config.GetMaximumWordLength();
    const std::uint32_t maximumPositions = m_Config.GetMaximumNumberOfPositions();
    const VorskLanguage::StopWords& stopWords = m_Config.GetStopWordsForPhysical(document.GetPhysicalIndexID());
    CheckStop();

    const AddressParts address = AddressParts::Of(document);

    // The main text, prepared into a spilling buffer. A text that spills
    // is kept compressed there until its words are read back; one that
    // fits the buffer's memory window gains nothing from it.
    const VorskLanguage::Language language(document.StemmingType());
    WordTable words = NewWordTable();
    // A null table is the switch for word pairs throughout: the extraction collects none, no term
    // weights are kept, and SaveNextWords writes a count of zero.
    std::unique_ptr<PairTable> pairs(m_Config.GetGenerateNextWords() ? new PairTable() : nullptr);
    // Declared outside the block because the custom and hidden texts continue the numbering. The
    // block itself frees the prepared main text before further texts are prepared.
    std::uint32_t position;
    {
        std::unique_ptr<VorskFile::DiskBuffer> prepared = SpillBuffer(MAIN_TEXT_SPILL);
        // The source size stands in for the prepared size, which is not known yet. A text of
        // 262144 bytes is still kept plain; one of 262146 bytes is compressed.
        const bool compressed = text.Size() > MAIN_TEXT_SPILL.limit;
        if (compressed) {
            m_CompressedOutput.SetBuffer(prepared.get());
            language.PrepareString(text, m_CompressedOutput, DOCUMENT_TEXT_OPTIONS);
            // The run is closed while its target is still attached. The output is then detached
            // because the same object writes the record itself further down.
            m_CompressedOutput.EndRun();
            m_CompressedOutput.SetBuffer(nullptr);
            prepared->SeekG(0);
            m_CompressedInput.SetBuffer(prepared.get());
        } else {
            language.PrepareString(text, *prepared, DOCUMENT_TEXT_OPTIONS);
            prepared->SeekG(0);
        }
        Vorsk::BinaryStreamBuf& source = compressed ? static_cast<Vorsk::BinaryStreamBuf&>(m_CompressedInput)
                                                    : static_cast<Vorsk::BinaryStreamBuf&>(*prepared);
        VorskFile::IProgressBuffer input(source, progressEntry, 0,
                                         VorskFile::ProgressBuffer::ms_DefaultMaxProgressUpdate);
        std::u16string lastWord;
        // Answers the position at which the numbering stopped, from which the next text goes on.
        position = VorskLanguage::WordsExtractor::ExtractWords(
            words, pairs.get(), input, &language, stopWords, maximumWordLength, lastWord, 0, maximumPositions,
            g_DefaultPredicate, EXTRACTION_LANGUAGE, false);
        // The input is a shared object and must let go of the prepared buffer before the end of
        // the block destroys it.
        m_CompressedInput.SetBuffer(nullptr);
    }
    // Counted before the custom and hidden words are merged in, so the document's length class
    // reflects the main text alone.
    const std::uint32_t distinctWords = static_cast<std::uint32_t>(words.size());
    CheckStop();

    // The spelling-corrector words, from the summary sentences.
    WordTable correctorWords = NewWordTable();
    // These words are kept apart from the index words and prepared differently: lower case only,
    // so accents survive, with the writer's own language in place of the document's stemming
    // language, and with the detected language and the spelling-suggestion predicate for the
    // extraction. When the option is off or there is no summary, the table stays empty and a zero
    // count is written.
    if (m_Config.GetGenerateWordCorrectorLexicon() && !information.SummarySentences().empty()) {
        std::u16string summary;
        summary.reserve(m_Config.GetSummarySize());
        for (const auto& sentence : information.SummarySentences()) {
            summary += sentence->Sentence();
            // The line break keeps the last word of a sentence from running into the first word of
            // the next.
            summary += u'\n';
        }
        VorskFile::MemoryBuffer summaryText(SUMMARY_TEXT_CHUNK);
        summaryText.Write(summary.data(), static_cast<std::uint32_t>(summary.size() * sizeof(char16_t)));
        VorskFile::MemoryBuffer preparedSummary(SUMMARY_TEXT_CHUNK);
        m_Language.PrepareString(summaryText, preparedSummary, SUMMARY_TEXT_OPTIONS);
        preparedSummary.SeekG(0);
        std::u16string lastWord;
        VorskLanguage::WordsExtractor::ExtractWords(correctorWords, nullptr, preparedSummary, &m_Language, stopWords,
                                                    maximumWordLength, lastWord, 0, maximumPositions,
                                                    m_DidYouMeanPredicate, information.DetectedLanguage(), false);
    }

    // The custom text: the values of the string fields merged with the
    // lexicon, then the meta text of the fields no custom field hides.
    std::u16string customText;
    std::set<std::string> customFieldNames;
    for (const CustomField& field : document.GetCustomFields()) {
        CheckStop();
        if (field.GetType() != CustomFieldValue::TYPE_STRING)
            continue;
        // Recorded before the merge test on purpose: a string field hides the meta field of the
        // same name even when it is empty or not merged with the lexicon.
        customFieldNames.insert(Vorsk::ToLower(field.GetFieldName()));
        if (field.MergeWithLexicon() && !field.IsEmpty()) {
            std::u16string value;
            field.GetValue(value);
            if (!customText.empty())
                customText += u' ';
            customText += value;
        }
    }
    CheckStop();
    // Has to follow the loop, because it needs the complete set of custom field names to know
    // which meta fields are hidden.
    SaveMetaInformation(document, information, customFieldNames, customText);
    if (!customText.empty()) {
        WordTable customWords = NewWordTable();
        std::u16string lastWord;
        // The gap leaves unused positions after the main text, so its last word and the first
        // custom word do not count as neighbours. No pairs are collected here. The new end
        // replaces the old one, so hidden words are numbered after the custom text, or directly
        // after the main text when there is none.
        position = VorskLanguage::WordsExtractor::ExtractWords(
            customWords, nullptr, Normalised(customText), &language, stopWords, maximumWordLength, lastWord,
            position + CUSTOM_TEXT_GAP, maximumPositions, g_DefaultPredicate, EXTRACTION_LANGUAGE, false);
        MergeWords(words, customWords, maximumPositions);
    }
    CheckStop();
    if (hiddenText.Size() != 0) {
        std::unique_ptr<VorskFile::DiskBuffer> prepared = PreparedText(language, hiddenText, MAIN_TEXT_SPILL);
        WordTable hiddenWords = NewWordTable();
        std::u16string lastWord;
        // The end position is not kept because no text is numbered after this one.
        VorskLanguage::WordsExtractor::ExtractWords(hiddenWords, nullptr, *prepared, &language, stopWords,
                                                    maximumWordLength, lastWord, position, maximumPositions,
                                                    g_DefaultPredicate, EXTRACTION_LANGUAGE, false);
        MergeWords(words, hiddenWords, maximumPositions);
    }
    CheckStop();

    const Lookups lookups(document, information, language, stopWords, maximumWordLength, underlinedText, bigFontText,
                          boldText);
    // Drops whatever record the document still carries, so that the new one does not follow old
    // data.
    document.PreProcessedData().Clear();
    CheckStop();

    // The record.
    m_CompressedOutput.SetBuffer(&document.PreProcessedData());
    Vorsk::BinaryStream stream(m_CompressedOutput);
    stream << RECORD_TAG;
    // Filled when pairs are to be written, so that SaveNextWords can combine the weights of a
    // pair's two words without computing them again.
    TermWeights termWeights;
    termWeights.reserve(pairs ? words.size() : 0);
    SaveTermsInfo(stream, words, language, stopWords, lookups.Get(), address, pairs ? &termWeights : nullptr);
    stream << information.ShingleBag();
    // The minimum date stands for an index date that was not given; the document's own
    // modification date then serves for ranking.
    const Vorsk::DateTime date = document.IndexModifiedDate() == Vorsk::DateTime::minimum
                                     ? document.ModifiedDate()
                                     : document.IndexModifiedDate();
    stream << CreateDocWeight(document, date, address.Depth, distinctWords, lookups.TitleWords(), languageText,
                              m_DocumentLengthClasses);
    // The two zeros are the sentence count and the concept count. They keep the layout the same
    // for the reader while the protected text stays out of the record; the words and their weights
    // are written all the same.
    if (information.DocumentCopyProtected()) {
        document.CopyProtection(true);
        stream << std::uint32_t{0} << std::uint32_t{0};
    } else {
        // Collected before anything of this section is written, because the count in front covers
        // summary and text sentences together.
        const std::vector<ZorvoConvertersNS::TextSentence> textSentences =
            TextSentencesOf(document, information, language, text);
        CheckStop();
        stream << static_cast<std::uint32_t>(information.SummarySentences().size() + textSentences.size());
        // A summary's sentence never scores as a sentence of the text.
        for (const auto& sentence : information.SummarySentences())
            stream << SummarySentence(sentence->Sentence(), sentence->WordCount(),
                                      std::min(sentence->Score(), SummarySentence::MAX_SUMMARY_SCORE));
        for (const ZorvoConvertersNS::TextSentence& sentence : textSentences)
            stream << SummarySentence(sentence.Text, To16Bits(sentence.Words), SummarySentence::TEXT_SCORE);
        stream << static_cast<std::uint32_t>(information.Concepts().size());
        for (const std::u16string& conceptText : information.Concepts())
            stream << conceptText;
    }
    const bool fieldsWritten = SaveCustomFields(stream, document, language, lookups.Get(), address);
    // One written field is enough to keep a record without words. The check comes this late
    // because the fields are written only now; when neither exists, what was streamed so far is
    // cleared and the run is not closed.
    if (fieldsWritten || !words.empty()) {
        SaveWordCorrectorWords(stream, correctorWords);
        SaveNextWords(stream, pairs.get(), termWeights);
        m_CompressedOutput.EndRun();
        document.State(static_cast<Document::StateType>(STATE_CONVERTED));
    } else {
        document.State(static_cast<Document::StateType>(STATE_CONVERTED_WITHOUT_CONTENT));
        m_CompressedOutput.Clear();
    }
    // The output object lives on after this document, so it must not keep pointing at the
    // document's data.
    m_CompressedOutput.SetBuffer(nullptr);
    progressEntry->SetProgress(1.0);
}

// Writes one terms section: the word count, then per word its UTF-8 text, its weight and its
// occurrences. The same form serves the document and each indexed custom field; both use the
// document's lookups, while the three address lookups are built anew per section.
void ConvertedRecordWriter::SaveTermsInfo(Vorsk::BinaryStream& stream, const WordTable& words,
                                          const VorskLanguage::Language& language,
                                          const VorskLanguage::StopWords& stopWords, const DocumentLookups& lookups,
                                          const AddressParts& address, TermWeights* termWeights) const
{
    using namespace ConvertedRecordWriterDetail;
    const std::uint32_t maximumWordLength = m_Config.GetMaximumWordLength();
    stream << static_cast<std::uint32_t>(words.size());
    const WordLookup addressLookup(address.Text, &language, stopWords, maximumWordLength, true);
    const WordLookup lastDirectoryLookup(address.LastDirectory, &language, stopWords, maximumWordLength, true);
    const WordLookup homePageHostLookup(address.HomePageHost, &language, stopWords, maximumWordLength, true);
    const AddressLookups addressLookups{addressLookup, lastDirectoryLookup, homePageHostLookup};
    std::string term;
    for (const auto& [word, occurences] : words) {
        AssignUtf8(word, term);
        const auto& positions = occurences.GetWordPosition();
        // Relies on the position list being in ascending order, which makes its front the word's
        // first position. A word without positions falls in the last position class.
        const std::uint32_t first = positions.empty() ? NO_POSITION : positions.front();
        const RankingEngineTermDocWeight weight =
            CreateTermDocWeight(word, first, lookups, addressLookups, m_TermPositionClasses);
        // Keyed by the UTF-16 word and not by the UTF-8 term, since the pair table holds its words
        // in that form.
        if (termWeights != nullptr)
            termWeights->insert_or_assign(word, weight);
        stream << term << weight;
        WriteOccurences(stream, occurences);
    }
}

void ConvertedRecordWriter::SaveNextWords(Vorsk::BinaryStream& stream, const PairTable* pairs,
                                          const TermWeights& termWeights)
{
    // The count is written even without pairs, so the section is present in every terms section's
    // wake and a reader need not know the setting.
    if (pairs == nullptr) {
        stream << std::uint32_t{0};
        return;
    }
    // A word without a stored weight gets a default one. This happens for the end-of-value mark,
    // which is in no word table when pairs are collected.
    const auto weightOf = [&](const std::u16string& word) {
        const auto found = termWeights.find(word);
        return found != termWeights.end() ? found->second : RankingEngineTermDocWeight();
    };
    stream << static_cast<std::uint32_t>(pairs->size());
    std::string key, first, second;
    // The key joins both words with an underscore, so "red" followed by "car" is stored as
    // "red_car", with the merged weight of the two.
    for (const auto& [pair, occurences] : *pairs) {
        ConvertedRecordWriterDetail::AssignUtf8(pair.first, first);
        ConvertedRecordWriterDetail::AssignUtf8(pair.second, second);
        key = first;
        key += '_';
        key += second;
        stream << key
               << RankingEngineTermDocWeight::MergeTermDocWeights(weightOf(pair.first), weightOf(pair.second));
        ConvertedRecordWriterDetail::WriteOccurences(stream, occurences);
    }
}

bool ConvertedRecordWriter::SaveCustomFields(Vorsk::BinaryStream& stream, const Document& document,
                                             const VorskLanguage::Language& language, const DocumentLookups& lookups,
                                             const AddressParts& address) const
{
    using namespace ConvertedRecordWriterDetail;
    const VorskLanguage::StopWords& stopWords = m_Config.GetStopWordsForPhysical(document.GetPhysicalIndexID());
    // The fields are gathered first because their count precedes them in the stream.
    std::vector<const CustomField*> fields;
    for (const CustomField& field : document.GetCustomFields())
        if (!field.IsEmpty() && (field.CreateCustomField() || field.IncludeInResults()))
            fields.push_back(&field);
    stream << static_cast<std::uint32_t>(fields.size());
    for (const CustomField* field : fields) {
        stream << *field;
        // A field that is merely shown in results, or is not a string, ends after its own stream
        // form; no terms or pairs follow it. A reader has to make the same distinction to stay in
        // step.
        if (!field->CreateCustomField() || field->GetType() != CustomFieldValue::TYPE_STRING)
            continue;
        std::u16string value;
        field->GetValue(value);
        // The name is looked up with its case as written. A match lifts the word length limit and
        // has the value extracted whole.
        const bool whole = m_Config.GetStemmingIgnoredField().contains("@" + field->GetFieldName());
        WordTable fieldWords = NewWordTable();
        std::unique_ptr<PairTable> fieldPairs(m_Config.GetGenerateNextWords() ? new PairTable() : nullptr);
        std::u16string lastWord;
        // Numbering restarts at 0 for each field, so an end of 0 means that the value gave no
        // word; no mark is added then, and the subtraction below cannot wrap.
        const std::uint32_t end = VorskLanguage::WordsExtractor::ExtractWords(
            fieldWords, fieldPairs.get(), Normalised(value), &language, stopWords,
            whole ? NO_WORD_LENGTH_LIMIT : m_Config.GetMaximumWordLength(), lastWord, 0,
            m_Config.GetMaximumNumberOfPositions(), g_DefaultPredicate, EXTRACTION_LANGUAGE, whole);
        // The end of the value, so that a query can ask for a value's last
        // word.
        if (end != 0) {
            // If the numbering ends at 2 and the last word is "car", the mark is stored without
            // pairs as the word "!" at position 2. With pairs it becomes the pair "car_!" at
            // position 1, the place of "car" itself.
            if (fieldPairs == nullptr)
                fieldWords[END_OF_VALUE_WORD].AddOccurence(end, m_Config.GetMaximumNumberOfPositions());
            else
                (*fieldPairs)[{lastWord, END_OF_VALUE_WORD}].AddOccurence(end - 1,
                                                                            m_Config.GetMaximumNumberOfPositions());
        }
        TermWeights fieldWeights;
        SaveTermsInfo(stream, fieldWords, language, stopWords, lookups, address,
                      fieldPairs ? &fieldWeights : nullptr);
        SaveNextWords(stream, fieldPairs.get(), fieldWeights);
    }
    // True also when the fields written had no words, which lets WriteRecord keep the record of a
    // document that has nothing but fields.
    return !fields.empty();
}

// Unlike the index terms, these words are written as wide strings, with their number of
// occurrences in place of positions and weight.
void ConvertedRecordWriter::SaveWordCorrectorWords(Vorsk::BinaryStream& stream, const WordTable& words)
{
    stream << static_cast<std::uint32_t>(words.size());
    for (const auto& [word, occurences] : words)
        stream << word << occurences.GetNumberOccurence();
}

void ConvertedRecordWriter::SaveMetaInformation(const Document& document,
                                                const ZorvoConvertersNS::DocumentInfo& documentInfo,
                                                const std::set<std::string>& customFieldNames, std::u16string& text)
{
    if (!document.IndexMeta())
        return;
    for (auto field = documentInfo.FieldBegin(); field != documentInfo.FieldEnd(); ++field) {
        const Vorsk::DataType::Type type = field->second.GetType();
        if (type != Vorsk::DataType::STRING && type != Vorsk::DataType::WSTRING)
            continue;
        // The set must hold lower-case names, as WriteRecord fills it; "Author" in the document is
        // then hidden by a custom field "AUTHOR".
        if (customFieldNames.contains(Vorsk::ToLower(field->first)))
            continue;
        // The blank separates the value from the custom text or meta value before it, whose last
        // word would otherwise join its first.
        text += u' ';
        text += field->second.AsWString();
    }
}

// Adds the words of `source` to `words`. The positions in `source` must lie after those already in
// `words`, because they are appended without sorting and SaveTermsInfo takes the front of the list
// as the first position.
void ConvertedRecordWriter::MergeWords(WordTable& words, WordTable& source, std::uint32_t maximumPositions)
{
    for (auto& [word, occurences] : source) {
        // A word not yet present is copied with all its occurrences; its positions were already
        // limited when it was extracted.
        const auto [place, inserted] = words.try_emplace(word, occurences);
        if (inserted)
            continue;
        auto& positions = place->second.GetWordPosition();
        const auto& added = occurences.GetWordPosition();
        std::size_t count = added.size();
        // The limit holds for the merged list: with 4096 allowed and 4090 in place, 6 of 10 new
        // positions are kept, the earliest ones. A full list takes none, and testing that first
        // keeps the subtraction from wrapping. A limit of 0 keeps them all.
        if (maximumPositions != 0)
            count = positions.size() >= maximumPositions
                        ? 0
                        : std::min<std::size_t>(count, maximumPositions - positions.size());
        positions.reserve(positions.size() + count);
        for (std::size_t i = 0; i < count; ++i)
            positions.push_back(added[i]);
    }
}

double ConvertedRecordWriter::GetConverterRatio(ZorvoConvertersNS::CONVERTER_TYPE_ENUM converterType)
{
    using namespace ZorvoConvertersNS;
    // The fractions are fixed per converter type. A type without a case here falls to 0.0, so a
    // newly added type needs its own entry to get another value.
    switch (converterType) {
    case CONVERTER_TYPE_VOID:
    case CONVERTER_TYPE_XML: return 0.99;
    case CONVERTER_TYPE_ZIP: return 0.97;
    case CONVERTER_TYPE_VSD: return 0.9;
    case CONVERTER_TYPE_CUSTOM: return 0.75;
    case CONVERTER_TYPE_DOC:
    case CONVERTER_TYPE_HTML:
    case CONVERTER_TYPE_PDF:
    case CONVERTER_TYPE_WP: return 0.6;
    case CONVERTER_TYPE_TXT: return 0.55;
    case CONVERTER_TYPE_RTF: return 0.3;
    case CONVERTER_TYPE_RECORD:
    case CONVERTER_TYPE_PPT:
    case CONVERTER_TYPE_XLS: return 0.25;
    default: return 0.0;
    }
}

} // namespace Tolvan
