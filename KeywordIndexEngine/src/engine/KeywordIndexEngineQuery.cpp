// A slice's query: the documents the caller may see (collections, then
// access rights, which root passes), the answer from the query cache or computed (preprocess,
// parse, did-you-mean, evaluate, rank, pin), then a walk over the ranked
// list that loads documents, drops near-duplicates and builds the page
// with contextual summaries; a computed answer is cached.
//
// For a caller other than root and the administrators, the answer is
// computed as over an index that holds only the documents it may see: a
// word none of them holds is absent, the documents per word and the
// document count that weights and scores are made of are theirs, and so
// are the wildcard words kept and the corrections proposed. The answer is
// cached under the caller's identities, so no other caller reads it.
//
// Identical queries that arrive together are computed once: the first
// registers its key as pending, the others wait for it and then read the
// cache. The answer a query computed is stored only if the cache was not
// emptied meanwhile (see SliceQueryCache.h), so a cached answer is always
// the one the current stores and settings give.
//
// "@dumpcache" as the expression writes the cache's list ("DumpCache.txt"
// in the index folder, UTF-8, mode 0600) when the debug switch
// KYTO_DUMP_QUERY_CACHE.FLAG is on (Platform/DebugFlags.h), and runs as an
// ordinary query either way: the list holds other users' queries and
// identities.

#include <KeywordIndexEngine/KeywordIndexEngine.h>

#include "query/KIEQueryParse.h"
#include "query/KIEQueryPrinter.h"
#include "OperationFailures.h"
#include "files/SliceConfigReadLock.h"
#include "SliceCommonSentences.h"
#include "SliceEvaluationView.h"
#include "SlicePageDocuments.h"
#include "SliceResultSummaries.h"
#include "query/TermDocumentEvaluator.h"

#include <KeywordIndexEngine/ContextualSummary.h>
#include <KeywordIndexEngine/FileCollections.h>
#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileSecurity.h>
#include <KeywordIndexEngine/FixedResults.h>
#include <KeywordIndexEngine/KIEException.h>
#include <KeywordIndexEngine/KIEQueryPreprocessor.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>
#include <KeywordIndexEngine/QueryCacheEntry.h>
#include <KeywordIndexEngine/RankingEngine.h>
#include <KeywordIndexEngine/RotatedLexicon.h>

#include <Platform/DebugFlags.h>
#include <Platform/Utf8.h>

#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>

#include <VorskAlgo/VorskShingleBagIndex.h>

#include <VorskBase/VorskString.h>
#include <VorskCore/VorskBitVector.h>

#include <antlr/ANTLRException.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace Tolvan {

namespace SliceQueryDetail {

constexpr const char16_t* DUMP_QUERY = u"@dumpcache";
constexpr const char* DUMP_SWITCH = "KYTO_DUMP_QUERY_CACHE.FLAG";
constexpr const char* DUMP_FILE = "/DumpCache.txt";
// The walk gives up after this many near-duplicates in a row.
constexpr std::uint32_t MAX_CONSECUTIVE_DUPLICATES = 1000;

// Writes `text` as UTF-8 to `path` (created 0600, or truncated and made
// 0600); a file that cannot be written is left as it is.
void WriteDumpFile(const std::string& path, const std::u16string& text)
{
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (file < 0)
        return;
    ::fchmod(file, 0600);
    const std::string bytes = Platform::NarrowToUtf8(text);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(file, bytes.data() + written, bytes.size() - written);
        if (done < 0 && errno == EINTR)
            continue;
        if (done <= 0)
            break;
        written += static_cast<std::size_t>(done);
    }
    ::close(file);
}

// A stop word as the summaries compare it: ligatures spelled in lower
// case, the language's table below 256, the library's case table above.
std::u16string LowerCasedStopWord(const std::u16string& word)
{
    std::u16string lower;
    lower.reserve(word.size());
    for (const char16_t c : word) {
        if (const VorskLanguage::Language::Ligature* ligature = VorskLanguage::Language::m_msHighCharMap.Find(c))
            lower.append(ligature->lower);
        else if (c < 256)
            lower.push_back(static_cast<char16_t>(VorskLanguage::Language::m_CharArray[c].lower));
        else
            lower.push_back(Vorsk::ToLower(c));
    }
    return lower;
}

