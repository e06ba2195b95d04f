// The file crawler's handling of one file: whether it is (re)indexed, its
// content, access rights and stream properties, and the retry of files that
// another program held.

#include <Crawlers/FileCrawler.h>

#include "CrawledFile.h"
#include "FileReach.h"

#include <CommandDispatcher/AddCommand.h>
#include <CommandDispatcher/CommandDispatcherCallInterface.h>
#include <CommandDispatcher/DeleteCommands.h>
#include <Platform/Utf8.h>
#include <Tolvan/Document.h>
#include <Tolvan/DocumentInformation.h>
#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskBinaryStreamBuf.h>
#include <VorskBase/VorskByteStreamBuf.h>
#include <VorskBase/VorskException.h>
#include <VorskBase/VorskString.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskCFile.h>
#include <VorskFile/VorskFileExceptions.h>
#include <VorskFile/VorskOLEExceptions.h>
#include <VorskFile/VorskOLEPropertyStorage.h>
#include <VorskFile/VorskPath.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkHelper/VorskURI.h>
#include <VorskSecurity/VorskFileAccessRights.h>
#include <VorskSecurity/VorskSecurityExceptions.h>
#include <VorskSecurity/VorskSecurityIDCache.h>
#include <VorskWindows/VorskNTNetwork.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

