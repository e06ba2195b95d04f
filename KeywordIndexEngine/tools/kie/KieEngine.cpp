/*
 * Runs the kie engine commands over a whole container of slices. Engine picks the command, and
 * each command opens an EngineIndex on the index folder, works through it and lets its destructor
 * stop the container when the command ends. The slice count is kept in a settings file in that
 * folder, so later commands open the same number of slices the index was made with. Commands that
 * change the index call Flush before they report or return, while query and stats start the
 * container read-only. Wrong arguments raise std::invalid_argument, which the caller turns into a
 * usage error.
 */
#include "KieEngine.h"

#include "KieErrorLog.h"

#include <KeywordIndexCorpus/IndexCorpus.h>
#include <KeywordIndexCorpus/PageQuery.h>

#include <KeywordIndexEngine/KeywordIndexEngine.h>
#include <KeywordIndexEngine/KeywordIndexEngineConfig.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainer.h>
#include <KeywordIndexEngine/KeywordIndexEngineContainerConfig.h>
#include <KeywordIndexEngine/RankingEngineConfig.h>

#include <Platform/Utf8.h>

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocument.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/SourceKey.h>

#include <VorskBase/VorskException.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskSecurity/VorskSecurityIDCache.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <thread>

namespace Kie {

// Printed after the main usage text, for help and for a wrong command line. The defaults named
// here, 1000 documents and 2 slices, repeat the initial values in EngineAdd, so change both
// together.
const char* const ENGINE_USAGE =
    "  kie engine <index> add <folder or file>... [--batch N] [--slices N]\n"
    "      The whole engine (a container over N slices, 2 by default, fixed when the index is\n"
    "      made): adds the text files and HTML pages, replacing the earlier version of an address\n"
    "      already indexed; commits every N documents (1000) and at the end.\n"
    "  kie engine <index> delete <file>...      removes the documents of those addresses\n"
    "  kie engine <index> commit                commits and waits until every slice applied it\n"
    "  kie engine <index> shrink                compacts the index without its deleted documents\n"
    "  kie engine <index> query <query>         the ten best documents of the whole index\n"
    "  kie engine <index> stats                 the statistics of every slice and of the stores\n";

namespace {

// Every document goes to physical index 1, collection 1, source 1.
constexpr Tolvan::SourceKey ENGINE_KEY{1, 1, 1};
// The file holds the slice count as decimal text, and its presence marks the folder as an engine
// index. KieIndex looks for a different file, so a folder made by "kie index" is refused by engine
// query, delete, commit, shrink and stats.
constexpr const char* ENGINE_SETTINGS = "kie.engine";

// The constructor of EngineIndex grants the collection to this identity and EngineQuery searches
// as it. Both must build it the same way, with the same empty second argument, for the grant and
// the caller to name one identity.
VorskSecurity::NetworkID Everyone()
{
    return VorskSecurity::NetworkID(VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
                                    u"");
}

// The container of the index folder, started, stopped when it goes.
class EngineIndex {
public:
    // The slices argument counts only when the index is made here. An existing settings file
    // overrides it: after "--slices 4" made the index, an add with "--slices 8" still opens four.
    // Callers that pass create as false give 0, since for them the count comes from the file or
    // the constructor throws.
    EngineIndex(const std::string& folder, bool create, std::uint32_t slices, bool readOnly)
    {
        const std::filesystem::path settings = std::filesystem::path(folder) / ENGINE_SETTINGS;
        if (std::filesystem::is_regular_file(settings)) {
            std::ifstream(settings) >> slices;
        } else if (!create) {
            throw std::runtime_error("no engine index in " + folder + " (make one with: kie engine " + folder +
                                     " add <folder>...)");
        } else {
            // The folder has to exist before the settings file can be written into it.
            std::filesystem::create_directories(folder);
            std::ofstream(settings) << slices << '\n';
        }
        Tolvan::KeywordIndexEngineContainerConfig config;
        // Settings and shared files of the container go to the index folder itself; each slice
        // gets a subfolder of its own below.
        config.SetConfigPath(Platform::WidenUtf8(folder));
        config.SetIndexFilesPath(Platform::WidenUtf8(folder));
        // kie commits itself, batch by batch.
        config.SetTransactionsUpdateFrequency(3600);
        m_Container = std::make_unique<Tolvan::KeywordIndexEngineContainer>(config, m_Log);
        // The order matters: the collection names its physical index, and the access entry names
        // both.
        m_Container->AddPhysicalIndex(ENGINE_KEY.GetPhysicalIndexID());
        m_Container->AddCollectionForPhysical(ENGINE_KEY.GetPhysicalIndexID(), ENGINE_KEY.GetCollectionID());
        m_Container->AddAccessControlEntry(ENGINE_KEY.GetPhysicalIndexID(), ENGINE_KEY.GetCollectionID(),
                                           VorskSecurity::ObjectSecurityDescriptor::Allowed, Everyone());
        // Slice ids run from 0, so two slices live in "slice0" and "slice1". Every slice is added
        // before the container starts.
        for (std::uint16_t id = 0; id < slices; ++id) {
            Tolvan::KeywordIndexEngineConfig slice(ENGINE_KEY.GetPhysicalIndexID(), 0, id);
            slice.SetIndexFilesPath(
                Platform::WidenUtf8((std::filesystem::path(folder) / ("slice" + std::to_string(id))).string()));
            slice.SetDocumentLevelSecurity(false);
            slice.SetEnableWildcards(true);
            // Type 4 is no stemming, the same value as KieIndex::DEFAULT_STEMMING.
            slice.SetStemmingType(static_cast<VorskLanguage::Language::StemmingType>(4));
            // The unique_ptr keeps the engine until AddSliceIndex has returned, so an exception
            // there still frees it. After release() this code no longer deletes it, and the
            // container holds the pointer. The ids given to AddSliceIndex must equal those in the
            // slice's configuration.
            auto engine = std::make_unique<Tolvan::KeywordIndexEngine>(slice, Tolvan::RankingEngineConfig());
            m_Container->AddSliceIndex(engine.get(), ENGINE_KEY.GetPhysicalIndexID(), 0, id);
            engine.release();
        }
        m_Container->Start(readOnly);
    }
    // Runs only when the constructor finished, so m_Container is set. It stops the container
    // whichever way the command ends, by a return or by an exception. Nothing may be thrown out of
    // here: an exception leaving a destructor ends the process.
    ~EngineIndex()
    {
        try {
            if (m_Container->IsStarted())
                m_Container->Stop(false);
        } catch (...) {
            // Logged; the next start recovers.
        }
    }
    EngineIndex(const EngineIndex&) = delete;
    EngineIndex& operator=(const EngineIndex&) = delete;

