#pragma once
// The web crawler's dispatcher thread body: hands the crawler's pending
// documents to the downloader and, while few downloads are in flight,
// selects new work for every source that is not paused, up to a quota per
// source, then waits for the crawler's dispatcher event. It finishes a
// source's refresh when a pass finds nothing of it in flight and nothing
// left to select.
//
// The settings (crawling priority, quota of five times the connections per
// host) and the disk space used are refreshed on the first pass and every
// 20th pass after.

#include <VorskThread/VorskFunction.h>

#include <atomic>

namespace Tolvan {

class WebCrawler;

class DocumentDispatcherFunc : public VorskThread::Function {
public:
    explicit DocumentDispatcherFunc(WebCrawler* crawler) : m_Crawler(crawler) {}

    // The loop; returns once Stop was called.
    void* operator()(void* argument) override;
    // Asks the loop to end and wakes it.
    void Stop();

private:
    // One pass: what to hand over, and selections when the quota allows.
    void Pass(std::int32_t crawlingPriority, std::uint32_t quota);

    WebCrawler* m_Crawler;
    std::atomic<bool> m_StopRequested{false};
};

} // namespace Tolvan