void LowerTotal(std::uint32_t& total)
{
    if (total != 0)
        --total;
}

} // namespace SliceQueryDetail

// The settings a query reads once, at its start.
struct KeywordIndexEngine::QuerySettings {
    std::uint32_t DuplicateFactor = 0;
    bool DocumentLevelSecurity = false;
    bool WordCorrector = false;
    bool HighlightStopWords = false;
    std::uint32_t MaxTerms = 0;
    std::uint32_t WildcardTerms = 0;
    std::uint32_t CacheSize = 0;
};

bool KeywordIndexEngine::PerformQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                                      const Identities& identities, const CollectionIDs& collections,
                                      std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
                                      std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates,
                                      bool optimize, SortCriteria sort, const std::u16string& preferredLanguage,
                                      bool useWildcards, std::uint32_t& totalResults,
                                      std::uint32_t& totalResultsFiltered, double& elapsedSeconds,
                                      std::vector<std::u16string>& ignoredWords, QueryCorrections& corrections,
                                      QueryException& queryError, bool& optimized) const
{
    return Query(expression, advancedExpression, identities, collections, results, firstResult, resultCount,
                 offsetLocalGMT, filterDuplicates, optimize, sort, preferredLanguage, useWildcards, totalResults,
                 totalResultsFiltered, elapsedSeconds, ignoredWords, corrections, queryError, optimized, nullptr);
}

bool KeywordIndexEngine::PerformQueryDeferringSummaries(
    const std::u16string& expression, const std::u16string& advancedExpression, const Identities& identities,
    const CollectionIDs& collections, std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
    std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates, bool optimize, SortCriteria sort,
    const std::u16string& preferredLanguage, bool useWildcards, std::uint32_t& totalResults,
    std::uint32_t& totalResultsFiltered, double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
    QueryCorrections& corrections, QueryException& queryError, bool& optimized,
    std::shared_ptr<const ResultSummaries>& summaries) const
{
    summaries.reset();
    return Query(expression, advancedExpression, identities, collections, results, firstResult, resultCount,
                 offsetLocalGMT, filterDuplicates, optimize, sort, preferredLanguage, useWildcards, totalResults,
                 totalResultsFiltered, elapsedSeconds, ignoredWords, corrections, queryError, optimized, &summaries);
}

