// The term and custom-field lexicon of a slice beside Xapian, on the HTML
// pages of Debian's linux-doc-6.1 (one document per page):
//
//   add       every word occurrence of the pages (the words of their text
//             elements, lower-cased, bench/IndexCorpus.h) through AddTerm, each page's byte
//             size as the long field "@size", with a durable commit
//             (PreCommit, Commit) every 10,000 words; Xapian: one document
//             per page with its words as terms and the size as
//             sortable_serialise value 0, committed every 10,000 words.
//             Xapian also writes postings and positions-free documents,
//             so this ratio informs and does not gate.
//   lookup    every distinct word and as many absent ones (each word with
//             "#" appended) looked up: FindTermID; Xapian term_exists
//   range     size ranges between two random page sizes: the lexicon's
//             GREATEREQUAL and LESSEQUAL bit sets intersected; Xapian an
//             OP_VALUE_RANGE query on slot 0, every match fetched. The
//             document counts must agree.
//
//   compact   a random third of the pages deleted, then the lexicon
//             compacted (Shrink) into a new folder with the words of no
//             kept page dropped and terms and documents renumbered
//             densely; Xapian: the same pages' documents deleted and
//             committed, then Database::compact into a new folder. Time
//             and bytes after compaction; Xapian's database also holds
//             postings, so the ratios inform. The best of three
//             compactions of each side counts.
//
// Lookups and ranges run in alternating rounds; the best round of each
// side counts. Usage: LexiconBench [pages]. Prints operations per second
// and the ratio lexicon / Xapian (above 1: the lexicon is faster). Files
// go to a fresh folder under TMPDIR (or /tmp); the lexicon's tree caches
// are 64 MiB, as a server of this size would be configured.

#include <KeywordIndexEngine/FileIndexedDocuments.h>
#include <KeywordIndexEngine/FileIndexedTerms.h>
#include <KeywordIndexEngine/FileSmallTerms.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineLexicon.h>

#include <Tolvan/CustomField.h>

#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskCore/VorskBitVector.h>
#include <VorskCore/VorskLogCallInterface.h>

#include "IndexCorpus.h"

#ifdef KYTO_BENCH_XAPIAN
#include <xapian.h>
#endif

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

constexpr const char* PAGES_FOLDER = "/usr/share/doc/linux-doc-6.1/html";
constexpr std::size_t COMMIT_EVERY = 10000;
constexpr int ROUNDS = 3;
constexpr std::size_t RANGE_QUERIES = 2000;

struct Page {
    std::vector<std::string> words;
    std::int32_t size = 0;
};

// The pages in path order (at most `limit`), each as its words in order
// (the corpus's text: its words joined by spaces).
std::vector<Page> LoadPages(std::size_t limit)
{
    std::vector<Page> pages;
    if (!std::filesystem::is_directory(PAGES_FOLDER))
        return pages;
    for (const IndexBench::CorpusDocument& document : IndexBench::LoadCorpus(PAGES_FOLDER)) {
        if (pages.size() == limit)
            break;
        Page page;
        page.size = static_cast<std::int32_t>(document.OriginalSize);
        std::istringstream text(document.Text);
        for (std::string word; text >> word;)
            page.words.push_back(std::move(word));
        pages.push_back(std::move(page));
    }
    return pages;
}

template <class Work>
double Seconds(Work work)
{
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

std::string ScratchFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr ? tmp : "/tmp") + "/lexicon-bench-" + std::to_string(::getpid());
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

std::uint64_t FolderBytes(const std::string& folder)
{
    std::uint64_t bytes = 0;
    for (const auto& item : std::filesystem::recursive_directory_iterator(folder))
        if (item.is_regular_file())
            bytes += item.file_size();
    return bytes;
}

struct Result {
    double add = 0;    // words per second
    double commitShare = 0; // of the add time, in the commits
    double lookup = 0; // lookups per second
    double range = 0;  // queries per second
    std::uint64_t matches = 0;
    std::uint64_t found = 0;
    std::uint64_t bytes = 0;
};

