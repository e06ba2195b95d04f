// The converted-document record: a small document decoded field by field
// from the record's tables, the outcomes (no content, fields only, copy
// protection, word pairs off, long words, pair order, position limits),
// and a stop at each of the writer's checks.

#include "ConvertedRecordTestSupport.h"

#include <Converter/CNVException.h>
#include <Converter/ConvertedRecordWriter.h>
#include <Converter/DocumentLanguage.h>

#include <Tolvan/CustomField.h>
#include <Tolvan/Document.h>
#include <Tolvan/LoggingFields.h>
#include <Tolvan/RankingWeights.h>
#include <Tolvan/Sentence.h>

#include <VorskBase/VorskBinaryStreamBuf.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace ConvertedRecordWriterTests {

using namespace Tolvan;
using namespace Tolvan::Testing;

// Runs documents through the record writer and compares what it leaves in the document with
// expected words, positions, weights, fields and pairs. A typical test sets options on its own
// ConverterMembers, fills an InformationSpec and a DeviceTexts, and hands them to Save; the record
// is then read back through Decode, or through RecordDecoder where the raw bytes are checked too.
// Options and custom fields have to be in place before Save, since the record is built there. The
// stop test calls the writer directly, because it needs buffers and a predicate that raise the
// shared Stop flag partway.
constexpr std::uint8_t MERGE = CustomField::STATE_MERGE_WITH_LEXICON;
// Gives a field word sections of its own in the record. Without the merge state its words stay out
// of the document's terms, as the subject field of the word-pair test shows.
constexpr std::uint8_t CREATE = CustomField::STATE_CREATE_CUSTOM_FIELD;
// With this state alone a field is stored without word sections, which is how the pages field ends
// up.
constexpr std::uint8_t RESULTS = CustomField::STATE_INCLUDE_IN_RESULTS;

// The default address and title are part of the expected weights: "Search" in the title sets the
// title bit on "search", and "index" in the file name sets the address bit on "index". The IDs and
// the date reappear as bytes of the document weight, so changing a default here breaks the
// hard-coded numbers of the first test.
Vorsk::SmartPtr<Document> NewDocument(const std::u16string& uri = u"http://www.kyto.example/guide/index.html",
                                      const std::u16string& title = u"Search Guide")
{
    Vorsk::SmartPtr<Document> document(new Document(uri, title, Vorsk::DateTime(1700000000)));
    document->SetCollectionID(3);
    document->SetSourceID(4);
    document->SetPhysicalIndexID(1);
    return document;
}

RankingEngineTermDocWeight Bits(std::uint16_t bits)
{
    RankingEngineTermDocWeight weight;
    weight.SetBits(bits);
    return weight;
}

// Term weight bits.
constexpr std::uint16_t TITLE = 1u << 0;
// The bit positions are written out instead of being taken from RankingEngineTermDocWeight, so a
// change of its layout makes these tests fail.
constexpr std::uint16_t SUMMARY = 1u << 5;
constexpr std::uint16_t BOLD = 1u << 6;
constexpr std::uint16_t URI = 1u << 7;
constexpr std::uint16_t UNDERLINED = 1u << 8;
constexpr std::uint16_t BIG = 1u << 9;
constexpr std::uint16_t LAST_DIR = 1u << 11;
// The number of the concept a word belongs to, counted from 1 and held above the title bit:
// Concept(2) is 4. It has to stay below 16, because 16 << 1 is 32, which is the summary bit.
constexpr std::uint16_t Concept(unsigned n) { return static_cast<std::uint16_t>(n << 1); }
// A number in the top four bits: Class(3) is 0x3000. From 16 on the cast to 16 bits would cut the
// value off.
constexpr std::uint16_t Class(unsigned n) { return static_cast<std::uint16_t>(n << 12); }

// Uses the merge function of the weight class itself, so a pair's expected weight follows whatever
// rule that function has. The tests thus check that pairs are weighted by the merge, not how the
// merge works.
std::uint16_t Merged(std::uint16_t a, std::uint16_t b)
{
    return RankingEngineTermDocWeight::MergeTermDocWeights(Bits(a), Bits(b)).GetBits();
}

