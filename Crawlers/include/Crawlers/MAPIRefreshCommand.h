#pragma once
// The refresh work of the mail-store crawler: one command walks the folder
// tree below one name-form address of a mail-store source and brings the
// index in line with the store.
//
// The walk is depth first over a stack of folders. In each folder it
// merges, in one pass, the store's items (messages or sub-folders, sorted
// by entry identifier) with the identifier addresses the index holds
// directly below the folder (read page by page): an index address before
// the next item is gone, an equal one is indexed, an item without one is
// new. Messages go to the crawler's document operations; what is gone, or
// no longer selected by the source, is removed. After every message the
// command records its identifier address, in memory and in the refresh
// record, so that a paused command goes on after it (Execute); a command
// rebuilt from a stored record walks from its start.
//
// Errors of the mail library never leave the command: they become entries
// of the crawler log (one folder or message failing leaves the rest to be
// walked; a network or cancel error, or an address that cannot be opened,
// ends the run). Other errors reach the refresh manager, and WorkFailed
// logs them.
//
// Locks: the work lock is held for the whole run and left and taken again
// at each step, so UpdateSource (which takes it, then the crawler's source
// lock) gets in between two steps.

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/MAPICrawler.h>
#include <Crawlers/MAPIIndexedURIList.h>
#include <Crawlers/MAPIInformationSource.h>
#include <Crawlers/MAPIMessageList.h>
#include <Crawlers/RefreshCommand.h>

#include <VorskBase/VorskBinaryStreamFwd.h>
#include <VorskFile/VorskMemoryBuffer.h>
#include <VorskMAPI/VorskEntryID.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskCompression {
class ZLib;
}

namespace Tolvan {

class CRAWLERS_EXPORT MAPIRefreshCommand : public RefreshCommand {
public:
    // Seconds between two stores of the refresh record, for each of its two
    // changing values (the last message, the custom data).
    static constexpr std::int32_t RECORD_INTERVAL = 5;

    // What the crawler keeps in a refresh record beside the common fields,
    // from which the command is built again.
    //
    // Stream form (binary stream encoding, no version): the last refreshed
    // document, the address, the starting address (strings: a 16-bit count
    // of code units, or 0xFFFF and a 32-bit count), recursive and force
    // refresh (one byte each, 1 or 0).
    struct CRAWLERS_EXPORT RefreshCustomData {
        // Identifier address of the last message handled; empty at the start.
        std::u16string LastRefreshedDocument;
        // The address refreshed (a starting address for a source refresh).
        std::u16string URI;
        // For a refresh of one address, the starting address covering it.
        std::u16string StartingURI;
        bool Recursive = true;
        bool ForceRefresh = false;

        void Write(Vorsk::BinaryStream& stream) const;
        // Data that ends early raises the stream's end-of-data error and
        // leaves the record as it was; strings grow as their bytes arrive.
        void Read(Vorsk::BinaryStream& stream);
        bool operator==(const RefreshCustomData& other) const = default;
    };

    // The dispatcher is the crawler's; `interval` is used for both record
    // stores. A URI refresh (type 2) runs at URI_REFRESH_PRIORITY, a source
    // refresh at the source's priority. The record's custom data, when it
    // holds any, is read (the stream's end-of-data error when it is cut).
    MAPIRefreshCommand(CommandType type, const MAPIInformationSource& source, const std::u16string& uri,
                       std::uint32_t depth, std::uint32_t nbDocsToLoad, const std::vector<std::u16string>& otherStartingURIs,
                       bool recursive, bool forceRefresh, bool commitAfterRefresh, MAPICrawler* crawler,
                       const RecordPtr& record, std::int32_t interval);
    ~MAPIRefreshCommand() override;

    // A run from the beginning: the last refreshed document is cleared,
    // here and in the record.
    void Restart() override;
    // A run that goes on after the last message this command object
    // handled; from the beginning when it handled none.
    void Execute() override;
    // Takes the crawler's current settings of the source (kept as they are
    // when the crawler no longer holds it); the walk uses them from its next
    // step on.
    void UpdateSource() override;
    // Logs an error that is not the mail library's (ERROR).
    void WorkFailed(const std::exception_ptr& error) noexcept override;
    // The status record of the command's copy of the source.
    SourceInfoDB::SourceInfoRecordPtr SourceRecord() override;

    const RefreshCustomData& CustomData() const { return m_CustomData; }
    // Identifier address of the last message this object handled.
    const std::u16string& ResumeURI() const { return m_ResumeURI; }

private:
    struct FolderToRefresh {
        VorskMAPI::EntryID FolderID;
        std::u16string PrintableURI;
        std::u16string URI;
        std::uint32_t Depth = 0;
    };
    using FolderToRefreshPtr = std::shared_ptr<FolderToRefresh>;
    // The top is the back.
    using FolderStack = std::vector<FolderToRefreshPtr>;
    // What one run holds.
    struct Run;
    class WorkLock;

    // Runs the walk and turns the mail library's errors into log entries.
    void RunWalk(const std::u16string& context);
    void PrepareRefresh(Run& run, WorkLock& lock);
    void InternalRefresh();
    // The folder's messages from `message` on, merged with the index's
    // addresses below it from `cursor` on.
    void RefreshFolderMessages(Run& run, WorkLock& lock, const FolderToRefresh& folderToRefresh,
                               const VorskMAPI::Folder& folder, MAPIMessageList& messages,
                               MAPIMessageList::Position message, MAPIIndexedURIList& indexed,
                               MAPIIndexedURIList::Position cursor);
    void ParseSubFolders(Run& run, const FolderToRefresh& folderToRefresh, const VorskMAPI::Folder& folder,
                         bool recurse);
    // The identifier address of a folder, rebuilt from the store by its
    // parent links; empty when the links do not lead to the store's top
    // (a loop, or more than MAXIMUM_PARENT_LINKS).
    std::u16string RebuildFolderURI(const Run& run, const VorskMAPI::Folder& folder) const;
    // The resume descent of PrepareRefresh below the starting folder.
    void DescendToResumePoint(Run& run, WorkLock& lock, VorskMAPI::Folder current, std::u16string printable,
                              std::u16string identifiers, std::u16string parent,
                              const std::vector<std::u16string>& resume, std::size_t cursor);
    // The entry of a mail-library error met while walking.
    void HandleMailError(Run& run, const std::exception_ptr& error, const std::u16string& context,
                         const std::u16string& uri, const FolderToRefresh* goneFolder);
    // The identifier text of an entry identifier in the source's case.
    std::u16string IdentifierText(const VorskMAPI::EntryID& entryId) const;
    // Writes the custom data into the emptied buffer and hands it to the record.
    void StoreCustomData();

    MAPICrawler* m_Crawler;
    MAPIInformationSourcePtr m_Source;
    std::u16string m_ResumeURI;
    RefreshCustomData m_CustomData;
    VorskFile::MemoryBuffer m_CustomDataBuffer{1024};
    std::unique_ptr<VorskCompression::ZLib> m_Compressor;
    std::unique_ptr<MAPICrawler::CompressingBuffer> m_CompressingBuffer;
    // The context of the run in progress, for the entries of its errors.
    std::u16string m_Context;
};

using MAPIRefreshCommandPtr = Vorsk::SmartPtr<MAPIRefreshCommand>;

} // namespace Tolvan
