#include "DownloadFunc.h"
#include "WebCrawlerText.h"

#include <Crawlers/WebContentType.h>
#include <Crawlers/WebPageAnalysis.h>
#include <Crawlers/WebURIFunctions.h>

#include <Tolvan/LoggingFields.h>
#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskCharset/VorskConvert.h>
#include <VorskCompression/VorskCompressedBuffer.h>
#include <VorskEncoding/VorskCRC.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <algorithm>
#include <exception>

namespace Tolvan {

namespace {

// The downloader is shutting down, or the worker's transfer was aborted (a
// paused source, a reclaimed slot): the document goes back to the queue.
struct QuitException {};

// What a download attempt writes on its document before the attempt is
// done, as the document came: its address after redirects, the server's
// type, tag and date, the retrieval date, the checksum and size of the
// body, the folder's default page. The attempts compare what they fetch
// with the stored date, tag and checksum; an attempt the downloader takes
// back (QuitException) puts everything back: requeued with the new date and
// checksum, the document's next download would be answered "not modified",
// or would match the checksum, and its new content would never be indexed.
class AttemptState {
public:
    explicit AttemptState(const WebDocument& document)
        : m_URI(document.URI()), m_ContentType(document.ContentType()), m_ETag(document.ETag()),
          m_DefaultPageName(document.DefaultPageName()), m_ModifiedDate(document.ModifiedDate()),
          m_RetrievedDate(document.RetrievedDate()), m_CRC(document.CRC()), m_OriginalSize(document.OriginalSize())
    {
    }
    void Restore(WebDocument& document) const
    {
        document.URI(m_URI);
        document.ContentType(m_ContentType);
        document.ETag(m_ETag);
        document.DefaultPageName(m_DefaultPageName);
        document.ModifiedDate(m_ModifiedDate);
        document.RetrievedDate(m_RetrievedDate);
        document.CRC(m_CRC);
        document.OriginalSize(m_OriginalSize);
        document.DocumentData().Clear();
    }
    const std::string& ETag() const { return m_ETag; }
    const Vorsk::DateTime& ModifiedDate() const { return m_ModifiedDate; }
    std::uint32_t CRC() const { return m_CRC; }

private:
    std::u16string m_URI;
    std::string m_ContentType;
    std::string m_ETag;
    std::u16string m_DefaultPageName;
    Vorsk::DateTime m_ModifiedDate;
    Vorsk::DateTime m_RetrievedDate;
    std::uint32_t m_CRC;
    std::uint32_t m_OriginalSize;
};

constexpr std::uint32_t PIECE = 2048;
constexpr std::uint32_t COMPRESSION_BUFFER = 65536;
constexpr std::uint32_t UNKNOWN_SIZE = 0xFFFFFFFF;
constexpr std::uint32_t CRC_START = 0xFFFFFFFF;

// Sets the outcome on the held entry and closes it.
void Finish(Vorsk::LogEntryCloser& closer, const std::u16string& comment, const std::u16string& status,
            Vorsk::LogEntryCallInterface::EntrySeverities severity = Vorsk::LogEntryCallInterface::NORMAL)
{
    const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry = closer.Release();
    if (!entry || entry->IsClosed())
        return;
    entry->SetComment(comment);
    entry->SetField(LoggingFields::FIELD_CRAWLER_STATUS, status);
    entry->SetSeverity(severity);
    entry->Close();
}

// Whether the source takes a document of this content type under the
// folder's address: the folder names its default page only then. A source
// whose settings refuse the folder's address (no extension) would not
// fetch the document again under it, so the page keeps its own address,
// under which its refreshes find its changes. Without a content type,
// settings that wait for one take it, as the queue takes such addresses.
bool FolderTakesTheDocument(const WebCrawlerInformationSource& source, const std::u16string& folder,
                            const std::string& serverType)
{
    const std::string contentType = MediaTypeOf(serverType);
    std::u16string extension;
    if (folder.find(u'?') == std::u16string::npos)
        GetURIExtension(folder, extension);
    const Vorsk::SmartPtrToConst<ExtensionSettings> settings =
        contentType.empty() ? source.GetExtensionSettings(extension)
                            : source.GetExtensionSettings(extension, contentType);
    if (!settings)
        return false;
    if (contentType.empty() && settings->UseContentType())
        return true;
    return settings->Action() == ExtensionSettings::Retrieve || settings->Action() == ExtensionSettings::Reference;
}

} // namespace

std::u16string WebDownloader::FailureComment(const std::u16string& errorText, std::int32_t statusCode,
                                             const std::u16string& uri)
{
    std::u16string comment = errorText.empty() ? WebText::With(CrawlersMessages::DOWNLOAD_FAILED, uri) : errorText;
    if (statusCode != 0) {
        const std::string digits = std::to_string(statusCode);
        comment = u"(" + std::u16string(digits.begin(), digits.end()) + u") " + comment;
    }
    return comment;
}

DownloadFunc::DownloadFunc(WebDownloader& downloader) : m_Downloader(&downloader)
{
    m_DiskBuffer = std::make_unique<VorskFile::DiskBuffer>(downloader.PrivateDirectory(), 65536, 524288);
}

DownloadFunc::~DownloadFunc()
{
    m_Downloader = nullptr;
    DeleteConnection();
}

void DownloadFunc::AbortConnection()
{
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    m_AbortRequested = true;
    if (m_Connection)
        m_Connection->Abort();
    if (m_RobotsConnection)
        m_RobotsConnection->Abort();
}

bool DownloadFunc::IsHandling(const SourceKey& source) const
{
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    return m_CurrentSource && *m_CurrentSource == source;
}

void DownloadFunc::DeleteConnection()
{
    std::unique_ptr<VorskNetwork::Connection> gone;
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    gone = std::move(m_Connection);
}

void DownloadFunc::DeleteRobotsConnection()
{
    std::unique_ptr<VorskNetwork::Connection> gone;
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    gone = std::move(m_RobotsConnection);
}

void DownloadFunc::CheckShutdown() const
{
    if (m_Downloader->m_ShuttingDown)
        throw QuitException();
}

void DownloadFunc::CheckDeadline(const Job& job) const
{
    if (std::chrono::steady_clock::now() > job.deadline)
        throw VorskNetwork::NetworkTimeOutException(u"The download took longer than " +
                                                    WebText::Decimal(job.downloadSeconds) + u" seconds: " +
                                                    job.document->OriginalURI());
}

void* DownloadFunc::operator()(void*)
{
    WebDownloader& downloader = *m_Downloader;
    while (!downloader.m_ShuttingDown && !m_QuitRequested) {
        Job job;
        if (!TakeDocument(job))
            continue;
        // A document taken as the downloader stops stays the queue's, for
        // GetUnprocessedDocuments: dropped here, it would be lost.
        if (downloader.m_ShuttingDown)
            Requeue(job);
        else
            HandleDocument(job);
        DeleteConnection();
        DeleteRobotsConnection();
        {
            VorskThread::CriticalSectionLock lock(m_ConnectionLock);
            m_CurrentSource.reset();
            m_Borrowed.reset();
            m_AbortRequested = false;
        }
        job.ticket = HostTicketPtr();
        downloader.SignalWork();
        m_DiskBuffer->Clear();
    }
    return nullptr;
}

bool DownloadFunc::ReadQueuedDocument(WebDownloader::Queue::iterator& at, Job& job)
{
    WebDownloader& downloader = *m_Downloader;
    const WebDocumentPtr document = at->second.document;
    ISInfoReadLocker locker(document->GetISInfo());
    downloader.m_Crawler->UpdateDocumentISInfo(document, locker);
    if (locker.Empty() || locker->retired == ISInfo::Removed) {
        downloader.m_Crawler->DeleteDocument(document, false);
        at = downloader.m_DownloadQueue.erase(at);
        return false;
    }
    if (locker->state == ISInfo::RefreshPaused && document->RefreshMode() < WebDocument::REFRESH_MODE_URI) {
        downloader.m_Crawler->DownloadAborted(document);
        at = downloader.m_DownloadQueue.erase(at);
        return false;
    }
    if (ApplyExtensionSettings(document, locker) == EXTENSION_IGNORE) {
        downloader.m_Crawler->DeleteDocument(document, false);
        at = downloader.m_DownloadQueue.erase(at);
        return false;
    }
    const WebCrawlerInformationSource& source = *locker->source;
    job.connectionTimeout = source.ConnectionTimeout();
    job.delay = source.DelayBetweenDownload();
    job.formURI = source.FormAuthenticationURI();
    job.formData = source.FormAuthenticationData();
    job.userName = source.UserName();
    job.password = source.Password();
    job.robotsTxt = (source.SupportedRobots() & WebSourceSettings::ROBOTS_TXT) != 0;
    job.verbose = source.Verbose();
    job.collection = source.LinkedCollectionName();
    return true;
}

bool DownloadFunc::TakeDocument(Job& job)
{
    WebDownloader& downloader = *m_Downloader;
    // Counted among the workers that wait while it waits.
    struct Idle {
        std::atomic<std::uint32_t>& count;
        explicit Idle(std::atomic<std::uint32_t>& workers) : count(workers) { ++count; }
        ~Idle() { --count; }
    };
    if (downloader.m_Paused) {
        const Idle idle(downloader.m_IdleWorkers);
        downloader.m_WorkEvent.Wait(VorskThread::INFINITE);
    }
    std::uint32_t waitBound = VorskThread::INFINITE;
    {
        VorskThread::CriticalSectionLock lock(downloader.m_QueueLock);
        // Of each site and source pair, its first document stands for all
        // of them (they would get the same answer). Of those that may go
        // within the shares of their site and source, the one of the
        // highest priority whose source, then site, has the fewest workers
        // in use; when there is none, the same among those that may go on
        // a borrowed slot.
        struct Candidate {
            WebDownloader::Queue::iterator at;
            Job job;
            std::int32_t priority = 0;
            std::int32_t groupInUse = 0;
            std::int32_t hostInUse = 0;
            bool Before(const Candidate& other) const
            {
                if (priority != other.priority)
                    return priority > other.priority;
                if (groupInUse != other.groupInUse)
                    return groupInUse < other.groupInUse;
                return hostInUse < other.hostInUse;
            }
        };
        std::optional<Candidate> fair;
        std::optional<Candidate> borrowed;
        std::vector<std::pair<const std::u16string*, const std::u16string*>> seen;
        for (auto it = downloader.m_DownloadQueue.begin(); it != downloader.m_DownloadQueue.end();) {
            const std::u16string& host = it->second.host;
            const std::u16string& group = it->second.group;
            if (std::any_of(seen.begin(), seen.end(),
                            [&](const auto& pair) { return *pair.first == host && *pair.second == group; })) {
                ++it;
                continue;
            }
            Candidate candidate;
            if (!ReadQueuedDocument(it, candidate.job))
                continue;
            seen.emplace_back(&host, &group);
            const HostConnectionLimiter::Standing standing =
                downloader.m_HostLimiter.StandingOf(host, group, candidate.job.delay);
            candidate.at = it;
            candidate.priority = it->first;
            candidate.groupInUse = standing.groupInUse;
            candidate.hostInUse = standing.hostInUse;
            ++it;
            if (!standing.mayGo) {
                if (standing.withinShares)
                    waitBound = std::min(waitBound, standing.wait);
                continue;
            }
            std::optional<Candidate>& best = standing.withinShares ? fair : borrowed;
            if (!best || candidate.Before(*best))
                best = std::move(candidate);
            // Nothing comes before a document of a source and a site with no
            // worker, at the queue's highest priority.
            if (fair && fair->groupInUse == 0 && fair->hostInUse == 0 &&
                fair->priority == downloader.m_DownloadQueue.begin()->first)
                break;
        }
        std::optional<Candidate>& chosen = fair ? fair : borrowed;
        if (chosen) {
            job = std::move(chosen->job);
            const WebDownloader::QueueEntry& entry = chosen->at->second;
            downloader.m_HostLimiter.TryAcquireInGroup(entry.host, entry.group, job.delay, job.ticket);
            if (job.ticket) {
                job.document = entry.document;
                job.host = entry.host;
                job.group = entry.group;
                downloader.m_DownloadQueue.erase(chosen->at);
            } else {
                // The limits changed meanwhile: ask again at once.
                waitBound = 0;
            }
        }
        if (!job.document && waitBound != 0) {
            VorskThread::CriticalSectionLock eventLock(downloader.m_WorkEventLock);
            if (!m_QuitRequested && !downloader.m_ShuttingDown)
                downloader.m_WorkEvent.Reset();
        }
    }
    if (!job.document) {
        const Idle idle(downloader.m_IdleWorkers);
        downloader.m_WorkEvent.Wait(waitBound);
        return false;
    }
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    m_Borrowed.reset();
    if (job.ticket->Borrowed())
        m_Borrowed = BorrowedSlot{job.host, job.group, job.ticket->BeyondHostShare(), job.ticket->BeyondGroupShare()};
    return true;
}

bool DownloadFunc::HoldsBorrowedSlot(BorrowedSlot& slot) const
{
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    if (!m_Borrowed || m_AbortRequested)
        return false;
    slot = *m_Borrowed;
    return true;
}

void DownloadFunc::Requeue(const Job& job)
{
    WebDownloader& downloader = *m_Downloader;
    VorskThread::CriticalSectionLock lock(downloader.m_QueueLock);
    downloader.Enqueue(job.document, job.host);
}

void DownloadFunc::HandleDocument(Job& job)
{
    WebDownloader& downloader = *m_Downloader;
    WebDocument& document = *job.document;
    Vorsk::LogEntryCloser closer(Vorsk::SmartPtr<Vorsk::LogEntryCallInterface>(), true);
    // The source's bound of one document, within the downloader's.
    job.downloadSeconds = downloader.m_Limits.documentSeconds;
    {
        const ISInfoReadLocker locker(document.GetISInfo());
        if (!locker.Empty()) {
            const WebCrawlerInformationSource& source = *locker->source;
            const std::uint32_t own = source.DownloadSeconds();
            if (own != 0 && own < job.downloadSeconds)
                job.downloadSeconds = own;
            if (!job.userName.empty() || !job.password.empty())
                job.credentialSites = source.CredentialSites();
            VorskThread::CriticalSectionLock lock(m_ConnectionLock);
            m_CurrentSource = source.GetSourceKey();
        }
    }
    job.deadline = std::chrono::steady_clock::now() + std::chrono::seconds(job.downloadSeconds);
    m_LimitReached = false;
    try {
        std::uint32_t attempts = 0;
        std::unique_ptr<VorskNetwork::InternetConfig> settings;
        {
            VorskThread::ReadLockScope lock(downloader.m_ConfigLock);
            settings = std::make_unique<VorskNetwork::InternetConfig>(*downloader.m_InternetConfig);
            if (!job.formURI.empty()) {
                settings->CookiesPath(downloader.m_PrivateDirectory);
                settings->FormAuthentication(job.formURI, job.formData);
            }
            attempts = downloader.m_Config.NbDownloadRetry();
        }
        settings->ConnectionTimeout(static_cast<std::int32_t>(job.connectionTimeout));

        const Vorsk::SmartPtr<Vorsk::LogEntryCallInterface> entry(new Vorsk::LogEntry(
            Vorsk::SmartPtr<Vorsk::LogCallInterface>(), WebText::Catalogue(CrawlersMessages::CRAWLING),
            Vorsk::LogEntryCallInterface::NORMAL));
        closer = entry;
        entry->SetField(LoggingFields::FIELD_CRAWLER_OPERATION, LoggingFields::CRAWLER_OPERATION_INDEX);
        entry->SetField(LoggingFields::FIELD_CRAWLER_URI, document.OriginalURI());
        entry->SetLog(downloader.m_Log);
        entry->SetField(LoggingFields::FIELD_CRAWLER_COLLECTION, job.collection);

        bool allowed = true;
        try {
            allowed = !job.robotsTxt || IsAllowedByRobots(document.URI(), *settings, job);
        } catch (const VorskNetwork::NetworkTimeOutException&) {
            // The deadline passed while another worker fetched the rules: a
            // failed download.
            downloader.m_Crawler->DeleteDocument(job.document, false);
            throw;
        }
        if (!allowed) {
            job.ticket->NoDelay(true);
            Finish(closer, WebText::With(CrawlersMessages::DISALLOWED_BY_ROBOTS, document.URI()),
                   LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS);
            downloader.m_Crawler->DeleteDocument(job.document, false);
            return;
        }
        DownloadDocument(job, *settings, attempts, closer);
    } catch (const QuitException&) {
        if (closer.Get())
            closer.Get()->Cancel();
        closer.Release();
        Requeue(job);
    } catch (const VorskNetwork::NetworkException& error) {
        std::int32_t status = 0;
        {
            VorskThread::CriticalSectionLock lock(m_ConnectionLock);
            if (m_Connection)
                status = m_Connection->GetLastStatusCode();
        }
        Finish(closer, WebDownloader::FailureComment(error.What(), status, document.URI()),
               LoggingFields::CRAWLER_STATUS_URI_NOT_FOUND, Vorsk::LogEntryCallInterface::WARNING);
    } catch (const Vorsk::Exception& error) {
        Finish(closer, error.What(), LoggingFields::CRAWLER_STATUS_UNKNOWN, Vorsk::LogEntryCallInterface::ERROR);
    } catch (const std::exception& error) {
        // Logged, and the document goes back to the crawler: the worker
        // goes on, so the document's refresh can end.
        if (downloader.m_Log) {
            std::u16string text;
            VorskCharset::Conv::Convert(1252, 1200, std::string(error.what()), text);
            downloader.m_Log->AddEntry(u"DownloadFunc::Run() - " + text + u" - \"" + document.OriginalURI() + u"\"",
                                       Vorsk::LogEntryCallInterface::ERROR);
        }
        if (closer.Get())
            closer.Get()->Close();
        closer.Release();
        downloader.m_Crawler->DownloadAborted(job.document);
    }
}

VorskNetwork::RequestChoices DownloadFunc::WholeBody()
{
    VorskNetwork::RequestChoices choices;
    choices.BodyWanted = true;
    return choices;
}

VorskNetwork::RequestChoices DownloadFunc::ChooseRequest(const WebDocument& document,
                                                         const Vorsk::DateTime& previousDate) const
{
    Vorsk::SmartPtrToConst<ExtensionSettings> settings;
    {
        const ISInfoReadLocker locker(document.GetISInfo());
        if (locker.Empty())
            return WholeBody();
        std::u16string extension;
        if (document.OriginalURI().find(u'?') == std::u16string::npos)
            GetURIExtension(document.OriginalURI(), extension);
        settings = locker->source->GetExtensionSettings(extension);
    }
    // Settings that wait for the content type decide nothing yet.
    const bool decided = settings && !settings->UseContentType();
    VorskNetwork::RequestChoices choices;
    choices.BodyWanted = !(decided && settings->Action() == ExtensionSettings::Reference);
    if (!choices.BodyWanted)
        return choices;
    // An indexed reference (or a copy whose kind the content type decides)
    // is fetched whatever the server says of its date: it may have to be
    // indexed with its content now.
    const bool replaced = document.Origin() == WebDocument::ORIGIN_INDEX && !document.PreviousConversionFailed() &&
                          (document.PreviousIsReference() || !decided);
    if (!replaced) {
        choices.IfModifiedSince = previousDate;
        choices.IfNoneMatch = document.ETag();
    }
    return choices;
}

VorskNetwork::Connection& DownloadFunc::NewConnection(std::unique_ptr<VorskNetwork::Connection>& slot,
                                                      const VorskNetwork::URI& uri,
                                                      VorskNetwork::InternetConfig& settings, const Job& job)
{
    VorskThread::CriticalSectionLock lock(m_ConnectionLock);
    CheckShutdown();
    slot.reset(VorskNetwork::CreateConnection(uri.SchemeType(), &settings, false));
    slot->SetDeadline(job.deadline);
    // An abort asked for between two connections reaches the next one.
    if (m_AbortRequested)
        slot->Abort();
    return *slot;
}

void DownloadFunc::CredentialsFor(const Job& job, const VorskNetwork::URI& uri, std::u16string& userName,
                                  std::u16string& password) const
{
    userName.clear();
    password.clear();
    if (job.credentialSites.empty())
        return;
    const std::u16string site = RobotsAuthority(uri);
    for (const std::u16string& own : job.credentialSites) {
        if (Vorsk::WNoCase::IsEqual(own, site)) {
            userName = job.userName;
            password = job.password;
            return;
        }
    }
}

bool DownloadFunc::MayFollow(const Job& job, const VorskNetwork::URI& target,
                             const VorskNetwork::InternetConfig& settings)
{
    const std::u16string& address = target.GetUnescapedURI();
    bool inScope = false;
    {
        const ISInfoReadLocker locker(job.document->GetISInfo());
        if (!locker.Empty() && locker->retired != ISInfo::Removed) {
            std::u16string key = address;
            if (!locker->source->CaseSensitive())
                Vorsk::ToLowerInPlace(key);
            inScope = locker->source->IsSupported(key);
        }
    }
    if (!inScope) {
        m_RefusedHop = {address, false};
        return false;
    }
    if (job.robotsTxt && !IsAllowedByRobots(address, settings, job)) {
        m_RefusedHop = {address, true};
        return false;
    }
    return true;
}

void DownloadFunc::OpenConnection(const VorskNetwork::URI& uri, VorskNetwork::InternetConfig& settings, const Job& job,
                                  const VorskNetwork::RequestChoices& choices)
{
    VorskNetwork::Connection& connection = NewConnection(m_Connection, uri, settings, job);
    connection.Choose(choices);
    connection.SetRedirectCheck(
        [this, &job, &settings](const VorskNetwork::URI& target) { return MayFollow(job, target, settings); });
    std::u16string userName;
    std::u16string password;
    CredentialsFor(job, uri, userName, password);
    connection.Connect(uri, userName, password);
}

bool DownloadFunc::IsAllowedByRobots(const std::u16string& uri, const VorskNetwork::InternetConfig& settings,
                                     const Job& job)
{
    WebDownloader& downloader = *m_Downloader;
    // While another worker fetches the site's robots.txt: this document's
    // stop, abort and deadline still hold.
    const auto whileWaiting = [this, &job] {
        CheckShutdown();
        {
            VorskThread::CriticalSectionLock lock(m_ConnectionLock);
            if (m_AbortRequested)
                throw QuitException();
        }
        CheckDeadline(job);
    };
    return downloader.m_RobotsCache.IsAllowed(uri, settings.AgentName(), [&](const VorskNetwork::URI& robotsURI) {
        VorskNetwork::InternetConfig copy(settings);
        // The connection goes before the settings it points to.
        struct Release {
            DownloadFunc& worker;
            ~Release() { worker.DeleteRobotsConnection(); }
        } release{*this};
        VorskNetwork::Connection& connection = NewConnection(m_RobotsConnection, robotsURI, copy, job);
        std::u16string userName;
        std::u16string password;
        CredentialsFor(job, robotsURI, userName, password);
        try {
            return FetchRobotsTxt(connection, robotsURI, userName, password, downloader.m_Log);
        } catch (const VorskNetwork::NetworkAbortedException&) {
            throw QuitException();
        }
    }, whileWaiting);
}

int DownloadFunc::CheckModified(WebDocument& document, const Vorsk::DateTime& previousDate, std::uint32_t action)
{
    // An indexed document whose kind of action changed is indexed again,
    // whatever its date or checksum say; a server without dates must not
    // hide the change behind an equal checksum.
    const bool actionChanged = document.Origin() == WebDocument::ORIGIN_INDEX &&
                               !document.PreviousConversionFailed() &&
                               document.PreviousIsReference() != (action == EXTENSION_REFERENCE);
    const Vorsk::DateTime serverDate = m_Connection->GetLastModified();
    if (serverDate == Vorsk::DateTime() || previousDate < serverDate)
        return actionChanged ? 2 : 1;
    if (actionChanged)
        return 2;
    document.ModifiedDate(serverDate);
    return 0;
}

void DownloadFunc::DownloadContent(Job& job, Vorsk::LogEntryCloser& closer)
{
    WebDocument& document = *job.document;
    const std::uint64_t limit = m_Downloader->m_Limits.maxBodySize;
    const std::uint32_t size = m_Connection->GetSize();
    auto tooLarge = [&] {
        m_LimitReached = true;
        return VorskNetwork::NetworkException(u"The document is larger than the limit of " + WebText::Decimal(limit) +
                                              u" bytes: " + document.OriginalURI());
    };
    if (size != UNKNOWN_SIZE && size >= limit)
        throw tooLarge();
    std::uint32_t crc = document.CRC();
    std::uint64_t count = 0;
    VorskCompression::OCompressedBufferT<unsigned int> compressed(&document.DocumentData(), &m_Compressor,
                                                                  COMPRESSION_BUFFER);
    char piece[PIECE];
    for (;;) {
        const std::uint32_t read = m_Connection->Read(piece, PIECE);
        if (read == 0)
            break;
        CheckShutdown();
        CheckDeadline(job);
        count += read;
        if (count >= limit)
            throw tooLarge();
        m_DiskBuffer->Put(piece, read);
        compressed.Put(piece, read);
        crc = VorskEncoding::CRC::ComputeCRCByChunck(piece, read, crc);
        if (size != 0 && size != UNKNOWN_SIZE && count <= size && closer.Get())
            closer.Get()->SetProgress(static_cast<double>(count) / size);
    }
    compressed.EndRun();
    document.DocumentData().ClearEnd();
    document.OriginalSize(static_cast<std::uint32_t>(count));
    if (closer.Get())
        closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_SIZE, WebText::Decimal(count));
    document.CRC(crc);
}

