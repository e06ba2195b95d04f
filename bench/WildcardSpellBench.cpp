// Wildcard expansion and did-you-mean corrections, beside Xapian.
//
// Words: the spelling words of the index-file corpus (python3.11-doc made
// into converted documents, bench/IndexCorpus.h) with their counts.
//
//   fill      every distinct word of the pages added to the rotated
//             lexicon (ids in a shuffled order) and committed; Xapian: one
//             document per page with its terms, committed
//   prefix    'ab*'-shaped patterns (2 to 4 leading letters of vocabulary
//             words) expanded to their terms; Xapian: the term list from
//             allterms_begin(prefix) to allterms_end(prefix). The term
//             counts must agree.
//   suffix,   '*ing'- and '*tio*'-shaped patterns through the rotated
//   infix     lexicon, beside a plain wildcard match of every term (Xapian
//             has no index for them)
//   correct   codespell's misspellings of frequent page words corrected by
//             the word-corrector lexicon filled with the page word counts;
//             Xapian: get_spelling_suggestion over add_spelling of the same
//             counts. Reports corrections per second, the share each gets
//             right and the share where both agree.
//
// Every store lives in a fresh folder under TMPDIR (or /tmp). Prints
// operations per second and the ratio ours / Xapian (above 1: ours is
// faster).

#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/RotatedLexicon.h>
#include <KeywordIndexEngine/WordCorrectorLexicon.h>

#include <VorskCore/VorskWildCard.h>

#include "support/LexiconCorpusWords.h"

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
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

// The floating-point duration keeps fractions of a second, so the rates worked out from it are not
// rounded to whole seconds.
double Seconds(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Vocabulary, Xapian spellings and the answers compared at the end all go through this one
// conversion, so equal words always compare equal byte for byte.
std::string Narrow(const std::u16string& word)
{
    return IndexBench::Detail::CorpusUtf8(word);
}

// Owns the folder that all stores of the run live in. main declares it before the config, the
// lexicons and the Xapian databases, so it is destroyed after them and the files are removed only
// once the stores are gone. Keep that order when adding a store.
struct ScratchFolder {
    ScratchFolder()
    {
        const char* tmp = std::getenv("TMPDIR");
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and Path takes it only after the call has succeeded.
        std::string pattern = std::string(tmp != nullptr ? tmp : "/tmp") + "/WildcardSpellBench-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr) {
            std::perror("mkdtemp");
            std::exit(1);
        }
        Path = pattern;
    }
    ~ScratchFolder()
    {
        // With the error code a failed removal is ignored; the overload that throws would end the
        // program from inside a destructor.
        std::error_code error;
        fs::remove_all(Path, error);
    }
    std::string Path;
};

// Takes total seconds for count operations, not rates, so the ratio is peer over ours. For 3000
// patterns in 0.5 s against 1.0 s it prints 6000/s, 3000/s and ratio 2.00. A peer of 0 means that
// Xapian was not measured, and its columns are left out.
void Row(const char* name, std::size_t count, double ours, double peer)
{
    std::printf("%-8s %7zu patterns  ours %10.0f/s", name, count, count / ours);
    if (peer > 0)
        std::printf("  peer %10.0f/s  ratio %.2f", count / peer, peer / ours);
    std::printf("\n");
}

} // namespace