namespace Tolvan {

namespace FileCrawling {
namespace {

// Why a file is indexed, in the order tested, with its catalogue text.
enum class Reason { NONE, FORCE_REFRESH, NEW_DOCUMENT, MODIFIED, ACTION_CHANGED, SECURITY_CHANGED };

// The text ends up in the log entry of a file about to be indexed. NONE has no text of its own and
// would fall to the default, but ProcessFile returns before asking for it.
std::int32_t ReasonMessage(Reason reason)
{
    switch (reason) {
    case Reason::FORCE_REFRESH: return CrawlersMessages::REASON_FORCE_REFRESH;
    case Reason::NEW_DOCUMENT: return CrawlersMessages::REASON_NEW_DOCUMENT;
    case Reason::MODIFIED: return CrawlersMessages::REASON_MODIFIED;
    case Reason::ACTION_CHANGED: return CrawlersMessages::REASON_ACTION_CHANGED;
    default: return CrawlersMessages::REASON_SECURITY_CHANGED;
    }
}

// Zlib at its fastest, with 64 KiB run buffers: a document in flight holds
// its content compressed.
constexpr std::int32_t ZLIB_LEVEL = 1;
constexpr std::int32_t ZLIB_MEMORY_LEVEL = 8;
// The window is given as a power of two: 15 stands for 32768 bytes, the largest zlib offers.
constexpr std::int32_t ZLIB_WINDOW_BITS = 15;
constexpr std::uint32_t COMPRESSION_BUFFER = 65536;
// The read size of the content copy, between two looks at the stop flag.
constexpr std::uint32_t COPY_PIECE = 65536;

// The bit of an access mask that stands for reading.
constexpr std::uint32_t READ_ACCESS = 0x1;

// The digits are plain ASCII, so widening them one by one gives correct UTF-16, for example 1024
// as u"1024".
std::u16string Decimal(std::uint64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Whether `path` (UTF-8, resolved) lies at or below `folder` (resolved).
bool LiesBelow(const std::string& path, const std::string& folder)
{
    // The root is the one folder whose resolved form ends in a slash, so the test on the next
    // character below would fail for it.
    if (folder == "/")
        return true;
    // The character after the folder's name must be a slash or the end. For the folder "/data",
    // "/data/x" and "/data" pass, while "/database" fails because its sixth character is "b".
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

// Gives the absolute path with links, "." and ".." worked out, or an empty string when realpath
// fails, as for a link whose target is missing. With a null buffer realpath allocates the result
// with malloc, hence the release through free.
std::string Resolved(const std::string& path)
{
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved != nullptr ? std::string(resolved.get()) : std::string();
}

} // namespace
} // namespace FileCrawling


// ---- Identities ----

const VorskSecurity::NetworkID& FileCrawler::DefaultIdentity()
{
    // The identity is made once, at the first call, and the reference returned stays good until
    // the program ends. ProcessFile grants it to documents of sources that do not index security.
    static const VorskSecurity::NetworkID WORLD(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
        VorskWindows::NTNetwork::GetLocalComputerName());
    return WORLD;
}

// This form reads the rights by path name. ProcessFile and IndexPath use the form taking
// KernelReaders instead, whose answer comes from the descriptor already open.
void FileCrawler::GetFileSecurityAccess(const std::u16string& fullPath, SecurityAccess& rights) const
{
    std::vector<VorskSecurity::FileAccessRights::AccessRights> entries;
    VorskSecurity::FileAccessRights::GetFileReaderRights(fullPath, entries);
    GetFileSecurityAccess(entries, VorskFile::PathT<char16_t>(fullPath).GetServer(), rights);
}

void FileCrawler::GetFileSecurityAccess(const std::vector<VorskSecurity::FileAccessRights::AccessRights>& entries,
                                        const std::u16string& server, SecurityAccess& rights)
{
    // The sets are emptied first, so the result holds only these entries and nothing from an
    // earlier use of the object.
    rights.Allowed.clear();
    rights.Denied.clear();
    for (const auto& entry : entries) {
        // Only entries that concern reading count. A mask of 0x3 has the bit and is kept, while
        // 0x2 gives 0 and is skipped, whether it allows or denies.
        if ((entry.m_AccessMask & FileCrawling::READ_ACCESS) == 0)
            continue;
        try {
            // The try block surrounds one entry, so an identity that cannot be resolved does not
            // cost the entries after it.
            const VorskSecurity::NetworkID identity(entry.m_SID, server);
            (entry.m_Allowed ? rights.Allowed : rights.Denied).insert(identity);
        } catch (const VorskSecurity::SecurityInvalidUserOrGroup&) {
            // An identity this computer cannot resolve grants nothing.
        }
    }
}

void FileCrawler::GetFileSecurityAccess(const Platform::KernelReaders& readers, const std::u16string& server,
                                        SecurityAccess& rights)
{
    // The files of a folder mostly share their readers: the last few
    // conversions of this thread are kept (identities are immutable once
    // made, so a copy of the sets is the conversion).
    struct Converted {
        Platform::KernelReaders Readers;
        std::u16string Server;
        SecurityAccess Rights;
    };
    constexpr std::size_t KEPT = 4;
    // The list belongs to the thread, so it needs no lock. It holds four conversions at the most
    // for each thread that indexes.
    thread_local std::vector<Converted> recent;
    for (std::size_t at = 0; at < recent.size(); ++at) {
        // Both the server and the readers must match, because the server is part of each identity
        // made from the entries.
        if (recent[at].Server == server && recent[at].Readers == readers) {
            rights = recent[at].Rights;
            // A hit is swapped to the front, which keeps it from being the next one dropped and
            // makes a run of files with equal rights match at the first comparison.
            if (at != 0)
                std::swap(recent[at], recent[0]);
            return;
        }
    }
    std::vector<VorskSecurity::FileAccessRights::AccessRights> entries;
    VorskSecurity::FileAccessRights::GetReaderRights(readers, entries);
    GetFileSecurityAccess(entries, server, rights);
    // The last element goes before the new one is put in front, so the list never grows beyond
    // KEPT.
    if (recent.size() == KEPT)
        recent.pop_back();
    recent.insert(recent.begin(), {readers, server, rights});
}

// ---- The file's type and exclusion ----

void FileCrawler::GetExtensionSettingsForFile(const VorskFile::PathT<char16_t>& path,
                                              const FileInformationSource& source, ExtensionSettings& settings) const
{
    // Extensions are looked up in lower case with a leading dot, so "PDF" is asked for as ".pdf".
    source.GetExtensionSettings(u"." + Vorsk::ToLower(path.FileExtension()), settings);
}

bool FileCrawler::IsExcludedByName(const VorskFile::PathT<char16_t>& path, const std::string& name,
                                   const std::u16string& uri, const FileInformationSource& source) const
{
    // The three tests need no open file, which lets ProcessFile turn most unwanted files away
    // before the file itself is touched. The source's own URI rules come first.
    if (!source.IsURIAllowed(uri))
        return true;
    // Hidden: a name starting with '.' (what the file layer calls hidden).
    if (!source.IndexHiddenFiles() && name.size() > 1 && name[0] == '.' && name != "..")
        return true;
    // The path's flag is asked for only when the source has chosen to respect it.
    return source.UseIndexContentFlag() && path.IsNotIndexed();
}

bool FileCrawler::IsExcluded(const VorskFile::PathT<char16_t>& path, const std::u16string& uri,
                             const FileInformationSource& source) const
{
    // The path is split into folder and name because the folder is walked by descriptors and the
    // file is then opened by its name inside it.
    std::string folder, name;
    FileCrawling::SplitPath(Platform::NarrowFileName(path.FullPath()), folder, name);
    if (IsExcludedByName(path, name, uri, source))
        return true;
    Platform::AccountGroups groups;
    Platform::WalkedFolder::Ptr reached;
    const int error = FileCrawling::ReachFolder(source, folder, groups, reached);
    if (error == ENOENT)
        return false; // gone: the caller finds out
    // A folder that exists but cannot be reached from the source excludes the file. This includes
    // ELOOP, where a link stands on the way.
    if (error != 0)
        return true;
    try {
        // The file is opened only to learn whether it can be indexed, and closes again with the
        // temporary pointer. Nothing is read, so the access time need not be kept and no readers
        // are asked for.
        return OpenForIndexing(reached, name, source, groups, false, nullptr) == nullptr;
    } catch (const VorskFile::FileNotFoundException&) {
        // A file that vanished is not an excluded one. The two answers are kept apart so that the
        // caller handles the missing file itself.
        return false;
    } catch (const VorskFile::FileException&) {
        return false; // there, but refused: the caller finds out
    }
}

// Returns the open file to index, or null when the name stands for something that must not be
// indexed. Failures to open come out as the file layer's exceptions, so null and an exception mean
// different things to the callers. `readers` may be null when the source keeps no rights, and is
// filled only when a file is returned.
std::unique_ptr<FileCrawling::CrawledFile>
FileCrawler::OpenForIndexing(const Platform::WalkedFolder::Ptr& folder, const std::string& name,
                             const FileInformationSource& source, Platform::AccountGroups& groups,
                             bool keepAccessTime, Platform::KernelReaders* readers) const
{
    auto file = std::make_unique<FileCrawling::CrawledFile>(folder, name);
    const FileCrawling::CrawledFile::Kind kind = file->Open(keepAccessTime);
    if (kind == FileCrawling::CrawledFile::Kind::NOT_REGULAR)
        return nullptr; // FIFOs, sockets and devices are never read
    if (kind == FileCrawling::CrawledFile::Kind::REGULAR) {
        // The readers are asked of the open descriptor, so they belong to the same file whose
        // content is read later, even if the name is given to another file meanwhile.
        if (readers != nullptr)
            *readers = file->Readers(groups);
        return file;
    }
    // A link counts only when it names a regular file inside one of the
    // source's starting folders: the file it names is reached from that
    // folder by descriptors, never through a link, and its readers are
    // those who may reach both the link and the file.
    const std::string target = FileCrawling::Resolved(folder->PathOf(name));
    // A link whose target is missing, or whose chain cannot be resolved, is treated as a file that
    // is not to be indexed.
    if (target.empty())
        return nullptr;
    std::string targetFolder, targetName;
    FileCrawling::SplitPath(target, targetFolder, targetName);
    for (const std::u16string& start : source.StartingURIs()) {
        const std::string configured = FileCrawling::StartingPath(start);
        // The starting folder is resolved as well, because the target is a resolved path and the
        // two can only be compared in the same form.
        const std::string resolved = configured.empty() ? std::string() : FileCrawling::Resolved(configured);
        if (resolved.empty() || !FileCrawling::LiesBelow(targetFolder, resolved))
            continue;
        Platform::WalkedFolder::Ptr opened;
        // A starting folder that cannot be opened, or below which the target is not reached, does
        // not end the search. Another starting folder may also contain the target.
        if (Platform::WalkedFolder::OpenStart(configured, groups, opened) != 0)
            continue;
        Platform::WalkedFolder::Ptr reached;
        // This is the way from the starting folder to the target's folder. For "/srv/docs" and
        // "/srv/docs/a/b" it cuts 10 characters and leaves "a/b". For "/" only the one slash is
        // cut, and when both folders are the same the result is empty.
        const std::string below =
            targetFolder.size() > resolved.size() ? targetFolder.substr(resolved == "/" ? 1 : resolved.size() + 1)
                                                  : std::string();
        if (Platform::WalkedFolder::OpenFolders(opened, below, groups, reached) != 0)
            continue;
        auto named = std::make_unique<FileCrawling::CrawledFile>(reached, targetName);
        // The path was fully resolved, so the name should be a regular file. If it has become a
        // link since then, Open reports LINK and the file is given up instead of being resolved a
        // second time.
        if (named->Open(keepAccessTime) != FileCrawling::CrawledFile::Kind::REGULAR)
            return nullptr;
        // Narrow restricts the target's readers to those who may also search the folder holding
        // the link. Without it, a document found through a closed folder would be shown to people
        // who cannot enter that folder.
        if (readers != nullptr) {
            *readers = named->Readers(groups);
            readers->Narrow(folder->Searchers(), groups);
        }
        return named;
    }
    // The target lies outside all the starting folders, or none of those containing it could be
    // walked, so the link is left out.
    return nullptr;
}

// ---- Processing one file ----

namespace FileCrawling {
namespace {

Vorsk::DateTime ModifiedDate(const struct stat& status)
{
    // As the file layer dates a path: whole seconds, 0 beyond 32 bits.
    const std::int64_t seconds = status.st_mtim.tv_sec;
    // A time of 2147483647 is kept, while 2147483648 and -1 both become 0. IndexFile dates the
    // document with the same function, so an odd time still compares equal at the next refresh and
    // does not cause indexing each time.
    return Vorsk::DateTime(seconds < 0 || seconds > INT32_MAX ? 0 : static_cast<std::int32_t>(seconds));
}

} // namespace
} // namespace FileCrawling

// This form is for callers that hold only a path, such as ExecutePendingDocumentCommands. It
// reaches the folder by descriptors and then hands over to the form that works inside an open
// folder. True means that an add command was queued.
bool FileCrawler::ProcessFile(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                              const FileInformationSource& source, bool forceRefresh, bool observer,
                              const std::atomic<bool>& stop,
                              VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    std::string folder, name;
    FileCrawling::SplitPath(Platform::NarrowFileName(path.FullPath()), folder, name);
    Platform::AccountGroups groups;
    Platform::WalkedFolder::Ptr reached;
    std::string link;
    const int error = FileCrawling::ReachFolder(source, folder, groups, reached, &link);
    if (error == ELOOP) {
        // A folder on the way was replaced by a link: what lies behind it
        // is not the source's.
        Log(CatalogueText(CrawlersMessages::LINK_NOT_FOLLOWED, Platform::WidenFileName(link)), Severity::WARNING);
        const std::u16string& uriText = uri.GetUnescapedURI();
        // The index is asked first, so no removal is queued for a document it does not hold.
        if (m_Dispatcher->DocumentIsIndexed(source.GetSourceKey(), uriText, source.CaseSensitive()))
            RemoveDocument(uriText, source);
        return false;
    }
    // Any other failure to reach the folder leaves the indexed document alone, since it does not
    // show that the file itself is gone.
    if (error != 0)
        return false;
    return ProcessFile(reached, name, groups, path, uri, source, forceRefresh, observer, stop, compressor);
}

// Decides whether one file of an open folder must be indexed. Name rules come first, then what the
// folder shows of the file, then the comparison with what the index holds, and only a file with a
// reason to be indexed goes on to IndexFile. An excluded file that is still indexed is removed.
// File, security and URI exceptions end here, so one bad file does not stop the caller's walk.
bool FileCrawler::ProcessFile(const Platform::WalkedFolder::Ptr& folder, const std::string& name,
                              Platform::AccountGroups& groups, const VorskFile::PathT<char16_t>& path,
                              const VorskNetwork::URI& uri, const FileInformationSource& source, bool forceRefresh,
                              bool observer, const std::atomic<bool>& stop,
                              VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    const SourceKey key = source.GetSourceKey();
    const std::u16string& uriText = uri.GetUnescapedURI();
    try {
        ExtensionSettings settings;
        GetExtensionSettingsForFile(path, source, settings);
        // An extension set to Ignore is handled like an excluded name, so changing the setting
        // also removes documents indexed under the old one.
        bool excluded =
            IsExcludedByName(path, name, uriText, source) || settings.Action() == ExtensionSettings::Ignore;
        DocumentInformation information;
        // The index is asked even for an excluded file, because `indexed` decides below whether a
        // removal is needed.
        const bool indexed =
            m_Dispatcher->GetDocumentInformation(key, uriText, source.CaseSensitive(), source.IndexSecurity(), information);
        Platform::KernelReaders readers;
        std::unique_ptr<FileCrawling::CrawledFile> file;
        struct stat seen {};
        if (!excluded) {
            // Without rights to read, a regular file is judged by what its
            // name shows (nothing is opened for a file that did not change);
            // a link, or a file whose rights count, is opened first.
            Platform::WalkedFolder::Kind kind;
            // KindOf also fills `seen` with the status of the name, which supplies the date when
            // the file is not opened at this point.
            if (folder->KindOf(name, kind, &seen) != 0)
                return false; // gone since the folder was listed
            // Folders and special files have no content to index. If the name was a regular file
            // before, its old document is removed below.
            if (kind == Platform::WalkedFolder::Kind::FOLDER || kind == Platform::WalkedFolder::Kind::OTHER) {
                excluded = true;
            } else if (kind == Platform::WalkedFolder::Kind::LINK || source.IndexSecurity()) {
                // The readers are collected only when the source indexes security. In that case
                // each file is opened at every visit, because a change of rights does not show in
                // the modification time.
                file = OpenForIndexing(folder, name, source, groups, source.PreserveLastAccessDate(),
                                       source.IndexSecurity() ? &readers : nullptr);
                excluded = file == nullptr;
                // For a link, the status seen so far was taken from the name in the folder. From
                // here on the date is that of the file the link leads to.
                if (file)
                    seen = file->Status();
            }
        }
        if (excluded) {
            if (indexed)
                RemoveDocument(uriText, source);
            return false;
        }

        SecurityAccess rights;
        // When security is indexed, `file` was opened above and `readers` is filled. Otherwise the
        // document is open to the default identity.
        if (source.IndexSecurity())
            GetFileSecurityAccess(readers, path.GetServer(), rights);
        else
            rights.Allowed.insert(DefaultIdentity());

        const Vorsk::DateTime modified = FileCrawling::ModifiedDate(seen);

        // The first test that applies gives the reason, so a new document is not compared with
        // information the index never had.
        FileCrawling::Reason reason = FileCrawling::Reason::NONE;
        if (forceRefresh)
            reason = FileCrawling::Reason::FORCE_REFRESH;
        else if (!indexed)
            reason = FileCrawling::Reason::NEW_DOCUMENT;
        else if (modified != information.GetModifiedDate())
            reason = FileCrawling::Reason::MODIFIED;
        else if ((!information.GetIsReference() && settings.Action() == ExtensionSettings::Reference) ||
                 (information.GetIsReference() && settings.Action() == ExtensionSettings::Retrieve &&
                  (!information.GetConversionFailed() ||
                   settings.ActionOnError() == ExtensionSettings::IgnoreOnError)))
            reason = FileCrawling::Reason::ACTION_CHANGED;
        else if (source.IndexSecurity() && !(rights == information.GetSecurityAccess()))
            reason = FileCrawling::Reason::SECURITY_CHANGED;

        // An unchanged file costs no command. The verbose entry is given its fields before its
        // log, so that it is complete when it reaches the log.
        if (reason == FileCrawling::Reason::NONE) {
            if (source.Verbose()) {
                Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
                    Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                    CatalogueText(CrawlersMessages::UNCHANGED, uriText), Severity::NORMAL));
                entry->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
                entry->SetField(LoggingFields::FIELD_CRAWLER_STATUS,
                                LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
                entry->SetField(LoggingFields::FIELD_CRAWLER_URI, uriText);
                entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, source.LinkedCollectionName());
                entry->SetLog(m_Log);
                entry->Close();
            }
            return false;
        }

