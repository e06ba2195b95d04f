#pragma once
// The file crawler's refresh command: brings the index in line with one
// file URI of a source, a single file or a whole folder tree.
//
// The walk is depth-first in sorted order: a folder's files, then each of
// its sub-folders with its whole subtree. Every file on disk goes through
// the crawler's ProcessFile; what the index holds and the disk does not (a
// file, a folder, a subtree) is removed. Folders past the source's
// crawling depth are entered only to remove what the index holds directly
// in them (unless another starting URI covers them), and a folder below
// the command's own that the address filter refuses is not entered. The
// command can be stopped between any two items; Execute goes on after its
// last refreshed document, rebuilding the stack of folders still to visit
// from that one URI. A stored last document that does not lie below the
// command's URI starts the walk again from the beginning.
//
// A name whose address leads back to another path (a backslash, which
// addresses turn into "/", a control character, a trailing space...) is
// passed over with a WARNING entry; a name that is not UTF-8 is not: its
// address escapes its bytes (VorskNetwork::URI) and leads back to it. A
// symbolic link to a folder is never entered.
//
// The walk holds its folders by descriptors (Platform/WalkedFolder.h): the
// command's own folder is reached from the source's starting folder that
// holds it, and each folder below is opened from its parent's descriptor
// without following a link, each file in it likewise. A folder replaced by
// a link after its parent was listed is passed over with a WARNING entry
// naming it, and what the index holds below it is removed. Every
// document's rights are those the kernel gives its file and the folders
// above it, read from the descriptors the walk holds; the account
// database is read once per run, when a group must be expanded.
//
// The command keeps its own copy of the source, reloaded by UpdateSource
// between two items (the run lock), and one compressor for all its files.
// Errors that leave a run are logged at ERROR (WorkFailed).

#include <Crawlers/CrawlersExport.h>
#include <Crawlers/FileInformationSource.h>
#include <Crawlers/RefreshCommand.h>

#include <Platform/KernelReaders.h>
#include <Platform/WalkedFolder.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskFile/VorskPath.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VorskCompression {
class ZLib;
template <class T>
class OCompressedBufferT;
} // namespace VorskCompression

namespace Tolvan {

class FileCrawler;

class CRAWLERS_EXPORT FileRefreshCommand : public RefreshCommand {
public:
    // Priority URI_REFRESH_PRIORITY for a URI refresh, else the source's;
    // no custom data of the command's own (the crawler writes it).
    FileRefreshCommand(CommandType type, const FileInformationSource& source, const std::u16string& uri,
                       std::uint32_t depth, std::uint32_t nbDocsToLoad,
                       const std::vector<std::u16string>& otherStartingURIs, bool recursive, bool forceRefresh,
                       bool commitAfterRefresh, FileCrawler* crawler, CommandDispatcherCallInterface* dispatcher,
                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log,
                       const Vorsk::SmartPtr<Vorsk::LogCallInterface>& secondLog, const RecordPtr& record,
                       std::int32_t lastDocumentWriteInterval, bool observer);
    ~FileRefreshCommand() override;

    // From the start (the last refreshed document cleared first).
    void Restart() override;
    // On after the last refreshed document.
    void Execute() override;
    // The source's current settings from the crawler (and its priority,
    // for a source refresh).
    void UpdateSource() override;
    void WorkFailed(const std::exception_ptr& error) noexcept override;
    // The status record of the command's copy of the source.
    SourceInfoDB::SourceInfoRecordPtr SourceRecord() override;
    // Through the crawler, which forgets the record as one of its own.
    void Discard() override;

    bool IsObserverCommand() const { return m_Observer; }
    // The command's copy of the source.
    FileInformationSource GetSource();

private:
    using Path = VorskFile::PathT<char16_t>;
    struct Folder {
        Path path;
        std::uint32_t level;
        // The open folder that holds it; null: reached from the source's
        // starting folder.
        Platform::WalkedFolder::Ptr parent;
    };

    void Run();
    void PurgeFilteredURIs();
    // Fills the stack and the resume point from the last refreshed document.
    void RebuildStack(const Path& path, std::vector<Folder>& stack, std::u16string& resume);
    void ProcessFolder(const Folder& folder, std::vector<Folder>& stack, std::u16string& resume);
    // Opens the folder; null when it cannot be (logged, and what the index
    // holds below a folder gone or replaced by a link removed).
    Platform::WalkedFolder::Ptr OpenFolder(const Folder& folder, const std::u16string& folderURI);
    // Whether another starting URI of the command covers the folder URI.
    bool CoveredByOtherStart(const std::u16string& uri) const;
    // The entry of a name a file address cannot stand for.
    void LogPassedOver(const std::u16string& text) const;
    void LogMessage(std::int32_t messageId, const std::u16string& parameter,
                    Vorsk::LogEntryCallInterface::EntrySeverities severity) const;

    FileCrawler* const m_Crawler;
    FileInformationSource m_Source;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_Log;
    Vorsk::SmartPtr<Vorsk::LogCallInterface> m_SecondLog;
    const bool m_Observer;
    std::unique_ptr<VorskCompression::ZLib> m_ZLib;
    std::unique_ptr<VorskCompression::OCompressedBufferT<unsigned int>> m_Compressor;
    // The account database as this run reads it.
    std::unique_ptr<Platform::AccountGroups> m_Groups;
};

using FileRefreshCommandPtr = Vorsk::SmartPtr<FileRefreshCommand>;

} // namespace Tolvan