bool KeywordIndexEngine::Query(const std::u16string& expression, const std::u16string& advancedExpression,
                               const Identities& identities, const CollectionIDs& collections,
                               std::vector<IndexedDocumentWeight>& results, std::uint32_t firstResult,
                               std::uint32_t resultCount, std::int32_t offsetLocalGMT, bool filterDuplicates,
                               bool optimize, SortCriteria sort, const std::u16string& preferredLanguage,
                               bool useWildcards, std::uint32_t& totalResults, std::uint32_t& totalResultsFiltered,
                               double& elapsedSeconds, std::vector<std::u16string>& ignoredWords,
                               QueryCorrections& corrections, QueryException& queryError, bool& optimized,
                               std::shared_ptr<const ResultSummaries>* deferred) const
{
    return OperationFailures::Logged(m_Log, u" : KeywordIndexEngine::PerformQuery", [&] {
        const bool filtering = filterDuplicates && m_DocumentsWithShingles != 0;
        QuerySettings settings;
        m_Config->ReadLocked([&](const KeywordIndexEngineConfig& config) {
            settings.DuplicateFactor = config.GetDocumentDuplicateFactor();
            settings.DocumentLevelSecurity = config.GetDocumentLevelSecurity();
            settings.WordCorrector = config.GetEnableWordCorrectorLexicon();
            settings.HighlightStopWords = config.GetHighlightStopWords();
            settings.MaxTerms = config.GetMaximumTermsPerQuery();
            settings.WildcardTerms = config.GetWildcardsNumberOfTerms();
            settings.CacheSize = config.GetQueryCacheSize();
        });

        const VorskThread::ReadLockScope state(m_StateLock);
        CheckState(CHECK_STARTED);

        if (expression == SliceQueryDetail::DUMP_QUERY && Platform::IsDebugFlagSet(SliceQueryDetail::DUMP_SWITCH))
            DumpQueryCache(settings.CacheSize);

        const auto start = std::chrono::steady_clock::now();
        // Noted before any store is read: an answer is cached only if the
        // cache was not emptied since.
        const std::uint64_t generation = m_QueryCache.GetGeneration();

        Vorsk::BitVector allowed;
        GetAllowedDocuments(identities, collections, settings.DocumentLevelSecurity, allowed);
        const bool countAllowedOnly = !FileSecurity::CountsEveryDocument(identities);

        QueryCacheKey key;
        key.Sort = sort;
        key.Text = QueryCacheKey::QueryText(expression, advancedExpression);
        key.Optimize = optimize;
        key.UseWildcards = useWildcards;
        key.PreferredLanguage = preferredLanguage;
        key.Collections = collections;
        key.Identities = identities;

        m_PendingQueries.WaitFor(key);
        // The caller supplies this slice's correction last; a list without
        // one gets it.
        if (corrections.empty())
            corrections.push_back(Vorsk::SmartPtr<QueryCorrection>(new QueryCorrection()));
        else if (!corrections.back())
            corrections.back() = Vorsk::SmartPtr<QueryCorrection>(new QueryCorrection());

        std::vector<std::u16string> stopWordsToHighlight;
        QueryCacheEntryPtr answer = m_QueryCache.Lookup(key);
        Vorsk::SmartPtr<QueryCacheEntry> computed;
        VorskThread::EventHandle pending;
        if (answer) {
            ignoredWords = answer->IgnoredWords;
            for (const std::u16string& word : answer->IgnoredWords)
                stopWordsToHighlight.push_back(Vorsk::ToLower(word));
            totalResults = totalResultsFiltered = answer->TotalResults;
            queryError = answer->Error;
            if (!answer->Corrections.empty())
                *corrections.back() = answer->Corrections.back();
            optimized = answer->Optimized;
        } else {
            pending = m_PendingQueries.Register(key);
        }

        try {
            if (!answer) {
                computed = new QueryCacheEntry();
                const std::uint64_t pageEnd = std::uint64_t{firstResult} + resultCount;
                ComputeQuery(expression, advancedExpression, allowed, countAllowedOnly, offsetLocalGMT, optimize, sort,
                             preferredLanguage, useWildcards,
                             static_cast<std::uint32_t>(std::min<std::uint64_t>(pageEnd, 0xFFFFFFFF)), settings,
                             ignoredWords, stopWordsToHighlight, corrections, queryError, optimized, *computed);
                totalResults = totalResultsFiltered = computed->TotalResults;
                answer = computed;
            }

            // Noted before any document is loaded: one loaded across a
            // change of the stores is not kept.
            const std::uint64_t pageGeneration = m_PageDocuments->GetGeneration();
            // The slice's common sentences, read when the first document
            // of the page is prepared; a sample skips a document that
            // cannot be read (a page reports it).
            const auto common = [this] {
                return m_CommonSentences->Current(
                    GetNumberOfDocuments(), GetCurrentDocumentID(),
                    [this](std::uint32_t sliceID) -> Vorsk::SmartPtrToConst<IndexedDocument> {
                        try {
                            return LoadIndexedDocument(sliceID);
                        } catch (const Vorsk::BaseException&) {
                            return {};
                        } catch (const std::exception&) {
                            return {};
                        }
                    });
            };
            auto summaries = std::make_shared<SliceResultSummaries>(
                m_StateLock, m_SliceLanguage, m_SliceStopWords, *m_PageDocuments, pageGeneration, common, answer,
                stopWordsToHighlight, settings.HighlightStopWords);
            const bool duplicates = BuildResults(*answer, filtering, settings, *summaries, deferred != nullptr, sort,
                                                 firstResult, resultCount, results, totalResults,
                                                 totalResultsFiltered);
            if (deferred != nullptr)
                *deferred = std::move(summaries);
            totalResults = std::min(totalResults, GetNumberOfDocuments());

            const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - start);
            elapsedSeconds = static_cast<double>(std::max<std::int64_t>(0, elapsed.count())) / 1000.0;

            if (computed) {
                computed->IgnoredWords = ignoredWords;
                for (const Vorsk::SmartPtr<QueryCorrection>& correction : corrections)
                    computed->Corrections.push_back(correction ? *correction : QueryCorrection());
                computed->Error = queryError;
                computed->Optimized = optimized;
                computed->Seal(key);
                computed->Touch();
                m_QueryCache.Store(key, computed, settings.CacheSize, generation);
                m_PendingQueries.Finish(key, pending);
            }
            return duplicates;
        } catch (...) {
            if (pending)
                m_PendingQueries.Finish(key, pending);
            throw;
        }
    });
}