    // Gives the container by reference for calls such as AskPage; ownership stays with this
    // object, so the reference must not outlive it.
    Tolvan::KeywordIndexEngineContainer& operator*() { return *m_Container; }
    Tolvan::KeywordIndexEngineContainer* operator->() { return m_Container.get(); }

private:
    // Declared before m_Container, so it is built first and destroyed last: the log is still there
    // while the container goes away.
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log{new ErrorLog()};
    std::unique_ptr<Tolvan::KeywordIndexEngineContainer> m_Container;
};

// Reads the number after the option at args[i] and leaves i on that number, so the caller's own
// ++i moves on to the next argument. For "--batch 500" with the option at 3, i comes back as 4.
std::uint32_t EngineNumber(const std::vector<std::string>& args, std::size_t& i)
{
    if (i + 1 >= args.size())
        throw std::invalid_argument(args[i] + " needs a number");
    const std::string& text = args[++i];
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 10);
    // The empty text needs its own test, because strtoul then stops at the terminating zero just
    // as it does after a good number. "12x" fails on the leftover "x", and a number too large for
    // strtoul comes back as its maximum and fails the upper limit. Zero is refused too, since
    // neither a batch nor a slice count of 0 makes sense to the loops that use them.
    if (text.empty() || *end != '\0' || value == 0 || value > 0xFFFFul)
        throw std::invalid_argument(args[i - 1] + ": not a number from 1 to 65535: " + text);
    return static_cast<std::uint32_t>(value);
}

int EngineAdd(const std::string& folder, const std::vector<std::string>& args)
{
    std::uint32_t batch = 1000;
    std::uint32_t slices = 2;
    std::vector<std::string> roots;
    // Arguments 0 to 2 are "engine", the index folder and the command, so the operands begin at 3.
    // Options and roots may be mixed in any order.
    for (std::size_t i = 3; i < args.size(); ++i) {
        if (args[i] == "--batch")
            batch = EngineNumber(args, i);
        else if (args[i] == "--slices")
            slices = EngineNumber(args, i);
        else if (args[i].starts_with("--"))
            throw std::invalid_argument("unknown option " + args[i]);
        else
            roots.push_back(args[i]);
    }
    if (roots.empty())
        throw std::invalid_argument("engine add needs at least one folder or file");
    // Opened only after the whole command line was checked, because with create set the
    // constructor writes the folder and its settings file.
    EngineIndex index(folder, true, slices, false);
    std::uint32_t added = 0;
    std::uint32_t replaced = 0;
    std::uint32_t pending = 0;
    for (const KeywordIndexCorpus::CorpusFile& file :
         KeywordIndexCorpus::ListCorpusFiles(roots, KeywordIndexCorpus::CorpusKinds{true, true})) {
        // Declared outside the try block so that the loaded page outlives it. Only loading is
        // guarded: one unreadable file is reported and passed over, while a failure in AddDocument
        // below ends the command.
        KeywordIndexCorpus::CorpusDocument page;
        try {
            page = KeywordIndexCorpus::LoadCorpusDocument(file, KeywordIndexCorpus::DefaultWordForms());
        } catch (const std::exception& error) {
            std::cerr << "kie: skipped " << file.Path.string() << ": " << error.what() << '\n';
            continue;
        } catch (const Vorsk::BaseException& error) {
            std::cerr << "kie: skipped " << file.Path.string() << ": " << Platform::NarrowToUtf8(error.What()) << '\n';
            continue;
        }
        // The collection in the page and the source key of the document must name the same
        // collection as the key given to AddDocument.
        page.Collection = ENGINE_KEY.GetCollectionID();
        Vorsk::SmartPtr<Tolvan::Document> document = KeywordIndexCorpus::MakeIndexDocument(page);
        document->SetSourceKey(ENGINE_KEY);
        // A result of 1 counts as a new document; any other result counts as a replacement of the
        // earlier version at that address.
        if (index->AddDocument(page.URI, ENGINE_KEY, document) == 1)
            ++added;
        else
            ++replaced;
        // With 2500 files and a batch of 1000 this flushes after 1000 and after 2000 documents;
        // the Flush after the loop takes the remaining 500.
        if (++pending == batch) {
            index->Flush();
            pending = 0;
            std::cout << "  " << added + replaced << " documents committed\n" << std::flush;
        }
    }
    index->Flush();
    std::cout << "Added " << added << " documents and replaced " << replaced << "; the index holds "
              << index->GetNumberOfDocumentsInIndex() << " documents in " << folder << ".\n";
    return 0;
}

int EngineDelete(const std::string& folder, const std::vector<std::string>& args)
{
    if (args.size() < 4)
        throw std::invalid_argument("engine delete needs the files whose documents go");
    // With create false a mistyped folder raises an error here instead of leaving a new empty
    // index behind.
    EngineIndex index(folder, false, 0, false);
    std::uint32_t removed = 0;
    // Documents are found by address, and the address is built from the absolute path, so a
    // relative argument is taken from the current folder. Making a path absolute does not need the
    // file to exist, so the file itself may already be gone. The returned counts add up to the
    // number printed below.
    for (std::size_t i = 3; i < args.size(); ++i)
        removed += index->DeleteDocument(
            KeywordIndexCorpus::CorpusURI(std::filesystem::absolute(std::filesystem::path(args[i]))), ENGINE_KEY);
    index->Flush();
    std::cout << "Removed " << removed << (removed == 1 ? " document" : " documents") << "; the index holds "
              << index->GetNumberOfDocumentsInIndex() << ".\n";
    return 0;
}

int EngineQuery(const std::string& folder, const std::vector<std::string>& args)
{
    // The words are joined with single spaces, so query red fox and query "red fox" ask the same
    // thing.
    std::string text;
    for (std::size_t i = 3; i < args.size(); ++i)
        text += (text.empty() ? "" : " ") + args[i];
    if (text.empty())
        throw std::invalid_argument("engine query needs a query");
    EngineIndex index(folder, false, 0, true);
    Tolvan::KeywordIndexEngineContainer::QueryScope scope;
    // The scope maps a physical index to the collections to search in it; here that is the one
    // collection every document is added to.
    scope[ENGINE_KEY.GetPhysicalIndexID()].push_back(ENGINE_KEY.GetCollectionID());
    KeywordIndexCorpus::PageRequest request;
    request.filterDuplicates = true;
    const KeywordIndexCorpus::PageAnswer answer =
        KeywordIndexCorpus::AskPage(*index, Platform::WidenUtf8(text), {Everyone()}, scope, request);
    // The error text goes to the standard error, and whatever answer came with it is still printed
    // below.
    if (answer.error.GetExceptionType() != Tolvan::QueryException::SUCCESS)
        std::cerr << "kie: "
                  << Platform::NarrowToUtf8(Tolvan::QueryException::GetStringForError(answer.error.GetExceptionType()))
                  << '\n';
    std::cout << answer.total << (answer.total == 1 ? " document" : " documents") << " match " << text << " ("
              << answer.seconds * 1000 << " ms)\n";
    // Counts printed results only: one without a document is passed over and takes no number.
    std::uint32_t rank = 0;
    for (const Tolvan::IndexedDocumentWeight& result : answer.results)
        if (const Tolvan::IndexedDocumentConstPtr& document = result.GetDocument())
            std::cout << ++rank << ". " << Platform::NarrowToUtf8(document->GetTitle()) << "  [" << result.GetPctScore()
                      << "%]\n   " << document->GetURI() << '\n';
    return 0;
}

// Compacts on the container's own thread and waits for it: the index
// answers queries meanwhile; the figures before and after show the gain.
int EngineShrink(const std::string& folder)
{
    // Opened for writing, since compaction rewrites the index.
    EngineIndex index(folder, false, 0, false);
    // Flushed first, so that the document count and the disk figures taken next include every
    // committed change.
    index->Flush();
    const std::uint32_t documents = index->GetNumberOfDocumentsInIndex();
    Tolvan::KeywordIndexEngineStatistics before;
    index->GetStatistics(before, false);
    index->Shrink();
    // Shrink returns while the work still goes on, so this polls every 50 ms until the container
    // reports that it is over.
    while (index->IsShrinking())
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // Flushed once more before the second figures are taken, so that both are read from a settled
    // index.
    index->Flush();
    Tolvan::KeywordIndexEngineStatistics after;
    index->GetStatistics(after, false);
    std::cout << "Compacted " << documents << (documents == 1 ? " document" : " documents") << ": "
              << before.GetTotalDiskSpaceUsed() << " -> " << after.GetTotalDiskSpaceUsed() << " bytes on disk\n";
    return 0;
}

int EngineStats(const std::string& folder)
{
    // Read-only: reporting must not change the index it describes.
    EngineIndex index(folder, false, 0, true);
    Tolvan::KeywordIndexEngineStatistics statistics;
    index->GetStatistics(statistics, false);
    std::cout << "Engine index " << folder << ": " << index->GetNumberOfDocumentsInIndex() << " documents\n";
    for (const auto& [key, slice] : statistics.GetSlicesStats())
        std::cout << "  slice " << key.sliceId << ": " << slice.GetTotalNumberOfDocuments() << " documents, "
                  << slice.GetPendingTransactions() << " pending transactions, " << slice.GetDiskSpaceUsed()
                  << " bytes on disk\n";
    std::cout << "  cached copies " << statistics.GetDocumentsManagerDiskSpaceUsed() << " bytes, URI store and "
              << "security cache " << statistics.GetContainerDiskSpaceUsed() << " bytes, link graph "
              << statistics.GetLinksRankingEngineDiskSpaceUsed() << " bytes; " << statistics.GetTotalDiskSpaceUsed()
              << " bytes in all\n";
    return 0;
}

} // namespace

// Expects args[0] to be "engine" itself, then the index folder and the command. A
// std::invalid_argument from here means a wrong command line, while other exceptions mean that the
// work failed.
int Engine(const std::vector<std::string>& args)
{
    if (args.size() < 3)
        throw std::invalid_argument("engine needs an index folder and a command");
    const std::string& folder = args[1];
    const std::string& command = args[2];
    if (command == "add")
        return EngineAdd(folder, args);
    if (command == "delete")
        return EngineDelete(folder, args);
    // Opening the index and flushing it is the whole job; the destructor stops the container on
    // return.
    if (command == "commit") {
        EngineIndex index(folder, false, 0, false);
        index->Flush();
        return 0;
    }
    if (command == "query")
        return EngineQuery(folder, args);
    if (command == "shrink")
        return EngineShrink(folder);
    if (command == "stats")
        return EngineStats(folder);
    throw std::invalid_argument("unknown engine command " + command);
}

} // namespace Kie
