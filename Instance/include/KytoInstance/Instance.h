#pragma once
// One search instance: its configuration in memory, its logs, its account
// descriptors, the pipe through which every client reaches it, and the
// running components its start builds (index container, command dispatcher,
// converters, crawlers engine, scheduler, disk-space watcher).
//
// The service host makes exactly one, from the paths it read, the service
// account, its stop event and its process log, calls Initialize with its own
// log, and lets the last reference go at the end: the destructor closes the
// pipe, stops the instance and frees everything. Construction only loads
// the configuration; a failure inside Initialize leaves a partly initialised
// instance whose destruction releases what was made.
//
// Clients. Every connection to the instance pipe runs ClientThread on a
// thread of the pipe daemon: the identity handshake (done by the pipe), a
// connect record, then request codes, each answered by the handler the
// request table names, until code 2002. Every handler reads its request,
// takes the state lock as the table says, runs PerformChecks with the
// table's check flags and answers in the result envelope; a failed check or
// a failed piece of work is an answer, never the end of the connection. A
// record that cannot be read, an unknown code or any exception leaving a
// handler ends that one connection, logged; nothing reaches the thread
// library's unhandled-exception path.
//
// State. One word of STATE_ bits, 0 before the first start. It is atomic:
// the checks read it under the state lock for reading, and stop writes
// STATE_STOPPED before it takes the state lock, so that requests already
// waiting see the instance stopping.
//
// Locks. The state lock guards the state word, the components, the account
// descriptors and the tables; the configuration lock guards the
// configuration in memory. The state lock is always taken first. Both are
// recursive reader-writer locks in which a thread holding the only read
// lock may take the write lock. Requests hold the state lock for reading;
// Initialize, start, stop, configuration changes and shutdown hold it for
// writing, so no request runs while components are replaced.
//
// Members are grouped by concern below; each group names the folder of src/
// that defines it.

#include <KytoInstance/KytoInstanceExport.h>

#include <InstanceHelper/RequestChangeConfig.h>

#include <Tolvan/ProcessedDocument.h>

#include <VorskConfig/VorskXMLConfig.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskLanguage/VorskLanguage.h>
#include <VorskLanguage/VorskStopWords.h>
#include <VorskThread/VorskReadWriteSemaphore.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskInterlockedCounter.h>
#include <VorskBase/VorskRefCount.h>
#include <VorskBase/VorskSmartPtr.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace Vorsk {
class LogDispatcher;
}

namespace VorskConfig {
class XMLConfigFile;
}

namespace VorskFile {
class DiskSpaceWatcher;
}

namespace VorskLanguage {
class Thesaurus;
}

namespace VorskNetwork {
class LogToMail;
class URI;
} // namespace VorskNetwork

namespace VorskSchedulerNS {
class Job;
class Task;
} // namespace VorskSchedulerNS

namespace VorskSecurity {
class NetworkID;
class ObjectSecurityDescriptor;
} // namespace VorskSecurity

namespace VorskThread {
class EventSemaphore;
}

namespace VorskWindows {
class NamedPipeDaemon;
class RequestBytesInFlight;
class ServerNamedPipe;
} // namespace VorskWindows

namespace Platform {
struct Credentials;
}

namespace Tolvan {

class AddressFilter;
class ConverterConfig;
class CrawlersEngineConfig;
class ExtensionMapping;
class InformationSource;
class CommandDispatcher;
class CommandDispatcherCallInterface;
class ConvertersConfig;
class CrawlersEngine;
class InstanceScheduler;
class KeywordIndexEngineConfig;
class KeywordIndexEngineContainer;
class KeywordIndexEngineContainerConfig;
class RankingEngineConfig;
class RankingEngineConfigSourceInfo;
class QueryAdmission;
class RequestPerformQuery;
class RequestSaveThesaurus;
class ResultDefaultCommand;
class ResultValidateURI;
class ResultPerformQueryWriter;
class RetiredSchedulers;
class BaseRequestRefresh;
struct FixedResultDocumentKey;

class KYTOINSTANCE_EXPORT Instance {
public:
    // The instance's own errors: a configuration it refuses, a client that
    // sent something no request can be, a component asked for while the
    // instance is not started.
    VORSK_DECLARE_EXCEPTION(InstanceException, Vorsk::Exception);
    VORSK_DECLARE_EXCEPTION(InvalidConfigException, InstanceException);
    VORSK_DECLARE_EXCEPTION(ClientSentInvalidDataException, InstanceException);
    VORSK_DECLARE_EXCEPTION(InstanceNotStartedException, InstanceException);

    // The source file that the instance's catalogue messages record.
    static const char* const MESSAGE_CONTEXT; // "Instance\src\Instance"
    // The version of the definitions document this instance reads.
    static const std::u16string DEFAULTS_VERSION; // "20040126-1"
    // The marker of the index container's commit: beside the current
    // configuration file it says that file was committed.
    static const char* const COMMIT_SENTRY_FILE_NAME; // "KIECCommit.sentry"

    // The bits of the state word. A start sets the word to STATE_STARTING
    // with the mode bits, then swaps STARTING for STARTED; a stop sets it to
    // STATE_STOPPED alone, a failed start to STATE_START_FAILED alone.
    enum StateBits : std::uint32_t {
        STATE_STARTING = 0x02,
        STATE_STOPPED = 0x04,
        STATE_STARTED = 0x08,
        STATE_READ_WRITE = 0x10,
        STATE_QUERIES_DISABLED = 0x20,
        STATE_CRAWLING_PAUSED = 0x40,
        STATE_START_FAILED = 0x80,
        // A slice's configuration changed: whoever ends the change commits
        // the container's configuration once and clears the bit.
        STATE_COMMIT_CONTAINER_CONFIG = 0x100,
    };

    // What a request asks of the instance before its work runs
    // (PerformChecks). The impersonation check always runs.
    enum CheckFlags : std::uint32_t {
        CHECK_NONE = 0,
        CHECK_ADMINISTRATOR = 1,  // the client is an administrator
        CHECK_STARTED = 2,        // STATE_STARTED
        CHECK_WRITABLE = 4,       // STATE_STARTED and STATE_READ_WRITE
        CHECK_QUERIES_ENABLED = 8,  // queries enabled, or an administrator
        CHECK_NOT_COMPACTING = 32,  // no compaction of the index runs
    };

    // Failure codes of answers (the Code of the result envelope).
    static constexpr std::int32_t RESULT_ACCESS_DENIED = static_cast<std::int32_t>(0x80040201);
    static constexpr std::int32_t RESULT_NOT_STARTED_OR_READ_ONLY = static_cast<std::int32_t>(0x80040216);
    static constexpr std::int32_t RESULT_QUERIES_DISABLED = static_cast<std::int32_t>(0x80040217);
    static constexpr std::int32_t RESULT_COMPACTING = static_cast<std::int32_t>(0x80040218);
    static constexpr std::int32_t RESULT_ADDRESS_OUTSIDE_SOURCE = static_cast<std::int32_t>(0x80040210);
    static constexpr std::int32_t RESULT_DOCUMENT_NOT_FOUND = static_cast<std::int32_t>(0x8004021e);
    // The work of a handler failed; the message says why.
    static constexpr std::int32_t RESULT_FAILED = static_cast<std::int32_t>(0x80004005);

