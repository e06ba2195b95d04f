// Records written by SaveDocumentText for a sample of python3.11-doc's
// pages, converted by the HTML converter, go into an index slice through
// its transactions writer; after the commit every page is found by its own
// rarest word, and comes back with the summary sentences of its record.

#include "../ConvertedRecordPages.h"
#include "../ConvertedRecordTestSupport.h"

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include <Tolvan/Document.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskCore/VorskLogCallInterface.h>

#include <Platform/Utf8.h>

#include "VorskTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ConvertedRecordIndexTests {

using namespace Tolvan;
using namespace Tolvan::Testing;

// Follows real pages from converted record to query result. Each page is saved into a document,
// decoded again as the expected value, and added to the slice; queries run only after the whole
// batch is committed. The decoded records and the pages share one index, and the word counts
// collected while adding later predict how many results a query must have. The constant is the
// number of pages aimed at.
constexpr std::size_t SAMPLE_PAGES = 40;

// Fulfils the log interface the engine asks for and drops what it receives.
class NullLog : public Vorsk::LogCallInterface {
public:
    void EntryAdded(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryClosed(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryCancelled(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>) override {}
    void EntryChanged(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>, EntryChanges) override {}
};

// Reads the bytes as 16-bit units in the machine's own byte order and copies them. The division by
// 2 leaves out an odd last byte.
std::u16string Units(const std::string& bytes)
{
    return std::u16string(reinterpret_cast<const char16_t*>(bytes.data()), bytes.size() / 2);
}

TEST(ConvertedRecordIndex, PythonDocPagesAreFoundByTheirOwnWords)
{
    const std::vector<std::string> files = ConvertedRecordPages::HtmlFiles();
    if (files.empty())
        GTEST_SKIP() << "python3.11-doc is not installed";
    // The step spreads the sample over the file list: 500 files give 500 / 40 = 12. With fewer
    // than 40 files the division gives 0, which the maximum raises to 1.
    const std::vector<ConvertedRecordPages::Page> pages = ConvertedRecordPages::ConvertAll(
        ConvertedRecordPages::Sample(files, std::max<std::size_t>(1, files.size() / SAMPLE_PAGES), SAMPLE_PAGES));
    // Fewer than 20 converted pages would make the word frequencies say little, so the test stops.
    ASSERT_GE(pages.size(), SAMPLE_PAGES / 2);

    // Declared before the slice, as the log is, so that both outlive the engine even when an
    // assertion returns early.
    Vorsk::Testing::ScratchDirectory scratch;
    KeywordIndexEngineConfig config(1, 2, 3);
    config.SetIndexFilesPath(Platform::WidenUtf8(scratch.File("slice")));
    config.SetDocumentLevelSecurity(false);
    config.SetEnableWordCorrectorLexicon(false);
    config.SetEnableWildcards(false);
    Vorsk::SmartPtr<NullLog> log(new NullLog());
    auto slice = std::make_unique<KeywordIndexEngine>(config, RankingEngineConfig());
    slice->Initialize(log.Get());
    // The same collection number as the documents get below, registered before the slice starts.
    slice->AddSupportedCollection(1);
    slice->Start(false);

    ConverterMembers converter;
    converter.Config.SetGenerateNextWords(true);
    converter.Config.SetGenerateWordCorrectorLexicon(true);
    std::vector<DecodedRecord> records;
    std::map<std::string, std::size_t> documentFrequency;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        const ConvertedRecordPages::Page& page = pages[i];
        SCOPED_TRACE(Platform::NarrowToUtf8(page.URI));
        Vorsk::SmartPtr<Document> document(new Document(page.URI, page.Title, Vorsk::DateTime(1700000000)));
        document->SetCollectionID(1);
        document->SetSourceID(1);
        const DeviceTexts texts{Units(page.Main), Units(page.Underlined), Units(page.BigFont), Units(page.Bold),
                                Units(page.Hidden)};
        Save(converter, document, page.Information, texts);
        ASSERT_EQ(document->State(), ConvertedRecordWriter::STATE_CONVERTED);
        // Kept in the order of the pages, so records[i] is what pages[i] should give back. The
        // loop below adds one per term entry and not per position, which makes the sum a number of
        // pages.
        records.push_back(Decode(*document));
        for (const auto& [word, term] : records.back().Terms)
            ++documentFrequency[word];
        slice->AddDocument(Vorsk::SmartPtrToConst<Document>(document.Get()), static_cast<std::uint32_t>(1000 + i));
    }
    // The queries come after all three steps, so they see the complete batch and the frequencies
    // counted above are final.
    slice->PreCommit();
    slice->Commit();
    slice->Flush();

    for (std::size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(Platform::NarrowToUtf8(pages[i].URI));
        // The page's rarest word in the sample (the longest among equals),
        // from a position of the main text.
        std::string best;
        for (const auto& [word, term] : records[i].Terms) {
            // Leaves out words without a position, words whose first listed position is 1000 or
            // more, and words shorter than three bytes.
            if (term.Positions.empty() || term.Positions.front() >= 1000 || word.size() < 3)
                continue;
            // A word in one page beats a word in two, whatever their lengths; between two words in
            // one page each, 12 bytes beat 8. On a full tie the earlier word stays.
            if (best.empty() || documentFrequency[word] < documentFrequency[best] ||
                (documentFrequency[word] == documentFrequency[best] && word.size() > best.size()))
                best = word;
        }
        ASSERT_FALSE(best.empty());
        std::vector<IndexedDocumentWeight> results;
        std::uint32_t total = 0, filtered = 0;
        double seconds = 0;
        std::vector<std::u16string> ignored;
        KeywordIndexEngine::QueryCorrections corrections;
        corrections.push_back(Vorsk::SmartPtr<QueryCorrection>(new QueryCorrection()));
        QueryException error;
        bool optimized = false;
        slice->PerformQuery(Platform::WidenUtf8(best), u"", KeywordIndexEngine::Identities(),
                            Vorsk::FastVector<std::uint16_t>(), results, 0,
                            static_cast<std::uint32_t>(pages.size()), 0, false, false, SORT_BY_RELEVANCE, u"", false,
                            total, filtered, seconds, ignored, corrections, error, optimized);
        // The total must match exactly: a lower one means a page was not indexed under the word, a
        // higher one that the word matched a page whose record lacks it.
        EXPECT_EQ(total, documentFrequency[best]) << best;
        // Searches by address because other pages may share the word; the page has to be among the
        // results, not first.
        const auto found = std::find_if(results.begin(), results.end(), [&](const IndexedDocumentWeight& result) {
            return Platform::WidenUtf8(result.GetDocument()->GetURI()) == pages[i].URI;
        });
        ASSERT_NE(found, results.end()) << best;
        const auto& sentences = found->GetDocument()->GetSummarySentence();
        // Ends the test on a difference in number, since the loop below uses one index for both
        // lists.
        ASSERT_EQ(sentences.size(), records[i].Sentences.size());
        for (std::size_t s = 0; s < sentences.size(); ++s)
            EXPECT_EQ(sentences[s].Sentence(), std::get<0>(records[i].Sentences[s]));
    }
    std::size_t withSentences = 0;
    for (const DecodedRecord& record : records)
        withSentences += !record.Sentences.empty();
    // Two empty sentence lists also compare equal, so at least half the records must have
    // sentences for the comparison above to mean something.
    EXPECT_GE(withSentences, records.size() / 2);
    // Closes the engine while its log and its folder still exist.
    slice.reset();
}

} // namespace ConvertedRecordIndexTests