// A page with every part of the record: styled and hidden text, concepts,
// summary sentences, shingles, a merged custom field, a meta field hidden
// by it and one that is not, an integer field for the results, and the
// language field.
TEST(ConvertedRecord, SmallDocumentDecodesFieldByField)
{
    ConverterMembers converter;
    // Word pairs have to be asked for; the tests that leave this option alone expect an empty pair
    // table.
    converter.Config.SetGenerateNextWords(true);
    converter.Config.SetGenerateWordCorrectorLexicon(true);
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->IndexMeta(true);
    // The name differs from the meta field "Author" in case only and still hides it: "ann" is
    // expected once, at 1008, and not a second time for the meta value.
    document->AddCustomField(CustomField("author", "author", std::string("Ann Lee"), MERGE | CREATE | RESULTS));
    document->AddCustomField(CustomField("pages", "pages", std::int32_t{12}, RESULTS));
    CustomField language(CustomField::SYSLANGUAGE, std::u16string());
    // The field goes in empty. Saving fills in the name of the detected language and takes the
    // empty state off, which is checked both on the document and in the record.
    language.SetState(CREATE | RESULTS | CustomField::STATE_IS_EMPTY);
    document->AddCustomField(language);

    InformationSpec spec;
    spec.Detected = true;
    spec.Language = 1;
    // The order gives the concept numbers: "search" gets 1 from the first concept and "documents"
    // gets 2 from the second. "engine" is not in the text and yields no term.
    spec.Concepts = {u"search engine", u"documents"};
    // The summary lists its sentences in the reverse of their order in the text, so the later
    // comparison shows that the record keeps the summary's order. The numbers are the word count
    // and the score.
    spec.Sentences = {{u"Search answers queries quickly.", 4, 2}, {u"Search servers index documents.", 4, 1}};
    spec.Shingles = {7, 9};
    spec.Fields = {{"Author", Vorsk::Variant(std::string("Ann Lee"))},
                   {"Keywords", Vorsk::Variant(std::u16string(u"meta"))},
                   {"Pages", Vorsk::Variant(std::int32_t{12})}};
    DeviceTexts texts;
    texts.Main = u"Search servers index documents. Search answers queries quickly.";
    // The styled texts repeat words of the main text in another case or form. They add a weight
    // bit to the existing term and no position: "documents" stays at position 3 alone.
    texts.Underlined = u"Documents";
    texts.BigFont = u"servers";
    texts.Bold = u"QUERIES";
    texts.Hidden = u"hidden words";
    const auto entry = Save(converter, document, MakeInformation(spec), texts);

    EXPECT_EQ(document->State(), ConvertedRecordWriter::STATE_CONVERTED);
    EXPECT_EQ(entry->GetField(LoggingFields::FIELD_CRAWLER_LANGUAGE), u"english");
    EXPECT_EQ(entry->GetProgress(), 1.0);
    const CustomField* languageField = document->GetCustomField(CustomField::SYSLANGUAGE);
    ASSERT_NE(languageField, nullptr);
    EXPECT_FALSE(languageField->IsEmpty());

    const std::string bytes = RecordBytes(*document);
    // Has to stop the test on a short record, because the decoding below would have nothing to
    // work on.
    ASSERT_GE(bytes.size(), 4u);
    // Comparing raw bytes fixes the byte order of the tag in the stream, which the decoded value
    // alone would not show.
    EXPECT_EQ(bytes.substr(0, 4), std::string("\x27\x7E\xF0\x0B", 4));
    const DecodedRecord record = RecordDecoder(bytes).Decode();
    EXPECT_EQ(record.Tag, ConvertedRecordWriter::RECORD_TAG);

    // Main text from 0 (8 words, next position 8), custom and meta text
    // from 1008 ("Ann Lee" of the field, "meta" of the unhidden meta
    // field), hidden text after it.
    struct Expected {
        const char* word;
        std::vector<std::uint32_t> positions;
        std::uint16_t bits;
    };
    // Positions run on across sentence ends: "search" is at 0 and again at 4, the first word of
    // the second sentence. Bits add up from independent sources: "documents" is 4 for concept 2,
    // 32 for the summary and 256 for underlining, together 0x124. The words from the custom, meta
    // and hidden text have no such bit and carry class 3 alone.
    const std::vector<Expected> expected = {
        {"search", {0, 4}, TITLE | Concept(1) | SUMMARY},
        {"servers", {1}, SUMMARY | BIG},
        {"index", {2}, SUMMARY | URI},
        {"documents", {3}, Concept(2) | SUMMARY | UNDERLINED},
        {"answers", {5}, SUMMARY},
        {"queries", {6}, SUMMARY | BOLD},
        {"quickly", {7}, SUMMARY},
        {"ann", {1008}, Class(3)},
        {"lee", {1009}, Class(3)},
        {"meta", {1010}, Class(3)},
        {"hidden", {1011}, Class(3)},
        {"words", {1012}, Class(3)},
    };
    // Equal sizes, together with finding each expected word in the loop, prove that the record
    // holds no further term.
    ASSERT_EQ(record.Terms.size(), expected.size());
    for (const Expected& term : expected) {
        SCOPED_TRACE(term.word);
        ASSERT_TRUE(record.Terms.contains(term.word));
        EXPECT_EQ(record.Terms.at(term.word).Positions, term.positions);
        EXPECT_EQ(record.Terms.at(term.word).Weight, term.bits);
    }

    EXPECT_EQ(record.Shingles, (std::vector<std::uint32_t>{7, 9}));

    // Title of 2 words, quality 3 (two "/") + 1 (index.html), English.
    // Word 2 | 4 << 6 | 1 << 9; length class 0 (7 distinct words); the date
    // 1700000000 (0x6553F100); link rank 0; collection 3, source 4.
    const std::uint8_t weight[15] = {0x02, 0x03, 0, 0x00, 0xF1, 0x53, 0x65, 0, 0, 0, 0, 3, 0, 4, 0};
    // The first word is 2 + 256 + 512 = 770, or 0x0302, so the bytes begin with 02 03. The low
    // byte comes first here and in the date, which is why 0x6553F100 reads 00 F1 53 65.
    EXPECT_EQ(std::memcmp(record.Weight, weight, 15), 0);

    ASSERT_EQ(record.Sentences.size(), 2u);
    EXPECT_EQ(record.Sentences[0], spec.Sentences[0]);
    EXPECT_EQ(record.Sentences[1], spec.Sentences[1]);
    EXPECT_EQ(record.Concepts, spec.Concepts);

    // Fields in name order: the merged field with its words and pairs, the
    // integer field alone, the language field with its name.
    ASSERT_EQ(record.Fields.size(), 3u);
    EXPECT_EQ(record.Fields[0].Name, "author");
    EXPECT_EQ(record.Fields[0].Text, "Ann Lee");
    ASSERT_TRUE(record.Fields[0].HasSections);
    // A field counts its positions from 0 in its own value, although the same word stands at 1008
    // among the document's terms.
    EXPECT_EQ(record.Fields[0].Terms.at("ann").Positions, std::vector<std::uint32_t>{0});
    EXPECT_EQ(record.Fields[0].Terms.at("lee").Positions, std::vector<std::uint32_t>{1});
    // With word pairs on, the end of the value is marked by the pair "lee_!" and not by a term
    // "!".
    EXPECT_FALSE(record.Fields[0].Terms.contains("!"));
    EXPECT_EQ(record.Fields[0].PairOrder, (std::vector<std::string>{"ann_lee", "lee_!"}));
    EXPECT_EQ(record.Fields[0].Pairs.at("lee_!").Positions, std::vector<std::uint32_t>{1});
    // The end word brings no weight of its own, so the closing pair weighs what its first word
    // weighs.
    EXPECT_EQ(record.Fields[0].Pairs.at("lee_!").Weight, record.Fields[0].Terms.at("lee").Weight);
    EXPECT_EQ(record.Fields[1].Name, "pages");
    EXPECT_FALSE(record.Fields[1].HasSections);
    EXPECT_EQ(record.Fields[2].Name, "syslanguage");
    EXPECT_EQ(record.Fields[2].Text, "english");
    EXPECT_EQ(record.Fields[2].Pairs.at("english_!").Positions, std::vector<std::uint32_t>{0});

    // Spelling words: the summary's words the spelling predicate keeps.
    std::map<std::u16string, std::uint32_t> spelling;
    // "search" is listed twice because it occurs in both summary sentences, so it counts 2 if the
    // predicate accepts it. Filtering with the converter's own predicate keeps the expectation
    // right when the rules of that predicate change.
    for (const std::u16string word : {u"search", u"answers", u"queries", u"quickly", u"search", u"servers",
                                      u"index", u"documents"})
        if (converter.DidYouMean.IsValid(word, 1))
            ++spelling[word];
    // If the predicate refused all the words, two empty maps would compare equal and the next
    // check would prove nothing.
    EXPECT_FALSE(spelling.empty());
    EXPECT_EQ(record.SpellingWords, spelling);

    // Pairs of the main text in (first, second) order, each at its first
    // word's position, weighted by both words.
    const std::vector<std::string> pairs = {"answers_queries", "documents_search", "index_documents",
                                            "queries_quickly", "search_answers",   "search_servers",
                                            "servers_index"};
    // Eight words give seven pairs. A pair may span a sentence end, as "documents_search" does,
    // but the last word "quickly" starts none: it is joined neither to an end word nor to the
    // custom text that follows. The words of the custom and hidden text form no pairs here either.
    EXPECT_EQ(record.PairOrder, pairs);
    EXPECT_EQ(record.Pairs.at("search_servers").Positions, std::vector<std::uint32_t>{0});
    EXPECT_EQ(record.Pairs.at("documents_search").Positions, std::vector<std::uint32_t>{3});
    EXPECT_EQ(record.Pairs.at("search_servers").Weight,
              Merged(record.Terms.at("search").Weight, record.Terms.at("servers").Weight));
    EXPECT_TRUE(record.Complete);
}