    // Loads the configuration: values from the current file when the commit
    // marker lies beside it, else from the last file, over the definitions
    // file (none when the name is empty). Nothing starts. The stop event
    // (the service's, borrowed) and the process log may be null.
    Instance(const std::string& name, const std::string& currentConfigFile, const std::string& lastConfigFile,
             const std::string& definitionsFile, const std::string& stopWordsFile,
             const std::string& highlightHeaderFile, const std::u16string& serviceDomain,
             const std::u16string& serviceUser, bool runsAsLocalSystem, VorskThread::EventSemaphore* stopEvent,
             const Vorsk::SmartPtr<Vorsk::LogDispatcher>& processLog);
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // Sets everything up and starts the instance: its folders and process
    // settings, logs, mail alert, account descriptors, pipe and components,
    // then replays the configuration changes that were recorded but not
    // committed. Throws what a step throws (InvalidConfigException among
    // them).
    void Initialize(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog);

    // Counted; the creator's first holder takes the first reference, and the
    // last Release destroys the instance.
    std::int32_t NbRef() const noexcept { return m_RefCount; }
    std::int32_t AddRef() const noexcept { return ++m_RefCount; }
    std::int32_t Release() const noexcept;

    std::uint32_t GetState() const noexcept { return m_State.load(); }
    const std::string& GetName() const noexcept { return m_Name; }

    // ---- The instance's part in the index container's commit
    //      (src/InstanceConfigTransaction) ----
    // Pause and Resume do nothing; Lock and Unlock take and release the
    // configuration lock for reading; PreCommit saves the configuration as
    // the current file, keeping the previous one as the last; Commit makes
    // the last file a copy of the current one and deletes the transaction
    // file; Rollback restores the current file from the last one after a
    // save the container did not commit.
    void Pause() const;
    void Resume() const;
    void Lock() const;
    void Unlock() const;
    void PreCommit(const ProcessedDocumentSet& documents);
    void Commit() const;
    void Rollback() const;

private:
    friend struct InstanceTesting;

    using XMLConfig = VorskConfig::XMLConfig;
    using SectionPtr = XMLConfig::SectionPtr;
    using ConstSectionPtr = XMLConfig::ConstSectionPtr;
    using Pipe = VorskWindows::ServerNamedPipe;
    using Stream = Vorsk::BinaryStream;
    using DescriptorPtr = Vorsk::SmartPtr<VorskSecurity::ObjectSecurityDescriptor>;
    using Handler = void (Instance::*)(Pipe& pipe, Stream& stream);

    // The last Release destroys: closes the pipe, stops, frees.
    ~Instance();

    // ==== Life cycle (src/Instance) =======================================

    // Definitions version, working folders, document buffer sizes and
    // temporary folder, process priority.
    void InitializeMisceallenousStuff();
    // Both account descriptors from the Global values.
    void InitializeSecurity();
    // Adds a message or a text to the System log, when the logs exist.
    using Severity = Vorsk::LogEntryCallInterface::EntrySeverities;
    void AddToSystemLog(const Vorsk::SmartPtr<Vorsk::MessageInfo>& message, Severity severity) const;
    void AddToSystemLog(const std::u16string& text, Severity severity) const;
    // A catalogue message of the "INSTANCE" module recorded at `line`.
    static Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t id, std::int32_t line);
    static Vorsk::SmartPtr<Vorsk::MessageInfo> Message(std::int32_t id, std::int32_t line,
                                                       const std::u16string& parameter);
    ConstSectionPtr GlobalSection() const;

    // ==== Pipe request server (src/Instance) ==============================

    // How a request holds the state lock.
    enum class RequestLock : std::uint8_t {
        NONE,
        READ,
        WRITE,
        // For the checks only; the handler locks its work itself.
        READ_WHILE_CHECKING,
    };
    // One served code: its handler, the checks it passes to PerformChecks
    // and how it holds the state lock. RunsChecks is false for the code
    // that does not even run the impersonation check.
    struct RequestRoute {
        std::uint32_t Code;
        Handler Serve;
        std::uint32_t Checks;
        RequestLock Lock;
        bool RunsChecks;
    };
    // Every served code, in code order (src/Instance/InstanceRequestRoutes.cpp).
    static const RequestRoute REQUEST_ROUTES[];
    static const std::size_t REQUEST_ROUTE_COUNT;
    // The route of a code; null for a code the pipe does not serve.
    static const RequestRoute* FindRoute(std::uint32_t code) noexcept;
    static const RequestRoute& Route(std::uint32_t code);

    // Creates the pipe daemon on the instance pipe, replacing any earlier
    // one; from then on clients connect.
    void CreatePipeDaemon();
    // One connection, run by the pipe daemon with the server pipe.
    void* ClientThread(void* pipe);
    // Dispatches one code; ClientSentInvalidDataException for a code that
    // is not served.
    void HandleRequest(std::uint32_t code, Pipe& pipe, Stream& stream, bool& endConnection);
    // Runs the impersonation check and the selected checks, all of them;
    // false when one failed, the result then holding the text and code of
    // the last failure. Logs message 2 for a failed administrator check.
    bool PerformChecks(const Pipe& pipe, ResultDefaultCommand& result, std::uint32_t checks) const;
    // Whether the client's identities pass the administrators descriptor.
    bool IsAdministrator(const Pipe& pipe) const;
    // Whether the account that opened a connection (not one it declares)
    // is the server's own, root or an administrator: such a connection may
    // use the sessions kept in reserve, stays open while idle and counts
    // in no account's bytes in flight. Never throws.
    bool IsPrivilegedCaller(const Platform::Credentials& caller) const noexcept;
    bool IsPrivilegedConnection(const Pipe& pipe) const noexcept;
    // Domain, backslash, user of the pipe's client.
    static std::u16string ClientAccountText(const Pipe& pipe);

    // The frame every handler follows (src/Instance/InstanceRequestFrame.h):
    // read the request and end its message; lock as the route says; check;
    // run `work(request, result)`, whose Vorsk::Exception becomes the
    // answer's error with RESULT_FAILED; write the result out; unlock; send.
    template <class Request, class Result, class Work>
    void ServeRequest(Pipe& pipe, Stream& stream, std::uint32_t code, Work&& work);
    // The same, with the check flags given by `checks(request, routeChecks)`.
    template <class Request, class Result, class Checks, class Work>
    void ServeCheckedRequest(Pipe& pipe, Stream& stream, std::uint32_t code, Checks&& checks, Work&& work);
    // Its pieces, for handlers that lock or answer otherwise.
    template <class Request>
    static void ReadRequest(Pipe& pipe, Stream& stream, Request& request);
    template <class Result>
    static void SendResult(Pipe& pipe, Stream& stream, const Result& result);
    // Sends an answer written out beforehand, as one message.
    static void SendAnswer(Pipe& pipe, Stream& stream, const std::string& answer);
    // Ends the connection's current message (the stream's reading window,
    // or the pipe itself).
    static void EndMessage(Pipe& pipe, Stream& stream);
    // Sets the result's error from an exception, with RESULT_FAILED.
    static void SetFailure(ResultDefaultCommand& result, const Vorsk::BaseException& error);
    // Sets the result's error from a catalogue message, with RESULT_FAILED.
    static void SetFailure(ResultDefaultCommand& result, const Vorsk::SmartPtr<Vorsk::MessageInfo>& message);