        const std::u16string comment =
            CatalogueText(CrawlersMessages::CRAWLING, std::u16string()) + u" " +
            CatalogueText(FileCrawling::ReasonMessage(reason), std::u16string());
        // The entry is made without a log, and IndexFile gives it one only after the lock on the
        // file is held. A file that turns out to be in use therefore does not get an entry that
        // says it was indexed.
        Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
                                         Vorsk::SmartPtr<Vorsk::LogCallInterface>(), comment, Severity::NORMAL)),
                                     true);
        // This happens only for a regular file of a source without security, which was judged by
        // its name alone. No readers are needed, as the rights were set to the default identity
        // above.
        if (!file) {
            // Read now: what is indexed is what this descriptor holds.
            file = OpenForIndexing(folder, name, source, groups, source.PreserveLastAccessDate(), nullptr);
            if (!file) {
                // The file was replaced by something that is not indexed after KindOf looked at
                // it, so its old document goes.
                if (indexed)
                    RemoveDocument(uriText, source);
                return false;
            }
        }
        // The false stands for noRetry: a file in use is put on the missed-file list. IN_USE,
        // STOPPED and FAILED all come back as false to the caller.
        return IndexFile(*file, path, uri, source, settings, rights, closer, false, observer, indexed, stop,
                         compressor) == IndexOutcome::QUEUED;
    } catch (const VorskFile::FileNotFoundException&) {
    } catch (const VorskFile::FileAccessDeniedException&) {
        // A refusal met by the observer is not logged, but the document is removed all the same.
        if (!observer)
            Log(CatalogueText(CrawlersMessages::FILE_ACCESS_DENIED, path.FullPath()), Severity::WARNING);
        // The index is asked again because `indexed` belongs to the try block and is out of reach
        // here. The exception may also have come before it was set.
        if (m_Dispatcher->DocumentIsIndexed(key, uriText, source.CaseSensitive()))
            RemoveDocument(uriText, source);
    } catch (const VorskSecurity::SecurityException&) {
    } catch (const VorskNetwork::NetworkInvalidURIException& error) {
        Log(error.What(), Severity::WARNING);
    } catch (const VorskFile::FileException& error) {
        Log(error.What(), Severity::ERROR);
    }
    return false;
}