// The document has two sources of text and both yield nothing. The save still succeeds, but it
// ends in the state without content and leaves no bytes, so there is no record to decode.
TEST(ConvertedRecord, NoWordAndNoFieldKeepsNoRecord)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    // The value has words, but the empty state keeps them out although the field is marked for
    // merging. Without that state "kept" and "out" would be terms and the document would have a
    // record.
    document->AddCustomField(CustomField("note", "note", std::string("kept out"), MERGE | CustomField::STATE_IS_EMPTY));
    DeviceTexts texts;
    texts.Main = u" ... ";
    EXPECT_NO_THROW(Save(converter, document, MakeInformation(InformationSpec()), texts));
    EXPECT_EQ(document->State(), ConvertedRecordWriter::STATE_CONVERTED_WITHOUT_CONTENT);
    EXPECT_EQ(document->PreProcessedData().Size(), 0u);
}

// A stored field is enough for a record even when no text yields a word. The counterpart is the
// test above, where the field is marked empty.
TEST(ConvertedRecord, FieldOnlyDocumentKeepsItsRecord)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->AddCustomField(CustomField("pages", "pages", std::int32_t{12}, RESULTS));
    Save(converter, document, MakeInformation(InformationSpec()), DeviceTexts());
    EXPECT_EQ(document->State(), ConvertedRecordWriter::STATE_CONVERTED);
    const DecodedRecord record = Decode(*document);
    EXPECT_TRUE(record.Terms.empty());
    ASSERT_EQ(record.Fields.size(), 1u);
    EXPECT_FALSE(record.Fields[0].HasSections);
    EXPECT_TRUE(record.Complete);
    EXPECT_TRUE(record.Pairs.empty());
}