    // ==== Accounts (src/Instance) =========================================

    // A descriptor allowing every account of the ";"-separated list that
    // resolves, the service account and the local Administrators group.
    DescriptorPtr GetSecurityDescriptor(const std::u16string& accounts) const;
    // Put a descriptor in place; the impersonators' also hands the uids of
    // its users and its groups' members to the pipe transport, which
    // honours declared identities of those callers only. Whoever rebuilds a
    // descriptor goes through these.
    void SetAdministratorsDescriptor(const DescriptorPtr& descriptor);
    void SetImpersonatorsDescriptor(const DescriptorPtr& descriptor);
    DescriptorPtr AdministratorsDescriptor() const;
    DescriptorPtr ImpersonatorsDescriptor() const;
    // An account text ("user", "domain\user", a security identifier, or
    // "machine\S-1-...") as a network identity; false, logging message 74,
    // when it names nobody.
    bool ConvertUserInfoInNetworkID(const std::u16string& account, VorskSecurity::NetworkID& identity) const;
    bool ConvertSIDInNetworkID(const std::u16string& domain, const std::u16string& user,
                               VorskSecurity::NetworkID& identity) const;
    bool ConvertDomainUserInNetworkID(const std::u16string& domain, const std::u16string& user,
                                      VorskSecurity::NetworkID& identity) const;

    // ==== Logs and mail alert (src/InstanceLogs) ==========================

    // The version and build the files' headers, the mail alert and the
    // start message name.
    static const std::u16string PRODUCT_VERSION; // "3.50"
    static const std::u16string PRODUCT_BUILD;   // "1016"

    // The System log and the three files with their level filters, the
    // optional Verbose file and the routes between them, as the Global
    // section says; the service log joins the outer dispatcher. Throws for
    // a level that is no keyword (83) and a file that cannot be made.
    void InitializeLogging(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& serviceLog);
    // The mail alert from the Global mail settings, replacing an earlier
    // one: off for "none", at FATAL for "fatalerrors", else at ERROR. What
    // is missing or invalid is logged as WARNING (then 104), and the
    // instance goes on without a mail alert.
    void InitializeMailAlert();
    // Code 13: streams the outer dispatcher's entries until the pipe shuts
    // down or the stream fails; a failure sets `endConnection`.
    void HandleMonitorInstance(Pipe& pipe, Stream& stream, bool& endConnection);

    // ==== Initial start-up and configuration changes (src/InstanceStartup,
    //      src/InstanceVisitors) ===========================================
    // Also one visitor per kind of section, the stop-words loader and the
    // disk-space watcher's callback.

    // Initialize's start, with the state lock held for writing and the
    // configuration lock for reading: the Global section's own values and
    // missing sections ("CustomConverters"; "Schedules" and, with a new
    // one, "DetailedTasks" and its three groups) committed in memory; the
    // configuration validated (InvalidConfigException 68) and the log,
    // index, converter and crawler folders checked ("MinimumDiskSpace" KiB,
    // in 64 bits: 113, 114); then the pipe opened and the instance started.
    void PerformInitialStartup(const XMLConfig& config);
    // Initialize's replay, after the start, the locks held as above: the
    // records of "config.trn" (a torn tail cut off, WARNING 168) applied to
    // the configuration and completed or, without the file, the differences
    // from `current` (the current file as saved) recorded; then, when valid,
    // applied to the running objects (a failure logged FATAL and passed
    // on). A refused replay (a record that does not apply, or an invalid
    // result) is logged (ERROR 68) and rolled back, and "config.trn" goes;
    // the instance runs on. The container's commits wait meanwhile.
    void ApplyChangesFromTransactionFile(const XMLConfig& current);
    // Fills `words` from the file at `path`; for an empty path, or a file
    // that does not exist (message 153), from the instance's stop-words
    // file; when that is missing too (message 153), an empty list of its
    // own. Other failures of the loader pass on.
    void LoadStopWordsFile(const std::string& path, VorskLanguage::StopWords& words) const;
    // Applies the configuration's recorded modifications to the running
    // objects through the visitors: the section removals, then the new
    // physical indexes (under the container's structure lock), then the
    // rest in recorded order; then commits them in memory, and reads the
    // highlighter's settings again when "QueryHighlighter" changed. The
    // caller holds the state lock for writing. After a Vorsk::Exception the
    // configuration is rolled back, the visitors get the inverse of every
    // record they applied, newest first, and the exception goes on; a
    // VorskFile::FileNotEnoughFreeSpace goes on at once, nothing committed
    // or undone.
    void ApplyConfigModifications();
    // The same over `pending`, records of the configuration's recorded
    // modifications (all of them, or the part a caller picked).
    void ApplyModifications(XMLConfig::ModificationList pending);
    // The disk-space watcher's function: reports the first low folder of
    // the list (a std::vector<VorskFile::DiskSpaceWatcherNotification>) to
    // the process's notification interface; returns null.
    void* DiskSpaceWatcherCallback(void* notifications);

    // ==== Configuration visitors (src/InstanceVisitors) ===================
    // A configuration change reaches the running objects only through the
    // visitors: every recorded modification is handed to those that own its
    // part of the configuration tree, along the routes of VISITOR_ROUTES.
    // A visitor takes the current record (which it never moves), the list
    // the record belongs to (from which it may erase later records it has
    // covered) and the record's path components; it returns nothing and
    // never decides the kind of a change, which the client sent. The caller
    // holds the state lock for writing. A visitor calls the container, the
    // command dispatcher or the crawlers engine only while that component
    // exists: what a stopped instance misses, its next start builds from
    // the configuration.

    using Modifications = XMLConfig::ModificationList;
    using ModificationPosition = Modifications::iterator;
    using PathComponents = std::vector<std::u16string>;
    using Visitor = void (Instance::*)(ModificationPosition position, Modifications& modifications,
                                       const PathComponents& components);
    // A record that reaches `From` (null: the applying loop) goes on to `To`
    // when its path has a component number `Component` equal to `Section`.
    struct VisitorRoute {
        Visitor From;
        std::size_t Component;
        const std::u16string* Section;
        Visitor To;
    };
    // Every route, each visitor's in the order it hands records on
    // (src/InstanceVisitors/InstanceVisitorRoutes.cpp).
    static const VisitorRoute VISITOR_ROUTES[];
    static const std::size_t VISITOR_ROUTE_COUNT;