namespace FileCrawling {
namespace {

// The document's own buffer failed (its temporary file could not be made or
// written): a failure of the service, not of the file, which says nothing
// of the document that is indexed.
struct BufferFailure {
    // The type has no base class, so the handlers for file exceptions do not catch it. IndexFile
    // relies on this to keep the indexed document when only the buffer failed.
    std::u16string text;
};

// Runs `write` on the document's buffer, its file failures thrown as a
// BufferFailure.
template <class Write>
void IntoDocument(Write&& write)
{
    try {
        // Only writes to the document go through here. CopyContent calls file.Read outside it, so
        // a failed read stays a FileException and is taken as a failure of the file.
        write();
    } catch (const VorskFile::FileException& error) {
        throw BufferFailure{error.What()};
    }
}

// Copies the open file's content, from its start, into the document's
// content buffer through `compressor`, one piece at a time; false when the
// stop flag rose first.
bool CopyContent(CrawledFile& file, Document& document,
                 VorskCompression::OCompressedBufferT<unsigned int>& compressor, const std::atomic<bool>& stop)
{
    // The compressor is pointed at this document's buffer first, which lets one compressor serve
    // many files in turn.
    compressor.SetBuffer(&document.DocumentData());
    std::unique_ptr<char[]> piece(new char[COPY_PIECE]);
    for (;;) {
        // The flag is looked at before each piece, so after it rises at most the piece in hand, 64
        // KiB, is still read and compressed.
        if (stop)
            return false;
        const std::uint32_t read = file.Read(piece.get(), COPY_PIECE);
        if (read == 0)
            break;
        // The number of bytes read is passed on, not the size of the buffer, because the last
        // piece is mostly shorter. A file of 100000 bytes gives pieces of 65536 and 34464 when the
        // reads come back full.
        IntoDocument([&] { compressor.Put(piece.get(), read); });
    }
    // The run is ended even for an empty file, whose loop stops at the first read. Ending it can
    // still write to the document's buffer, so this step is guarded against a buffer failure as
    // well.
    IntoDocument([&] {
        compressor.EndRun();
        document.DocumentData().ClearEnd();
    });
    return true;
}

} // namespace
} // namespace FileCrawling