// Copy protection takes the sentences and concepts out of the stored record after they have done
// their work on the weights: "secret" still gets 2 for concept 1 and 32 for the summary.
TEST(ConvertedRecord, CopyProtectedDocumentHasNoSentencesNorConcepts)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    InformationSpec spec;
    spec.CopyProtected = true;
    spec.Concepts = {u"secret"};
    spec.Sentences = {{u"A secret sentence.", 3, 1}};
    DeviceTexts texts;
    texts.Main = u"a secret sentence";
    Save(converter, document, MakeInformation(spec), texts);
    // The flag was set on the information alone, so finding it on the document shows that saving
    // carries it over.
    EXPECT_TRUE(document->CopyProtection());
    const DecodedRecord record = Decode(*document);
    EXPECT_TRUE(record.Sentences.empty());
    EXPECT_TRUE(record.Concepts.empty());
    // The summary and concepts still weigh the words.
    EXPECT_EQ(record.Terms.at("secret").Weight, Concept(1) | SUMMARY);
}

// A summarized document whose summaries follow the query keeps, after the
// summary's sentences, the other sentences of its main text, scored as
// sentences of the text; any other document keeps its summary alone.
TEST(ConvertedRecord, TheTextsSentencesFollowTheSummary)
{
    using Tolvan::SummarySentence;
    using Stored = std::tuple<std::u16string, std::uint16_t, std::uint16_t>;
    for (const bool contextual : {true, false}) {
        ConverterMembers converter;
        const Vorsk::SmartPtr<Document> document = NewDocument();
        // Summarizing is on in both rounds, so the difference in the result comes from the
        // contextual excerpt setting alone.
        document->Summarize(true);
        document->GenerateContextualExcerpt(contextual);
        InformationSpec spec;
        // A summary's sentence never scores as one of the text.
        spec.Sentences = {{u"Search servers index documents.", 4, SummarySentence::TEXT_SCORE}};
        DeviceTexts texts;
        // The first sentence is also the summary's and must not be stored twice. "Navigation" has
        // no full stop; the line break ends it, and it counts as a sentence of one word.
        texts.Main = u"Search servers index documents. The csv module reads rows.\nNavigation\n";
        Save(converter, document, MakeInformation(spec), texts);
        const DecodedRecord record = Decode(*document);
        // The summary's sentence went in with the score of a text sentence and has to come out
        // with the highest summary score. Otherwise the two kinds could not be told apart by
        // score.
        std::vector<Stored> expected = {
            Stored(u"Search servers index documents.", 4, SummarySentence::MAX_SUMMARY_SCORE)};
        if (contextual) {
            expected.emplace_back(u"The csv module reads rows.", 5, SummarySentence::TEXT_SCORE);
            expected.emplace_back(u"Navigation", 1, SummarySentence::TEXT_SCORE);
        }
        EXPECT_EQ(record.Sentences, expected) << contextual;
    }
}

