#pragma once
// One index folder of `kie`: the whole keyword index engine (a container
// with its URI store over the slices "slice0", "slice1"...) as the service
// will run it, with kie's own files beside it: "kie.settings" (what the
// index was made with, KieSettings.h), "kie.lock" (who uses it, KieLock.h)
// and "kie.checksums" (its files at the last clean close, KieChecksums.h).
//
// A writer indexes as the server does: each file becomes a crawled document
// (FileDocuments.h) in an add command, which the command dispatcher
// converts with the conversion step (the HTML and text converters, summaries)
// on its converting threads and applies to the engine on its indexing
// thread; deletions are remove-document commands behind the adds, so the
// two never cross.
//
// What kie has indexed is the URI store itself: every document goes in
// under its file's address (FileURI.h) with the file's size and
// modification time as its entity tag, and the engine commits the URI
// store and the slices as one transaction. A kill at any moment leaves the
// last commit, recovered at the next open; commands not yet applied are
// lost, and the next run finds their files again by their tags. No record
// of kie's own can disagree with the index.
//
// Every document belongs to physical index 1, collection 1, source 1, which
// everyone may search, and keeps its file's access rights (its owner, group,
// mode and access list, as the file crawler records them): a query returns
// only the documents of files the calling user may read, all of them to
// root (uid 0 of the first user namespace: inside another one, uid 0 is an
// ordinary account, which finds what every account may read). The folder
// and the files kie makes are the owner's alone (0700, 0600) unless the
// index is shared (0755, 0644): kie sets its process's file mode mask so at
// every open. A shared index holds only files every account may read, along
// the whole path: Add refuses any other (NotShared).

#include "KieSettings.h"

#include <FileDocuments/IndexFolder.h>

#include <KeywordIndexCorpus/FolderWalk.h>

#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>

#include <Tolvan/IndexStatistics.h>
#include <Tolvan/IndexedDocumentWeight.h>
#include <Tolvan/QueryCorrection.h>
#include <Tolvan/QueryException.h>
#include <Tolvan/SourceKey.h>

#include <ZorvoConverters/ZorvoConverterType.h>

#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogCallInterface;
}

namespace FileDocuments {
class ConversionSetup;
}

namespace Tolvan {
class CommandDispatcher;
class KeywordIndexEngineContainer;
}

