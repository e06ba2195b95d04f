// kie: the keyword index engine from the command line. It keeps an index
// folder equal to folders of documents of every format the converters read,
// indexed as the server indexes (command dispatcher, conversion step) with
// each file's access rights, answers queries over it as the calling user
// may read, and prints its statistics.
//
//   kie index <index> <folder or file>... [--html] [--text] [--stemming N] [--slices N] [--shared]
//             [--maximum-results N] [--max-size MIB] [--batch N] [--converters N] [--deadline SECONDS]
//             [--verbose]
//   kie query <index> <query> [--first N] [--count N] [--sort ORDER] [--no-wildcards]
//   kie stats <index>
//   kie list <index> [<folder or file>]
//
// --deadline: the most one file's conversion may take (1 to 86400 seconds,
// 600 as in the server); a conversion that passes it is stopped alone and
// its file, like one whose conversion fails, indexed by reference (its name
// and address, no content), counted among the added or updated files and
// named with the reason.
//
// Exit status: 0 done (files indexed by reference included), 1 a failure or
// files or folders that could not be read (the reasons on the standard
// error), 2 a wrong command line, 3 an index made by an older kie (build it
// again), 128 + the signal when SIGINT (130, Ctrl-C) or SIGTERM (143)
// interrupted kie index (what was indexed is kept, and a second run
// finishes the work).

#include "KieArguments.h"
#include "KieChecksums.h"
#include "KieEngine.h"
#include "KieErrorText.h"
#include "KieIndex.h"
#include "KieInterruption.h"
#include "KieLock.h"
#include "KieProgress.h"
#include "KieShown.h"
#include "KieSynchronize.h"
#include "KieWords.h"

