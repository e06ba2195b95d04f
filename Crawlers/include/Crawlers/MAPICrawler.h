#pragma once
// The mail-store crawler ("MAPICRAWLER2.0"): crawls the folders of mail
// stores that its sources' starting addresses name.
//
// The crawlers engine drives it through CrawlerCallInterface. It walks
// nothing on the calling thread: refreshes become refresh commands that its
// refresh manager runs on worker threads, and those call back for mail
// sessions (OpenMAPISession), log entries and errors (LogError, LogMessage)
// and the dispatcher. Documents and removals reach the index only as
// commands handed to the dispatcher.
//
// Settings stream (binary stream encoding): profile name (wide string),
// database directory (narrow string, a UTF-8 path ending with "/"), worker
// thread priority and worker thread count (32-bit each).
//
// Life cycle: created -> running or paused (Start, once) <-> (Pause, Resume)
// -> shut down (Shutdown or destruction). Lock order: the source lock before
// the cache lock before the disk-space lock; the configuration lock before
// the session lock. The source lock is never held while the refresh manager
// is called, so a command that calls back into the crawler can finish.

#include <CommandDispatcher/AttachmentBudget.h>
#include <Crawlers/CrawlersExport.h>
#include <Crawlers/MAPIIndexedURIList.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/MAPIURICache.h>
#include <Crawlers/RefreshManager.h>

#include <CrawlersEngine/CrawlerCallInterface.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskDateTime.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskMAPI/VorskMAPIExceptions.h>
#include <VorskMAPI/VorskFolder.h>
#include <VorskMAPI/VorskMessage.h>
#include <VorskMAPI/VorskMessageStore.h>
#include <Tolvan/SecurityAccess.h>
#include <VorskSecurity/VorskNetworkID.h>
#include <VorskSecurity/VorskSecurityID.h>
#include <VorskMAPI/VorskSession.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskThread/VorskReadWriteSemaphore.h>
#include <VorskThread/VorskThread.h>

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace VorskCompression {
template <class T>
class OCompressedBufferT;
}

namespace Tolvan {

class CommandDispatcherCallInterface;
class DocumentInformation;
class ExtensionSettings;

class CRAWLERS_EXPORT MAPICrawler : public CrawlerCallInterface {
public:
    // What the settings stream holds.
    struct Configuration {
        std::u16string profile;
        std::string databaseDirectory;
        VorskThread::ThreadPriority::Priority threadPriority = VorskThread::ThreadPriority::NORMAL;
        std::uint32_t threadCount = 0;
    };

    enum class State : std::int32_t { Created, Running, Paused, ShutDown };

    // The number of documents a refresh command loads per batch, as the
    // crawlers factory builds the crawler.
    static constexpr std::uint32_t FACTORY_DOCUMENTS_TO_LOAD = 500;
    // The field of a message's document that carries its envelope's words
    // (MessageEnvelopeText) into the document's words: merged with the
    // lexicon, neither an index field nor shown with results.
    static constexpr char ENVELOPE_FIELD[] = "sysinternal_email_envelope";

    // Reads the settings stream (a short stream raises the stream's
    // end-of-data error), creates the database directory when it is missing
    // and opens the URI cache there (MAPICrawlerException for a cache of
    // another version). The dispatcher is not owned and outlives the crawler.
    MAPICrawler(CommandDispatcherCallInterface* dispatcher, Vorsk::BinaryStreamT<unsigned int>& config,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, std::uint32_t documentsToLoad);
    // Shuts the crawler down when that was not done.
    ~MAPICrawler() override;
    MAPICrawler(const MAPICrawler&) = delete;
    MAPICrawler& operator=(const MAPICrawler&) = delete;

    // The crawlers factory's creator: the crawler with FACTORY_DOCUMENTS_TO_LOAD.
    static CrawlerPtr Create(Vorsk::BinaryStreamT<unsigned int>& config, CommandDispatcherCallInterface* dispatcher,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                             const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog);

    // "MAPICRAWLER2.0".
    static std::string CrawlerID();