namespace Kie {

class IndexLock;
class ReferenceReasons;

// A file that cannot be read, or whose rights cannot be: the text names the
// file, what could not be read and the system's reason.
class UnreadableFile : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file a shared index leaves out: some account may not read it (its own
// rights, or a folder above it that not every account may search). A shared
// index's files are readable by every account, and a filter that runs in the
// reader's own process protects nothing, so the index holds only what every
// account may read.
class NotShared : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using QueryRequest = FileDocuments::QueryRequest;
using QueryAnswer = FileDocuments::QueryAnswer;

// How a writer converts: on `Threads` converting threads (0: one per
// processor, at most 16), each file's conversion in `Deadline` seconds at
// most, the server's default unless set (past it the conversion is stopped
// alone, and the document indexed by reference: its name and address, no
// content).
struct ConversionOptions {
    static constexpr std::uint32_t DEFAULT_DEADLINE = 600;
    std::uint32_t Threads = 0;
    std::uint32_t Deadline = DEFAULT_DEADLINE;
};

class KieIndex {
public:
    // Every document's physical index, collection and source.
    static constexpr Tolvan::SourceKey KEY{1, 1, 1};

    enum class Access {
        READ,   // queries and statistics; many readers at once
        WRITE,  // changes to an existing index
        CREATE, // changes, making the index when the folder has none
    };

    // Opens the index in `folder`: locks it (IndexBusy while another process
    // writes it), reads its settings (OldIndexFormat for an index an older
    // kie made), checks its files against the record of the last clean
    // close (IndexDamaged), recovers an index that was not closed cleanly
    // (a reader waits for the other readers to do so), and starts the
    // engine. CREATE makes the index with `fresh` in a folder that does not
    // exist or is empty; any other folder without an index is refused, as
    // READ and WRITE refuse a folder without one. A writer converts as
    // `conversions` says.
    KieIndex(const std::string& folder, Access access, const IndexSettings& fresh = {},
             const ConversionOptions& conversions = {});
    // Closes as Close does; errors are swallowed (the next open recovers).
    ~KieIndex();

    KieIndex(const KieIndex&) = delete;
    KieIndex& operator=(const KieIndex&) = delete;

    // Applies and commits what is pending (after StopWaiting: abandons it,
    // see Abandon), stops the engine and, for a writer, records the index's
    // files. Raises what the engine raises.
    void Close();

    const std::filesystem::path& Folder() const { return m_Folder; }
    const IndexSettings& Settings() const { return m_Settings; }
    Tolvan::KeywordIndexEngineContainer& Container() { return *m_Container; }
    const Tolvan::KeywordIndexEngineContainer& Container() const { return *m_Container; }

    // Reads the file at `canonical` and its rights (UnreadableFile when
    // either cannot be read) and queues its document, converted by
    // `converter`, under its address with `tag` as its entity tag, to
    // replace the document the address has.
    // The stamp of who may read the file at `canonical`, folders above
    // included: empty where every account may search its folders (its
    // readers are its own access list's, which its status change time
    // follows), else "-r" and a fingerprint of its readers; empty as well
    // for a file that cannot be reached (its Add reports it).
    std::string ReadersStamp(const std::filesystem::path& canonical);
    // NotShared, nothing read of the file, when the index is shared and
    // some account may not read it.
    void Add(const std::filesystem::path& canonical, ZorvoConvertersNS::CONVERTER_TYPE_ENUM converter,
             const std::string& tag);
    // Whether every account may read the file at `canonical`: others may
    // read it and search every folder from the root down to it, and no
    // access list entry refuses anyone. False for a file that cannot be
    // reached.
    bool EveryoneReads(const std::filesystem::path& canonical);
    // Compacts the index without its deleted documents, their words gone
    // from its files: commits, then waits for the container's compaction
    // (cancelled, and false, once `stop` is raised). Queries go on meanwhile.
    bool Compact(const std::atomic<bool>* stop = nullptr);
    // Queues the removal of the address's document; false when there is
    // none, indexed or queued.
    bool Delete(const std::u16string& uri);
    // Whether the address has a document, indexed or queued.
    bool Has(const std::u16string& uri);
    // Waits until every queued command is applied, commits the open
    // transaction and waits until every slice applied it. False, nothing
    // committed, when StopWaiting came first.
    bool Commit();

    // ---- An interrupted run ----
    // Ends the writer's waits, from any thread: an Add waiting for room
    // among the documents to convert goes on at once, and a Commit waiting
    // for the queued commands returns false.
    void StopWaiting();
    // Ends the work at once, keeping what is whole: the indexing thread
    // stops after the documents it is applying, every command still queued
    // (to convert, or to apply) is dropped, a file whose document was
    // applied without all of its members (the files of an archive) loses
    // what was applied of it, and what was applied is committed. Returns
    // the addresses whose change was dropped: their files are found again
    // by the next run. Afterwards nothing more is queued; Close closes.
    std::set<std::u16string> Abandon();
    // The writer's folder of conversions (removed by Close), empty for a
    // reader.
    std::string ConversionFolder() const;

    // Calls `found` with each indexed address that starts with `prefix`
    // (all of them for an empty prefix) and its entity tag, in address order.
    void ListIndexed(const std::u16string& prefix,
                     const std::function<void(const std::u16string& uri, const std::string& tag)>& found) const;
    // The documents of the URI store.
    std::uint32_t DocumentCount() const;
    // The documents converted since the last call whose conversion fell
    // back to indexing them by reference, and that the index holds so,
    // with the reason of each, by address (a writer's; call it once the
    // queue is committed).
    std::map<std::u16string, std::u16string> TakeIndexedByReference();
    // The documents handed over that wait for their conversion, and those
    // that wait to be indexed (a writer's; any thread may ask).
    std::pair<std::uint64_t, std::uint64_t> Waiting() const;

    // As the caller (the request's identities when it gives them).
    QueryAnswer Query(const QueryRequest& request) const;
    // Whether this process reads every document: root of the first user
    // namespace.
    static bool CallerSeesAll();
    Tolvan::KeywordIndexEngineStatistics Statistics() const;

private:
    void Recover();
    // Builds the container over the slices and starts it; a failure names
    // the index folder, a store that cannot be read raises IndexDamaged.
    void StartEngine(bool readOnly);
    void BuildAndStartEngine(bool readOnly);
    // Raises IndexDamaged when the URI store and the slices disagree on the
    // number of documents (checked once the engine runs for the caller:
    // while it recovers, the slices catch up in the background).
    void CheckStoresAgree() const;
    void StopEngine();
    // A writer's dispatcher over the started engine, indexing.
    void StartDispatcher(const ConversionOptions& conversions);
    // Waits until the dispatcher holds no command; false when StopWaiting
    // ended the wait first.
    bool Drain();

    std::filesystem::path m_Folder;
    Access m_Access;
    IndexSettings m_Settings;
    std::unique_ptr<IndexLock> m_Lock;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    // The documents' log: why conversions fell back to indexing by
    // reference.
    Vorsk::SmartPtr<ReferenceReasons> m_References;
    Vorsk::SmartPtr<Tolvan::KeywordIndexEngineContainer> m_Container;
    std::unique_ptr<FileDocuments::ConversionSetup> m_Conversion;
    // Guards m_Dispatcher against StopWaiting from another thread while it
    // is started or stopped.
    std::mutex m_DispatcherMutex;
    std::unique_ptr<Tolvan::CommandDispatcher> m_Dispatcher;
    std::atomic<bool> m_StopWaiting{false};
    // Makes m_Groups and m_Folders.
    void OpenFolders();
    // The folders Add reaches files through, and the account database
    // their readers are decided by, from the first Add on.
    std::unique_ptr<Platform::AccountGroups> m_Groups;
    std::unique_ptr<Platform::FolderTrail> m_Folders;
    // Abandon ran: the queues are empty for good.
    bool m_Abandoned = false;
    bool m_Closed = false;
};

} // namespace Kie