bool FileCrawler::IndexDocument(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                                const FileInformationSource& source, const ExtensionSettings& settings,
                                const SecurityAccess& rights, Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet,
                                bool indexed, const std::atomic<bool>& stop,
                                VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    // Callers of this form learn only whether a command was queued. RetryMissedFiles calls
    // IndexPath itself, because it must tell a file in use from one that failed.
    return IndexPath(path, uri, source, settings, rights, entry, noRetry, quiet, indexed, stop, compressor) ==
           IndexOutcome::QUEUED;
}

// Indexes a file known only by its path, without asking whether it changed. It reaches the folder
// and opens the file afresh, as ProcessFile does, then leaves the rest to IndexFile. The caller
// supplies settings and rights found earlier, which for a missed file may be some time ago.
FileCrawler::IndexOutcome FileCrawler::IndexPath(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                                                 const FileInformationSource& source,
                                                 const ExtensionSettings& settings, const SecurityAccess& rights,
                                                 Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet, bool indexed,
                                                 const std::atomic<bool>& stop,
                                                 VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    const std::u16string& uriText = uri.GetUnescapedURI();
    std::string folder, name;
    FileCrawling::SplitPath(Platform::NarrowFileName(path.FullPath()), folder, name);
    Platform::AccountGroups groups;
    Platform::WalkedFolder::Ptr reached;
    std::string link;
    const int error = FileCrawling::ReachFolder(source, folder, groups, reached, &link);
    if (error == ELOOP)
        Log(CatalogueText(CrawlersMessages::LINK_NOT_FOLLOWED, Platform::WidenFileName(link)), Severity::WARNING);
    std::unique_ptr<FileCrawling::CrawledFile> file;
    Platform::KernelReaders readers;
    try {
        // When the folder was not reached, `file` stays null and the case is handled below
        // together with a file that cannot be opened.
        if (error == 0)
            file = OpenForIndexing(reached, name, source, groups, source.PreserveLastAccessDate(),
                                   source.IndexSecurity() ? &readers : nullptr);
    } catch (const VorskFile::FileAccessDeniedException&) {
        // `quiet` silences only the warning. The document is removed either way, as its readers
        // can no longer be confirmed.
        if (!quiet)
            Log(CatalogueText(CrawlersMessages::FILE_ACCESS_DENIED, path.FullPath()), Severity::WARNING);
        if (indexed)
            RemoveDocument(uriText, source);
        return IndexOutcome::FAILED;
    } catch (const VorskFile::FileException&) {
        file.reset();
    }
    if (file == nullptr) {
        // Gone, or turned into something else since it was looked at.
        if (indexed)
            RemoveDocument(uriText, source);
        return IndexOutcome::FAILED;
    }
    // The rights are those of the file read now, when the source keeps
    // rights: never another file's.
    SecurityAccess own = rights;
    // The rights passed in are replaced when the source indexes security, since they may date from
    // the first attempt. Otherwise they are used as they are.
    if (source.IndexSecurity())
        GetFileSecurityAccess(readers, path.GetServer(), own);
    return IndexFile(*file, path, uri, source, settings, own, entry, noRetry, quiet, indexed, stop, compressor);
}