#include <Platform/Utf8.h>

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kie {

namespace {

constexpr const char* USAGE =
    "Usage:\n"
    "  kie index <index> <folder or file>... [--html] [--text] [--stemming N] [--slices N] [--shared]\n"
    "            [--maximum-results N] [--max-size MIB] [--batch N] [--converters N] [--deadline SECONDS]\n"
    "            [--verbose]\n"
    "      Makes the index folder hold the documents of the folders, once each: new files are added,\n"
    "      changed ones (content or rights) indexed again, files gone from the folders deleted. Every\n"
    "      format the converters read is taken, chosen by extension (HTML, text, PDF, Word, Excel,\n"
    "      PowerPoint, RTF, ZIP; XML by reference, its name and address, as kie has no record\n"
    "      definition), else by the type found in the file (Markdown, README...);\n"
    "      --html or --text takes only that kind. Files of other types, empty ones and those over\n"
    "      --max-size (256 MiB) are skipped and counted by reason (the first 10 named, all with\n"
    "      --verbose). The index is made when the folder does not exist or is empty, with: --stemming\n"
    "      1 Porter (English, the default), 2 and 3 the suffix-table stemmers, 4 none; --slices 1 to\n"
    "      64 (1); --maximum-results, the most results a query reaches (10000); --shared, folder and\n"
    "      files readable by every account (0755/0644; else 0700/0600). --batch: changes per commit\n"
    "      (1000). Files are converted as the server converts them, in the conversion module, on N\n"
    "      converting threads (one per processor). --deadline: the seconds one file's conversion may\n"
    "      take (1 to 86400; 600, as in the server): a file whose conversion fails or passes it is\n"
    "      indexed by reference (its name and address, not its content), counted as added or updated\n"
    "      and named with the reason; it is not converted again until it changes. Ctrl-C or SIGTERM\n"
    "      ends it within a few seconds: what was indexed is kept (exit status 130, or 143), and the\n"
    "      next run finishes the work.\n"
    "  kie query <index> <query> [--first N] [--count N] [--sort ORDER] [--no-wildcards]\n"
    "      Words, \"exact phrases\", AND, OR, NOT, NEAR, wildcards (* and ?). Results from N\n"
    "      (0), COUNT of them (10, at most 1000; 0: only the count); ORDER is relevance, newest,\n"
    "      oldest (by the files' modification times), indexed-newest or indexed-oldest. Only the\n"
    "      documents of files the calling user may read are found (all of them by root).\n"
    "  kie stats <index>\n"
    "      Documents, pending transactions and disk use of every slice and store.\n"
    "  kie list <index> [<folder or file>]\n"
    "      The address of every document indexed (below that folder, or of that file), one a line.\n"
    "  The index cannot be searched while kie index or a kie engine change runs on it.\n";

// The largest page of results.
constexpr std::uint32_t MAX_PAGE = 1000;
// The skipped files and the notes named without --verbose.
constexpr std::size_t NAMED = 10;

// Some files or folders could not be read: the rest was done.
constexpr int PARTLY_DONE = 1;
constexpr int OLD_FORMAT = 3;

constexpr const char* BUILD_AGAIN = "; build the index again (remove its folder, then run kie index)\n";

std::string Narrow(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// The sentence with its highlighted spans between asterisks.
std::u16string Marked(const Tolvan::Sentence& sentence)
{
    std::u16string out;
    std::size_t done = 0;
    for (const Tolvan::Highlight& highlight : sentence.highlights) {
        if (highlight.position < done || highlight.position + highlight.length > sentence.text.size())
            continue;
        out.append(sentence.text, done, highlight.position - done);
        out += u"*" + sentence.text.substr(highlight.position, highlight.length) + u"*";
        done = highlight.position + highlight.length;
    }
    out.append(sentence.text, done, std::u16string::npos);
    return out;
}

// "N skipped (...)" by reason, the notes, and the documents indexed by
// reference.
std::string SkippedSummary(const SynchronizeCounts& counts)
{
    static const char* const REASONS[SKIP_REASONS] = {"of a type no converter reads", "empty", "over the size limit",
                                                      "unreadable", "not readable by every account"};
    std::string text = std::to_string(counts.SkippedCount()) + " skipped";
    std::string reasons;
    for (std::size_t reason = 0; reason < SKIP_REASONS; ++reason)
        if (counts.SkippedBy[reason] != 0)
            reasons += (reasons.empty() ? "" : ", ") + std::to_string(counts.SkippedBy[reason]) + " " + REASONS[reason];
    if (!reasons.empty())
        text += " (" + reasons + ")";
    if (!counts.Notes.empty())
        text += "; " + Counted(counts.Notes.size(), "note", "notes") + " (links not followed)";
    if (!counts.ByReference.empty())
        text += "; " + std::to_string(counts.ByReference.size()) +
                " indexed by reference (name and address only, content not indexed)";
    return text;
}

// The skipped files (the unreadable ones were reported as problems), the
// notes and the documents indexed by reference, the first NAMED of each
// unless `verbose`.
void NameLeftOut(const SynchronizeCounts& counts, bool verbose)
{
    std::size_t named = 0;
    std::size_t more = 0;
    for (const SkippedFile& file : counts.Skipped) {
        if (file.Reason == SkipReason::UNREADABLE)
            continue;
        if (verbose || named < NAMED) {
            std::cout << "  skipped " << Shown(file.Path) << ": " << Shown(file.What) << '\n';
            ++named;
        } else {
            ++more;
        }
    }
    std::size_t notes = 0;
    for (const KeywordIndexCorpus::WalkProblem& note : counts.Notes) {
        if (verbose || notes < NAMED) {
            std::cout << "  note: " << Shown(note.Path) << ": " << Shown(note.What) << '\n';
            ++notes;
        } else {
            ++more;
        }
    }
    std::size_t references = 0;
    for (const ReferenceFile& file : counts.ByReference) {
        if (verbose || references < NAMED) {
            std::cout << "  by reference " << Shown(file.Name) << ": " << Shown(file.Reason) << '\n';
            ++references;
        } else {
            ++more;
        }
    }
    if (more != 0)
        std::cout << "  ... and " << more << " more (kie index --verbose names them all)\n";
}

int Index(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        throw UsageError("index needs an index folder and at least one folder to index");
    bool onlyHtml = false;
    bool onlyText = false;
    bool settingsGiven = false;
    bool verbose = false;
    IndexSettings fresh = IndexSettings::Fresh();
    SynchronizeOptions options;
    ConversionOptions conversions;
    std::vector<std::filesystem::path> roots;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--html") {
            onlyHtml = true;
        } else if (args[i] == "--text") {
            onlyText = true;
        } else if (args[i] == "--stemming") {
            fresh.Stemming = static_cast<std::int32_t>(NumberArgument(args, i, 1, 4));
            settingsGiven = true;
        } else if (args[i] == "--slices") {
            fresh.Slices = NumberArgument(args, i, 1, IndexSettings::MAX_SLICES);
            settingsGiven = true;
        } else if (args[i] == "--maximum-results") {
            fresh.MaximumResults = NumberArgument(args, i, 1, IndexSettings::MAX_RESULTS);
            settingsGiven = true;
        } else if (args[i] == "--shared") {
            fresh.Shared = true;
            settingsGiven = true;
        } else if (args[i] == "--max-size") {
            options.MaxSize = std::uint64_t{NumberArgument(args, i, 1, 4095)} << 20;
        } else if (args[i] == "--batch") {
            options.Batch = NumberArgument(args, i, 1, 0xFFFFFFFF);
        } else if (args[i] == "--converters") {
            conversions.Threads = NumberArgument(args, i, 1, 64);
        } else if (args[i] == "--deadline") {
            conversions.Deadline = NumberArgument(args, i, 1, 86400);
        } else if (args[i] == "--verbose") {
            verbose = true;
        } else if (args[i].starts_with("--")) {
            throw UsageError("unknown option " + args[i]);
        } else {
            roots.emplace_back(args[i]);
        }
    }
    if (roots.empty())
        throw UsageError("index needs at least one folder to index");
    if (onlyHtml)
        options.Converters.insert(ZorvoConvertersNS::CONVERTER_TYPE_HTML);
    if (onlyText)
        options.Converters.insert(ZorvoConvertersNS::CONVERTER_TYPE_TXT);
    RequireRoots(roots);

    const auto start = std::chrono::steady_clock::now();
    Interruption interruption;
    KieIndex index(args[1], KieIndex::Access::CREATE, fresh, conversions);
    // A signal ends the index's waits; a run that does not end in time
    // leaves no folder of conversions behind.
    const Interruption::Registration wake = interruption.OnSignal([&index] { index.StopWaiting(); });
    interruption.RemoveAtForcedEnd(index.ConversionFolder());
    const IndexSettings& kept = index.Settings();
    if (settingsGiven && (kept.Slices != fresh.Slices || kept.Stemming != fresh.Stemming ||
                          kept.MaximumResults != fresh.MaximumResults || kept.Shared != fresh.Shared))
        std::cerr << "kie: the index keeps what it was made with (" << kept.Describe()
                  << "); --slices, --stemming, --maximum-results and --shared apply to a new index\n";
    SynchronizeProgress progress;
    ProgressLine line(progress, [&index] { return index.Waiting(); });
    options.Progress = &progress;
    options.Interrupted = &interruption.Flag();
    if (!line.OnTerminal())
        options.Committed = [](std::uint32_t changes) {
            std::cout << "  " << changes << (changes == 1 ? " change" : " changes") << " committed\n" << std::flush;
        };
    const SynchronizeCounts counts = Synchronize(index, roots, options, line.Messages());
    line.Finish();
    const std::uint32_t held = index.DocumentCount();
    index.Close();
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (counts.Interrupted) {
        const std::uint32_t changes = counts.Added + counts.Updated + counts.Deleted;
        std::cout << "Interrupted after " << seconds << " s: " << Counted(changes, "change", "changes")
                  << " kept (" << counts.Added << " added, " << counts.Updated << " updated, " << counts.Deleted
                  << " deleted), " << counts.Unchanged << " unchanged, " << SkippedSummary(counts)
                  << ". The index holds " << Documents(held) << " in " << args[1]
                  << "; run kie index again to finish the work.\n";
        NameLeftOut(counts, verbose);
        return interruption.ExitStatus();
    }
    std::cout << "Indexed in " << seconds << " s: " << counts.Added << " added, " << counts.Updated << " updated, "
              << counts.Deleted << " deleted, " << counts.Unchanged << " unchanged, " << SkippedSummary(counts)
              << ". The index holds " << Documents(held) << " in " << args[1] << ".\n";
    NameLeftOut(counts, verbose);
    if (counts.Problems != 0)
        std::cerr << "kie: " << Counted(counts.Problems, "file or folder", "files or folders")
                  << " could not be read (above)\n";
    // A signal that came once the work was done still says so.
    if (interruption.Signal() != 0)
        return interruption.ExitStatus();
    return counts.Problems != 0 ? PARTLY_DONE : 0;
}

Tolvan::SortCriteria SortOrder(const std::vector<std::string>& args, std::size_t& i)
{
    static const std::pair<const char*, Tolvan::SortCriteria> ORDERS[] = {
        {"relevance", Tolvan::SORT_BY_RELEVANCE},
        {"newest", Tolvan::SORT_BY_DATE_NEWEST_FIRST},
        {"oldest", Tolvan::SORT_BY_DATE_OLDEST_FIRST},
        {"indexed-newest", Tolvan::SORT_BY_INDEXED_DATE_NEWEST_FIRST},
        {"indexed-oldest", Tolvan::SORT_BY_INDEXED_DATE_OLDEST_FIRST},
    };
    if (i + 1 >= args.size())
        throw UsageError("--sort needs an order: relevance, newest, oldest, indexed-newest or indexed-oldest");
    const std::string& name = args[++i];
    for (const auto& [known, order] : ORDERS)
        if (name == known)
            return order;
    throw UsageError("unknown sort order \"" + name +
                     "\" (known: relevance, newest, oldest, indexed-newest, indexed-oldest)");
}

// "Did you mean: ...?" when the slice proposed a corrected query.
void PrintDidYouMean(const QueryAnswer& answer)
{
    for (const Tolvan::QueryCorrectionPtr& correction : answer.Corrections)
        if (correction && correction->GetNumberCorrectedWord() != 0) {
            std::cout << "Did you mean: " << Shown(correction->CorrectedQuery()) << "?\n";
            return;
        }
}

int Query(const std::vector<std::string>& args)
{
    QueryRequest request;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--first")
            request.First = NumberArgument(args, i, 0, 0xFFFFFFFF, true);
        else if (args[i] == "--count")
            request.Count = NumberArgument(args, i, 0, 0xFFFFFFFF, true);
        else if (args[i] == "--sort")
            request.Sort = SortOrder(args, i);
        else if (args[i] == "--no-wildcards")
            request.Wildcards = false;
        else if (args[i].starts_with("--"))
            throw UsageError("unknown option " + args[i]);
        else
            words.push_back(args[i]);
    }
    if (args.size() < 2 || words.empty())
        throw UsageError("query needs an index folder and a query");
    std::string text;
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    request.Text = Platform::WidenUtf8(text);
    if (request.Count > MAX_PAGE) {
        std::cerr << "kie: --count " << request.Count << " is more than a page holds; showing " << MAX_PAGE << '\n';
        request.Count = MAX_PAGE;
    }

    KieIndex index(args[1], KieIndex::Access::READ);
    // Where the engine places the page: a first result at or past the most
    // results a query reaches gives the last page it can.
    const std::uint32_t maximum = index.Settings().MaximumResults;
    const std::uint32_t placed =
        request.First >= maximum ? maximum - std::min(maximum, request.Count) : request.First;
    const QueryAnswer answer = index.Query(request);
    index.Close();
    // Too many terms and a too general wildcard only narrow the query: the
    // answer comes with the note. Any other error is the query's fault.
    const Tolvan::QueryException::ExceptionTypes status = answer.Error.GetExceptionType();
    if (status != Tolvan::QueryException::SUCCESS) {
        std::u16string message = Tolvan::QueryException::GetStringForError(status);
        const std::size_t place = message.find(u"%1");
        if (place != std::u16string::npos)
            message.replace(place, 2, answer.Error.GetLabel());
        std::cerr << "kie: " << Shown(message) << '\n';
        if (status != Tolvan::QueryException::TOO_MANY_TERMS &&
            status != Tolvan::QueryException::WILDCARD_TOO_GENERAL) {
            PrintDidYouMean(answer);
            return 1;
        }
    }
    std::cout << Documents(answer.Total) << (answer.Total == 1 ? " matches " : " match ") << Shown(text) << " ("
              << answer.Seconds * 1000 << " ms)";
    if (!answer.IgnoredWords.empty()) {
        std::cout << "; ignored:";
        for (const std::u16string& word : answer.IgnoredWords)
            std::cout << ' ' << Shown(word);
    }
    std::cout << '\n';
    // --count 0 asks for the count alone.
    if (request.Count == 0)
        return 0;
    const std::uint64_t pageEnd = std::uint64_t{request.First} + request.Count;
    if (answer.Total > maximum && pageEnd > maximum) {
        std::cerr << "kie: only the first " << maximum << " matches can be listed";
        if (!answer.Results.empty())
            std::cerr << "; these are " << placed + 1 << " to " << placed + answer.Results.size();
        std::cerr << '\n';
    }
    if (answer.Results.empty() && answer.Total > 0)
        std::cout << "   (no results from " << placed + 1 << " on)\n";
    PrintDidYouMean(answer);
    const bool byDate = request.Sort != Tolvan::SORT_BY_RELEVANCE;
    const bool byIndexing =
        request.Sort == Tolvan::SORT_BY_INDEXED_DATE_NEWEST_FIRST || request.Sort == Tolvan::SORT_BY_INDEXED_DATE_OLDEST_FIRST;
    std::uint32_t rank = placed;
    for (const Tolvan::IndexedDocumentWeight& result : answer.Results) {
        ++rank;
        const Tolvan::IndexedDocumentConstPtr& document = result.GetDocument();
        if (!document) {
            std::cout << rank << ". (a document that could not be loaded)\n";
            continue;
        }
        // A pinned result is named as such: its percentage is the pin's.
        std::cout << rank << ". " << Shown(document->GetTitle()) << "  [";
        if (result.GetFixed())
            std::cout << "pinned";
        else
            std::cout << result.GetPctScore() << '%';
        std::cout << "]\n   " << Shown(document->GetURI());
        // Ordered by a date: the date the order follows.
        if (byDate)
            std::cout << "  (" << (byIndexing ? "indexed " : "modified ")
                      << (byIndexing ? document->GetRetrievedDate() : document->GetDate()).AsStringLocal("%Y-%m-%d %H:%M:%S")
                      << ')';
        std::cout << '\n';
        // The sentence that fits the query best (the first of equals).
        const Tolvan::SentenceList& sentences = result.GetSentence();
        const auto best = std::max_element(sentences.begin(), sentences.end(),
                                           [](const Tolvan::Sentence& a, const Tolvan::Sentence& b) {
                                               return a.score < b.score;
                                           });
        if (best != sentences.end())
            std::cout << "   " << Shown(Marked(*best)) << '\n';
    }
    return 0;
}