// With pairs off there is no closing pair to mark the end of a field's value, so the end word
// becomes a term of the field. It takes the position after the last word: "quarterly" 0, "report"
// 1, "!" 2.
TEST(ConvertedRecord, WithoutWordPairsFieldValuesEndWithTheEndWord)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->AddCustomField(CustomField("subject", "subject", std::string("Quarterly report"), CREATE));
    DeviceTexts texts;
    texts.Main = u"plain text";
    Save(converter, document, MakeInformation(InformationSpec()), texts);
    const std::string bytes = RecordBytes(*document);
    // A record without pairs still closes with four zero bytes.
    EXPECT_EQ(bytes.substr(bytes.size() - 4), std::string(4, '\0'));
    const DecodedRecord record = RecordDecoder(bytes).Decode();
    EXPECT_TRUE(record.Pairs.empty());
    ASSERT_EQ(record.Fields.size(), 1u);
    const DecodedField& field = record.Fields[0];
    EXPECT_TRUE(field.Pairs.empty());
    ASSERT_TRUE(field.Terms.contains("!"));
    EXPECT_EQ(field.Terms.at("!").Positions, std::vector<std::uint32_t>{2});
    EXPECT_EQ(field.Terms.at("quarterly").Positions, std::vector<std::uint32_t>{0});
    // Field words are not the document's.
    EXPECT_FALSE(record.Terms.contains("quarterly"));
}