    // A record's path cut at "/", empty pieces dropped: "Kyto", then the
    // top section, then each section below it.
    static PathComponents SplitModificationPath(const std::u16string& path);
    // The applying loop's step for one record: the top visitors (converters,
    // physical indexes, global settings) whose section the path names.
    void VisitModification(ModificationPosition position, Modifications& modifications,
                           const PathComponents& components);
    // Hands a record on from visitor `from` to the visitors it routes to.
    void HandOnModification(Visitor from, ModificationPosition position, Modifications& modifications,
                            const PathComponents& components);
    // The path that the first `count` components form ("/" before each,
    // none after), and the section of the configuration there.
    static std::u16string PathOfComponents(const PathComponents& components, std::size_t count);
    SectionPtr SectionOfComponents(const PathComponents& components, std::size_t count) const;
    // Erases the records after `position` that applying it to the section
    // at `sectionPath` covered (ConfigHelpers::CleanModificationList), under
    // the configuration lock taken for writing.
    void DropCoveredModifications(ModificationPosition position, Modifications& modifications,
                                  const std::u16string& sectionPath, bool wholeSubtree);
    // A value that cannot change on a running instance: the change at
    // `position` is undone in the configuration (an updated value set back,
    // a created one removed, a removed one created again), the value's
    // later records are erased, so that it is as it was before the change,
    // and message 6 is logged; the configuration change itself goes on.
    void RefuseValueChange(ModificationPosition position, Modifications& modifications);
    // Erases from the list every record of a value of a task of the
    // "SourceTasks" group whose "GroupName" is `groupName` (a source's key
    // text), wherever it stands: the source's tasks go with it.
    void DropSourceTaskModifications(Modifications& modifications, const std::u16string& groupName) const;

    // Converters of a started writable instance: a created one started, a
    // removed one taken out of the command dispatcher, a change of its
    // number of threads or priority applied once for the whole change.
    void ConverterVisitor(ModificationPosition position, Modifications& modifications,
                          const PathComponents& components);
    // Physical indexes: created (the default thesaurus file named when none
    // is) or removed, their thesaurus and ranking values; below them, the
    // visitors of their mirrors, collections, aliases and pinned results.
    void PhysicalIndexVisitor(ModificationPosition position, Modifications& modifications,
                              const PathComponents& components);
    // A removed mirror's slices leave the container; below it, its slices.
    void MirrorVisitor(ModificationPosition position, Modifications& modifications,
                       const PathComponents& components);
    // Slices started, removed, or given their new settings; "HostName" and
    // "IndexFilesPath" cannot change.
    void SliceVisitor(ModificationPosition position, Modifications& modifications,
                      const PathComponents& components);
    // Collections started; removed, with their documents, sources and
    // tasks; their accounts granted and denied again; renamed. Below them,
    // their sources.
    void CollectionVisitor(ModificationPosition position, Modifications& modifications,
                           const PathComponents& components);
    // Field aliases: a new alias added, any other change rebuilding the
    // physical index's aliases. Field definitions are read at the next start.
    void FieldVisitor(ModificationPosition position, Modifications& modifications,
                      const PathComponents& components);
    // Pinned results: every change rebuilds the physical index's pinned
    // results; a removed entry or query first unpins the entry's documents.
    void FixedResultsVisitor(ModificationPosition position, Modifications& modifications,
                             const PathComponents& components);
    // Appends the query texts and the pinned documents of one "FixedResult"
    // section, nothing when it is disabled; a result whose source is not
    // configured is left out. Reads only.
    void GetFixedResults(std::uint16_t physicalIndexId, const ConstSectionPtr& fixedResult,
                         std::vector<std::u16string>& queries, std::vector<FixedResultDocumentKey>& keys) const;
    // Sources created (started once their starting addresses have their
    // patterns), removed (with their tasks' records), or changed (applied
    // again, once per change); "SchemeType" cannot change. A source needs a
    // started writable instance: InvalidConfigException (60) when it is
    // read-only, InstanceNotStartedException (61) when it is not started.
    void SourceVisitor(ModificationPosition position, Modifications& modifications,
                       const PathComponents& components);
    // The ranking entry of a source: the scheme of the first starting
    // address of its information source (none: unknown), its "Reputation".
    RankingEngineConfigSourceInfo SourceRankingInformation(const InformationSource& built,
                                                           const XMLConfig::Section& source) const;
    // The source's information source, handed in its transport form to the
    // crawlers engine (when there is one) in place of what it knew of the
    // source; null for a source of no crawler's scheme.
    Vorsk::SmartPtr<InformationSource> ModifyRunningSource(const ConstSectionPtr& physicalIndex,
                                                           const ConstSectionPtr& collection,
                                                           const ConstSectionPtr& source,
                                                           const ConstSectionPtr& customConverters);
    // A source's address patterns follow its starting addresses: an address
    // created adds the pattern it derives when none of the source's has it;
    // an address removed takes its pattern, unless another address derives
    // it or it is the source's last one.
    void StartingAddressVisitor(ModificationPosition position, Modifications& modifications,
                                const PathComponents& components);
    // Whether the record belongs to the query highlighter's settings, which
    // are read again once the change is committed.
    bool QueryHighlighterVisitor(ModificationPosition position, Modifications& modifications,
                                 const PathComponents& components) const;
    // Schedules and detailed tasks: the schedules created in the change are
    // added before anything else of theirs is applied; a schedule removed
    // or changed, a task created, removed or changed.
    void ScheduleVisitor(ModificationPosition position, Modifications& modifications,
                         const PathComponents& components);
    // Fills `schedules` with the sections of every schedule created in the
    // change, and erases their records but the one at `position`, so that
    // each is added once.
    void GetScheduleToAdd(ModificationPosition position, Modifications& modifications,
                          std::vector<ConstSectionPtr>& schedules) const;
    // The physical index's pinned results rebuilt from its configuration in
    // the container's settings, and the container's tables of pinned
    // results rebuilt from them (`clearFirst`: emptied first).
    void RefreshFixedResults(const ConstSectionPtr& physicalIndex, bool clearFirst);

    // The instance-wide settings, values of "/Kyto/Global": the read-only
    // mode (a restart), queries disabled, crawling paused, the conversion
    // settings and post-conversion script (given a command dispatcher), the
    // mail profile, the container's and slices' settings and the mail alert
    // change the running instance at once; folders and cache sizes that
    // cannot change are refused; every other value, and every record below
    // Global (schedules, detailed tasks), makes a general refresh. Values
    // that nothing reads again take effect at the next start.
    void GlobalVisitor(ModificationPosition position, Modifications& modifications,
                       const PathComponents& components);
    // "ReadOnly" naming the other mode: the instance stops and starts in
    // it; the later records of converters, sources and field aliases go,
    // the start having applied them.
    void SwitchReadOnlyMode(ModificationPosition position, Modifications& modifications);
    // A read-write instance's crawling paused or resumed, the crawlers
    // engine told; nothing when it already is so.
    void SwitchCrawlingPause(bool paused);
    // The container's settings from the Global values. Its pinned results,
    // index folder and address store sizes stay the running container's:
    // they are not Global values, or cannot change while it runs.
    void RefreshContainerSettings();
    // Each slice hosted here gets its settings again, while the instance
    // is started read-write (a read-only slice takes none).
    void RefreshSliceSettings();
    // The crawlers engine's settings from the Global values, when there is
    // an engine.
    void RefreshCrawlersEngineSettings();
    // The mail alert rebuilt once, with every mail setting of the change:
    // the change's addresses and identification are checked first
    // (InvalidConfigException, 75 or 73, the alert left as it was), its
    // later mail records erased; then the alert leaves the three logs and
    // comes back only when it is on and its settings are complete.
    void RefreshMailAlert(ModificationPosition position, Modifications& modifications);
    // Schedules and tasks (the schedule visitor), both account
    // descriptors, the crawlers engine's settings and the process priority;
    // then the later values of Global that only this refresh reads are
    // erased, up to a later "ReadOnly".
    void RefreshGlobalSettings(ModificationPosition position, Modifications& modifications,
                               const PathComponents& components);
    // The command dispatcher's part of the global settings: whether a start
    // made one, its maximum of documents waiting for conversion, and the
    // instance's converters configuration handed to it.
    bool HasCommandDispatcher() const;
    void SetDispatcherMaximumQueued(std::uint32_t maximum);
    void UpdateDispatcherConvertersConfig();

