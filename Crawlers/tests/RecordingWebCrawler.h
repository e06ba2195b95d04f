/*
 * Stands in for the crawler to which download workers report. Each recorded report becomes a Call
 * appended under one mutex, which also wakes a test blocked in WaitFor; NeedToDownload answers
 * from a set of addresses under the same mutex. A test sets its hook before the workers start,
 * declares the known addresses, lets the downloader run and then examines the copy of the calls
 * that WaitFor returns. The source, refresh and commit parts of the interface do nothing.
 */
#pragma once
// A web crawler for the downloader's tests: it records every call of the
// download workers, and knows the addresses a test declares downloaded.

#include <Crawlers/WebCrawlerCallInterface.h>

#include <VorskBase/VorskBinaryStream.h>
#include <VorskCore/VorskLogEntry.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace Tolvan::Testing {

// A crawler that records the workers' calls.
class RecordingCrawler : public WebCrawlerCallInterface {
public:
    // The uri is copied when the call is made, while document refers to the worker's own object,
    // so its fields show their state at the time of reading. The flag carries the gone argument of
    // DeleteDocument and is false for the other calls.
    struct Call {
        std::string name;
        std::u16string uri;
        bool flag = false;
        WebDocumentPtr document;
    };

    std::string ID() const override { return "WebCrawler"; }
    VorskNetwork::URI::SCHEME_TYPE GetSupportedSchemeType() const override { return VorskNetwork::URI::SCHEME_HTTP; }
    // The stubs from here to ResumeRefresh leave no Call, so they do not count towards the number
    // WaitFor waits for.
    std::uint64_t GetDiskSpaceUsed() override { return 0; }
    void ConfigChanged(Vorsk::BinaryStreamT<unsigned int>&) override {}
    void Pause() override {}
    void Resume() override {}
    void Start(bool) override {}
    void Shutdown() override {}
    void Commit() override {}
    void Lock() override {}
    void PreCommit(const ProcessedDocumentSet&) override {}
    void Rollback() override {}
    void Unlock() override {}
    void AddDocument(const Vorsk::SmartPtr<Document>&, const std::string&, bool, bool, bool) override {}
    bool DeleteURI(const SourceKey&, const std::u16string&, bool, bool) override { return false; }
    void RefreshURI(const SourceKey&, const std::u16string&, bool, bool, bool) override {}
    void AddSource(const InformationSourcePtr&) override {}
    void ModifySource(const InformationSourcePtr&) override {}
    void RemoveSource(const SourceKey&) override {}
    void EnableLiveIndexing(const SourceKey&) override {}
    void DisableLiveIndexing(const SourceKey&) override {}
    void RefreshSource(const SourceKey&, bool) override {}
    void StopRefresh(const SourceKey&) override {}
    void PauseRefresh(const SourceKey&) override {}
    void ResumeRefresh(const SourceKey&) override {}

    void AddDownloadedDocument(const WebDocumentPtr& document, Vorsk::LogEntryCloser& log) override
    {
        // The closer may hold no entry; the call is recorded all the same. The entry is closed and
        // released before Record, so a test woken by this call finds the log already dealt with.
        if (log.Get())
            log.Get()->Close();
        log.Release();
        Record({"AddDownloadedDocument", document->OriginalURI(), false, document});
    }
    void DeleteDocument(const WebDocumentPtr& document, bool gone) override
    {
        Record({"DeleteDocument", document->OriginalURI(), gone, document});
    }
    void DocumentIsAlias(const WebDocumentPtr& document) override
    {
        Record({"DocumentIsAlias", document->OriginalURI(), false, document});
    }
    void DocumentNotChanged(const WebDocumentPtr& document) override
    {
        Record({"DocumentNotChanged", document->OriginalURI(), false, document});
    }
    void DownloadAborted(const WebDocumentPtr& document) override
    {
        Record({"DownloadAborted", document->OriginalURI(), false, document});
    }
    bool IsDocumentSupported(const WebDocumentPtr& document) override
    {
        // The locker keeps the source information locked for reading until the answer is worked
        // out. This question is not recorded.
        const ISInfoReadLocker locker(document->GetISInfo());
        return locker->source->IsSupported(document->KeyURI());
    }
    bool NeedToDownload(const ISInfoPtr&, const std::u16string& uri, bool& isAlias) override
    {
        // Set on both paths, so the caller does not read a stale value.
        isAlias = false;
        const std::lock_guard<std::mutex> lock(m_Lock);
        // The match is exact: an address that differs in case or by a slash at the end counts as
        // unknown and is to be downloaded.
        return m_Known.count(uri) == 0;
    }
    void UnsupportedDocumentType(const WebDocumentPtr& document) override
    {
        Record({"UnsupportedDocumentType", document->OriginalURI(), false, document});
    }
    // A worker walking the queue looks at each document here (under the
    // queue's lock): the test's hook, when set, runs for each.
    void UpdateDocumentISInfo(const WebDocumentPtr& document, ISInfoReadLocker&) const override
    {
        // Calling an empty std::function throws, hence the test. m_Lock is not held here, so the
        // hook may itself call Known.
        if (m_Walked)
            m_Walked(document);
    }
    // Set before the downloader starts: it runs on the workers' threads.
    void OnWalk(std::function<void(const WebDocumentPtr&)> hook) { m_Walked = std::move(hook); }

    // May be called while workers run; it affects the questions asked after it.
    void Known(const std::u16string& keyURI)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Known.insert(keyURI);
    }

    // Waits until `count` calls were made (at most 20 s) and returns them.
    std::vector<Call> WaitFor(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        // The condition is tested before the first wait, so calls already made are returned at
        // once. After a timeout the list is shorter than count, and it can also be longer: check
        // its size before indexing.
        m_Changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_Calls.size() >= count; });
        return m_Calls;
    }

private:
    // Workers on several threads come through here, so the list is in the order in which they got
    // the lock.
    void Record(Call call)
    {
        const std::lock_guard<std::mutex> lock(m_Lock);
        m_Calls.push_back(std::move(call));
        m_Changed.notify_all();
    }

    // Guards m_Calls and m_Known. m_Walked is read without it, which is why the hook has to be set
    // before the workers start.
    std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::vector<Call> m_Calls;
    std::set<std::u16string> m_Known;
    std::function<void(const WebDocumentPtr&)> m_Walked;
};

} // namespace Tolvan::Testing