TEST(ConvertedRecord, WordsOf65535BytesAndMoreTakeTheLongLength)
{
    ConverterMembers converter;
    // Raises the limit to 131072 so that it does not interfere with the longest word here, which
    // has 70000 characters.
    converter.Config.SetMaximumWordLength(0x20000);
    const Vorsk::SmartPtr<Document> document = NewDocument();
    DeviceTexts texts;
    // The lengths lie on both sides of the switch: 65534 is the last that fits the short form,
    // 65535 is the first to need the long one. The remainder picks another letter for each word:
    // c, a and b.
    for (std::size_t length : {65534u, 65535u, 70000u})
        texts.Main += std::u16string(length, static_cast<char16_t>(u'a' + length % 3)) + u" ";
    Save(converter, document, MakeInformation(InformationSpec()), texts);
    const DecodedRecord record = Decode(*document);
    ASSERT_EQ(record.Terms.size(), 3u);
    for (const auto& [word, term] : record.Terms)
        EXPECT_TRUE(word.size() == 65534 || word.size() == 65535 || word.size() == 70000) << word.size();
    // The decoder found each length where the record's string form puts
    // it; check the marker itself in the raw bytes too.
    const std::string bytes = RecordBytes(*document);
    // Two FF bytes announce the long form and a 32-bit length follows, low byte first: 65535 is FF
    // FF 00 00, and 70000 is 0x11170, or 70 11 01 00. The explicit size 6 is needed because the
    // literal contains zero bytes, at which a plain C string would end.
    EXPECT_NE(bytes.find(std::string("\xFF\xFF\xFF\xFF\x00\x00", 6)), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\xFF\xFF\x70\x11\x01\x00", 6)), std::string::npos);
}

// The words stand at alpha 0, beta 1, beta 2 and alpha 3. This gives alpha_beta at 0, beta_beta at
// 1 across the full stop, and beta_alpha at 2, listed by first word and then by second.
TEST(ConvertedRecord, PairsOfTheSameWordsInBothOrdersAreDistinct)
{
    ConverterMembers converter;
    converter.Config.SetGenerateNextWords(true);
    const Vorsk::SmartPtr<Document> document = NewDocument();
    DeviceTexts texts;
    texts.Main = u"alpha beta. beta alpha";
    Save(converter, document, MakeInformation(InformationSpec()), texts);
    const DecodedRecord record = Decode(*document);
    EXPECT_EQ(record.PairOrder, (std::vector<std::string>{"alpha_beta", "beta_alpha", "beta_beta"}));
    EXPECT_EQ(record.Pairs.at("alpha_beta").Positions, std::vector<std::uint32_t>{0});
    EXPECT_EQ(record.Pairs.at("beta_alpha").Positions, std::vector<std::uint32_t>{2});
}

// A word keeps at most 4096 positions, and the main text uses them up for "busy". The "busy" of
// the field at 5096 is therefore not recorded, but it still takes up its place, which puts "other"
// at 5097.
TEST(ConvertedRecord, PositionLimitHoldsAcrossTheCustomText)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->AddCustomField(CustomField("tags", "tags", std::string("busy other"), MERGE));
    DeviceTexts texts;
    for (int i = 0; i < 4096; ++i)
        texts.Main += u"busy ";
    Save(converter, document, MakeInformation(InformationSpec()), texts);
    const DecodedRecord record = Decode(*document);
    const std::vector<std::uint32_t>& busy = record.Terms.at("busy").Positions;
    ASSERT_EQ(busy.size(), 4096u);
    EXPECT_EQ(busy.back(), 4095u);
    // The custom text starts 1000 positions after the main text's end.
    EXPECT_EQ(record.Terms.at("other").Positions, std::vector<std::uint32_t>{4096 + 1000 + 1});
}

// Hiding goes by the field's name and not by whether it has a value. The empty "subject" adds no
// words itself and still keeps "meta subject" out. "body" takes position 0, so "acme" lands at 1 +
// 1000.
TEST(ConvertedRecord, EmptyMergedFieldStillHidesItsMetaField)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->IndexMeta(true);
    document->AddCustomField(CustomField("subject", "subject", std::string("hidden value"),
                                         MERGE | CustomField::STATE_IS_EMPTY));
    InformationSpec spec;
    spec.Fields = {{"Subject", Vorsk::Variant(std::string("meta subject"))},
                   {"Company", Vorsk::Variant(std::string("acme"))}};
    DeviceTexts texts;
    texts.Main = u"body";
    Save(converter, document, MakeInformation(spec), texts);
    const DecodedRecord record = Decode(*document);
    EXPECT_FALSE(record.Terms.contains("hidden"));
    EXPECT_FALSE(record.Terms.contains("meta"));
    EXPECT_EQ(record.Terms.at("acme").Positions, std::vector<std::uint32_t>{1 + 1000});
}

// ---- Stops ---------------------------------------------------------------------

// A buffer that raises a stop flag when first read.
class StopOnRead : public Vorsk::BinaryStreamBufWrapper {
public:
    // Keeps a reference to the flag, so the converter that owns the flag has to outlive this
    // buffer.
    StopOnRead(Vorsk::BinaryStreamBuf& wrapped, std::atomic<bool>& stop) : BinaryStreamBufWrapper(wrapped), m_Stop(stop)
    {
        CopyThroughGet();
    }

protected:
    // Raises the flag first and then reads as usual, so the caller gets its data. The conversion
    // must end because the writer looks at the flag, not because a read failed. Later reads merely
    // set the flag again.
    std::uint32_t vGet(void* destination, std::uint32_t count) override
    {
        m_Stop = true;
        return BinaryStreamBufWrapper::vGet(destination, count);
    }

private:
    std::atomic<bool>& m_Stop;
};