void Report(const char* name, const Result& result)
{
    std::printf("%-8s add %10.0f words/s (%2.0f%% in commits)  lookup %10.0f /s  range %9.0f queries/s  (%llu found, %llu matches, "
                "%.1f MB)\n",
                name, result.add, result.commitShare * 100, result.lookup, result.range, static_cast<unsigned long long>(result.found),
                static_cast<unsigned long long>(result.matches), result.bytes / 1048576.0);
}

} // namespace

int main(int argc, char** argv)
{
    const std::size_t limit = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 100000;
    const std::vector<Page> pages = LoadPages(limit);
    if (pages.empty()) {
        std::printf("no pages in %s (install linux-doc-6.1)\n", PAGES_FOLDER);
        return 0;
    }
    std::size_t occurrences = 0;
    std::unordered_set<std::string> distinct;
    for (const Page& page : pages) {
        occurrences += page.words.size();
        distinct.insert(page.words.begin(), page.words.end());
    }
    std::vector<std::string> probes(distinct.begin(), distinct.end());
    std::sort(probes.begin(), probes.end());
    const std::size_t present = probes.size();
    for (std::size_t i = 0; i < present; ++i)
        probes.push_back(probes[i] + "#");
    std::mt19937 random(77);
    std::shuffle(probes.begin(), probes.end(), random);
    std::vector<std::pair<std::int32_t, std::int32_t>> ranges;
    for (std::size_t i = 0; i < RANGE_QUERIES; ++i) {
        std::int32_t a = pages[random() % pages.size()].size;
        std::int32_t b = pages[random() % pages.size()].size;
        ranges.emplace_back(std::min(a, b), std::max(a, b));
    }
    std::printf("%zu pages, %zu words, %zu distinct; commit every %zu words; %zu range queries\n", pages.size(),
                occurrences, present, COMMIT_EVERY, RANGE_QUERIES);

    const std::string folder = ScratchFolder();
    Result ours;
    {
        std::filesystem::create_directories(folder + "/lexicon");
        Tolvan::KeywordIndexEngineInternalConfig config;
        const std::string path = folder + "/lexicon";
        config.SetIndexFilesPath(std::u16string(path.begin(), path.end()));
        for (auto set : {&Tolvan::KeywordIndexEngineConfig::SetLexiconNonFreqCacheSize,
                         &Tolvan::KeywordIndexEngineConfig::SetLexiconFreqCacheSize,
                         &Tolvan::KeywordIndexEngineConfig::SetLexiconLongCFCacheSize})
            (config.*set)(65536);
        const Vorsk::SmartPtr<Tolvan::Lexicon> lexicon(new Tolvan::Lexicon(config, nullptr, nullptr, nullptr, false));
        const std::atomic<bool> stop{false};
        double committing = 0;
        const auto commitLexicon = [&] {
            committing += Seconds([&] {
                lexicon->PreCommit(stop);
                lexicon->Commit(stop, nullptr);
            });
        };
        const double addSeconds = Seconds([&] {
            std::size_t sinceCommit = 0;
            lexicon->BeginTransaction();
            for (std::uint32_t d = 0; d < pages.size(); ++d) {
                for (const std::string& word : pages[d].words) {
                    bool added = false;
                    lexicon->AddTerm(word, 0, false, added);
                    if (++sinceCommit == COMMIT_EVERY) {
                        commitLexicon();
                        lexicon->BeginTransaction();
                        sinceCommit = 0;
                    }
                }
                lexicon->AddCustomField(Tolvan::CustomField("@size", "@size", pages[d].size), d);
            }
            commitLexicon();
        });
        ours.add = occurrences / addSeconds;
        ours.commitShare = committing / addSeconds;
        ours.bytes = FolderBytes(path);

#ifdef KYTO_BENCH_XAPIAN
        Result theirs;
        Xapian::WritableDatabase db(folder + "/xapian", Xapian::DB_CREATE_OR_OVERWRITE);
        double xapianCommitting = 0;
        // The documents of each page, for the deletions before compaction.
        std::vector<std::vector<Xapian::docid>> pageDocuments(pages.size());
        const double xapianSeconds = Seconds([&] {
            std::size_t sinceCommit = 0;
            for (std::size_t p = 0; p < pages.size(); ++p) {
                const Page& page = pages[p];
                Xapian::Document doc;
                for (const std::string& word : page.words) {
                    doc.add_term(word);
                    if (++sinceCommit == COMMIT_EVERY) {
                        // A page cut by a commit goes in as two documents.
                        pageDocuments[p].push_back(db.add_document(doc));
                        xapianCommitting += Seconds([&] { db.commit(); });
                        doc = Xapian::Document();
                        sinceCommit = 0;
                    }
                }
                doc.add_value(0, Xapian::sortable_serialise(page.size));
                pageDocuments[p].push_back(db.add_document(doc));
            }
            xapianCommitting += Seconds([&] { db.commit(); });
        });
        theirs.add = occurrences / xapianSeconds;
        theirs.commitShare = xapianCommitting / xapianSeconds;
        theirs.bytes = FolderBytes(folder + "/xapian");
#endif

        double bestOurs[2] = {1e30, 1e30};
#ifdef KYTO_BENCH_XAPIAN
        double bestTheirs[2] = {1e30, 1e30};
#endif
        for (int round = 0; round < ROUNDS; ++round) {
            bestOurs[0] = std::min(bestOurs[0], Seconds([&] {
                ours.found = 0;
                std::uint32_t id = 0;
                for (const std::string& probe : probes)
                    ours.found += lexicon->FindTermID(probe, id) ? 1 : 0;
            }));
            bestOurs[1] = std::min(bestOurs[1], Seconds([&] {
                ours.matches = 0;
                for (const auto& [low, high] : ranges) {
                    Vorsk::RefCountToConst<Vorsk::BitVector> above;
                    Vorsk::RefCountToConst<Vorsk::BitVector> below;
                    lexicon->GetDocumentsListForCustomField(Tolvan::CustomField("@size", "@size", low),
                                                            Tolvan::Lexicon::OPERATOR_GREATEREQUAL, above);
                    lexicon->GetDocumentsListForCustomField(Tolvan::CustomField("@size", "@size", high),
                                                            Tolvan::Lexicon::OPERATOR_LESSEQUAL, below);
                    Vorsk::BitVector both = *above;
                    both &= *below;
                    for (std::uint32_t d = 0; d < both.size(); ++d)
                        ours.matches += both.at(d) ? 1 : 0;
                }
            }));
#ifdef KYTO_BENCH_XAPIAN
            bestTheirs[0] = std::min(bestTheirs[0], Seconds([&] {
                theirs.found = 0;
                for (const std::string& probe : probes)
                    theirs.found += db.term_exists(probe) ? 1 : 0;
            }));
            bestTheirs[1] = std::min(bestTheirs[1], Seconds([&] {
                theirs.matches = 0;
                Xapian::Enquire enquire(db);
                enquire.set_weighting_scheme(Xapian::BoolWeight());
                for (const auto& [low, high] : ranges) {
                    enquire.set_query(Xapian::Query(Xapian::Query::OP_VALUE_RANGE, 0, Xapian::sortable_serialise(low),
                                                    Xapian::sortable_serialise(high)));
                    const Xapian::MSet matches = enquire.get_mset(0, db.get_doccount());
                    for (auto at = matches.begin(); at != matches.end(); ++at)
                        theirs.matches += *at != 0 ? 1 : 0;
                }
            }));
#endif
        }
        ours.lookup = probes.size() / bestOurs[0];
        ours.range = ranges.size() / bestOurs[1];
        Report("lexicon", ours);
#ifdef KYTO_BENCH_XAPIAN
        theirs.lookup = probes.size() / bestTheirs[0];
        theirs.range = ranges.size() / bestTheirs[1];
        Report("xapian", theirs);
        std::printf("ratio lexicon/xapian: add %.2f  lookup %.2f  range %.2f%s\n", ours.add / theirs.add,
                    ours.lookup / theirs.lookup, ours.range / theirs.range,
                    ours.found == theirs.found && ours.matches == theirs.matches ? "" : "  (COUNTS DIFFER)");
#endif

        // Compaction after a random third of the pages is deleted.
        std::mt19937 pick(94);
        std::vector<bool> deletedPage(pages.size());
        std::unordered_set<std::string> keptWords;
        Tolvan::Lexicon::DocumentIDs deletedDocuments;
        Tolvan::Lexicon::IdPairs documentMap;
        for (std::uint32_t d = 0, next = 0; d < pages.size(); ++d) {
            deletedPage[d] = pick() % 3 == 0;
            if (deletedPage[d]) {
                deletedDocuments.push_back(d);
                continue;
            }
            keptWords.insert(pages[d].words.begin(), pages[d].words.end());
            if (d != next)
                documentMap.emplace_back(d, next);
            ++next;
        }
        // The words of no kept page are dropped, the others numbered densely.
        std::vector<std::pair<std::uint32_t, bool>> termIDs;
        for (const std::string& word : distinct) {
            std::uint32_t id = 0;
            if (lexicon->FindTermID(word, id))
                termIDs.emplace_back(id, keptWords.count(word) != 0);
        }
        std::sort(termIDs.begin(), termIDs.end());
        Tolvan::Lexicon::TermIDs droppedTerms;
        Tolvan::Lexicon::IdPairs termMap;
        for (std::uint32_t next = 0; const auto& [id, kept] : termIDs) {
            if (!kept)
                droppedTerms.push_back(id);
            else if (id != next++)
                termMap.emplace_back(id, next - 1);
        }
        const std::string compacted = folder + "/lexicon-compact";
        Vorsk::ByteStreamBuf info;
        // The best of ROUNDS compactions of each side counts.
        double ourCompact = 1e30;
        for (int round = 0; round < ROUNDS; ++round) {
            ourCompact = std::min(ourCompact, Seconds([&] {
                lexicon->Shrink(std::u16string(compacted.begin(), compacted.end()), info, deletedDocuments, documentMap,
                                droppedTerms, termMap, nullptr, stop);
            }));
        }
        const std::uint64_t ourCompactBytes = FolderBytes(compacted);
        std::printf("compact  %zu of %zu pages and %zu of %zu words deleted\n", deletedDocuments.size(), pages.size(),
                    droppedTerms.size(), termIDs.size());
        std::printf("lexicon  compact %8.1f ms  %.1f MB -> %.1f MB\n", ourCompact * 1000, ours.bytes / 1048576.0,
                    ourCompactBytes / 1048576.0);
        for (const auto& item : std::filesystem::directory_iterator(compacted))
            std::printf("  %-18s %8.1f KB\n", item.path().filename().c_str(), item.file_size() / 1024.0);
#ifdef KYTO_BENCH_XAPIAN
        for (std::size_t d = 0; d < pages.size(); ++d) {
            if (deletedPage[d])
                for (const Xapian::docid id : pageDocuments[d])
                    db.delete_document(id);
        }
        db.commit();
        const std::uint64_t xapianBefore = FolderBytes(folder + "/xapian");
        double xapianCompact = 1e30;
        for (int round = 0; round < ROUNDS; ++round) {
            std::filesystem::remove_all(folder + "/xapian-compact");
            xapianCompact = std::min(xapianCompact, Seconds([&] { db.compact(folder + "/xapian-compact"); }));
        }
        const std::uint64_t xapianCompactBytes = FolderBytes(folder + "/xapian-compact");
        std::printf("xapian   compact %8.1f ms  %.1f MB -> %.1f MB\n", xapianCompact * 1000, xapianBefore / 1048576.0,
                    xapianCompactBytes / 1048576.0);
        std::printf("ratio lexicon/xapian: compact speed %.2f  bytes after compaction %.2f\n", xapianCompact / ourCompact,
                    double(ourCompactBytes) / double(xapianCompactBytes));
#endif
    }
    std::filesystem::remove_all(folder);
    return 0;
}
