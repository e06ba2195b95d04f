// The file crawler's handling of one file: whether it is (re)indexed, its
// content, access rights and stream properties, and the retry of files that
// another program held.

#include <Crawlers/FileCrawler.h>

#include "CrawledFile.h"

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

#include <sys/stat.h>
#include <sys/xattr.h>

#include <climits>
#include <cstdlib>
#include <memory>

namespace Tolvan {

namespace FileCrawling {
namespace {

// Why a file is indexed, in the order tested, with its catalogue text.
enum class Reason { NONE, FORCE_REFRESH, NEW_DOCUMENT, MODIFIED, ACTION_CHANGED, SECURITY_CHANGED };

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
constexpr std::int32_t ZLIB_WINDOW_BITS = 15;
constexpr std::uint32_t COMPRESSION_BUFFER = 65536;
// The read size of the content copy, between two looks at the stop flag.
constexpr std::uint32_t COPY_PIECE = 65536;

// The bit of an access mask that stands for reading.
constexpr std::uint32_t READ_ACCESS = 0x1;

std::u16string Decimal(std::uint64_t value)
{
    const std::string text = std::to_string(value);
    return std::u16string(text.begin(), text.end());
}

// Whether `path` (UTF-8, resolved) lies at or below `folder` (resolved).
bool LiesBelow(const std::string& path, const std::string& folder)
{
    if (folder == "/")
        return true;
    return path.size() >= folder.size() && path.compare(0, folder.size(), folder) == 0 &&
           (path.size() == folder.size() || path[folder.size()] == '/');
}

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
    static const VorskSecurity::NetworkID WORLD(
        VorskSecurity::SecurityIDCache::CreateSecurityID(VorskSecurity::SecurityID::World),
        VorskWindows::NTNetwork::GetLocalComputerName());
    return WORLD;
}

void FileCrawler::GetFileSecurityAccess(const std::u16string& fullPath, SecurityAccess& rights) const
{
    rights.Allowed.clear();
    rights.Denied.clear();
    std::vector<VorskSecurity::FileAccessRights::AccessRights> entries;
    VorskSecurity::FileAccessRights::GetFileAccessRights(fullPath, entries);
    const std::u16string server = VorskFile::PathT<char16_t>(fullPath).GetServer();
    for (const auto& entry : entries) {
        if ((entry.m_AccessMask & FileCrawling::READ_ACCESS) == 0)
            continue;
        try {
            const VorskSecurity::NetworkID identity(entry.m_SID, server);
            (entry.m_Allowed ? rights.Allowed : rights.Denied).insert(identity);
        } catch (const VorskSecurity::SecurityInvalidUserOrGroup&) {
            // An identity this computer cannot resolve grants nothing.
        }
    }
}

// ---- The file's type and exclusion ----

void FileCrawler::GetExtensionSettingsForFile(const VorskFile::PathT<char16_t>& path,
                                              const FileInformationSource& source, ExtensionSettings& settings) const
{
    source.GetExtensionSettings(u"." + Vorsk::ToLower(path.FileExtension()), settings);
}

bool FileCrawler::IsExcluded(const VorskFile::PathT<char16_t>& path, const std::u16string& uri,
                             const FileInformationSource& source) const
{
    if (!source.IsURIAllowed(uri))
        return true;
    if (!source.IndexHiddenFiles() && path.IsHidden())
        return true;
    if (source.UseIndexContentFlag() && path.IsNotIndexed())
        return true;
    const std::string name = Platform::NarrowFileName(path.FullPath());
    struct stat status {};
    if (::lstat(name.c_str(), &status) != 0)
        return false; // gone: the caller finds out
    if (S_ISREG(status.st_mode))
        return false;
    if (!S_ISLNK(status.st_mode))
        return true; // FIFOs, sockets and devices are never opened
    // A link counts only when it names a regular file inside one of the
    // source's starting folders: links cannot bring other files in.
    const std::string target = FileCrawling::Resolved(name);
    if (target.empty() || ::stat(target.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return true;
    for (const std::u16string& start : source.StartingURIs()) {
        try {
            VorskFile::PathT<char16_t> folder;
            VorskNetwork::URI(start, true, true).GetPath(folder);
            const std::string resolved = FileCrawling::Resolved(Platform::NarrowFileName(folder.FullPath()));
            if (!resolved.empty() && FileCrawling::LiesBelow(target, resolved))
                return false;
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
        }
    }
    return true;
}

// ---- Processing one file ----

bool FileCrawler::ProcessFile(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                              const FileInformationSource& source, bool forceRefresh, bool observer,
                              const std::atomic<bool>& stop,
                              VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    const SourceKey key = source.GetSourceKey();
    const std::u16string& uriText = uri.GetUnescapedURI();
    try {
        ExtensionSettings settings;
        GetExtensionSettingsForFile(path, source, settings);
        const bool excluded = IsExcluded(path, uriText, source) || settings.Action() == ExtensionSettings::Ignore;
        DocumentInformation information;
        const bool indexed =
            m_Dispatcher->GetDocumentInformation(key, uriText, source.CaseSensitive(), source.IndexSecurity(), information);
        if (excluded) {
            if (indexed)
                RemoveDocument(uriText, source);
            return false;
        }

        SecurityAccess rights;
        if (source.IndexSecurity()) {
            try {
                GetFileSecurityAccess(path.FullPath(), rights);
            } catch (const VorskSecurity::SecurityCallNotSupportedException&) {
                rights.Allowed.insert(DefaultIdentity());
            }
        } else {
            rights.Allowed.insert(DefaultIdentity());
        }

        // The first question loads what the file system says of the path.
        path.Exists();
        const Vorsk::DateTime modified = path.GetLastModificationDate();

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
        Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
                                         Vorsk::SmartPtr<Vorsk::LogCallInterface>(), comment, Severity::NORMAL)),
                                     true);
        return IndexDocument(path, uri, source, settings, rights, closer, false, observer, indexed, stop,
                             compressor);
    } catch (const VorskFile::FileNotFoundException&) {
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
    std::u16string text;
};

// Runs `write` on the document's buffer, its file failures thrown as a
// BufferFailure.
template <class Write>
void IntoDocument(Write&& write)
{
    try {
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
    compressor.SetBuffer(&document.DocumentData());
    std::unique_ptr<char[]> piece(new char[COPY_PIECE]);
    for (;;) {
        if (stop)
            return false;
        const std::uint32_t read = file.Read(piece.get(), COPY_PIECE);
        if (read == 0)
            break;
        IntoDocument([&] { compressor.Put(piece.get(), read); });
    }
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
    return IndexFile(path, uri, source, settings, rights, entry, noRetry, quiet, indexed, stop, compressor) ==
           IndexOutcome::QUEUED;
}

FileCrawler::IndexOutcome FileCrawler::IndexFile(const VorskFile::PathT<char16_t>& path, const VorskNetwork::URI& uri,
                                                 const FileInformationSource& source,
                                                 const ExtensionSettings& settings, const SecurityAccess& rights,
                                                 Vorsk::LogEntryCloser& entry, bool noRetry, bool quiet, bool indexed,
                                                 const std::atomic<bool>& stop,
                                                 VorskCompression::OCompressedBufferT<unsigned int>* compressor)
{
    const std::u16string& uriText = uri.GetUnescapedURI();
    const std::u16string& fullPath = path.FullPath();
    try {
        FileCrawling::CrawledFile file(Platform::NarrowFileName(fullPath));
        if (file.Open(source.PreserveLastAccessDate()) != FileCrawling::CrawledFile::Kind::REGULAR) {
            // Turned into something else since it was looked at.
            if (indexed)
                RemoveDocument(uriText, source);
            return IndexOutcome::FAILED;
        }
        const struct stat& status = file.Status();

        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>& log = entry.Get();
        if (!log.IsNull()) {
            log->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
            log->SetField(LoggingFields::FIELD_CRAWLER_URI, uriText);
            log->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, source.LinkedCollectionName());
            log->SetLog(m_Log);
        }

        path.Exists();
        const DocumentPtr document(new Document(uriText, std::u16string(), path.GetLastModificationDate(), true));
        document->DocumentSecurity(rights);
        document->OriginalSize(static_cast<std::uint32_t>(static_cast<std::uint64_t>(status.st_size)));
        document->SetExtensionSettings(settings);
        source.SetupDocument(*document, path.FileName());
        // Named streams are looked for only when the file has extended
        // attributes at all.
        if (::flistxattr(file.Descriptor(), nullptr, 0) > 0) {
            VorskFile::CFileT<std::uint64_t> streams(file.DescriptorPath());
            streams.Open(VorskFile::CFileBase::MODE_READ);
            ExtractNTFSMetaData(streams, *document, source);
        }

        const bool reference = settings.Action() == ExtensionSettings::Reference;
        document->IsReference(reference);
        if (!reference) {
            bool copied;
            if (compressor != nullptr) {
                copied = FileCrawling::CopyContent(file, *document, *compressor, stop);
            } else {
                VorskCompression::ZLib zlib(FileCrawling::ZLIB_LEVEL, FileCrawling::ZLIB_MEMORY_LEVEL, FileCrawling::ZLIB_WINDOW_BITS);
                VorskCompression::OCompressedBufferT<unsigned int> own(&document->DocumentData(), &zlib,
                                                                       FileCrawling::COMPRESSION_BUFFER);
                copied = FileCrawling::CopyContent(file, *document, own, stop);
            }
            if (!copied)
                return IndexOutcome::STOPPED;
            if (source.PreserveLastAccessDate() && !file.RestoreAccessTime())
                Log(CatalogueText(CrawlersMessages::CANNOT_RESTORE_LAST_ACCESS_DATE, fullPath), Severity::WARNING);
        }

        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> taken = entry.Release();
        if (!taken.IsNull())
            taken->SetField(LoggingFields::FIELD_CRAWLER_SIZE, FileCrawling::Decimal(document->OriginalSize()));
        m_Dispatcher->AddCommand(CommandPtr(new AddCommand(document->GetSourceKey(), document->URI(),
                                                           source.CaseSensitive(), document, document->URICaption(),
                                                           document->Depth(), taken)));
        return IndexOutcome::QUEUED;
    } catch (const Vorsk::BinaryStreamOperationStopped&) {
        return IndexOutcome::STOPPED;
    } catch (const FileCrawling::BufferFailure& failure) {
        // The file may be perfectly readable: what is indexed of it stays,
        // and the next refresh tries again.
        Log(uriText + u": " + failure.text, Severity::ERROR);
        return IndexOutcome::FAILED;
    } catch (const VorskFile::FileAccessDeniedException&) {
        if (!quiet)
            Log(CatalogueText(CrawlersMessages::FILE_ACCESS_DENIED, fullPath), Severity::WARNING);
        if (indexed)
            RemoveDocument(uriText, source);
        return IndexOutcome::FAILED;
    } catch (const VorskFile::SharingViolationException&) {
        if (!noRetry)
            AddMissedFile(MissedFileRecordPtr(new MissedFileRecord(fullPath, source, settings, rights, quiet, indexed)));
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
    VorskFile::OLE::PropertyStorage::PropertyMultiMap properties;
    try {
        std::u16string name;
        Vorsk::ByteStreamBuf stream;
        for (std::uint32_t type =
                 file.GetFirstStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, stream);
             type != VorskFile::CFileBase::STREAM_NONE;
             type = file.GetNextStream(VorskFile::CFileBase::STREAM_ALTERNATE_DATA, name, stream)) {
            try {
                const VorskFile::OLE::PropertyStorage storage(stream);
                VorskFile::OLE::PropertyStorage::PropertyMultiMap found;
                storage.Properties(found);
                properties.insert(found.begin(), found.end());
            } catch (const VorskFile::OLE::NotAPropertyStorageOLEException&) {
            } catch (const VorskFile::OLE::CorruptedPropertyStorageOLEException&) {
            }
            stream.Clear();
            name.clear();
        }
    } catch (const VorskFile::FileException&) {
        // What was read stays; the rest is not looked for.
    }

    static const std::string SYSTEM_PREFIX = "sys";
    for (const CustomField& field : source.GetCustomFields()) {
        const std::string& fieldName = field.GetFieldName();
        const std::string property = fieldName.size() > SYSTEM_PREFIX.size() &&
                                             Vorsk::ToLower(fieldName.substr(0, SYSTEM_PREFIX.size())) == SYSTEM_PREFIX
                                         ? fieldName.substr(SYSTEM_PREFIX.size())
                                         : fieldName;
        CustomField* target = document.GetCustomField(fieldName);
        if (target == nullptr)
            continue;
        const auto [first, last] = properties.equal_range(property);
        for (auto value = first; value != last; ++value) {
            switch (target->GetType()) {
            case CustomFieldValue::TYPE_STRING: {
                const std::string text = value->second.AsString();
                if (text.empty())
                    continue;
                std::string held;
                if (!target->IsEmpty())
                    target->GetValue(held);
                target->SetValue(held.empty() ? text : held + " " + text);
                break;
            }
            case CustomFieldValue::TYPE_DOUBLE: target->SetValue(value->second.AsDouble()); break;
            case CustomFieldValue::TYPE_DATE: target->SetValue(value->second.AsDateTime(std::string())); break;
            case CustomFieldValue::TYPE_LONG: target->SetValue(static_cast<std::int32_t>(value->second.AsLong())); break;
            default: continue;
            }
            target->IsEmpty(false);
        }
    }
    const auto [first, last] = properties.equal_range("title");
    for (auto value = first; value != last; ++value) {
        const std::u16string title = value->second.AsWString();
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
        if (held->SameFile(*record))
            return;
    }
    m_MissedFiles.push_back(record);
}

void FileCrawler::DropMissedFiles(const SourceKey& key)
{
    VorskThread::CriticalSectionLock lock(m_MissedFileLock);
    std::erase_if(m_MissedFiles,
                  [&key](const MissedFileRecordPtr& record) { return record->Source->GetSourceKey() == key; });
    ++m_MissedFileDrops[key];
}

std::vector<MissedFileRecordPtr> FileCrawler::MissedFiles() const
{
    VorskThread::CriticalSectionLock lock(m_MissedFileLock);
    return m_MissedFiles;
}

void FileCrawler::RetryMissedFiles()
{
    std::vector<MissedFileRecordPtr> taken;
    std::map<SourceKey, std::uint32_t> drops;
    {
        VorskThread::CriticalSectionLock lock(m_MissedFileLock);
        taken.swap(m_MissedFiles);
        drops = m_MissedFileDrops;
    }
    const Vorsk::DateTime now = Now();
    for (const MissedFileRecordPtr& record : taken) {
        bool keep = true;
        if (!m_Stop && !(now < record->NextTry)) {
            Vorsk::LogEntryCloser closer(
                Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(new Vorsk::LogEntry(
                    Vorsk::SmartPtr<Vorsk::LogCallInterface>(),
                    CatalogueText(CrawlersMessages::CRAWLING_MISSED_FILE, std::u16string()), Severity::NORMAL)),
                true);
            const VorskFile::PathT<char16_t> path(record->Path);
            const IndexOutcome outcome = IndexFile(path, VorskNetwork::URI(path, true, true), *record->Source,
                                                   record->Settings, record->Rights, closer, true,
                                                   record->QuietAccessDenial, record->Indexed, m_Stop, nullptr);
            // Only a file still held by another program is tried again: any
            // other failure has been dealt with (logged, or removed).
            keep = outcome == IndexOutcome::IN_USE || outcome == IndexOutcome::STOPPED;
            if (keep && !m_Stop) {
                record->NextTry = now + record->RetryDelay;
                record->RetryDelay = std::min(record->RetryDelay * 2, MissedFileRecord::LONGEST_RETRY_DELAY);
            }
        }
        if (!keep)
            continue;
        VorskThread::CriticalSectionLock lock(m_MissedFileLock);
        const SourceKey key = record->Source->GetSourceKey();
        // Dropped meanwhile (the source removed, its refreshes stopped), or
        // listed again by a refresh: not put back.
        const auto before = drops.find(key);
        const auto after = m_MissedFileDrops.find(key);
        const std::uint32_t was = before != drops.end() ? before->second : 0;
        const std::uint32_t is = after != m_MissedFileDrops.end() ? after->second : 0;
        if (was != is)
            continue;
        bool listed = false;
        for (const MissedFileRecordPtr& held : m_MissedFiles)
            listed = listed || held->SameFile(*record);
        if (!listed)
            m_MissedFiles.push_back(record);
    }
}

void* FileCrawler::IndexMissedFile(void*)
{
    for (;;) {
        const VorskThread::WaitResults result = m_MissedFileEvent.Wait(MISSED_FILE_PERIOD);
        if (result == VorskThread::ABANDONED || m_Stop)
            return nullptr;
        RetryMissedFiles();
    }
}

} // namespace Tolvan