// A spelling predicate that raises a stop flag.
class StopOnPredicate : public VorskLanguage::WordsExtractorPredicateBase {
public:
    explicit StopOnPredicate(std::atomic<bool>& stop) : m_Stop(stop) {}
    // Can be const although it raises the flag, because the member is a reference and the flag
    // itself lies outside the object. It answers true, so the word under test is not refused.
    bool IsValid(const std::u16string&, std::int32_t) const override
    {
        m_Stop = true;
        return true;
    }

private:
    std::atomic<bool>& m_Stop;
};

// The cases differ in where the flag goes up. Whatever the place, the save must end in
// ConversionStoppedException and the document must stay unprocessed. The old record data survives
// a stop in the main text, the spelling words or the hidden text, and is already gone when the
// bold text is read.
TEST(ConvertedRecord, StopsAtEachCheck)
{
    // Where the stop is raised; whether PreProcessedData is cleared by then.
    enum Where { BEFORE, MAIN_TEXT, SPELLING_WITH_FIELD, SPELLING_WITHOUT_FIELD, HIDDEN_TEXT, BOLD_TEXT };
    const struct {
        Where where;
        bool cleared;
    } cases[] = {{BEFORE, false},     {MAIN_TEXT, false},   {SPELLING_WITH_FIELD, false},
                 {SPELLING_WITHOUT_FIELD, false}, {HIDDEN_TEXT, false}, {BOLD_TEXT, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.where));
        ConverterMembers converter;
        // Without the spelling lexicon there would be no spelling step for the predicate to stop.
        converter.Config.SetGenerateWordCorrectorLexicon(true);
        StopOnPredicate predicate(converter.Stop);
        // Installed for the two spelling cases only. In the other cases it would raise the flag
        // itself and hide whether the intended buffer did.
        if (c.where == SPELLING_WITH_FIELD || c.where == SPELLING_WITHOUT_FIELD)
            converter.Predicate = &predicate;
        const Vorsk::SmartPtr<Document> document = NewDocument();
        // A field to merge makes the step after the spelling words a different one, so the stop is
        // tried with and without it.
        if (c.where == SPELLING_WITH_FIELD)
            document->AddCustomField(CustomField("tags", "tags", std::string("tag"), MERGE));
        // Leaves three bytes as a marker: size 3 afterwards means that the old data was not
        // touched, size 0 that it was cleared.
        document->PreProcessedData().Write("old", 3);
        InformationSpec spec;
        // Supplies the summary words that the spelling predicate is asked about.
        spec.Sentences = {{u"Summary sentence here.", 3, 1}};

        Vorsk::ByteStreamBuf main(Utf16Bytes(u"main text words"));
        Vorsk::ByteStreamBuf hidden(Utf16Bytes(u"hidden words"));
        Vorsk::ByteStreamBuf bold(Utf16Bytes(u"bold"));
        Vorsk::ByteStreamBuf empty1, empty2;
        // The three stopping buffers exist in every case, but they raise the flag only when read,
        // so the ones that are not passed on have no effect.
        StopOnRead stoppingMain(main, converter.Stop);
        StopOnRead stoppingHidden(hidden, converter.Stop);
        StopOnRead stoppingBold(bold, converter.Stop);
        // Starts with the flag up in the first case and down in the others, where the chosen
        // buffer or predicate raises it during the call.
        converter.Stop = c.where == BEFORE;
        Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry());
        // The casts give both branches of the conditional a common type; the wrapper and the byte
        // buffer are different classes, and the writer takes either by reference to their base.
        EXPECT_THROW(converter.Writer().SaveDocumentText(
                         document, MakeInformation(spec),
                         c.where == MAIN_TEXT ? static_cast<Vorsk::BinaryStreamBuf&>(stoppingMain) : main, empty1,
                         empty2, c.where == BOLD_TEXT ? static_cast<Vorsk::BinaryStreamBuf&>(stoppingBold) : bold,
                         c.where == HIDDEN_TEXT ? static_cast<Vorsk::BinaryStreamBuf&>(stoppingHidden) : hidden,
                         entry),
                     ConversionStoppedException);
        // Holds for the last case too: clearing the old data does not change the state.
        EXPECT_EQ(document->State(), Document::NOT_PROCESSED);
        EXPECT_EQ(document->PreProcessedData().Size(), c.cleared ? 0u : 3u);
    }
}