// Turns an open file into a document and queues it. The lock comes first, then the document's
// properties, then the content unless only a reference is wanted, and the add command last, so a
// failure on the way leaves no half-made document in the queue. The result tells the caller
// whether the file was queued, is in use, was interrupted or failed. `indexed` must be true when
// the index holds the document, or a failure will not remove it.
FileCrawler::IndexOutcome FileCrawler::IndexFile(FileCrawling::CrawledFile& file, const VorskFile::PathT<char16_t>& path,
                                                 const VorskNetwork::URI& uri, const FileInformationSource& source,
                                                 const ExtensionSettings& settings, const SecurityAccess& rights,
                                                 Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet, bool indexed,
                                                 const std::atomic<bool>& stop,
                                                 VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    const std::u16string& uriText = uri.GetUnescapedURI();
    const std::u16string& fullPath = path.FullPath();
    try {
        // The lock is asked for before anything is read or logged. If another program holds the
        // file, the exception leads to the missed-file list below.
        file.Lock();
        const struct stat& status = file.Status();

        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& log = entry.Get();
        // The closer may hold no entry, in which case the file is indexed without one.
        if (!log.IsNull()) {
            log->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
            log->SetField(LoggingFields::FIELD_CRAWLER_URI, uriText);
            log->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, source.LinkedCollectionName());
            log->SetLog(m_Log);
        }

        // The date comes from the status of the open file, not from the path, so date and content
        // belong to the same file.
        const DocumentPtr document(new Document(uriText, std::u16string(), FileCrawling::ModifiedDate(status), true));
        document->DocumentSecurity(rights);
        // Whose file it is: the spool shares the converting threads by owner.
        document->OwnerAccount(static_cast<std::uint32_t>(status.st_uid));
        document->OriginalSize(static_cast<std::uint32_t>(static_cast<std::uint64_t>(status.st_size)));
        document->SetExtensionSettings(settings);
        source.SetupDocument(*document, path.FileName());
        // Named streams are looked for only when the file has extended
        // attributes at all.
        if (::flistxattr(file.Descriptor(), nullptr, 0) > 0) {
            // Given a size of 0, flistxattr returns only the length of the name list: 0 when there
            // are no attributes and -1 on failure. The streams are opened through the descriptor's
            // path, so they too belong to the file already open.
            VorskFile::CFileT<std::uint64_t> streams(file.DescriptorPath());
            streams.Open(VorskFile::CFileBase::MODE_READ);
            ExtractNTFSMetaData(streams, *document, source);
        }

        const bool reference = settings.Action() == ExtensionSettings::Reference;
        document->IsReference(reference);
        // A document by reference keeps its properties but gets no content, so the file is not
        // read and its access time needs no restoring.
        if (!reference) {
            bool copied;
            // A compressor passed in is reused, which spares a caller with many files the cost of
            // setting one up for each. Without one, a compressor is made for this file alone.
            if (compressor != nullptr) {
                copied = FileCrawling::CopyContent(file, *document, *compressor, stop);
            } else {
                // `zlib` is declared before `own`, which keeps a pointer to it. Locals are
                // destroyed in reverse order, so the compressor goes first and never outlives what
                // it points to.
                VorskCompression::ZLib zlib(FileCrawling::ZLIB_LEVEL, FileCrawling::ZLIB_MEMORY_LEVEL, FileCrawling::ZLIB_WINDOW_BITS);
                VorskCompression::OCompressedBufferT<unsigned int> own(&document->DocumentData(), &zlib,
                                                                       FileCrawling::COMPRESSION_BUFFER);
                copied = FileCrawling::CopyContent(file, *document, own, stop);
            }
            // A copy cut short is dropped with the document. No command is queued and the indexed
            // version stays as it is.
            if (!copied)
                return IndexOutcome::STOPPED;
            // The time is put back after the last read, as a later read could move it again. A
            // failure is only logged, because the content is already complete.
            if (source.PreserveLastAccessDate() && !file.RestoreAccessTime())
                Log(CatalogueText(CrawlersMessages::CANNOT_RESTORE_LAST_ACCESS_DATE, fullPath), Severity::WARNING);
        }

        // Release takes the entry from the closer and the add command receives it, so the entry
        // lives on with the command after this method returns. Until this point each early return
        // leaves it with the closer.
        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> taken = entry.Release();
        if (!taken.IsNull())
            taken->SetField(LoggingFields::FIELD_CRAWLER_SIZE, FileCrawling::Decimal(document->OriginalSize()));
        m_Dispatcher->AddCommand(CommandPtr(new AddCommand(document->GetSourceKey(), document->URI(),
                                                           source.CaseSensitive(), document, document->URICaption(),
                                                           document->Depth(), taken)));
        return IndexOutcome::QUEUED;
    } catch (const Vorsk::BinaryStreamOperationStopped&) {
        // A stop is not a failure of the file, so nothing is logged or removed.
        return IndexOutcome::STOPPED;
    } catch (const FileCrawling::BufferFailure& failure) {
        // The file may be perfectly readable: what is indexed of it stays,
        // and the next refresh tries again.
        Log(uriText + u": " + failure.text, Severity::ERROR);
        return IndexOutcome::FAILED;
    } catch (const VorskFile::FileAccessDeniedException&) {
        // Handlers are tried in the order written, so refusals and files in use are dealt with
        // before the general FileException at the end gets its turn.
        if (!quiet)
            Log(CatalogueText(CrawlersMessages::FILE_ACCESS_DENIED, fullPath), Severity::WARNING);
        if (indexed)
            RemoveDocument(uriText, source);
        return IndexOutcome::FAILED;
    } catch (const VorskFile::SharingViolationException&) {
        // RetryMissedFiles passes noRetry as true because it puts its own record back. A new
        // record made here would lose the longer delay that record has reached.
        if (!noRetry)
            AddMissedFile(MissedFileRecordPtr(new MissedFileRecord(fullPath, source, settings, rights, quiet, indexed)));
        // The document already indexed is kept while the file is in use, as the file is still
        // there and will be tried again.
        return IndexOutcome::IN_USE;
    } catch (const VorskFile::FileException&) {
        if (indexed)
            RemoveDocument(uriText, source);
        return IndexOutcome::FAILED;
    }
}