    // ==== Start and stop (src/InstanceStartStop) ==========================

    // Start builds every component from the configuration, in one of two
    // modes chosen by the Global "ReadOnly": read-write (the container with
    // the command dispatcher, converters, crawlers engine, sources and
    // crawlers) or read-only (the container alone, over the existing index);
    // then the scheduler and the disk-space watcher. A read-only index that
    // needs a recovery turns the instance read-write ("ReadOnly" false in
    // memory) and starts again. A failure is logged (FATAL), what was built
    // is stopped, the word becomes STATE_START_FAILED and the error goes on
    // to the caller. Start does not look at the word: its callers stop a
    // started instance first.
    // Stop does nothing unless STATE_STARTED is set; it writes STATE_STOPPED
    // at once, then stops the scheduler, a compaction, the crawlers, the
    // converters and the indexes, in this order, and releases them; a
    // failure is logged (FATAL) and goes on once everything is released.
    // Both take the state lock for writing themselves (it is recursive:
    // Initialize and a restart call them holding it).
    void Start();
    void Stop();
    // The mode bits of the state word that the Global section asks for:
    // STATE_READ_WRITE, STATE_CRAWLING_PAUSED, STATE_QUERIES_DISABLED.
    static std::uint32_t ModeBits(const ConstSectionPtr& global);
    // The index container with its physical indexes, mirrors, slices,
    // collections and per-source conversion settings, in place of the
    // previous one; not started. Start's first step.
    void StartKIEC();
    // Start's steps after StartKIEC, up to the scheduler: false when the
    // container started read-only needs a recovery (it is then released).
    bool StartComponents(const ConstSectionPtr& global, const ConstSectionPtr& customConverters);
    void StartReadWrite(const ConstSectionPtr& global, const ConstSectionPtr& customConverters);
    bool StartReadOnly(const ConstSectionPtr& global, const ConstSectionPtr& customConverters);
    // The ranking entry of a source in the container: the scheme of its
    // first starting address, its "Reputation".
    void AddSourceRankingInfo(const InformationSource& information, const XMLConfig::Section& source);
    // The watcher of the five working folders' free space, in place of the
    // previous one.
    void StartDiskSpaceWatcher(const ConstSectionPtr& global);
    // The command dispatcher, or InstanceNotStartedException (message 61)
    // while there is none (a read-only or stopped instance).
    CommandDispatcher& RunningDispatcher() const;
    // Stop's steps once the word is STATE_STOPPED.
    void StopComponents();
    // What a failed start or stop leaves: every component that exists is
    // stopped (each step on its own: one that fails is logged and the next
    // runs), then released; the container of a failed start is kept,
    // stopped and without commit participants.
    void CleanUpFailedStart();
    void CleanUpFailedStop();
    // The steps both share: waiting crawlers released, the crawlers (shut
    // down first when `crawlersFirst`) and indexing ended, the container
    // stopped and its participants gone, each step logged FATAL alone when
    // it fails; the crawlers engine and the dispatcher released.
    void StopComponentsAfterFailure(bool crawlersFirst);

    // ==== Index components of the running container
    //      (src/InstanceIndexComponents) ===================================
    // Physical indexes, mirrors, slices and collections put into the running
    // container and taken out; field aliases and fixed results. The callers
    // hold the state lock for writing; every operation raises
    // InstanceNotStartedException (message 61) while there is no container.

    // The pinned results of a container's settings, by physical index.
    using FixedResultsTable =
        std::map<std::uint16_t,
                 std::vector<std::pair<std::vector<std::u16string>, std::vector<FixedResultDocumentKey>>>>;
    // (collection, source) identifiers of the configured sources of one
    // physical index.
    using SourceIdentifiers = std::set<std::pair<std::uint16_t, std::uint16_t>>;

    // The physical index in the container, its pinned results into
    // `containerConfig`, its stop words, thesaurus (a missing file is
    // created empty; one that cannot be read gives an empty thesaurus and a
    // warning) and the highlighter's settings for it, in one System log
    // entry "Starting the index %1." that ends "%1 index started.".
    void StartPhysicalIndex(const ConstSectionPtr& physicalIndex,
                            KeywordIndexEngineContainerConfig& containerConfig);
    // StartSlice for each slice of the mirror, each in an entry "Starting
    // the slice %1." (its identifier) that ends "%1 slice started." (its name).
    void StartMirror(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror);
    // The slice's engine, when its "HostName" is "localhost" in any letter
    // case; a slice hosted elsewhere is not run here.
    void StartSlice(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror,
                    const ConstSectionPtr& slice);
    // The collection in the container with its allowed and denied accounts
    // (an account that resolves to nobody is left out), and in the
    // collection tables, where a key already present keeps its value.
    void StartCollection(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection);
    // The slices of the mirrors, the sources of the collections, then the
    // physical index itself leave the container. Thesaurus, stop words,
    // highlighter settings, aliases and pinned results stay.
    void RemovePhysicalIndex(const SectionPtr& physicalIndex);
    void RemoveMirror(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror);
    // Stops the slice's engine and deletes its index files.
    void RemoveSlice(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& mirror,
                     const ConstSectionPtr& slice);
    // Removes the collection's sources only: the container's collection and
    // the tables' entries are the collection visitor's.
    void RemoveCollection(const SectionPtr& physicalIndex, const ConstSectionPtr& collection);
    // Replaces the container's field aliases of the physical index by its
    // "FieldAliases" ("Name" the alias, "MapTo" the field it stands for).
    void SetFieldAliases(const ConstSectionPtr& physicalIndex);
    // Rebuilds the physical index's entry of `table` from its
    // "FixedResults"; without that section the entry stays as it was.
    void UpdateFixedResults(const ConstSectionPtr& physicalIndex, FixedResultsTable& table);
    // InvalidConfigException naming the first pinned result whose
    // (collection, source) is not among `sources`.
    void ValidateFixedResults(const ConstSectionPtr& physicalIndex, const SourceIdentifiers& sources) const;
    // The same for every physical index of the configuration, each against
    // its own sources: what a change must pass before it is applied, as the
    // next start would refuse it.
    void ValidateConfigFixedResults() const;
    // The container, or InstanceNotStartedException.
    KeywordIndexEngineContainer& RunningContainer() const;
    // The physical index's entry of the thesaurus table, replaced: its
    // "ThesaurusFilePath" (a missing file is created empty) read with
    // `stemming`, or an empty thesaurus for an empty path or a file that
    // cannot be read (a warning), with its "ThesaurusExpandFields".
    void InstallThesaurus(const ConstSectionPtr& physicalIndex, VorskLanguage::Language::StemmingType stemming);