bool DownloadFunc::CheckDefaultPageAlias(Job& job, VorskNetwork::InternetConfig& settings)
{
    WebDocument& document = *job.document;
    std::u16string candidate;
    std::u16string page;
    {
        const ISInfoReadLocker locker(document.GetISInfo());
        if (!SplitDefaultPage(locker->source->DefaultPages(), document.KeyURI(), candidate, page) ||
            !FolderTakesTheDocument(*locker->source, candidate, document.ContentType()))
            return false;
    }
    // The page name as written in the URI, the folder in the URI's case.
    std::u16string folder;
    std::u16string name;
    {
        const ISInfoReadLocker locker(document.GetISInfo());
        if (!SplitDefaultPage(locker->source->DefaultPages(), document.URI(), folder, name))
            return false;
    }
    bool match = false;
    try {
        OpenConnection(VorskNetwork::URI(folder), settings, job);
        if (!document.ETag().empty() && document.ETag() == m_Connection->GetETag()) {
            match = true;
        } else if (document.CaseSensitive() ? m_Connection->GetDeclaredLocation() == document.URI()
                                            : Vorsk::WNoCase::IsEqual(m_Connection->GetDeclaredLocation(),
                                                                      document.KeyURI())) {
            // The folder's server names the page just fetched as the
            // folder's entity: an address on the folder's own site, in the
            // source's scope, that nothing fetches on the server's word.
            match = true;
        } else {
            m_DiskBuffer->SeekG(0);
            char piece[PIECE];
            char stored[PIECE];
            match = true;
            for (;;) {
                const std::uint32_t read = m_Connection->Read(piece, PIECE);
                CheckShutdown();
                if (read == 0) {
                    match = m_DiskBuffer->Get(stored, 1) == 0;
                    break;
                }
                if (m_DiskBuffer->Get(stored, read) != read || !std::equal(piece, piece + read, stored)) {
                    match = false;
                    break;
                }
            }
        }
    } catch (const QuitException&) {
        DeleteConnection();
        throw;
    } catch (const VorskNetwork::NetworkAbortedException&) {
        // The worker's transfer was taken back: no answer, the document
        // goes back to the queue.
        DeleteConnection();
        throw QuitException();
    } catch (const VorskNetwork::NetworkTimeOutException&) {
        // The document's own deadline: the attempt ends as any transfer
        // past it does.
        DeleteConnection();
        throw;
    } catch (const VorskNetwork::NetworkTCPSocketException&) {
        // The folder's server could not be asked, or broke off its answer:
        // that is no answer either, and read as a different page it would
        // index the page a second time under its own address. The attempt
        // fails and is retried as a failed transfer is; past the retries
        // the stored copy stays.
        DeleteConnection();
        throw;
    } catch (const Vorsk::Exception&) {
        // The folder answered otherwise (an error status, a redirect out
        // of scope): it does not serve the page. A connection closed before
        // any status came is no answer, as above.
        std::int32_t status = 0;
        {
            VorskThread::CriticalSectionLock lock(m_ConnectionLock);
            status = m_Connection ? m_Connection->GetLastStatusCode() : 0;
        }
        if (status == 0) {
            DeleteConnection();
            throw;
        }
        match = false;
    }
    DeleteConnection();
    if (match) {
        document.URI(folder);
        document.DefaultPageName(name);
    }
    return match;
}