int main(int argc, char** argv)
{
    const std::string root = argc > 1 ? argv[1] : IndexBench::DEFAULT_CORPUS;
    const std::vector<IndexBench::CorpusDocument> corpus = IndexBench::LoadCorpus(root);
    if (corpus.empty()) {
        std::fprintf(stderr, "no pages under %s\n", root.c_str());
        return 1;
    }
    const LexiconTesting::WordCounts counts = LexiconTesting::CorpusWordCounts(corpus);
    std::vector<std::string> vocabulary;
    for (const auto& [word, count] : counts)
        vocabulary.push_back(Narrow(word));
    std::printf("%zu pages, %zu distinct words\n", corpus.size(), vocabulary.size());

    const ScratchFolder folder;
    Tolvan::KeywordIndexEngineConfig config;
    // Each byte of the path becomes one UTF-16 unit, which holds for ASCII paths, so TMPDIR has to
    // be plain ASCII.
    config.SetIndexFilesPath(std::u16string(folder.Path.begin(), folder.Path.end()));
    config.SetWCLexiconCacheSize(10240);
    // Handed to every PreCommit and Commit; being const, it stays false for the whole run.
    const std::atomic<bool> stop{false};

    // ---- Fill --------------------------------------------------------------------
    std::vector<std::uint32_t> ids(vocabulary.size());
    for (std::uint32_t i = 0; i < ids.size(); ++i)
        ids[i] = i;
    // The fixed seed makes runs over the same corpus repeatable. The same generator later draws
    // the patterns, so one more draw here would change every pattern below.
    std::mt19937 random(79);
    std::shuffle(ids.begin(), ids.end(), random);
    Vorsk::SmartPtr<Tolvan::RotatedLexicon> rotated(new Tolvan::RotatedLexicon(config, false));
    auto start = Clock::now();
    for (std::size_t i = 0; i < vocabulary.size(); ++i)
        rotated->AddTerm(vocabulary[i], ids[i]);
    // Both commit steps are inside the timed span, as Xapian's commit is below.
    rotated->PreCommit(stop);
    rotated->Commit(stop);
    const double oursFill = Seconds(start);
    double peerFill = 0;
#ifdef KYTO_BENCH_XAPIAN
    const std::string xapianPath = folder.Path + "/xapian";
    start = Clock::now();
    {
        // The inner scope closes the writable database before the clock is read, and before the
        // same path is opened for reading.
        Xapian::WritableDatabase database(xapianPath, Xapian::DB_CREATE_OR_OPEN);
        for (const IndexBench::CorpusDocument& page : corpus) {
            Xapian::Document document;
            // Terms go in without their positions. Xapian still records which page holds which
            // term, work the rotated lexicon is not given, so the two fill times are printed side
            // by side without a ratio.
            for (const auto& [term, positions] : page.Terms)
                document.add_term(term);
            database.add_document(document);
        }
        database.commit();
    }
    peerFill = Seconds(start);
    Xapian::Database xapian(xapianPath);
#endif
    std::printf("fill     rotated lexicon %.2f s (%u rotations, %.1f MB)", oursFill, rotated->GetNumberOfRotations(),
                rotated->GetDiskSpaceUsed() / 1e6);
    if (peerFill > 0)
        std::printf("; Xapian index of the pages %.2f s", peerFill);
    std::printf("\n");

    // ---- Patterns --------------------------------------------------------------------
    std::vector<std::string> prefixes;
    std::vector<std::string> prefixPatterns;
    std::vector<std::string> suffixes;
    std::vector<std::string> infixes;
    // Draws 3000 words, repeats possible, and skips those under 5 bytes, so there are usually
    // fewer patterns than draws. The minimum leaves at least one byte for the star to match: a
    // prefix or suffix takes at most 4 bytes, and an infix takes bytes 1 to 3. For "nation" with
    // length 3 the patterns are "nat*", "*ion" and "*ati*".
    for (int i = 0; i < 3000; ++i) {
        const std::string& word = vocabulary[random() % vocabulary.size()];
        if (word.size() < 5)
            continue;
        const std::size_t length = 2 + random() % 3;
        prefixes.push_back(word.substr(0, length));
        prefixPatterns.push_back(prefixes.back() + "*");
        suffixes.push_back("*" + word.substr(word.size() - length));
        infixes.push_back("*" + word.substr(1, 3) + "*");
    }

    Tolvan::RotatedLexicon::TermList terms;
    std::size_t oursTerms = 0;
    // KYTO_BENCH_PROFILE_PREFIX=n: n more rounds of prefix expansion first,
    // for a profiler.
    if (const char* rounds = std::getenv("KYTO_BENCH_PROFILE_PREFIX"))
        for (unsigned long round = std::strtoul(rounds, nullptr, 10); round != 0; --round)
            for (const std::string& pattern : prefixPatterns) {
                terms.clear();
                rotated->GetCandidates(pattern, terms);
            }
    // Alternating rounds; the best of each side counts (the machine may be
    // shared).
    double oursPrefix = 1e9;
    // Stays 0 without Xapian, which is how the printing below knows to leave the peer out. A
    // minimum taken from 0 would never move, so the first round assigns its time directly.
    double peerPrefix = 0;
    std::size_t peerTerms = 0;
    for (int round = 0; round < 5; ++round) {
        // Both term counts restart each round, so they end as the sum of a single round and can be
        // compared.
        oursTerms = 0;
        start = Clock::now();
        for (const std::string& pattern : prefixPatterns) {
            terms.clear();
            rotated->GetCandidates(pattern, terms);
            oursTerms += terms.size();
        }
        oursPrefix = std::min(oursPrefix, Seconds(start));
#ifdef KYTO_BENCH_XAPIAN
        std::vector<std::string> peerList;
        peerTerms = 0;
        start = Clock::now();
        for (const std::string& prefix : prefixes) {
            peerList.clear();
            // The terms are copied into a list, so that Xapian also pays for handing out the
            // strings and not just for walking over them.
            for (auto at = xapian.allterms_begin(prefix); at != xapian.allterms_end(prefix); ++at)
                peerList.push_back(*at);
            peerTerms += peerList.size();
        }
        const double peer = Seconds(start);
        peerPrefix = round == 0 ? peer : std::min(peerPrefix, peer);
#endif
    }
    Row("prefix", prefixes.size(), oursPrefix, peerPrefix);
    std::printf("         terms found: ours %zu", oursTerms);
    if (peerPrefix > 0)
        std::printf(", Xapian %zu (%s)", peerTerms, peerTerms == oursTerms ? "agree" : "DIFFER");
    std::printf("\n");

    // The first pair spells out its type because the element type of the list is deduced from it;
    // the second can then be a plain braced pair.
    for (const auto& [name, patterns] : {std::pair<const char*, const std::vector<std::string>*>{"suffix", &suffixes},
                                         {"infix", &infixes}}) {
        std::size_t found = 0;
        start = Clock::now();
        for (const std::string& pattern : *patterns) {
            terms.clear();
            rotated->GetCandidates(pattern, terms);
            found += terms.size();
        }
        const double ours = Seconds(start);
        // A plain match of every term: what a lexicon without rotations does.
        std::size_t scanned = 0;
        // The plain scan tries every word for every pattern, so only the first 200 patterns are
        // run.
        const std::size_t scanPatterns = std::min<std::size_t>(patterns->size(), 200);
        start = Clock::now();
        for (std::size_t p = 0; p < scanPatterns; ++p) {
            const Vorsk::FastWildCardT<char> wildcard((*patterns)[p]);
            for (const std::string& term : vocabulary)
                scanned += wildcard.Match(term);
        }
        // Scales the sample up to all patterns: 0.5 s for 200 of 2400 patterns counts as 6 s, or
        // 400 patterns per second.
        const double scan = Seconds(start) * patterns->size() / scanPatterns;
        std::printf("%-8s %7zu patterns  ours %10.0f/s  (plain scan of every term %8.0f/s, %.0fx)  terms %zu\n", name,
                    patterns->size(), patterns->size() / ours, patterns->size() / scan, scan / ours, found);
    }

    // ---- Corrections --------------------------------------------------------------------
    Vorsk::SmartPtr<Tolvan::WordCorrectorLexicon> corrector(new Tolvan::WordCorrectorLexicon(config, false));
    start = Clock::now();
    // The transaction is opened before the first AddWord and closed by PreCommit and then Commit.
    corrector->BeginTransaction();
    for (const auto& [word, count] : counts)
        corrector->AddWord(word, count);
    corrector->PreCommit(stop);
    corrector->Commit(stop);
    const double oursSpellFill = Seconds(start);
    std::vector<std::pair<std::u16string, std::u16string>> questions;
    // Keeps a misspelling only if its right form occurs in the pages at least FREQUENT_OCCURENCES
    // times and the wrong form has 4 or more UTF-16 units. A wrong form that itself occurs in the
    // pages is kept too.
    for (const auto& [wrong, right] : LexiconTesting::CodespellPairs()) {
        const auto at = counts.find(right);
        if (at != counts.end() && at->second >= Tolvan::WordCorrectorLexicon::FREQUENT_OCCURENCES && wrong.size() >= 4)
            questions.emplace_back(wrong, right);
    }
    // Sized beforehand so that answer i belongs to question i and the comparing stays outside the
    // timed loop.
    std::vector<std::u16string> ourAnswers(questions.size());
    start = Clock::now();
    for (std::size_t i = 0; i < questions.size(); ++i)
        corrector->GetCorrection(questions[i].first, ourAnswers[i]);
    const double oursCorrect = Seconds(start);
    std::size_t oursRight = 0;
    for (std::size_t i = 0; i < questions.size(); ++i)
        oursRight += ourAnswers[i] == questions[i].second;
    double peerCorrect = 0;
    double peerSpellFill = 0;
    std::size_t peerRight = 0;
    std::size_t agree = 0;
#ifdef KYTO_BENCH_XAPIAN
    // A database of its own, so the spelling data comes only from the word counts added here.
    const std::string spellingPath = folder.Path + "/xapian-spelling";
    start = Clock::now();
    {
        Xapian::WritableDatabase database(spellingPath, Xapian::DB_CREATE_OR_OPEN);
        for (const auto& [word, count] : counts)
            database.add_spelling(Narrow(word), count);
        database.commit();
    }
    peerSpellFill = Seconds(start);
    Xapian::Database spelling(spellingPath);
    std::vector<std::string> peerAnswers(questions.size());
    start = Clock::now();
    // The 2 is the largest edit distance Xapian may bridge. The conversion to UTF-8 counts towards
    // Xapian's time, while our corrector takes the UTF-16 word as it is.
    for (std::size_t i = 0; i < questions.size(); ++i)
        peerAnswers[i] = spelling.get_spelling_suggestion(Narrow(questions[i].first), 2);
    peerCorrect = Seconds(start);
    for (std::size_t i = 0; i < questions.size(); ++i) {
        peerRight += peerAnswers[i] == Narrow(questions[i].second);
        // Agreement does not depend on being right: the same wrong answer from both counts, and so
        // do two empty ones.
        agree += peerAnswers[i] == Narrow(ourAnswers[i]);
    }
#endif
    std::printf("fill     word corrector %.2f s", oursSpellFill);
    if (peerSpellFill > 0)
        std::printf("; Xapian spelling table %.2f s", peerSpellFill);
    std::printf("\n");
    Row("correct", questions.size(), oursCorrect, peerCorrect);
    std::printf("         right: ours %.1f%%", 100.0 * oursRight / questions.size());
    if (peerCorrect > 0)
        std::printf(", Xapian %.1f%%, same answer %.1f%%", 100.0 * peerRight / questions.size(),
                    100.0 * agree / questions.size());
    std::printf("\n");
    return 0;
}
