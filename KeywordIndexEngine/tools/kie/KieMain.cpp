// kie: the keyword index engine from the command line, before the server
// exists. It indexes folders of HTML pages and plain text files into an
// index folder (one slice), answers queries over it and prints its
// statistics.
//
//   kie index <index> <folder or file>... [--html] [--text] [--stemming N] [--batch N]
//   kie query <index> <query> [--first N] [--count N] [--sort ORDER] [--no-wildcards]
//   kie stats <index>
//
// Exit status: 0 done, 1 a failure (the reason on the standard error), 2 a
// wrong command line.

#include "KieEngine.h"
#include "KieIndex.h"

#include <Platform/Utf8.h>

#include <Tolvan/IndexedDocument.h>
#include <Tolvan/Sentence.h>

#include <VorskBase/VorskException.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

namespace Kie {

namespace {

// The defaults named here live elsewhere: the batch in Index, the stemming in
// KieIndex::DEFAULT_STEMMING, the first result and the count in QueryRequest. Change them
// together.
constexpr const char* USAGE =
    "Usage:\n"
    "  kie index <index> <folder or file>... [--html] [--text] [--stemming N] [--batch N]\n"
    "      Adds the HTML pages (.html, .htm, .xhtml) and text files (.txt, .text) of the folders\n"
    "      to the index folder, creating it when needed; files already indexed are skipped.\n"
    "      --html or --text takes only that kind. --stemming: 1 Porter, 2 and 3 the suffix-table\n"
    "      stemmers, 4 none (the default; a new index only). --batch: documents per commit (1000).\n"
    "  kie query <index> <query> [--first N] [--count N] [--sort ORDER] [--no-wildcards]\n"
    "      Words, \"exact phrases\", AND, OR, NOT, NEAR, wildcards (* and ?). Results from N\n"
    "      (0), COUNT of them (10); ORDER is relevance, newest, oldest, indexed-newest or\n"
    "      indexed-oldest.\n"
    "  kie stats <index>\n"
    "      Documents per collection, pending transactions and disk use.\n";

// Marks a wrong command line, which main answers with the usage text and status 2, apart from
// failures of the work itself, which end with status 1.
class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the number after the option at args[i] and leaves i on it, so the caller's loop goes on
// behind the value. Unlike EngineNumber it lets 0 through, which --first needs.
std::uint32_t Number(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw UsageError(args[i] + " needs a number");
    const std::string& text = args[++i];
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // Empty text is tested apart, because strtoul stops at its terminating zero as it would after
    // a good number. Anything left over, as in "10k", is refused.
    if (text.empty() || *end != '\0' || value > 0xFFFFFFFFul)
        throw UsageError(args[i - 1] + ": not a number: " + text);
    return static_cast<std::uint32_t>(value);
}

std::string Narrow(const std::u16string& text)
{
    return Platform::NarrowToUtf8(text);
}

// The sentence with its highlighted spans between asterisks.
std::u16string Marked(const Tolvan::Sentence& sentence)
{
    std::u16string out;
    // Everything before this offset is already in the output.
    std::size_t done = 0;
    for (const Tolvan::Highlight& highlight : sentence.highlights) {
        // Skips a span that starts inside one already written or runs past the text. This keeps
        // done within the text, so the substr and append calls cannot go out of range.
        if (highlight.position < done || highlight.position + highlight.length > sentence.text.size())
            continue;
        // For "red blue green" with a span at 4 of length 4, this adds "red ", the next line adds
        // "*blue*", and " green" follows after the loop.
        out.append(sentence.text, done, highlight.position - done);
        out += u"*" + sentence.text.substr(highlight.position, highlight.length) + u"*";
        done = highlight.position + highlight.length;
    }
    out.append(sentence.text, done, std::u16string::npos);
    return out;
}

// Uses the steady clock, so setting the system time during a long run does not distort the result.
double SecondsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

int Index(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        throw UsageError("index needs an index folder and at least one folder to index");
    // Both kinds unless exactly one of --html and --text is given.
    KeywordIndexCorpus::CorpusKinds kinds{true, true};
    bool onlyHtml = false;
    bool onlyText = false;
    std::int32_t stemming = KieIndex::DEFAULT_STEMMING;
    std::uint32_t batch = 1000;
    std::vector<std::string> roots;
    // Arguments 0 and 1 are the command and the index folder. Options and roots may come in any
    // order after them.
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--html")
            onlyHtml = true;
        else if (args[i] == "--text")
            onlyText = true;
        else if (args[i] == "--stemming")
            stemming = static_cast<std::int32_t>(Number(args, i));
        else if (args[i] == "--batch")
            batch = std::max<std::uint32_t>(1, Number(args, i));
        else if (args[i].starts_with("--"))
            throw UsageError("unknown option " + args[i]);
        else
            roots.push_back(args[i]);
    }
    if (roots.empty())
        throw UsageError("index needs at least one folder to index");
    // Giving both options is the same as giving neither: the two flags are equal and both kinds
    // stay on.
    if (onlyHtml != onlyText)
        kinds = KeywordIndexCorpus::CorpusKinds{onlyHtml, onlyText};