    // ==== Converters and sources of the running instance
    //      (src/InstanceConvertersSources) =================================
    // Converters, sources and their conversion settings, and the readers of
    // schedules, extension mappings and address filters.

    // The callers hold the state lock. A log entry of the System log names
    // the converter or source; an operation that fails leaves it with its
    // opening text, and what it did before the failure stays done.

    // The converter's threads in the command dispatcher, in an entry
    // "Starting the converter %1." that ends "%1 converter started.".
    void StartConverter(const ConstSectionPtr& converter);
    // The source's conversion settings and extension mapping, in place of
    // those the converters' settings held for its key. Neither the crawlers
    // engine nor the dispatcher is called.
    void SetConverterConfig(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                            const ConstSectionPtr& source, const ConstSectionPtr& customConverters);
    // The source's information source, in its transport form, to the
    // crawlers engine, and its ranking entry (the scheme of its first
    // starting address, its "Reputation") to the container. The entry
    // "Loading the source %1." stays as it opened. Message 60 when the
    // instance runs without crawlers engine or container.
    void StartSource(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                     const ConstSectionPtr& source, const ConstSectionPtr& customConverters);
    // Takes the source out of the crawlers engine, the dispatcher and the
    // index, with its tasks, ranking entry and pinned results, in an entry
    // "Deleting the source %1." that ends "%1 source deleted.". The
    // dispatcher's count of indexed documents goes down by what the
    // container deleted; the container's settings are rebuilt only when
    // pinned results of the source went. Message 60 before any step when
    // the instance runs without crawlers engine or dispatcher (read-only).
    // Takes the configuration lock for writing around its changes of the
    // configuration only.
    void RemoveSource(const SectionPtr& physicalIndex, const ConstSectionPtr& collection,
                      const ConstSectionPtr& source);
    // Removes from the physical index's "FixedResults" every "Result" of the
    // source (its collection and source identifiers), and every entry left
    // without a result; true when a result was removed. The caller holds
    // the configuration lock for writing.
    bool RemoveFixedResultsForSource(const SectionPtr& physicalIndex, std::uint16_t collectionId,
                                     std::uint16_t sourceId);

    // Appends to the filter's lists one pattern per "AddressPattern" of the
    // source's "AddressPatterns", made with the filter's case rule: to the
    // allowed list when "Allowed" is true, else to the denied list, in the
    // order of the identifiers. A pattern type the conversion refuses
    // raises (66); an empty type makes no pattern.
    void GetSourceAddressFilter(const ConstSectionPtr& source, AddressFilter& filter) const;
    // What to do with each kind of file of the source, from its
    // "DocumentTypes" in identifier order: the "other", "no extension" and
    // "exchange items" types (names in any case) give the default, empty-
    // extension and mail-item settings; the others map their extensions and
    // content types, lower-cased, an entry already mapped keeping the first
    // type's settings. Without an "other" type an unlisted extension is
    // retrieved, its converter detected, its conversion errors ignored. A
    // type names a custom converter's script only when bound to "custom"
    // and the converter exists; only a web source may use content types.
    Vorsk::SmartPtrToConst<ExtensionMapping> GetExtensionMapping(const ConstSectionPtr& source,
                                                                 const ConstSectionPtr& customConverters) const;
    // The source's conversion settings: its address filter, style sheet,
    // output limits, time-out and, when "XMLIndexing" holds a record
    // definition, its XML document definition. The extension mapping is
    // the caller's to set.
    Vorsk::SmartPtr<ConverterConfig> GetConverterConfig(const ConstSectionPtr& source) const;

    // ==== Settings from the configuration (src/InstanceGetConfig) =========
    // The configuration records of the container, slices, ranking, query
    // highlighter, converters, crawlers engine and information sources.
    // Values missing from a section come from its default section; a value
    // missing from both, a text its read refuses and a record's own
    // validation raise out of the builder.

    // The container's settings from the global section; the configuration
    // folder is the current configuration file's.
    KeywordIndexEngineContainerConfig GetKIECConfig(const ConstSectionPtr& global) const;
    // One slice's settings; its stop words through LoadStopWordsFile.
    KeywordIndexEngineConfig GetSliceConfig(const ConstSectionPtr& global, const ConstSectionPtr& physicalIndex,
                                            const ConstSectionPtr& mirror, const ConstSectionPtr& slice) const;
    // The physical index's ranking weights, with the per-source entries the
    // running container holds for it (KEYWORDINDEXENGINE 19 when it holds
    // no such index).
    RankingEngineConfig GetRankingConfig(const ConstSectionPtr& physicalIndex) const;
    // The process-wide highlighter's settings from "QueryHighlighter",
    // filled under their write lock; the section and its "HighlightTags"
    // are added when missing. After a failure the settings already assigned
    // keep their new values.
    void RefreshKIEQueryHighlighterConfig();
    // Keeps a header path that opens for reading; otherwise (warning 54
    // for a configured one) the instance's default header when it opens,
    // else an empty path.
    void ValidateHighlightResultHeaderFile(std::string& path) const;

    // The conversion step's settings (the instance's own, in place) from
    // the global section. The stemming-ignored fields are added to those
    // held, never removed. After a failure the settings already assigned
    // keep their new values.
    void RefreshConvertersConfig();
    // Its ten conversion settings alone (sizes, stemming-ignored fields,
    // word rules, the conversion module's idle time), as a change of one
    // of them gives them to the converters; and its post-conversion script,
    // read from its file.
    void RefreshConversionSettings();
    void RefreshPostConversionScript();
    // The crawlers engine's settings: the database folder ("CrawlerFilesPath"
    // ending with "/"), indexing disabled while crawling is paused, and one
    // settings stream per crawler in the form that crawler reads.
    CrawlersEngineConfig GetCrawlersEngineConfig(const ConstSectionPtr& global) const;
    // A source's information source, of the class of its scheme (web, file
    // or mail-store), with the given extension mapping; null for any other
    // scheme. The mail-store source is always case-sensitive, its address
    // filter follows "CaseSensitive"; a web source keeps only the starting
    // addresses that have a server part.
    Vorsk::SmartPtr<InformationSource> GetSourceConfig(const ConstSectionPtr& physicalIndex,
                                                       const ConstSectionPtr& collection,
                                                       const ConstSectionPtr& source,
                                                       const Vorsk::SmartPtrToConst<ExtensionMapping>& mapping) const;
    // The same, with the extension mapping built from the source's document
    // types and the custom converters section.
    Vorsk::SmartPtr<InformationSource> GetSourceConfig(const ConstSectionPtr& physicalIndex,
                                                       const ConstSectionPtr& collection,
                                                       const ConstSectionPtr& source,
                                                       const ConstSectionPtr& customConverters) const;
    // The source of the three identifiers; null when the configuration holds
    // no such physical index, collection or source.
    Vorsk::SmartPtr<InformationSource> GetSourceConfig(std::uint16_t physicalIndexId, std::uint16_t collectionId,
                                                       std::uint16_t sourceId) const;
    // The "CustomConverters" child of `section` (the global section).
    static ConstSectionPtr GetCustomConvertersSection(const ConstSectionPtr& section);