int Stats(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw UsageError("stats needs an index folder");
    KieIndex index(args[1], KieIndex::Access::READ);
    const Tolvan::KeywordIndexEngineStatistics statistics = index.Statistics();
    std::cout << "Index " << args[1] << " (" << index.Settings().Describe() << "): " << Documents(index.DocumentCount())
              << " in the URI store\n";
    for (const auto& [key, slice] : statistics.GetSlicesStats())
        std::cout << "  slice " << key.sliceId << ": " << Documents(slice.GetTotalNumberOfDocuments()) << ", "
                  << slice.GetTotalDeletedDocuments() << " deleted, "
                  << Counted(slice.GetPendingTransactions(), "pending transaction", "pending transactions") << ", "
                  << slice.GetDiskSpaceUsed() << " bytes on disk\n";
    std::cout << "  URI store and security cache " << statistics.GetContainerDiskSpaceUsed() << " bytes, cached copies "
              << statistics.GetDocumentsManagerDiskSpaceUsed() << " bytes, link graph "
              << statistics.GetLinksRankingEngineDiskSpaceUsed() << " bytes; " << statistics.GetTotalDiskSpaceUsed()
              << " bytes in all\n";
    index.Close();
    return 0;
}

int List(const std::vector<std::string>& args)
{
    if (args.size() < 2 || args.size() > 3)
        throw UsageError("list needs an index folder, and at most one folder or file");
    std::u16string prefix;
    if (args.size() == 3) {
        const std::filesystem::path canonical = KeywordIndexCorpus::CanonicalFilePath(args[2]);
        prefix = KeywordIndexCorpus::Detail::CorpusWide(KeywordIndexCorpus::FileURIOfCanonicalPath(canonical));
        std::error_code error;
        if (std::filesystem::is_directory(canonical, error))
            prefix += u'/';
    }
    KieIndex index(args[1], KieIndex::Access::READ);
    std::uint64_t listed = 0;
    // As queries do, a user who is not root is shown the files he may read.
    const bool all = KieIndex::CallerSeesAll();
    index.ListIndexed(prefix, [&](const std::u16string& uri, const std::string&) {
        if (args.size() == 2 || prefix.back() == u'/' || uri == prefix) {
            const std::string address = Narrow(uri);
            if (!all && ::access(KeywordIndexCorpus::CanonicalPathOfFileURI(address).c_str(), R_OK) != 0)
                return;
            std::cout << Shown(address) << '\n';
            ++listed;
        }
    });
    index.Close();
    // Nothing of a folder or file asked for: say so (it may be spelled
    // another way than it was indexed, or never have been).
    if (args.size() == 3 && listed == 0) {
        std::cerr << "kie: nothing of " << Shown(args[2]) << " is indexed in " << Shown(args[1]) << '\n';
        return 1;
    }
    return 0;
}