void KeywordIndexEngine::GetAllowedDocuments(const Identities& identities, const CollectionIDs& collections,
                                             bool documentLevelSecurity, Vorsk::BitVector& allowed) const
{
    m_Collections->GetValidDocuments(collections, allowed);
    if (documentLevelSecurity && !allowed.empty() && !FileSecurity::ReadsEveryDocument(identities)) {
        Vorsk::BitVector readable;
        if (m_Security)
            m_Security->GetValidDocuments(identities, readable);
        allowed &= readable;
    }
}

void KeywordIndexEngine::DumpQueryCache(std::uint32_t sizeLimit) const
{
    const std::string folder =
        m_Config->ReadLocked([](const KeywordIndexEngineConfig& config) { return config.GetIndexFilesPathAsString(); });
    SliceQueryDetail::WriteDumpFile(folder + SliceQueryDetail::DUMP_FILE, m_QueryCache.DumpText(sizeLimit));
}

void KeywordIndexEngine::ComputeQuery(const std::u16string& expression, const std::u16string& advancedExpression,
                                      const Vorsk::BitVector& allowed, bool countAllowedOnly,
                                      std::int32_t offsetLocalGMT, bool optimize, SortCriteria sort, const std::u16string& preferredLanguage, bool useWildcards,
                                      std::uint32_t maxResults, const QuerySettings& settings,
                                      std::vector<std::u16string>& ignoredWords,
                                      std::vector<std::u16string>& stopWordsToHighlight,
                                      QueryCorrections& corrections, QueryException& queryError, bool& optimized,
                                      QueryCacheEntry& answer) const
{
    optimized = false;
    answer.TotalResults = 0;
    std::u16string preprocessed;
    KIEQueryPreprocessor::Preprocess(expression + u' ' + advancedExpression, m_SliceLanguage,
                                     QueryCharacters(useWildcards), preprocessed);
    const std::string utf8 = KIEQueryNarrowText(preprocessed);
    // Nothing but blanks (the characters the language does not know become
    // spaces) is an empty query.
    if (utf8.find_first_not_of(" \t\r\n") == std::string::npos)
        return;

    KIEQueryTree tree;
    try {
        ParsePreprocessedQueryTree(utf8, tree);
    } catch (const QueryException& error) {
        queryError = error;
    } catch (const antlr::ANTLRException&) {
        // The recogniser's own errors are dropped: the tree built so far
        // is evaluated.
    }
    // The optimised road ranks by relevance only.
    const bool optimise = sort == SORT_BY_RELEVANCE && optimize && IsSimpleQuery(tree.Root());
    const bool adjacency = m_Ranking->GetConfig().GetAdjacencyMult() > 0;

    const Vorsk::SmartPtrToConst<Lexicon> lexicon(m_TermLexicon);
    const SliceEvaluationView view(*this, lexicon);
    Vorsk::SmartPtrToConst<RotatedLexicon> rotated;
    if (useWildcards)
        rotated = m_WildcardLexicon;
    std::uint32_t termCount = 0;
    TermDocumentEvaluator evaluator(allowed, tree.Root(), view, lexicon, rotated, optimise, adjacency, offsetLocalGMT,
                                    settings.MaxTerms, settings.WildcardTerms, termCount,
                                    TermDocumentEvaluator::m_sEmptyBitVector);
    if (countAllowedOnly)
        evaluator.CountAllowedOnly(allowed.count());
    // Did-you-mean reads the expression alone.
    if (settings.WordCorrector)
        ProposeCorrection(expression, useWildcards, countAllowedOnly ? &allowed : nullptr, corrections);

    TermDocumentEvaluator::WordSet stopWords;
    TermDocumentEvaluator::WordSet otherIgnored;
    if (tree) {
        if (evaluator.EvaluateNode(stopWords, otherIgnored))
            queryError = QueryException(QueryException::TOO_MANY_TERMS, std::string());
        else if (evaluator.GetQueryException().GetExceptionType() != QueryException::SUCCESS)
            queryError = evaluator.GetQueryException();
    }
    answer.HighlightWords = evaluator.GetTermsForHighlighting();
    answer.ExactPhrases = evaluator.GetExactPhraseForHighlighting();

    for (const std::u16string& word : stopWords) {
        ignoredWords.push_back(word);
        stopWordsToHighlight.push_back(SliceQueryDetail::LowerCasedStopWord(word));
    }
    for (const std::u16string& word : otherIgnored)
        if (std::find(ignoredWords.begin(), ignoredWords.end(), word) == ignoredWords.end())
            ignoredWords.push_back(word);

    TermDocumentEvaluator::DocumentIDs matching;
    TermDocumentEvaluator::Importances importances;
    optimized = evaluator.GetResultingDocuments(matching, importances, m_Ranking, answer.Ranked, maxResults);
    m_Ranking->RankDocuments(matching, importances, preferredLanguage, sort, evaluator.GetDocumentCount(),
                             answer.Ranked);
    if (sort == SORT_BY_RELEVANCE)
        ConsiderFixedResults(*m_PinnedResults, expression, allowed, answer.Ranked);
    answer.TotalResults = static_cast<std::uint32_t>(std::max<std::size_t>(matching.size(), answer.Ranked.size()));
}

