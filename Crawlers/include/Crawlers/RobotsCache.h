#pragma once
// The robots rules of the sites a web downloader fetches from, each site's
// robots.txt fetched once and kept for 30 minutes, shared by all download
// workers of the downloader.
//
// A site is a scheme, a host and a port ("http://host:8080"): the rules of
// a robots.txt hold for that authority only (RFC 9309, 2.3), so two sites
// on one host, or the http and https sites of a host, have their own
// rules. Sites compare ignoring case. At most `capacity` sites are kept; a
// new one evicts the least recently used. An entry expires 30 minutes after it was
// stored; finding it does not extend it. The lock is held only for lookups
// and inserts: fetching runs outside it. One site's robots.txt is fetched
// by one caller at a time: the others that miss it meanwhile wait for its
// answer (a fetch that fails by an exception hands the fetch to one of
// them).
//
// What a robots.txt request gives (RFC 9309):
//   - a text (200, also empty; after redirects within the site: the same
//     scheme, host and port): its rules, from its first 500 KiB;
//   - 4xx, or a redirect anywhere else: every address is allowed;
//   - 5xx, a time-out, an unreachable host: the whole host is disallowed.
// Seconds come from an injectable monotonic clock.

#include <Crawlers/CrawlersExport.h>

#include <VorskBase/VorskSmartPtr.h>
#include <VorskCore/VorskLogCallInterface.h>
#include <VorskMem/VorskCriticalSection.h>
#include <VorskNetworkHelper/VorskRobotsParser.h>
#include <VorskNetworkHelper/VorskURI.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

namespace VorskNetwork {
class Connection;
}

namespace Tolvan {

// The answer to a robots.txt request.
struct CRAWLERS_EXPORT RobotsText {
    enum Outcome {
        FOUND,
        ALLOW_ALL,
        DISALLOW_ALL,
    };
    Outcome outcome = ALLOW_ALL;
    std::string text;
};

// "scheme://server:port" of an address, the site its robots rules are kept
// under; the port is always written (the scheme's default when the address
// names none).
CRAWLERS_EXPORT std::u16string RobotsAuthority(const VorskNetwork::URI& uri);
// "scheme://server:port/robots.txt" of an address.
CRAWLERS_EXPORT std::u16string RobotsURI(const VorskNetwork::URI& uri);

// Requests `robotsURI` on `connection` (made for its scheme), in one GET,
// with `userName` and `password` (the caller gives them only for the
// source's own sites). A redirect is followed (up to the connection's
// limit of hops) only within the site, the same scheme, host and port: one
// anywhere else is not requested, and allows every address. The
// request is aborted only by NetworkAbortedException, which goes on; every
// other failure is an outcome. A text found is logged (message 24, "%1" the
// host) on `log` when there is one.
CRAWLERS_EXPORT RobotsText FetchRobotsTxt(VorskNetwork::Connection& connection, const VorskNetwork::URI& robotsURI,
                                          const std::u16string& userName, const std::u16string& password,
                                          const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log);

class CRAWLERS_EXPORT RobotsCache {
public:
    using Rules = std::shared_ptr<const VorskNetwork::RobotsParser>;
    // Seconds of a monotonic clock.
    using Clock = std::function<std::int64_t()>;
    // Fetches the robots.txt at the given robots URI.
    using Fetch = std::function<RobotsText(const VorskNetwork::URI& robotsURI)>;

    static constexpr std::uint32_t DEFAULT_CAPACITY = 100;
    static constexpr std::int64_t LIFETIME_SECONDS = 1800;

    static std::int64_t MonotonicSeconds();

    explicit RobotsCache(std::uint32_t capacity = DEFAULT_CAPACITY, Clock clock = &MonotonicSeconds);
    RobotsCache(const RobotsCache&) = delete;
    RobotsCache& operator=(const RobotsCache&) = delete;
    ~RobotsCache();

    // Called every WAIT_SLICE_MS while a caller waits for another's fetch;
    // it ends the wait by throwing.
    using WhileWaiting = std::function<void()>;
    static constexpr int WAIT_SLICE_MS = 100;

    // Whether the rules of the address's site let `agent` fetch it. Only
    // http and https addresses have rules; a site without live rules has
    // them fetched with `fetch` first, or waits for the fetch another
    // caller runs. An address that is not valid is refused.
    bool IsAllowed(const std::u16string& uri, const std::u16string& agent, const Fetch& fetch,
                   const WhileWaiting& whileWaiting = {});

    // The live rules of a site (RobotsAuthority), or none (an expired entry
    // is removed).
    Rules Find(const std::u16string& site);
    void Add(const std::u16string& site, const Rules& rules);
    std::size_t Size() const;

    // The rules of an answer.
    static Rules MakeRules(const RobotsText& text);

private:
    struct Entry {
        std::int64_t lastUse;
        std::int64_t expires;
        Rules rules;
    };
    struct NoCase {
        bool operator()(const std::u16string& a, const std::u16string& b) const;
    };

    // The rules of the site, fetched by this caller or by the one that
    // fetches them now.
    Rules FetchOnce(const std::u16string& site, const VorskNetwork::URI& robotsURI, const Fetch& fetch,
                    const WhileWaiting& whileWaiting);

    mutable VorskThread::CriticalSection m_Lock{4000};
    // The sites whose robots.txt a caller fetches now, and the signal of
    // each fetch's end.
    std::mutex m_FetchLock;
    std::condition_variable m_FetchEnded;
    std::set<std::u16string, NoCase> m_Fetching;
    std::uint32_t m_Capacity;
    std::map<std::u16string, Entry, NoCase> m_Entries;
    Clock m_Clock;
};

} // namespace Tolvan