// ---- Stream properties ----

void FileCrawler::ExtractNTFSMetaData(VorskFile::CFileT<std::uint64_t>& file, Document& document,
                                      const FileInformationSource& source) const
{
    // The properties of all streams are gathered before any field is filled. It is a multimap, so
    // a name found in two streams keeps both values.
    VorskFile::OLE::PropertyStorage::PropertyMultiMap properties;
    try {
        std::u16string name;
        Vorsk::ByteStreamBuf stream;
        for (std::uint32_t type =
                 file.GetFirstStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, stream);
             type != VorskFile::CFileBase::STREAM_NONE;
             type = file.GetNextStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, stream)) {
            // Each stream has its own try block. One that holds no property storage, or a damaged
            // one, is passed over and the next is still read.
            try {
                const VorskFile::OLE::PropertyStorage storage(stream);
                VorskFile::OLE::PropertyStorage::PropertyMultiMap found;
                storage.Properties(found);
                properties.insert(found.begin(), found.end());
            } catch (const VorskFile::OLE::NotAPropertyStorageOLEException&) {
            } catch (const VorskFile::OLE::CorruptedPropertyStorageOLEException&) {
            }
            // Both buffers are emptied before they are used for the next stream, so nothing of
            // this one is left in them.
            stream.Clear();
            name.clear();
        }
    } catch (const VorskFile::FileException&) {
        // What was read stays; the rest is not looked for.
    }

    static const std::string SYSTEM_PREFIX = "sys";
    for (const CustomField& field : source.GetCustomFields()) {
        const std::string& fieldName = field.GetFieldName();
        // The prefix is compared without regard to case, and the rest keeps its own. "SysAuthor"
        // looks for the property "Author", while a field named just "sys" is not longer than the
        // prefix and keeps its whole name.
        const std::string property = fieldName.size() > SYSTEM_PREFIX.size() &&
                                             Vorsk::ToLower(fieldName.substr(0, SYSTEM_PREFIX.size())) == SYSTEM_PREFIX
                                         ? fieldName.substr(SYSTEM_PREFIX.size())
                                         : fieldName;
        // The source's list names the fields, but the values go into the document's own copy. A
        // field the document does not have is skipped.
        CustomField* target = document.GetCustomField(fieldName);
        if (target == nullptr)
            continue;
        const auto [first, last] = properties.equal_range(property);
        for (auto value = first; value != last; ++value) {
            // Each value is converted to the type of the field. Text values are joined, while for
            // numbers and dates the last value replaces the ones before.
            switch (target->GetType()) {
            case CustomFieldValue::TYPE_STRING: {
                const std::string text = value->second.AsString();
                // This continue belongs to the loop over the values, so an empty text does not
                // mark the field as filled.
                if (text.empty())
                    continue;
                std::string held;
                if (!target->IsEmpty())
                    target->GetValue(held);
                // Two values "Smith" and "Jones" become "Smith Jones". A text the field already
                // held is kept in front.
                target->SetValue(held.empty() ? text : held + " " + text);
                break;
            }
            case CustomFieldValue::TYPE_DOUBLE: target->SetValue(value->second.AsDouble()); break;
            case CustomFieldValue::TYPE_DATE: target->SetValue(value->second.AsDateTime(std::string())); break;
            case CustomFieldValue::TYPE_LONG: target->SetValue(static_cast<std::int32_t>(value->second.AsLong())); break;
            default: continue;
            }
            // The mark is what lets the next text value see that the field has content and add to
            // it instead of replacing it.
            target->IsEmpty(false);
        }
    }
    const auto [first, last] = properties.equal_range("title");
    for (auto value = first; value != last; ++value) {
        const std::u16string title = value->second.AsWString();
        // The first title with any text wins, and the document's title is left alone when there is
        // none.
        if (!title.empty()) {
            document.Title(title);
            break;
        }
    }
}