    // ==== Schedules and tasks (src/InstanceScheduler) =====================
    // The instance scheduler's jobs and tasks from the configuration. A job
    // is named by its schedule's identifier, a task by its detailed task's;
    // names compare exactly. None of these takes an instance lock: they run
    // within the start (the state lock held for writing) and configuration
    // changes. Without a scheduler (the instance is not started) the
    // schedule and task operations do nothing: the next start builds
    // everything again from the configuration.

    using JobPtr = Vorsk::SmartPtr<VorskSchedulerNS::Job>;
    using TaskPtr = Vorsk::SmartPtr<VorskSchedulerNS::Task>;

    // A new running scheduler over the System log in place of the current
    // one (retired), with every schedule of the Global "Schedules" and the
    // tasks their references name.
    void StartScheduler();
    // Takes the scheduler out of service. Its stop waits for the runs in
    // progress, whose requests may wait for the state lock the caller
    // holds: it happens on a thread of its own, and the destructor waits
    // for it once the pipe is closed.
    void StopScheduler();
    // The job of a schedule section, then the tasks its references name.
    void GetScheduleConfig(const ConstSectionPtr& schedule);
    // The job and the one schedule of a schedule section; a section whose
    // job exists already updates it.
    void AddSchedule(const ConstSectionPtr& schedule);
    // A new schedule in place of the job's first one; the job is left
    // enabled, its schedule as "Enable" says.
    void UpdateSchedule(const ConstSectionPtr& schedule);
    // The job, with its schedule and tasks; nothing when there is none.
    void RemoveSchedule(const std::u16string& scheduleId);
    // The task of a detailed task section, added to its schedule's job.
    void AddTask(const ConstSectionPtr& task);
    void RemoveTask(const std::u16string& scheduleId, const std::u16string& taskId);
    // Removes the source's tasks from SourceTasks, their references from
    // their schedules (recorded modifications of the configuration) and
    // the tasks from their jobs.
    void RemoveTasksForSource(const ConstSectionPtr& physicalIndex, const ConstSectionPtr& collection,
                              const ConstSectionPtr& source);
    // The task a detailed task section describes; null for a type that is
    // no task, or when the section does not say enough (logged).
    TaskPtr CreateTask(const XMLConfig::Section& task);
    // The job of that name; null when there is none.
    JobPtr FindJob(const std::u16string& name) const;

    // ==== Request handlers, by the folder that holds them =================
    // Each reads its request from the stream and answers on it; the request
    // table (REQUEST_ROUTES) gives its checks and lock.

    // Configuration requests (src/InstanceConfigHandler).
    void HandleRetrieveConfigSection(Pipe& pipe, Stream& stream);        // 3
    void HandleRetrieveDefaultsAndInstances(Pipe& pipe, Stream& stream); // 4
    void HandleChangeConfig(Pipe& pipe, Stream& stream);                 // 5
    // One change applied to the configuration in memory.
    void ApplyChangeToConfig(const RequestChangeConfig::ChangeConfig& change);

    // Crawler control (src/InstanceCrawlerHandler).
    void HandleRefreshSource(Pipe& pipe, Stream& stream);      // 6
    void HandleStopRefresh(Pipe& pipe, Stream& stream);        // 7
    void HandlePauseRefresh(Pipe& pipe, Stream& stream);       // 8
    void HandleResumeRefresh(Pipe& pipe, Stream& stream);      // 9
    void HandleRefreshURI(Pipe& pipe, Stream& stream);         // 10
    void HandleDeleteURI(Pipe& pipe, Stream& stream);          // 11
    void HandleGetSourceInfo(Pipe& pipe, Stream& stream);      // 15
    void HandleEnableLiveIndexing(Pipe& pipe, Stream& stream); // 29
    void HandleAddDocument(Pipe& pipe, Stream& stream);        // 2001
    // The configuration section of the source a crawler request names;
    // null, the result then carrying message 4, when there is none.
    ConstSectionPtr RequestedSource(const BaseRequestRefresh& request, ResultDefaultCommand& result) const;
    // Adds message `id` about `source` to the System log: %1 the source's
    // "Name", or, with an address, %1 the address and %2 the name.
    void LogSourceRequest(std::int32_t id, std::int32_t line, const ConstSectionPtr& source,
                          const std::u16string* address = nullptr) const;
    // The crawlers engine, or InstanceNotStartedException (message 61).
    CrawlersEngine& RunningCrawlersEngine() const;

    // Index maintenance and information (src/InstanceInformationHandler).
    void HandleRetrieveInformation(Pipe& pipe, Stream& stream);            // 12
    void HandleGetStates(Pipe& pipe, Stream& stream);                      // 14
    void HandleCommitCurrentTrn(Pipe& pipe, Stream& stream);               // 16
    void HandleShrinkIndexes(Pipe& pipe, Stream& stream);                  // 19
    void HandleCancelShrinkIndexes(Pipe& pipe, Stream& stream);            // 20
    void HandleFlushAllDocuments(Pipe& pipe, Stream& stream);              // 21
    void HandleUpdateFileSecurityCache(Pipe& pipe, Stream& stream);        // 23
    void HandleRetrieveServiceDomainUser(Pipe& pipe, Stream& stream);      // 27
    void HandleRetrieveMaximumResultsPerQuery(Pipe& pipe, Stream& stream); // 1014

    // Address validation and mail-store information (src/InstanceValidationHandler).
    // Both hold the state lock for reading, mail logons included, and open
    // a mail session of their own when they need one.
    void HandleRequestMAPIInfo(Pipe& pipe, Stream& stream); // 24
    void HandleValidateURI(Pipe& pipe, Stream& stream);     // 26
    // A file address: whether it exists and names a file, and its file URI
    // with the case the file system stores (the path as given on a file
    // system that keeps case). Throws only what the path functions throw.
    static void ValidateAndExpandFileURI(const VorskNetwork::URI& uri, ResultValidateURI& result);
    // A mail-store address with its message store (the default one when it
    // names none) and, when `validate`, the stored names of its store and
    // folders; one that does not open is not valid, without error. Message
    // 41 for an empty "MAPIProfileName"; other failures of the mail library
    // pass on.
    void ValidateAndExpandMAPIURI(const VorskNetwork::URI& uri, bool validate, ResultValidateURI& result) const;
    // The Global "MAPIProfileName"; empty, the result then carrying message
    // 41, when it is empty.
    std::u16string MAPIProfileOrFailure(ResultDefaultCommand& result) const;

    // Query statistics (src/InstanceQueryStatistics).
    void HandleQueryStatistics(Pipe& pipe, Stream& stream); // 25

