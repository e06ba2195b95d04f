#pragma once
// One download worker of the web downloader: the thread body that takes the
// next document that may be fetched now, fetches it, decides its outcome
// and reports it to the crawler with one log entry.
//
// What a site cannot make a worker do:
// - hold it past the document's deadline (the source's DownloadSeconds,
//   at most the downloader's limit): its robots.txt, each redirect, the
//   header and the body all run on the one deadline, which every wait for
//   the server watches;
// - take the source's user name and password anywhere but the source's own
//   sites (CredentialSites): an outside link, a redirect target, and their
//   robots.txt get none;
// - send it where the source's scope does not reach: each redirect target
//   is checked (scope, robots rules) before a request goes to it;
// - name the document: it is named by the address of its last request,
//   and a Content-Location only ever confirms a default page's folder.
// A stop of the downloader, and a pause of the document's source, end the
// transfer in progress at once; the document goes back to the queue.

#include <Crawlers/WebDownloader.h>

#include <Tolvan/SourceKey.h>
#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskThread/VorskFunction.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace Tolvan {

class DownloadFunc : public VorskThread::Function {
public:
    explicit DownloadFunc(WebDownloader& downloader);
    ~DownloadFunc() override;

    void* operator()(void* argument) override;
    // The worker ends after its current document.
    void RequestQuit() { m_QuitRequested = true; }
    // Aborts the transfers of the document in progress, now and for the
    // rest of the document (from another thread): it goes back to the
    // queue.
    void AbortConnection();
    // Whether the document in progress is one of the source's.
    bool IsHandling(const SourceKey& source) const;
    // Whether the document in progress holds a slot beyond the share of
    // its site or of its source (the ticket says which), and its
    // transfers still run.
    struct BorrowedSlot {
        std::u16string host;
        std::u16string group;
        bool beyondHostShare = false;
        bool beyondGroupShare = false;
    };
    bool HoldsBorrowedSlot(BorrowedSlot& slot) const;

private:
    // One document taken from the queue, with its source's settings.
    struct Job {
        WebDocumentPtr document;
        std::u16string host;
        std::u16string group;
        HostTicketPtr ticket;
        std::uint32_t connectionTimeout = 0;
        std::uint32_t delay = 0;
        std::u16string formURI;
        std::u16string formData;
        std::u16string userName;
        std::u16string password;
        // The only sites the user name and password go to.
        std::vector<std::u16string> credentialSites;
        bool robotsTxt = false;
        bool verbose = false;
        std::u16string collection;
        // The seconds the whole document may take, and when they end.
        std::uint32_t downloadSeconds = 0;
        std::chrono::steady_clock::time_point deadline;
    };
    // A redirect the worker refused, and why.
    struct RefusedHop {
        std::u16string target;
        bool byRobots = false;
    };

    bool TakeDocument(Job& job);
    // Reads the source's settings of a queued document into `job`; false
    // when the entry left the queue (its source removed or paused, its
    // type ignored), `at` then moved past it. Queue lock held.
    bool ReadQueuedDocument(WebDownloader::Queue::iterator& at, Job& job);
    void HandleDocument(Job& job);
    void Requeue(const Job& job);
    bool IsAllowedByRobots(const std::u16string& uri, const VorskNetwork::InternetConfig& settings,
                           const Job& job);
    // A new connection for the URI's scheme in `slot`, bound to the job's
    // deadline, and aborted at once when the document's transfers are.
    VorskNetwork::Connection& NewConnection(std::unique_ptr<VorskNetwork::Connection>& slot,
                                            const VorskNetwork::URI& uri, VorskNetwork::InternetConfig& settings,
                                            const Job& job);
    // The user name and password for a request to `uri`: the source's on its
    // own sites, none elsewhere.
    void CredentialsFor(const Job& job, const VorskNetwork::URI& uri, std::u16string& userName,
                        std::u16string& password) const;
    // Whether a redirect of the document to `target` may be followed: the
    // source's scope holds it and, when the source obeys them, its site's
    // robots rules allow it. A refusal is kept in m_RefusedHop.
    bool MayFollow(const Job& job, const VorskNetwork::URI& target, const VorskNetwork::InternetConfig& settings);
    // A connection for the URI's scheme, opened with the given choices (by
    // default: the body at once, unconditionally), its redirects checked.
    void OpenConnection(const VorskNetwork::URI& uri, VorskNetwork::InternetConfig& settings, const Job& job,
                        const VorskNetwork::RequestChoices& choices = WholeBody());
    // How a document is asked for (one request each): its description only
    // when it is indexed as a reference (its extension says so before the
    // server answers), else its body at once, conditionally on the stored
    // copy's date and entity tag unless the indexed copy must be replaced
    // whatever the server says.
    VorskNetwork::RequestChoices ChooseRequest(const WebDocument& document, const Vorsk::DateTime& previousDate) const;
    static VorskNetwork::RequestChoices WholeBody();
    void DeleteConnection();
    void DeleteRobotsConnection();
    void DownloadDocument(Job& job, VorskNetwork::InternetConfig& settings, std::uint32_t attempts,
                          Vorsk::LogEntryCloser& closer);
    int CheckModified(WebDocument& document, const Vorsk::DateTime& previousDate, std::uint32_t action);
    void DownloadContent(Job& job, Vorsk::LogEntryCloser& closer);
    bool CheckDefaultPageAlias(Job& job, VorskNetwork::InternetConfig& settings);
    void CheckShutdown() const;
    void CheckDeadline(const Job& job) const;

    mutable VorskThread::CriticalSection m_ConnectionLock{4000};
    VorskCompression::ZLib m_Compressor{1, 6, 15};
    std::atomic<bool> m_QuitRequested{false};
    std::unique_ptr<VorskNetwork::Connection> m_Connection;
    // The robots.txt request of a site, beside the document's own.
    std::unique_ptr<VorskNetwork::Connection> m_RobotsConnection;
    // Under m_ConnectionLock: the source of the document in progress, and
    // whether its transfers are to be aborted.
    std::optional<SourceKey> m_CurrentSource;
    // The slot of the document in progress when it is a borrowed one.
    std::optional<BorrowedSlot> m_Borrowed;
    bool m_AbortRequested = false;
    RefusedHop m_RefusedHop;
    WebDownloader* m_Downloader;
    std::unique_ptr<VorskFile::DiskBuffer> m_DiskBuffer;
    // Set when a body reached the size limit: no further attempt.
    bool m_LimitReached = false;
};

} // namespace Tolvan