// ---- The missed-file list ----

void FileCrawler::AddMissedFile(const MissedFileRecordPtr& record)
{
    VorskThread::CriticalSectionLock lock(m_MissedFileLock);
    for (const MissedFileRecordPtr& held : m_MissedFiles) {
        // The record already listed stays and the new one is dropped, so repeated refreshes of a
        // file in use do not reset its retry delay.
        if (held->SameFile(*record))
            return;
    }
    m_MissedFiles.push_back(record);
}

void FileCrawler::DropMissedFiles(const SourceKey& key)
{
    VorskThread::CriticalSectionLock lock(m_MissedFileLock);
    // Records are matched by the key of the source they hold, so the source may already be gone
    // from the crawler's table, as it is when RemoveSource calls this.
    std::erase_if(m_MissedFiles,
                  [&key](const MissedFileRecordPtr& record) { return record->Source->GetSourceKey() == key; });
    // The count goes up even when no record was listed, because RetryMissedFiles may have taken
    // the records out of the list for its pass. It compares the counts to learn of the drop.
    ++m_MissedFileDrops[key];
}

std::vector<MissedFileRecordPtr> FileCrawler::MissedFiles() const
{
    VorskThread::CriticalSectionLock lock(m_MissedFileLock);
    // The list returned is a copy, but its pointers lead to the same records that the retry pass
    // changes.
    return m_MissedFiles;
}

// Makes one pass over the missed files. It takes the whole list, tries those that are due without
// holding the lock, and puts back each record that must be tried again, unless the source's
// records were dropped or the file was listed anew in the meantime.
void FileCrawler::RetryMissedFiles()
{
    std::vector<MissedFileRecordPtr> taken;
    std::map<SourceKey, std::uint32_t> drops;
    {
        VorskThread::CriticalSectionLock lock(m_MissedFileLock);
        // The list is swapped out and the drop counts are copied under one lock. A drop after this
        // point shows up as a higher count, and one before it has already removed its records.
        taken.swap(m_MissedFiles);
        drops = m_MissedFileDrops;
    }
    // One time serves the whole pass, so a slow file does not make later records due in the same
    // pass.
    const Vorsk::DateTime now = Now();
    for (const MissedFileRecordPtr& record : taken) {
        // A record that is not yet due, or that is met after a stop was asked for, skips the
        // attempt and goes back with its times unchanged.
        bool keep = true;
        // A record is due from the moment its time is reached, equality included.
        if (!m_Stop && !(now < record->NextTry)) {
            Vorsk::LogEntryCloser closer(
                Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
                    Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                    CatalogueText(CrawlersMessages::CRAWLING_MISSED_FILE, std::u16string()), Severity::NORMAL)),
                true);
            const VorskFile::PathT<char16_t> path(record->Path);
            // The true after the closer is noRetry, since this pass puts the record back itself.
            // The record's own copy of the source and settings is used, not what the table holds
            // now.
            const IndexOutcome outcome = IndexPath(path, VorskNetwork::URI(path, true, true), *record->Source,
                                                   record->Settings, record->Rights, closer, true,
                                                   record->QuietAccessDenial, record->Indexed, m_Stop, nullptr);
            // Only a file still held by another program is tried again: any
            // other failure has been dealt with (logged, or removed).
            keep = outcome == IndexOutcome::IN_USE || outcome == IndexOutcome::STOPPED;
            // A stop is no sign that the file is still in use, so it does not lengthen the delay.
            if (keep && !m_Stop) {
                // The next try is set with the present delay, and only then is the delay doubled.
                // From a delay d the waits are d, 2d, 4d and so on, up to LONGEST_RETRY_DELAY.
                record->NextTry = now + record->RetryDelay;
                record->RetryDelay = std::min(record->RetryDelay * 2, MissedFileRecord::LONGEST_RETRY_DELAY);
            }
        }
        if (!keep)
            continue;
        // The lock is taken for each record in turn and never during an attempt, so refreshes can
        // add missed files while a large file is being read.
        VorskThread::CriticalSectionLock lock(m_MissedFileLock);
        const SourceKey key = record->Source->GetSourceKey();
        // Dropped meanwhile (the source removed, its refreshes stopped), or
        // listed again by a refresh: not put back.
        const auto before = drops.find(key);
        const auto after = m_MissedFileDrops.find(key);
        // A key without a count stands for 0. If a source had no drop when the pass began and one
        // since, `was` is 0 and `is` is 1, and the record is left out.
        const std::uint32_t was = before != drops.end() ? before->second : 0;
        const std::uint32_t is = after != m_MissedFileDrops.end() ? after->second : 0;
        if (was != is)
            continue;
        bool listed = false;
        // The list may have gained a record for the same file since the swap. That newer one
        // stays, so a file is never listed twice.
        for (const MissedFileRecordPtr& held : m_MissedFiles)
            listed = listed || held->SameFile(*record);
        if (!listed)
            m_MissedFiles.push_back(record);
    }
}

void* FileCrawler::IndexMissedFile(void*)
{
    for (;;) {
        // The wait ends after MISSED_FILE_PERIOD or when InternalStop posts the event, whichever
        // comes first.
        const VorskThread::WaitResults result = m_MissedFileEvent.Wait(MISSED_FILE_PERIOD);
        // The flag is tested after each wait and before the next pass, so the post made by
        // InternalStop ends the thread instead of starting another round of retries.
        if (result == VorskThread::ABANDONED || m_Stop)
            return nullptr;
        RetryMissedFiles();
    }
}

} // namespace Tolvan