    // System requests (src/InstanceSystemHandler).
    void HandleUpdateURIInitialValue(Pipe& pipe, Stream& stream);  // 17
    void HandleRefreshLinksRanking(Pipe& pipe, Stream& stream);    // 18
    void HandleShutdown(Pipe& pipe, Stream& stream);               // 22
    void HandleTestMailAlert(Pipe& pipe, Stream& stream);          // 28
    void HandleRefreshCustomConverter(Pipe& pipe, Stream& stream); // 30
    void HandleRefreshPostConversion(Pipe& pipe, Stream& stream);  // 31
    void HandleLoadThesaurus(Pipe& pipe, Stream& stream);          // 33
    void HandleSaveThesaurus(Pipe& pipe, Stream& stream);          // 34
    // Code 34's work once its checks passed: the text loaded into a new
    // thesaurus first (a text that does not load changes nothing), written
    // whole over the physical index's file, then put in the table under the
    // state lock held for writing.
    void SaveThesaurus(const RequestSaveThesaurus& request, ResultDefaultCommand& result);

    // Queries (src/InstanceQueryHandler).
    void HandleCanIQuery(Pipe& pipe, Stream& stream);          // 1003
    void HandleWildcardsSupported(Pipe& pipe, Stream& stream); // 1004
    void HandlePerformQuery(Pipe& pipe, Stream& stream);       // 1005
    void HandleParsedQuery(Pipe& pipe, Stream& stream);        // 1006
    void HandleExpandedQuery(Pipe& pipe, Stream& stream);      // 1007
    void HandleDidYouMean(Pipe& pipe, Stream& stream);         // 1008
    // The work of code 1005 once its checks passed: the collections it
    // names resolved under the state lock, the query run without it, and
    // the Queries log entry, closed before the answer leaves.
    void PerformQuery(Pipe& pipe, const RequestPerformQuery& request, ResultPerformQueryWriter& result);

    // Collections, documents and highlighting (src/InstanceDocumentHandler).
    void HandleEnumCollections(Pipe& pipe, Stream& stream);             // 1001
    void HandleEnumCollectionsDescriptions(Pipe& pipe, Stream& stream); // 1002
    void HandleLoadDocument(Pipe& pipe, Stream& stream);                // 1009
    void HandleLoadDocumentAndHighlights(Pipe& pipe, Stream& stream);   // 1010
    void HandleHighlightQueryInDocument(Pipe& pipe, Stream& stream);    // 1011
    void HandleHighlightQueryUserPrefs(Pipe& pipe, Stream& stream);     // 1012
    void HandleHighlightQuery(Pipe& pipe, Stream& stream);              // 1013

    // ==== Data ============================================================

    mutable Vorsk::SPRefCounter m_RefCount;

    // Given at construction.
    const std::string m_Name;
    const std::string m_CurrentConfigFile;
    const std::string m_LastConfigFile;
    const std::string m_DefinitionsFile;
    const std::string m_StopWordsFile;
    std::string m_HighlightHeaderFile;
    const std::u16string m_ServiceDomain;
    const std::u16string m_ServiceUser;
    const bool m_RunsAsLocalSystem;
    // The service's stop event: setting it stops the service. Borrowed.
    VorskThread::EventSemaphore* m_StopEvent;

    std::atomic<std::uint32_t> m_State{0};
    // The configuration in memory: the definitions merged with the values.
    Vorsk::SmartPtr<VorskConfig::XMLConfigFile> m_Config;

    // Logs. The System, Crawlers and Queries logs each feed their filtered
    // file, the outer dispatcher and the mail alert; the outer dispatcher
    // feeds the Verbose file, the service log and every monitor stream; the
    // process log (the host's) feeds the System log.
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_SystemLog;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_CrawlersLog;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_QueriesLog;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_OuterLog;
    Vorsk::SmartPtr<Vorsk::LogDispatcher> m_ProcessLog;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemLogFile;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_CrawlersLogFile;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_QueriesLogFile;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_VerboseLogFile;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SystemFilter;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_CrawlersFilter;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_QueriesFilter;
    Vorsk::SmartPtr<VorskNetwork::LogToMail> m_MailAlert;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_MailAlertFilter;

    // Components, made by start and released by stop; the pipe daemon lives
    // from the initial start-up to the destructor.
    Vorsk::SmartPtr<KeywordIndexEngineContainer> m_Container;
    Vorsk::SmartPtr<CrawlersEngine> m_CrawlersEngine;
    // Always a CommandDispatcher, held through its interface: the crawlers
    // engine holds it so too, and the two share one counter.
    Vorsk::RefCount<CommandDispatcherCallInterface> m_CommandDispatcher;
    Vorsk::SmartPtr<VorskFile::DiskSpaceWatcher> m_DiskSpaceWatcher;
    // Seconds between two checks of the disk-space watcher.
    std::uint32_t m_DiskSpaceWatcherInterval = 15;
    Vorsk::SmartPtr<VorskWindows::NamedPipeDaemon> m_PipeDaemon;
    // What the connections of each ordinary account hold of requests being
    // read, and the turn of each ordinary account's queries; both outlive
    // the daemon's connections.
    std::unique_ptr<VorskWindows::RequestBytesInFlight> m_RequestBytes;
    std::unique_ptr<QueryAdmission> m_QueryAdmission;
    // Handed to the command dispatcher.
    std::unique_ptr<ConvertersConfig> m_ConvertersConfig;
    // The scheduler, made by the start and retired by the stop; the
    // retired ones until their runs have ended.
    Vorsk::SmartPtr<InstanceScheduler> m_Scheduler;
    std::unique_ptr<RetiredSchedulers> m_RetiredSchedulers;

    // Who may administer, and whose declared identities count. Replaced
    // under the state lock held for writing, and read by checks that run
    // without the state lock too: the pointers are swapped under a lock of
    // their own.
    mutable std::mutex m_DescriptorsLock;
    DescriptorPtr m_Administrators;
    DescriptorPtr m_Impersonators;

    // The collections of the running physical indexes, keyed by physical
    // index identifier and the collection's name in capitals or its
    // identifier; the value of the last is the collection section's path.
    std::map<std::pair<std::uint16_t, std::u16string>, std::uint16_t> m_CollectionIDsByName;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::u16string> m_CollectionNamesByID;
    std::map<std::pair<std::uint16_t, std::uint16_t>, std::u16string> m_CollectionSectionsByID;
    // Each physical index's thesaurus, with its "ThesaurusExpandFields".
    struct ThesaurusEntry {
        Vorsk::SmartPtr<VorskLanguage::Thesaurus> Thesaurus;
        bool ExpandFields = false;
    };
    std::map<std::uint16_t, ThesaurusEntry> m_Thesauri;
    std::map<std::uint16_t, VorskLanguage::StopWords> m_StopWordLists;

    mutable VorskThread::ReadWriteSemaphore m_StateLock;
    mutable VorskThread::ReadWriteSemaphore m_ConfigLock;
    // Serialises the replacements of thesauri (code 34), taken before the
    // state lock: one file and table entry is replaced at a time.
    std::mutex m_ThesaurusSaveLock;
    // Serialises the refreshes of conversion scripts (codes 30 and 31),
    // which change the converters configuration under the state lock held
    // for reading only.
    std::mutex m_ScriptRefreshLock;
};

using InstancePtr = Vorsk::SmartPtr<Instance>;

} // namespace Tolvan