    const auto start = std::chrono::steady_clock::now();
    // Opened after the command line was checked, because this creates the folder when it is
    // missing. The stemming type is ignored for an index that already exists.
    KieIndex index(args[1], true, stemming);
    index.Start(false);
    std::uint32_t added = 0;
    std::uint32_t skipped = 0;
    std::uint32_t unreadable = 0;
    std::uint32_t pending = 0;
    for (const KeywordIndexCorpus::CorpusFile& file : KeywordIndexCorpus::ListCorpusFiles(roots, kinds)) {
        // Compares addresses only, so a file whose content changed since it was indexed is skipped
        // too. This differs from "kie engine add", which replaces the earlier version.
        if (index.Contains(KeywordIndexCorpus::CorpusURI(file.Path))) {
            ++skipped;
            continue;
        }
        // Outside the try block because Add needs it afterwards. A file that cannot be loaded is
        // reported, counted and passed over.
        KeywordIndexCorpus::CorpusDocument page;
        try {
            // The word forms come from this index's slice, so the page is prepared with the rules
            // the slice works by.
            page = KeywordIndexCorpus::LoadCorpusDocument(file, index.Forms());
        } catch (const std::exception& error) {
            std::cerr << "kie: skipped " << file.Path.string() << ": " << error.what() << '\n';
            ++unreadable;
            continue;
        } catch (const Vorsk::BaseException& error) {
            std::cerr << "kie: skipped " << file.Path.string() << ": " << Narrow(error.What()) << '\n';
            ++unreadable;
            continue;
        }
        // Not guarded: a failure here or in Commit ends the run, and the batches committed before
        // it stay recorded.
        index.Add(page);
        ++added;
        // Number may return 0 for --batch, and the parsing above raises that to 1. With 0 this
        // comparison would not match after the increment, and no batch would be committed along
        // the way.
        if (++pending == batch) {
            index.Commit();
            pending = 0;
            std::cout << "  " << added << " documents committed\n" << std::flush;
        }
    }
    // Takes the last, partly filled batch. It also runs when nothing was added, which just writes
    // the same records again.
    index.Commit();
    // Included in the measured time, so the rate covers the applying of the documents and not only
    // their handing over.
    index.Flush();
    const double seconds = SecondsSince(start);
    std::cout << "Indexed " << added << " documents in " << seconds << " s";
    // Avoids a division by zero and a rate for an empty run. 500 documents in 2.5 s print as 200
    // per second; fractions are cut off.
    if (seconds > 0 && added > 0)
        std::cout << " (" << static_cast<std::uint64_t>(added / seconds) << " per second)";
    std::cout << "; " << skipped << " already indexed";
    if (unreadable != 0)
        std::cout << ", " << unreadable << " unreadable";
    std::cout << ". The index holds " << index.DocumentCount() << " documents in " << args[1] << ".\n";
    // Stopped here and not left to the destructor, which swallows exceptions: a failure to stop
    // then reaches main and the exit status.
    index.Stop();
    return 0;
}

// Names must match exactly, including case. Query calls this while it reads the options, so a
// wrong name is reported before the index is opened.
Tolvan::SortCriteria SortOrder(const std::string& name)
{
    if (name == "relevance")
        return Tolvan::SORT_BY_RELEVANCE;
    if (name == "newest")
        return Tolvan::SORT_BY_DATE_NEWEST_FIRST;
    if (name == "oldest")
        return Tolvan::SORT_BY_DATE_OLDEST_FIRST;
    if (name == "indexed-newest")
        return Tolvan::SORT_BY_INDEXED_DATE_NEWEST_FIRST;
    if (name == "indexed-oldest")
        return Tolvan::SORT_BY_INDEXED_DATE_OLDEST_FIRST;
    throw UsageError("unknown sort order " + name);
}

// "Did you mean: ...?" when the slice proposed a corrected query.
void PrintDidYouMean(const QueryAnswer& answer)
{
    // Prints one proposal at most, the first that changed a word; null entries and proposals
    // without a corrected word are passed over.
    for (const Tolvan::QueryCorrectionPtr& correction : answer.Corrections)
        if (correction && correction->GetNumberCorrectedWord() != 0) {
            std::cout << "Did you mean: " << Narrow(correction->CorrectedQuery()) << "?\n";
            return;
        }
}

int Query(const std::vector<std::string>& args)
{
    // Starts with the defaults of the struct, and the options overwrite single fields. A --sort at
    // the very end, with no order after it, matches no option and ends as an unknown one.
    QueryRequest request;
    std::vector<std::string> words;
    for (std::size_t i = 2; i < args.size(); ++i) {
        if (args[i] == "--first")
            request.First = Number(args, i);
        else if (args[i] == "--count")
            request.Count = Number(args, i);
        else if (args[i] == "--sort" && i + 1 < args.size())
            request.Sort = SortOrder(args[++i]);
        else if (args[i] == "--no-wildcards")
            request.Wildcards = false;
        else if (args[i].starts_with("--"))
            throw UsageError("unknown option " + args[i]);
        else
            words.push_back(args[i]);
    }
    // Arguments that are no options form the query, wherever they stand after the index folder.
    if (args.size() < 2 || words.empty())
        throw UsageError("query needs an index folder and a query");
    std::string text;
    // Joined with single spaces, so the words may be given separately or as one quoted argument.
    for (const std::string& word : words)
        text += (text.empty() ? "" : " ") + word;
    request.Text = Platform::WidenUtf8(text);

    // With create false a missing index raises an error, which main reports with status 1.
    KieIndex index(args[1], false);
    index.Start(true);
    const QueryAnswer answer = index.Query(request);
    // From here on only the answer is used. An explicit Stop lets its failure reach main.
    index.Stop();
    // Too many terms and a too general wildcard only narrow the query: the
    // answer comes with the note. Any other error is the query's fault.
    const Tolvan::QueryException::ExceptionTypes status = answer.Error.GetExceptionType();
    if (status != Tolvan::QueryException::SUCCESS) {
        std::u16string message = Tolvan::QueryException::GetStringForError(status);
        // The library's text may hold the mark %1, two characters long, for the label of the
        // error. A text without it is printed as it is.
        const std::size_t place = message.find(u"%1");
        if (place != std::u16string::npos)
            message.replace(place, 2, answer.Error.GetLabel());
        std::cerr << "kie: " << Narrow(message) << '\n';
        if (status != Tolvan::QueryException::TOO_MANY_TERMS &&
            status != Tolvan::QueryException::WILDCARD_TOO_GENERAL) {
            // A failed query may still have a proposal worth showing, so it is printed before the
            // status 1 is returned.
            PrintDidYouMean(answer);
            return 1;
        }
    }
    std::cout << answer.Total << (answer.Total == 1 ? " document" : " documents") << " match " << text << " ("
              << answer.Seconds * 1000 << " ms)";
    if (!answer.IgnoredWords.empty()) {
        std::cout << "; ignored:";
        for (const std::u16string& word : answer.IgnoredWords)
            std::cout << ' ' << Narrow(word);
    }
    std::cout << '\n';
    // Reached by a successful query and by one that was only narrowed.
    PrintDidYouMean(answer);
    // Ranks go on from the offset: with --first 10 the first result is number 11. The count rises
    // before the document is tested, so a result without one leaves a gap and the others keep
    // their true place.
    std::uint32_t rank = request.First;
    for (const Tolvan::IndexedDocumentWeight& result : answer.Results) {
        ++rank;
        const Tolvan::IndexedDocumentConstPtr& document = result.GetDocument();
        if (!document)
            continue;
        // A pinned result is named as such: its percentage is the pin's.
        std::cout << rank << ". " << Narrow(document->GetTitle()) << "  [";
        if (result.GetFixed())
            std::cout << "pinned";
        else
            std::cout << result.GetPctScore() << '%';
        std::cout << "]\n   " << document->GetURI() << '\n';
        // The sentence that fits the query best (the first of equals).
        const Tolvan::SentenceList& sentences = result.GetSentence();
        // max_element returns the first of equal scores, and the end of the list when there are no
        // sentences; the test below then prints none.
        const auto best = std::max_element(sentences.begin(), sentences.end(),
                                           [](const Tolvan::Sentence& a, const Tolvan::Sentence& b) {
                                               return a.score < b.score;
                                           });
        if (best != sentences.end())
            std::cout << "   " << Narrow(Marked(*best)) << '\n';
    }
    return 0;
}

int Stats(const std::vector<std::string>& args)
{
    if (args.size() != 2)
        throw UsageError("stats needs an index folder");
    // Opened without create and started read-only, so asking for figures neither makes an index
    // nor changes one.
    KieIndex index(args[1], false);
    index.Start(true);
    const Tolvan::KeywordIndexEngineStatistics statistics = index.Statistics();
    std::cout << "Index " << args[1] << " on " << Narrow(index.Slice().GetHostName()) << ", files in "
              << Narrow(index.Slice().GetIndexFilesPath()) << '\n';
    // The collections of the slice come first, then its totals.
    for (const auto& [key, slice] : statistics.GetSlicesStats()) {
        for (const auto& [collection, counters] : slice.GetCollectionsStats())
            std::cout << "  collection " << collection << ": " << counters.NumberOfDocuments << " documents ("
                      << counters.OriginalSize << " bytes), " << counters.DeletedDocuments << " deleted\n";
        std::cout << "  " << slice.GetTotalNumberOfDocuments() << " documents, " << slice.GetPendingTransactions()
                  << " pending transactions, " << slice.GetDiskSpaceUsed() << " bytes on disk\n";
    }
    index.Stop();
    return 0;
}

// Hands the whole argument list to the command, with the command's own name still at args[0]; the
// commands count their positions from there.
int Run(const std::vector<std::string>& args)
{
    // An empty command line prints the same text as help but returns 2, since nothing was asked
    // for.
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
    if (args[0] == "engine") {
        // UsageError is known only inside this source file, so the engine commands report a wrong
        // command line as std::invalid_argument. It becomes a UsageError here, and main then
        // prints the usage text and returns 2.
        try {
            return Engine(args);
        } catch (const std::invalid_argument& error) {
            throw UsageError(error.what());
        }
    }
    throw UsageError("unknown command " + args[0]);
}

} // namespace

} // namespace Kie

// Turns each outcome into an exit status. Messages go to the standard error, so the standard
// output holds only results.
int main(int argc, char** argv)
{
    try {
        // The program's own name is left out, so args[0] is the command.
        return Kie::Run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const Kie::UsageError& error) {
        // This handler has to stand before the one for std::exception, which is a base of
        // UsageError and would otherwise take it and return 1.
        std::cerr << "kie: " << error.what() << "\n\n" << Kie::USAGE << Kie::ENGINE_USAGE;
        return 2;
    } catch (const Vorsk::BaseException& error) {
        // The library's exceptions get a handler of their own because their text comes from What()
        // and must be converted to UTF-8 first.
        std::cerr << "kie: " << Platform::NarrowToUtf8(error.What()) << '\n';
    } catch (const std::exception& error) {
        std::cerr << "kie: " << error.what() << '\n';
    }
    // Both failure handlers above end here, while a normal run has already returned the command's
    // own status.
    return 1;
}