void DownloadFunc::DownloadDocument(Job& job, VorskNetwork::InternetConfig& settings, std::uint32_t attempts,
                                    Vorsk::LogEntryCloser& closer)
{
    WebDownloader& downloader = *m_Downloader;
    WebCrawlerCallInterface& crawler = *downloader.m_Crawler;
    const WebDocumentPtr& documentPtr = job.document;
    WebDocument& document = *documentPtr;
    const AttemptState before(document);
    const Vorsk::DateTime& previousDate = before.ModifiedDate();
    const VorskNetwork::RequestChoices choices = ChooseRequest(document, previousDate);
    const auto redirected = [&] { return document.URI() != document.OriginalURI(); };

    bool outcome = false;
    while (!outcome && attempts > 0 && !downloader.m_ShuttingDown && job.ticket) {
        --attempts;
        try {
            CheckDeadline(job);
            m_DiskBuffer->Clear();
            document.DocumentData().Clear();
            OpenConnection(VorskNetwork::URI(document.OriginalURI()), settings, job, choices);
            // The address of the last request, after the redirects the
            // worker let through.
            document.URI(m_Connection->GetContentLocation());
            document.ContentType(m_Connection->GetContentType());
            document.ETag(m_Connection->GetETag());

            if (redirected() && !crawler.IsDocumentSupported(documentPtr)) {
                Finish(closer, WebText::With(CrawlersMessages::UNSUPPORTED_DOCUMENT, document.OriginalURI()),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER);
                crawler.DeleteDocument(documentPtr, false);
                return;
            }
            if (m_Connection->GetLastStatusCode() == 304) {
                // The server holds the stored copy for current (a conditional
                // request): unchanged, as a date no newer than the copy's.
                document.ModifiedDate(previousDate);
                if (document.ETag().empty())
                    document.ETag(before.ETag());
                Finish(closer, WebText::With(CrawlersMessages::UNCHANGED, document.URI()),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
                crawler.DocumentNotChanged(documentPtr);
                return;
            }
            std::uint32_t action = EXTENSION_IGNORE;
            {
                ISInfoReadLocker locker(document.GetISInfo());
                action = ApplyExtensionSettings(documentPtr, locker);
            }
            const int change = CheckModified(document, previousDate, action);
            if (change == 0) {
                Finish(closer, WebText::With(CrawlersMessages::UNCHANGED, document.URI()),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
                crawler.DocumentNotChanged(documentPtr);
                return;
            }
            const Vorsk::DateTime now = Vorsk::DateTime::GetCurrentDateTime();
            const Vorsk::DateTime serverDate = m_Connection->GetLastModified();
            document.ModifiedDate(serverDate == Vorsk::DateTime() ? now : serverDate);
            document.RetrievedDate(now);
            if (action == EXTENSION_IGNORE || document.GetExtensionSettings().Action() == ExtensionSettings::NoAction) {
                Finish(closer, WebText::With(CrawlersMessages::UNSUPPORTED_DOCUMENT_TYPE, document.URI()),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_UNSUPPORTED_TYPE, Vorsk::LogEntryCallInterface::WARNING);
                crawler.UnsupportedDocumentType(documentPtr);
                return;
            }
            if (redirected()) {
                // The robots rules of each redirect target were asked
                // before it was requested (MayFollow).
                bool isAlias = false;
                if (!crawler.NeedToDownload(document.GetISInfo(), document.KeyURI(), isAlias) && !isAlias) {
                    Finish(closer, WebText::With(CrawlersMessages::ALREADY_DOWNLOADED, document.URI()),
                           LoggingFields::CRAWLER_STATUS_DOCUMENT_ALREADY_DOWNLOADED);
                    crawler.DocumentIsAlias(documentPtr);
                    return;
                }
            }
            document.CRC(CRC_START);
            if (action == EXTENSION_RETRIEVE) {
                DownloadContent(job, closer);
            } else {
                const std::uint32_t size = m_Connection->GetSize();
                document.OriginalSize(size == UNKNOWN_SIZE ? 0 : size);
                if (closer.Get())
                    closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_SIZE, WebText::Decimal(document.OriginalSize()));
            }
            DeleteConnection();
            if (document.CRC() == before.CRC() && change != 2) {
                Finish(closer, WebText::With(CrawlersMessages::UNCHANGED, document.URI()),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_NOT_CHANGED);
                crawler.DocumentNotChanged(documentPtr);
                return;
            }
            bool keep = true;
            if (CheckDefaultPageAlias(job, settings)) {
                bool isAlias = false;
                if (redirected() && !crawler.NeedToDownload(document.GetISInfo(), document.KeyURI(), isAlias)) {
                    crawler.DocumentIsAlias(documentPtr);
                    keep = false;
                }
            }
            job.ticket = HostTicketPtr();
            {
                // No slot held any more: nothing to give back.
                VorskThread::CriticalSectionLock lock(m_ConnectionLock);
                m_Borrowed.reset();
            }
            downloader.SignalWork();
            if (closer.Get()) {
                closer.Get()->SetField(LoggingFields::FIELD_CRAWLER_URI, document.URI());
                closer.Get()->SetComment(WebText::Catalogue(CrawlersMessages::CRAWLING_FINISHED));
                closer.Get()->SetProgress(0);
            }
            if (keep) {
                AnalysePage(documentPtr, *m_DiskBuffer, downloader.m_PrivateDirectory, job.verbose, closer);
                crawler.AddDownloadedDocument(documentPtr, closer);
            }
            outcome = true;
        } catch (const QuitException&) {
            before.Restore(document);
            throw;
        } catch (const VorskNetwork::NetworkAbortedException&) {
            before.Restore(document);
            throw QuitException();
        } catch (const VorskNetwork::NetworkRedirectRefusedException&) {
            // Nothing went to the target: the document ends as one out of
            // the source's scope (or refused by the target's robots rules)
            // does, and the log names the target.
            if (m_RefusedHop.byRobots)
                Finish(closer, WebText::With(CrawlersMessages::DISALLOWED_BY_ROBOTS, m_RefusedHop.target),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_ROBOTS);
            else
                Finish(closer,
                       WebText::With(CrawlersMessages::REDIRECT_OUT_OF_SCOPE, document.OriginalURI(),
                                     m_RefusedHop.target),
                       LoggingFields::CRAWLER_STATUS_DOCUMENT_EXCLUDED_BY_FILTER);
            crawler.DeleteDocument(documentPtr, false);
            return;
        } catch (const VorskNetwork::NetworkTimeOutException&) {
            crawler.DeleteDocument(documentPtr, false);
            throw;
        } catch (const VorskNetwork::NetworkFileNotFoundException&) {
            if (attempts > 0)
                continue;
            // Refused (401), or not there (404) or no more (410): the
            // stored copy goes now. A server error keeps it for the
            // crawler's retries.
            std::int32_t status = 0;
            {
                VorskThread::CriticalSectionLock lock(m_ConnectionLock);
                status = m_Connection ? m_Connection->GetLastStatusCode() : 0;
            }
            crawler.DeleteDocument(documentPtr, status == 401 || status == 404 || status == 410);
            throw;
        } catch (const Vorsk::Exception&) {
            if (attempts > 0 && !m_LimitReached)
                continue;
            crawler.DeleteDocument(documentPtr, false);
            throw;
        }
    }
    if (!outcome) {
        if (downloader.m_ShuttingDown) {
            before.Restore(document);
            throw QuitException();
        }
        crawler.DeleteDocument(documentPtr, false);
    }
}

} // namespace Tolvan