// Language 1 is accepted as English in the first test, while 3 is refused. The refusal comes
// before the document is changed, so its state and its three old bytes remain.
TEST(ConvertedRecord, UnsupportedLanguageLeavesTheDocumentAlone)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    document->PreProcessedData().Write("old", 3);
    InformationSpec spec;
    spec.Detected = true;
    spec.Language = 3;
    DeviceTexts texts;
    texts.Main = u"some text";
    EXPECT_THROW(Save(converter, document, MakeInformation(spec), texts), UnsupportedLanguageException);
    EXPECT_EQ(document->State(), Document::NOT_PROCESSED);
    EXPECT_EQ(document->PreProcessedData().Size(), 3u);
}

TEST(ConvertedRecord, ConverterRatios)
{
    using namespace ZorvoConvertersNS;
    // The ratios are compared exactly, without a tolerance. This works as long as the writer
    // returns the same literals; a ratio that is calculated could differ in its last bits.
    const std::pair<CONVERTER_TYPE_ENUM, double> rows[] = {
        {CONVERTER_TYPE_VOID, 0.99}, {CONVERTER_TYPE_XML, 0.99},   {CONVERTER_TYPE_ZIP, 0.97},
        {CONVERTER_TYPE_VSD, 0.9},   {CONVERTER_TYPE_CUSTOM, 0.75}, {CONVERTER_TYPE_DOC, 0.6},
        {CONVERTER_TYPE_HTML, 0.6},  {CONVERTER_TYPE_PDF, 0.6},    {CONVERTER_TYPE_WP, 0.6},
        {CONVERTER_TYPE_TXT, 0.55},  {CONVERTER_TYPE_RTF, 0.3},    {CONVERTER_TYPE_RECORD, 0.25},
        {CONVERTER_TYPE_PPT, 0.25},  {CONVERTER_TYPE_XLS, 0.25},   {CONVERTER_TYPE_NONE, 0.0}};
    for (const auto& [type, ratio] : rows)
        EXPECT_EQ(ConvertedRecordWriter::GetConverterRatio(type), ratio) << type;
}

} // namespace ConvertedRecordWriterTests

namespace ConvertedRecordWriterTests {

// A main text beyond the prepared text's memory window goes through the
// compressed buffers; the words come out the same, and the reading
// reports progress.
TEST(ConvertedRecord, LargeMainTextThroughTheCompressedBuffers)
{
    ConverterMembers converter;
    const Vorsk::SmartPtr<Document> document = NewDocument();
    DeviceTexts texts;
    // 17 characters a round make 170000, and with "omega" 170005, or 340010 bytes in UTF-16. The
    // assertion below makes sure that this exceeds the window of 262144 bytes; a shorter text
    // would pass the test without reaching the compressed buffers.
    for (int i = 0; i < 10000; ++i)
        texts.Main += u"Alpha beta gamma ";
    texts.Main += u"omega";
    ASSERT_GT(texts.Main.size() * 2, 262144u);
    const auto entry = Save(converter, document, MakeInformation(InformationSpec()), texts);
    const DecodedRecord record = Decode(*document);
    ASSERT_EQ(record.Terms.size(), 4u);
    // The limit of 4096 positions for a word holds on this path too, although "alpha" occurs 10000
    // times.
    EXPECT_EQ(record.Terms.at("alpha").Positions.size(), 4096u);
    EXPECT_EQ(record.Terms.at("gamma").Positions.front(), 2u);
    // "gamma" is the third word of each round, at 3 * i + 2. The last round kept is number 4095,
    // which gives 12287.
    EXPECT_EQ(record.Terms.at("gamma").Positions.back(), 3u * 4095 + 2);
    // Words beyond the limit still count for the numbering, so "omega" follows 30000 words
    // although most of their positions were dropped.
    EXPECT_EQ(record.Terms.at("omega").Positions, std::vector<std::uint32_t>{30000});
    // This is class 3 on a word of the main text, so the class does not mark custom or hidden
    // text.
    EXPECT_EQ(record.Terms.at("omega").Weight, 0x3000);
    EXPECT_EQ(entry->GetProgress(), 1.0);
}

} // namespace ConvertedRecordWriterTests