int Run(const std::vector<std::string>& args)
{
    if (args.empty() || args[0] == "help" || args[0] == "--help" || args[0] == "-h") {
        std::cout << USAGE << ENGINE_USAGE;
        return args.empty() ? 2 : 0;
    }
    if (args[0] == "index")
        return Index(args);
    if (args[0] == "query")
        return Query(args);
    if (args[0] == "stats")
        return Stats(args);
    if (args[0] == "list")
        return List(args);
    if (args[0] == "engine")
        return Engine(args);
    throw UsageError("unknown command " + args[0]);
}

} // namespace

} // namespace Kie

int main(int argc, char** argv)
{
    try {
        return Kie::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Kie::UsageError& error) {
        std::cerr << "kie: " << Kie::Shown(error.what()) << "\n\n" << Kie::USAGE << Kie::ENGINE_USAGE;
        return 2;
    } catch (const Kie::OldIndexFormat& error) {
        std::cerr << "kie: " << Kie::Shown(error.what()) << '\n';
        return Kie::OLD_FORMAT;
    } catch (const Kie::IndexDamaged& error) {
        std::cerr << "kie: " << Kie::Shown(error.what()) << Kie::BUILD_AGAIN;
    } catch (...) {
        // A store found damaged while it was read (a query's documents).
        if (Kie::CurrentErrorIsDamage())
            std::cerr << "kie: the index is damaged: " << Kie::Shown(Kie::CurrentErrorText()) << Kie::BUILD_AGAIN;
        else
            std::cerr << "kie: " << Kie::Shown(Kie::CurrentErrorText()) << '\n';
    }
    return 1;
}