    // ---- CrawlerCallInterface ----
    std::string ID() const override { return CrawlerID(); }
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_MAPI; }
    std::uint64_t GetDiskSpaceUsed() override;
    // Nothing once shut down. Otherwise takes the new settings; a database
    // directory that names a file raises VorskFile::FileNotCreatedException
    // ("The path "%1" is invalid.") with the new settings kept; a missing
    // one is created.
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>& config) override;
    void Pause() override;
    void Resume() override;
    void Start(bool paused) override;
    void Shutdown() override;

    void Commit() override;
    void Lock() override;
    void PreCommit(const ProcessedDocumentSet& documents) override;
    void Rollback() override;
    void Unlock() override;

    void AddDocument(const Vorsk::SmartPtr<Document>& document, const std::string& contentType, bool recursive,
                     bool forceAdd, bool commit) override;
    bool DeleteURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool commit) override;
    void RefreshURI(const SourceKey& key, const std::u16string& uri, bool recursive, bool forceRefresh,
                    bool commit) override;
    // A copy of the source under its key; InformationSourceAlreadyExistsException
    // when the key is held. Asks for no new refresh; once started, rebuilds
    // the source's unfinished ones as Start does.
    void AddSource(const InformationSourcePtr& source) override;
    // Replaces the source of that key (InvalidInformationSourceException
    // when none); the starting addresses it drops are deleted from the index.
    void ModifySource(const InformationSourcePtr& source) override;
    void RemoveSource(const SourceKey& key) override;
    void EnableLiveIndexing(const SourceKey& key) override;
    void DisableLiveIndexing(const SourceKey& key) override;
    void RefreshSource(const SourceKey& key, bool forceRefresh) override;
    void StopRefresh(const SourceKey& key) override;
    void PauseRefresh(const SourceKey& key) override;
    void ResumeRefresh(const SourceKey& key) override;

    // ---- For the refresh commands ----
    // A new session logged on with the configured profile. An empty profile
    // raises MAPIException ("The MAPI profile is empty.") without touching
    // the mail library; a creation or logon failing with E_FAIL raises
    // MAPIException ("Cannot initialize the MAPI session."); other failures
    // pass on. Sessions are created one at a time.
    VorskMAPI::SessionPtr OpenMAPISession();
    CommandDispatcherCallInterface* GetCommandDispatcher() const { return m_Dispatcher; }
    std::uint32_t NbDocsToLoad() const { return m_DocumentsToLoad; }
    // The source of that key (null when none).
    MAPIInformationSourcePtr GetSource(const SourceKey& key);
    State GetState() const { return m_State.load(); }
    Configuration GetConfiguration();
    const RefreshManager& GetRefreshManager() const { return m_RefreshManager; }

    // ---- Message names (MAPICrawlerCache.cpp) ----
    // The message's subject, or "no subject" (CRAWLERS 37) when it is empty.
    std::u16string MessageName(const VorskMAPI::Message& message) const;
    // The first 255 code units of a name: a name-form message or attachment step.
    static std::u16string MessageURI(const std::u16string& name);
    // The name-form address of a message in the folder of `folderURI`.
    std::u16string MakeMessageURI(const VorskMAPI::Message& message, const std::u16string& folderURI) const;

    // ---- The URI cache (MAPICrawlerCache.cpp) ----
    // Maps (key, child) to `parent` in the cache, under the cache lock.
    void UpdateURICache(const SourceKey& key, const std::u16string& child, const std::u16string& parent);
    // The identifier address of a cached identifier (MAPIURICache::GetCachedURI).
    void GetCachedURI(const SourceKey& key, const std::u16string& identifier, std::u16string& result);
    // Queue a DeleteURICommand (with everything below `uri` when
    // `recursive`) or a RemoveDocumentCommand, whose open log entry shows
    // `display`, or `uri` when `display` is empty. No commit is asked.
    void DeleteURIs(const std::u16string& uri, const std::u16string& display, const SourceKey& key, bool recursive,
                    bool caseSensitive);
    void RemoveDocument(const std::u16string& uri, const std::u16string& display, const SourceKey& key,
                        bool caseSensitive);

    // ---- Mail properties as custom fields (MAPICrawlerCustomFields.cpp) ----
    // Field name ("pr_" + the property's name, lower case) -> property identifier.
    using CustomFieldTable = std::map<std::string, std::uint32_t>;
    // Property identifier -> the field name as the source spells it.
    using CustomFieldTags = std::map<std::uint32_t, std::string>;
    // Lower-cased names of fields fed by named properties.
    using CustomFieldNames = std::set<std::string>;

    // The 140 standard properties a field can name; built once, never changed.
    static const CustomFieldTable& GetCustomFieldTable();
    // Splits the source's user fields: those the table names (by identifier)
    // and the others, to be fed by named properties (lower-cased).
    static void GetSourceCustomFields(const InformationSource& source, CustomFieldTags& tags,
                                      CustomFieldNames& names);
    // Fills the document's fields from the message's properties: every
    // property with a listed identifier, whatever its type, in ascending tag
    // order, then every named property whose string name, trimmed and
    // lower-cased, is listed. Mail-library errors pass on; fields written
    // before stay written.
    static void SetDocumentCustomFields(const VorskMAPI::Message& message, const CustomFieldTags& tags,
                                        const CustomFieldNames& names, Document& document);
    // Reads the properties of `tags` and writes each into the document's
    // field of the same position's name, when the field's value type fits
    // the property's kind (numbers and times by their first value, strings
    // all joined with " "; system times clamped to 1970..2038-01-18 UTC).
    static void MAPIPropertiesToCustomFields(const VorskMAPI::Message& message,
                                             const Vorsk::FastVector<std::uint32_t>& tags,
                                             const std::vector<std::string>& names, Document& document);

    // ---- Access rights of mail folders (MAPICrawlerAccessRights.cpp) ----
    // Everyone (S-1-1-0) and the anonymous logon (S-1-5-7) on this computer.
    static const VorskSecurity::NetworkID& EveryoneNetworkID();
    static const VorskSecurity::NetworkID& AnonymousLogonNetworkID();
    // A source without index security: everyone may read.
    static void GetDefaultAccessRights(SecurityAccess& rights);
    // The folder's rights, with the store's mailbox owner, the process's
    // account, the profile's home server and the session's address book.
    static void GetFolderAccessRights(const VorskMAPI::MessageStore& store, const VorskMAPI::Folder& folder,
                                      const std::atomic<bool>& stop, SecurityAccess& rights);
    // Inserts the identities of the folder's permission table: the owner
    // always allowed; each usable member user allowed with the read right,
    // denied without; the process user, when no entry took them, by the
    // logged-on account's own rights; everyone when the default member may
    // read (never denied); the anonymous logon by its entry; each
    // distribution list as a mail-server group of the home server. The
    // stop flag ends the owner, user and list steps, not the default and
    // anonymous ones. Mail-library errors pass on; what was inserted stays.
    static void GetFolderAccessRights(const VorskMAPI::Folder& folder, const VorskMAPI::AddressBook& addressBook,
                                      const VorskSecurity::SecurityIDPtr& owner,
                                      const VorskSecurity::SecurityIDPtr& processUser,
                                      const std::u16string& homeServer, const std::atomic<bool>& stop,
                                      SecurityAccess& rights);

    // ---- Messages and attachments into documents (MAPICrawlerDocuments.cpp) ----
    //
    // One message met by a refresh becomes index work: the message and each
    // attachment (attached messages walked depth first) is indexed again,
    // left alone or removed. The attachments of a message being indexed
    // travel inside its document's AttachmentBuffer (document stream form,
    // in record-key order); only a message left alone gives a new or
    // changed attachment a command of its own. Bodies and contents are
    // copied once, compressed, into each document's DocumentData; the stop
    // flag is read between steps and during every copy.

    // An open entry held until it is handed over; it is closed when its
    // last holder goes.
    using LogEntryCloserPtr = std::shared_ptr<Vorsk::LogEntryCloser>;
    using CompressingBuffer = VorskCompression::OCompressedBufferT<unsigned int>;

    // What one refresh gives for all the messages of a folder.
    struct RefreshSettings {
        // Given to every document built.
        SecurityAccess Security;
        MAPIInformationSourcePtr Source;
        MAPICrawler::CustomFieldTags CustomFieldTags;
        MAPICrawler::CustomFieldNames CustomFieldNames;
        // Redirected to each document's DocumentData in turn; not owned.
        CompressingBuffer* Compressor = nullptr;
        // The store keeps RTF bodies: copied in place of the plain text.
        bool UseRTFBody = false;
        bool ForceRefresh = false;
        // Set each time a command is handed to the dispatcher.
        bool CommandQueued = false;
        // Set by another thread; never null.
        const std::atomic<bool>* Stop = nullptr;
        // Whose rights decide which files a path attachment may name: the
        // service reads with root's, so a file is read only when the
        // mailbox owner may read it. Null refuses every path attachment.
        VorskSecurity::SecurityIDPtr MailboxOwner;
    };

    // One message as the refresh met it.
    struct RefreshMessageSettings {
        explicit RefreshMessageSettings(const VorskMAPI::Message& message) : Message(message) {}
        VorskMAPI::Message Message;
        std::u16string PrintableURI;
        // The identifier address, under which the index knows the message.
        std::u16string URI;
        Vorsk::DateTime FolderModified;
        // The index holds a document at URI (updated by the lookup).
        bool IsIndexed = false;
        // The addresses the index holds below the message (its attachments
        // and theirs), in code-unit order; empty when it is not indexed.
        MAPIIndexedURIList IndexedAttachments;
        // When the message stays as indexed and some of its attachments are
        // handed over as documents of their own: the one budget they share,
        // which also counts those that stay indexed (null otherwise). Once
        // an attachment passes a bound, none after it is made, as the spool
        // left them out when the message was made.
        AttachmentBudgetPtr AttachmentBudget;
        bool AttachmentBudgetSpent = false;
    };

    // One attachment waiting to be handled.
    struct AttachAttr {
        AttachAttr(const Vorsk::SmartPtr<VorskMAPI::Message::AttachAttr>& attachment,
                   const VorskMAPI::Message& parentMessage, const std::u16string& parentPrintableURI,
                   const std::u16string& parentURI)
            : Attachment(attachment), ParentMessage(parentMessage), ParentPrintableURI(parentPrintableURI),
              ParentURI(parentURI)
        {
        }
        Vorsk::SmartPtr<VorskMAPI::Message::AttachAttr> Attachment;
        // The message (or attached message) that holds it.
        VorskMAPI::Message ParentMessage;
        std::u16string ParentPrintableURI;
        std::u16string ParentURI;
        // The document whose AttachmentBuffer takes this attachment's
        // document (the nearest enclosing document being made), and its entry.
        DocumentPtr ParentDocument;
        LogEntryCloserPtr ParentLogEntry;
        // This attachment's share of the parent entry's progress.
        double Weight = 0.0;
        // Its level below the crawled message (1: the message's own).
        std::uint32_t Level = 1;
    };
    using AttachAttrPtr = std::shared_ptr<AttachAttr>;
    using AttachAttrVector = std::vector<AttachAttrPtr>;

    // What is worked out for the message and shared by all documents made
    // from it and its attachments.
    struct MessageDocumentSettings {
        Vorsk::DateTime ModifiedDate;
        // The date the index shows for the item.
        Vorsk::DateTime ItemDate;
        // Ascending by record key.
        AttachAttrVector Attachments;
        // Lower-cased.
        std::u16string MessageClass;
        // The message's own readers, when its store names them (a Maildir
        // message's: those the kernel lets read its file) and the source
        // keeps rights: its documents' rights in place of the folder's.
        SecurityAccess Security;
        bool OwnSecurity = false;
    };

    // The readers a message names (PR_KYTO_READERS) into `rights`; false
    // when it names none (or they do not read).
    static bool GetMessageReaders(const VorskMAPI::Message& message, SecurityAccess& rights);

    // One attachment being handled.
    struct RefreshAttachmentSettings {
        AttachAttrPtr Attachment;
        std::u16string PrintableURI;
        std::u16string URI;
        bool IsIndexed = false;
        bool ForceRefresh = false;
    };

    // A document to hand over, its entry, and its level below the crawled
    // message (0: the message itself).
    struct DocumentToAdd {
        DocumentPtr Made;
        LogEntryCloserPtr Entry;
        std::uint32_t Level = 0;
    };
    using DocumentsToAdd = std::vector<DocumentToAdd>;

    // Handles one message and its attachments: commands for what changed,
    // removals for what is gone or filtered out. Mail-library and
    // dispatcher errors pass on; commands handed over stay.
    void IndexMessageAndAttachments(RefreshMessageSettings& message, RefreshSettings& settings);
    // Steps of IndexMessageAndAttachments once the message's settings are
    // known: its document when `make`, its attachments, then the commands.
    void HandOverMessage(bool make, bool modified, MessageDocumentSettings& message, RefreshMessageSettings& refresh,
                         RefreshSettings& settings);
    void MakeDocFromMessage(DocumentPtr& document, LogEntryCloserPtr& entry, const MessageDocumentSettings& message,
                            const RefreshMessageSettings& refresh, RefreshSettings& settings);
    // The document of a message or attached message: its body, the source's
    // settings, the mail-item settings, the attachment names, custom fields.
    DocumentPtr PrepareDocument(const VorskMAPI::Message& message, const std::u16string& printableURI,
                                const std::u16string& uri, const MessageDocumentSettings& document,
                                RefreshSettings& settings);
    // An open entry "index" of the address, bound to the crawler log.
    void PrepareLogEntry(const std::u16string& text, const std::u16string& uri, const std::u16string& collection,
                         LogEntryCloserPtr& entry) const;
    // The subject (0x0037); empty when the message has none.
    static std::u16string MessageTitle(const VorskMAPI::Message& message);
    // The words of a message's envelope that its document's text holds
    // beside its body: the subject, the sender's name and the sender's
    // address, each followed by a space; empty when it has none of them.
    static std::u16string MessageEnvelopeText(const VorskMAPI::Message& message, const std::u16string& subject);
    // The attachments of a message, attached messages named by their
    // subject, ascending by record key.
    void GetMessageAttachments(const VorskMAPI::Message& message, const std::u16string& printableURI,
                               const std::u16string& uri, AttachAttrVector& attachments) const;
    void IndexAttachments(bool forceRefresh, DocumentsToAdd& documents, const MessageDocumentSettings& message,
                          RefreshMessageSettings& refresh, RefreshSettings& settings);
    // Each answers whether the attachment's indexed document must go.
    bool MakeDocFromAttachment(DocumentPtr& document, LogEntryCloserPtr& entry, const MessageDocumentSettings& message,
                               RefreshAttachmentSettings& attachment, RefreshSettings& settings);
    void MakeDocFromBinaryAttachment(const ExtensionSettings& extension, DocumentPtr& document,
                                     LogEntryCloserPtr& entry, const MessageDocumentSettings& message,
                                     const RefreshAttachmentSettings& attachment, RefreshSettings& settings);
    // The source's and the attachment's settings of a file's document, and
    // its share of the progress.
    void FinishAttachmentDocument(Document& document, const std::u16string& name, std::uint32_t size,
                                  const ExtensionSettings& extension, const LogEntryCloserPtr& entry,
                                  const MessageDocumentSettings& message, const RefreshAttachmentSettings& attachment,
                                  const RefreshSettings& settings) const;
    bool MakeDocFromPathAttachment(const std::u16string& path, const ExtensionSettings& extension,
                                   DocumentPtr& document, LogEntryCloserPtr& entry,
                                   const MessageDocumentSettings& message, const RefreshAttachmentSettings& attachment,
                                   RefreshSettings& settings);
    bool MakeDocFromMessageAttachment(AttachAttrVector& pending, DocumentPtr& document, LogEntryCloserPtr& entry,
                                      const MessageDocumentSettings& message, RefreshAttachmentSettings& attachment,
                                      RefreshSettings& settings);

    // ---- Log entries and errors (MAPICrawlerLog.cpp) ----
    // A closed one-line entry in the crawler log.
    void LogError(const std::u16string& text, Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // A closed entry: context + the error's text (+ ": " + address when there
    // is one), with the address and collection fields.
    void LogError(const VorskMAPI::MAPIException& error, const std::u16string& context, const std::u16string& uri,
                  const std::u16string& collection, Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // A closed entry: context + GetErrorMessage's text, with the address and
    // collection fields.
    void LogError(const VorskMAPI::MAPICOMException& error, const std::u16string& context,
                  const std::u16string& uri, const std::u16string& collection,
                  Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // An open entry of the crawler log: the "CRAWLERS" text `messageId` with
    // every "%1" replaced by `uri` (once: a "%1" in the address stays), and
    // the address field. The command that carries it closes it.
    Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> LogMessage(
        std::int32_t messageId, const std::u16string& uri, Vorsk::LogEntryCallInterface::EntrySeverities severity) const;
    // The catalogue's text for the known mail result codes, with the address;
    // the error's own text for any other code.
    void GetErrorMessage(const VorskMAPI::MAPICOMException& error, const std::u16string& uri,
                         std::u16string& text) const;

    // ---- Refresh records (MAPICrawlerRefreshRecords.cpp) ----
    //
    // Every refresh is recorded in the source-information database, under
    // the source's record, with the custom data from which its command is
    // built again.

    // A new record (state 0, one event "created") of that type, after the
    // source's finished records were erased (the finished source refresh of
    // the highest number becoming the source's last refresh, in memory).
    // Under the database lock of the source's record.
    SourceInfoDB::RefreshInfoRecordPtr AddRefreshInfo(const MAPIInformationSource& source,
                                                      RefreshInfo::RefreshType type);
    // Erases a record that no command took, under the database lock.
    void RemoveRefreshInfo(const MAPIInformationSource& source, const SourceInfoDB::RefreshInfoRecordPtr& record);
    // Writes the refresh's custom data into the record and stores it.
    void AddRefreshInfoCustomData(const SourceInfoDB::RefreshInfoRecordPtr& record, const std::u16string& uri,
                                  const std::u16string& startingURI, bool recursive, bool forceRefresh);

    // ---- Picking up what a stopped process left (MAPICrawlerRefreshRecords.cpp) ----

    // Indexes again, from the store and with force refresh, the message of
    // every add command of the source that the dispatcher still holds (its
    // document was lost with the process). A mail session that cannot be
    // opened logs one ERROR entry and ends the replay; a message that cannot
    // be reached is dropped silently. Whether the dispatcher held any.
    bool ExecutePendingDocumentCommands(const MAPIInformationSource& source);
    // The message of identifier address `uri`, its folders cached on the way.
    void IndexPendingDocument(const std::u16string& uri, const MAPIInformationSource& source,
                              const VorskMAPI::SessionPtr& session, CompressingBuffer& compressor);
    // Queues a command for every refresh record of the source left not
    // finished: waiting, paused or interrupted ones as they are, running
    // ones as interrupted (event 6). A record whose custom data is missing
    // or cut, or whose address no starting address of the source covers
    // any more, is set finished instead, and its next refresh request
    // erases it. A command whose twin (same key) is held already waits for
    // the twin to end, then runs; its record stays pending until then.
    void RestartRefreshCommand(const MAPIInformationSource& source);

private:
    using SourceMap = std::map<SourceKey, MAPIInformationSourcePtr>;

    // The "CRAWLERS" text `messageId` with every "%1" replaced by
    // `parameter`, left to right; a "%1" inside the parameter stays.
    static std::u16string CatalogueText(std::int32_t messageId, const std::u16string& parameter);
    static Configuration ReadConfiguration(Vorsk::BinaryStreamT<unsigned int>& config);
    // Under the source lock: the source of that key, or InvalidInformationSourceException.
    MAPIInformationSourcePtr FindSource(const SourceKey& key) const;
    bool IsStarted() const;
    // Under the cache lock: the disk space used becomes the size of the
    // version file in the configured directory plus the cache file's.
    void UpdateDiskSpaceUsed();
    // Creates the database directory when it is missing;
    // FileNotCreatedException ("The path "%1" is invalid.") when it names
    // something else or cannot be made.
    static void PrepareDirectory(const std::string& directory);
    // Throws InvalidInformationSourceException unless the key is held.
    void CheckSource(const SourceKey& key);
    // The keys of every source, in key order.
    std::vector<SourceKey> SourceKeys();
    // The dispatcher stops every source, `action` runs, and the dispatcher
    // lets the sources go again (Pause and Shutdown).
    template <class Action>
    void WithSourcesStopped(Action action);
    // The same for one source, whose key is checked first (StopRefresh,
    // PauseRefresh, RemoveSource).
    template <class Action>
    void WithSourceStopped(const SourceKey& key, Action action);

    Configuration m_Configuration;
    CommandDispatcherCallInterface* m_Dispatcher;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog;
    SourceMap m_Sources;
    RefreshManager m_RefreshManager;
    std::unique_ptr<MAPIURICache> m_Cache;
    bool m_NotInteractive;
    std::uint64_t m_DiskSpaceUsed = 0;
    std::atomic<State> m_State{State::Created};
    std::uint32_t m_DocumentsToLoad;
    mutable VorskThread::ReadWriteSemaphore m_SourceLock;
    VorskThread::ReadWriteSemaphore m_ConfigurationLock;
    VorskThread::CriticalSection m_CacheLock;
    VorskThread::CriticalSection m_DiskSpaceLock;
    VorskThread::CriticalSection m_SessionLock;
};

using MAPICrawlerPtr = Vorsk::SmartPtr<MAPICrawler>;

} // namespace Tolvan
