#pragma once
// One download worker of the web downloader: the thread body that takes the
// next document that may be fetched now, fetches it, decides its outcome
// and reports it to the crawler with one log entry.

#include <Crawlers/WebDownloader.h>

#include <VorskCompression/VorskZLib.h>
#include <VorskCore/VorskLogEntry.h>
#include <VorskFile/VorskDiskBuffer.h>
#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskInternetConfig.h>
#include <VorskThread/VorskFunction.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>

namespace Tolvan {

class DownloadFunc : public VorskThread::Function {
public:
    explicit DownloadFunc(WebDownloader& downloader);
    ~DownloadFunc() override;

    void* operator()(void* argument) override;
    // The worker ends after its current document.
    void RequestQuit() { m_QuitRequested = true; }
    // Aborts the transfer in progress (from another thread).
    void AbortConnection();

private:
    // One document taken from the queue, with its source's settings.
    struct Job {
        WebDocumentPtr document;
        std::u16string host;
        HostTicketPtr ticket;
        std::uint32_t connectionTimeout = 0;
        std::uint32_t delay = 0;
        std::u16string formURI;
        std::u16string formData;
        std::u16string userName;
        std::u16string password;
        bool robotsTxt = false;
        bool verbose = false;
        std::u16string collection;
        std::chrono::steady_clock::time_point deadline;
    };

    bool TakeDocument(Job& job);
    void HandleDocument(Job& job);
    void Requeue(const Job& job);
    bool IsAllowedByRobots(const std::u16string& uri, const VorskNetwork::InternetConfig& settings,
                           const Job& job);
    // A connection for the URI's scheme, opened with the given choices (by
    // default: the body at once, unconditionally).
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
    void DownloadDocument(Job& job, VorskNetwork::InternetConfig& settings, std::uint32_t attempts,
                          Vorsk::LogEntryCloser& closer);
    int CheckModified(WebDocument& document, const Vorsk::DateTime& previousDate, std::uint32_t action);
    void DownloadContent(Job& job, Vorsk::LogEntryCloser& closer);
    bool CheckDefaultPageAlias(Job& job, VorskNetwork::InternetConfig& settings);
    void CheckShutdown() const;
    void CheckDeadline(const Job& job) const;

    VorskThread::CriticalSection m_ConnectionLock{4000};
    VorskCompression::ZLib m_Compressor{1, 6, 15};
    std::atomic<bool> m_QuitRequested{false};
    std::unique_ptr<VorskNetwork::Connection> m_Connection;
    WebDownloader* m_Downloader;
    std::unique_ptr<VorskFile::DiskBuffer> m_DiskBuffer;
    // Set when a body reached the size limit: no further attempt.
    bool m_LimitReached = false;
};

} // namespace Tolvan
