/*
 * Carries out the engine subcommands: each opens a KieIndex on the folder, works through it and
 * closes it. Engine takes the folder and the command from args[1] and args[2] and passes the whole
 * list on to the commands with arguments, which begin at args[3]. Query and stats open the index
 * for reading, delete, commit and shrink for writing, and add may create it. An exception on the
 * way skips the explicit Close and leaves the index to its destructor.
 */
#include "KieEngine.h"

#include "KieArguments.h"
#include "KieErrorText.h"
#include "KieIndex.h"
#include "KieShown.h"
#include "KieSynchronize.h"
#include "KieWords.h"

#include <FileDocuments/FileDocuments.h>

#include <KeywordIndexCorpus/FolderWalk.h>
#include <KeywordIndexCorpus/IndexCorpus.h>

#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>

#include <Platform/Utf8.h>

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace Kie {

// The defaults named here, 1000 documents and 2 slices, are set in EngineAdd, and the two must
// change together.
const char* const ENGINE_USAGE =
    "  kie engine <index> add <folder or file>... [--batch N] [--slices N]\n"
    "      Adds the text files and HTML pages, replacing the earlier version of an address already\n"
    "      indexed, and deletes nothing; commits every N documents (1000) and at the end. A new\n"
    "      index gets N slices (2).\n"
    "  kie engine <index> delete <file>...      removes the documents of those files\n"
    "  kie engine <index> commit                commits and waits until every slice applied it\n"
    "  kie engine <index> shrink                compacts the index without its deleted documents\n"
    "  kie engine <index> query <query>         the ten best documents of the whole index\n"
    "  kie engine <index> stats                 the statistics of every slice and of the stores\n"
    "      The same index folders as kie index, query and stats.\n";

namespace {


// Options and roots may come in any order, and a repeated option takes its last value. Parsing
// ends before the index is opened, so a wrong option creates nothing.
int EngineAdd(const std::string& folder, const std::vector<std::string>& args)
{
    std::uint32_t batch = 1000;
    IndexSettings fresh = IndexSettings::Fresh();
    fresh.Slices = 2;
    std::vector<std::filesystem::path> roots;
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--batch")
            batch = NumberArgument(args, i, 1, 0xFFFFFFFF);
        else if (args[i] == "--slices")
            fresh.Slices = NumberArgument(args, i, 1, IndexSettings::MAX_SLICES);
        else if (args[i].starts_with("--"))
            throw UsageError("unknown option " + args[i]);
        else
            roots.emplace_back(args[i]);
    }
    if (roots.empty())
        throw UsageError("engine add needs at least one folder or file");
    RequireRoots(roots);
    KieIndex index(folder, KieIndex::Access::CREATE, fresh);
    const KeywordIndexCorpus::FolderWalk walk =
        KeywordIndexCorpus::WalkFolders(roots, KeywordIndexCorpus::CorpusKinds{true, true}, index.Folder());
    for (const KeywordIndexCorpus::WalkProblem& problem : walk.Problems)
        std::cerr << "kie: " << Shown(problem.Path) << ": " << Shown(problem.What) << '\n';
    std::uint32_t added = 0;
    std::uint32_t replaced = 0;
    std::uint32_t pending = 0;
    for (const KeywordIndexCorpus::WalkedFile& file : walk.Files) {
        const std::u16string uri = KeywordIndexCorpus::Detail::CorpusWide(
            KeywordIndexCorpus::FileURIOfCanonicalPath(file.Path));
        // Asked before Add, since afterwards the address is indexed in either case and a
        // replacement could not be told from an addition.
        const bool known = index.Has(uri);
        try {
            index.Add(file.Path, FileDocuments::ConverterOfKind(file.Kind), std::string());
        } catch (const UnreadableFile&) {
            // Only this kind of error skips a file, which then counts neither as added nor towards
            // the batch; others end the run.
            std::cerr << "kie: skipped " << Shown(file.Path) << ": " << Shown(CurrentErrorText()) << '\n';
            continue;
        }
        if (known)
            ++replaced;
        else
            ++added;
        // With a batch of 1000 and 2500 indexed files this commits at 1000 and 2000, and the
        // commit after the loop takes the last 500.
        if (++pending == batch) {
            index.Commit();
            pending = 0;
            std::cout << "  " << Documents(added + replaced) << " committed\n" << std::flush;
        }
    }
    // Commits the rest before the count is read for the summary; after a full last batch no new
    // document is left for it.
    index.Commit();
    std::cout << "Added " << Documents(added) << " and replaced " << replaced << "; the index holds "
              << Documents(index.DocumentCount()) << " in " << folder << ".\n";
    index.Close();
    return 0;
}

int EngineDelete(const std::string& folder, const std::vector<std::string>& args)
{
    if (args.size() < 4)
        throw UsageError("engine delete needs the files whose documents go");
    KieIndex index(folder, KieIndex::Access::WRITE);
    std::uint32_t removed = 0;
    // Turns each path into a document address and deletes by that; where Delete answers false,
    // nothing is counted.
    for (std::size_t i = 3; i < args.size(); ++i)
        removed += index.Delete(KeywordIndexCorpus::CorpusURI(args[i])) ? 1 : 0;
    index.Commit();
    std::cout << "Removed " << Documents(removed) << "; the index holds " << Documents(index.DocumentCount()) << ".\n";
    index.Close();
    return 0;
}

int EngineQuery(const std::string& folder, const std::vector<std::string>& args)
{
    std::string text;
    // Joins the arguments with spaces, so a query of several words needs no quotes: red and car
    // become "red car". Empty arguments alone leave the text empty and are refused below.
    for (std::size_t i = 3; i < args.size(); ++i)
        text += (text.empty() ? "" : " ") + args[i];
    if (text.empty())
        throw UsageError("engine query needs a query");
    KieIndex index(folder, KieIndex::Access::READ);
    QueryRequest request;
    request.Text = Platform::WidenUtf8(text);
    const QueryAnswer answer = index.Query(request);
    // A query error is reported beside the answer: the results are still printed and the status
    // stays 0.
    if (answer.Error.GetExceptionType() != Tolvan::QueryException::SUCCESS)
        std::cerr << "kie: "
                  << Platform::NarrowToUtf8(Tolvan::QueryException::GetStringForError(answer.Error.GetExceptionType()))
                  << '\n';
    std::cout << Documents(answer.Total) << " match " << Shown(text) << " (" << answer.Seconds * 1000 << " ms)\n";
    std::uint32_t rank = 0;
    // Results without a document are passed over before the rank is raised, so the printed numbers
    // have no gaps.
    for (const Tolvan::IndexedDocumentWeight& result : answer.Results)
        if (const Tolvan::IndexedDocumentConstPtr& document = result.GetDocument())
            std::cout << ++rank << ". " << Shown(document->GetTitle()) << "  [" << result.GetPctScore() << "%]\n   "
                      << Shown(document->GetURI()) << '\n';
    index.Close();
    return 0;
}

// Compacts on the container's own thread and waits for it: the index
// answers queries meanwhile; the figures before and after show the gain.
int EngineShrink(const std::string& folder)
{
    KieIndex index(folder, KieIndex::Access::WRITE);
    // Committed first, so that the document count and the size taken before compacting include the
    // changes of this index still waiting.
    index.Commit();
    const std::uint32_t documents = index.DocumentCount();
    const Tolvan::KeywordIndexEngineStatistics before = index.Statistics();
    index.Compact();
    const Tolvan::KeywordIndexEngineStatistics after = index.Statistics();
    std::cout << "Compacted " << Documents(documents) << ": " << before.GetTotalDiskSpaceUsed() << " -> "
              << after.GetTotalDiskSpaceUsed() << " bytes on disk\n";
    index.Close();
    return 0;
}

int EngineStats(const std::string& folder)
{
    // Opened for reading and not committed, so transactions still pending show up as such in the
    // slice lines.
    KieIndex index(folder, KieIndex::Access::READ);
    const Tolvan::KeywordIndexEngineStatistics statistics = index.Statistics();
    std::cout << "Engine index " << folder << ": " << Documents(index.DocumentCount()) << "\n";
    for (const auto& [key, slice] : statistics.GetSlicesStats())
        std::cout << "  slice " << key.sliceId << ": " << Documents(slice.GetTotalNumberOfDocuments()) << ", "
                  << Counted(slice.GetPendingTransactions(), "pending transaction", "pending transactions") << ", "
                  << slice.GetDiskSpaceUsed() << " bytes on disk\n";
    std::cout << "  cached copies " << statistics.GetDocumentsManagerDiskSpaceUsed() << " bytes, URI store and "
              << "security cache " << statistics.GetContainerDiskSpaceUsed() << " bytes, link graph "
              << statistics.GetLinksRankingEngineDiskSpaceUsed() << " bytes; " << statistics.GetTotalDiskSpaceUsed()
              << " bytes in all\n";
    index.Close();
    return 0;
}

} // namespace

int Engine(const std::vector<std::string>& args)
{
    // args[0] is the word engine itself, so three entries are the least that name a folder and a
    // command.
    if (args.size() < 3)
        throw UsageError("engine needs an index folder and a command");
    const std::string& folder = args[1];
    const std::string& command = args[2];
    if (command == "add")
        return EngineAdd(folder, args);
    if (command == "delete")
        return EngineDelete(folder, args);
    // Opening for writing and committing is the whole command, so it stands here without a
    // function and prints nothing on success.
    if (command == "commit") {
        KieIndex index(folder, KieIndex::Access::WRITE);
        index.Commit();
        index.Close();
        return 0;
    }
    if (command == "query")
        return EngineQuery(folder, args);
    if (command == "shrink")
        return EngineShrink(folder);
    if (command == "stats")
        return EngineStats(folder);
    throw UsageError("unknown engine command " + command);
}

} // namespace Kie