bool KeywordIndexEngine::BuildResults(const QueryCacheEntry& answer, bool filtering, const QuerySettings& settings,
                                      SliceResultSummaries& summaries, bool deferSummaries, SortCriteria sort,
                                      std::uint32_t firstResult, std::uint32_t resultCount,
                                      std::vector<IndexedDocumentWeight>& results, std::uint32_t& totalResults,
                                      std::uint32_t& totalResultsFiltered) const
{
    results.reserve(results.size() + resultCount);
    const RankingEngine::RankedList& ranked = answer.Ranked;
    const std::uint64_t end = std::uint64_t{firstResult} + resultCount;
    // With filtering the walk starts at the top, so that the documents
    // before the page take part in the duplicate test.
    std::uint64_t counter = filtering ? 0 : firstResult;
    std::uint32_t appended = 0;
    std::uint32_t consecutiveDuplicates = 0;
    bool duplicates = false;
    // The bags of the documents kept, filed by shingle: a document is
    // compared only with those that share a shingle with it, so a large
    // page costs in proportion to its documents.
    VorskAlgo::ShingleBagIndex accepted;
    for (std::uint64_t index = counter; index < ranked.size() && counter < end; ++index) {
        const DocumentIDWeight& entry = ranked[static_cast<std::size_t>(index)];
        SlicePageDocuments::Entry page;
        // A document loaded is kept at once: one whose summary is left
        // to the caller is read again from here if the page keeps it, or
        // by the next query.
        if (!m_PageDocuments->Find(entry.DocumentID, page)) {
            page.Document = LoadIndexedDocument(entry.DocumentID);
            if (page.Document)
                m_PageDocuments->Store(entry.DocumentID, page, summaries.Generation());
        }
        const Vorsk::SmartPtrToConst<IndexedDocument> document = page.Document;
        if (!document) {
            SliceQueryDetail::LowerTotal(totalResults);
            SliceQueryDetail::LowerTotal(totalResultsFiltered);
            continue;
        }
        if (filtering && !document->GetShingleBag().Shingles().empty() &&
            accepted.HasSimilar(document->GetShingleBag(), settings.DuplicateFactor)) {
            SliceQueryDetail::LowerTotal(totalResultsFiltered);
            duplicates = true;
            if (++consecutiveDuplicates >= SliceQueryDetail::MAX_CONSECUTIVE_DUPLICATES) {
                if (appended < resultCount)
                    totalResults = totalResultsFiltered = appended;
                break;
            }
            continue;
        }
        consecutiveDuplicates = 0;
        if (filtering)
            accepted.Add(document->GetShingleBag());
        if (counter >= firstResult && appended < resultCount) {
            IndexedDocumentWeight& result =
                results.emplace_back(document, sort, entry.Weight, entry.PctScore, entry.FinalSortWeight,
                                     document->GetDate(), document->GetRetrievedDate(), SentenceList(), entry.Fixed,
                                     HighlightList(), HighlightList());
            if (deferSummaries)
                summaries.Defer(result, entry.DocumentID, page);
            else
                summaries.Write(result, entry.DocumentID, page);
            ++appended;
        }
        ++counter;
    }
    return duplicates;
}

} // namespace Tolvan
