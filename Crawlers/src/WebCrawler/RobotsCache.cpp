/*
 * Decides whether an address may be crawled under its site's robots.txt, and keeps parsed rules
 * for a limited time. IsAllowed looks the site up with Find and on a miss goes to FetchOnce, which
 * lets one caller fetch while others wait, turns the text into rules and stores them with Add.
 * FetchRobotsTxt does a download over a given connection and boils failures down to an outcome.
 * m_Lock guards the entries and m_FetchLock the set of sites being fetched; where both are needed,
 * m_FetchLock is taken first.
 */
#include <Crawlers/RobotsCache.h>

#include <Crawlers/WebURIFunctions.h>

#include <VorskBase/VorskMessageInfo.h>
#include <VorskBase/VorskString.h>
#include <VorskNetworkHelper/VorskNetworkExceptions.h>
#include <VorskNetworkProtocol/VorskConnection.h>
#include <VorskNetworkProtocol/VorskNetworkProtocolExceptions.h>
#include <WemboCrawlers/WemboCrawlersMessageIds.h>

#include <chrono>
#include <ctime>

namespace Tolvan {

namespace {

// Rules that refuse every address of the host to every agent.
constexpr const char* DISALLOW_EVERYTHING = "User-agent: *\nDisallow: /\n";

bool IsHttp(const VorskNetwork::URI& uri)
{
    return uri.SchemeType() == VorskNetwork::URI::SCHEME_HTTP || uri.SchemeType() == VorskNetwork::URI::SCHEME_HTTPS;
}

void LogDownloaded(const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log, const std::u16string& host)
{
    if (log)
        log->AddEntry(VORSK_MESSAGE(CrawlersMessages::MODULE, CrawlersMessages::ROBOTS_DOWNLOADED, host),
                      Vorsk::LogEntryCallInterface::NORMAL);
}

} // namespace

std::u16string RobotsAuthority(const VorskNetwork::URI& uri)
{
    const std::string port = std::to_string(uri.Port());
    return uri.Scheme() + u"://" + uri.Server() + u":" + std::u16string(port.begin(), port.end());
}

std::u16string RobotsURI(const VorskNetwork::URI& uri)
{
    return RobotsAuthority(uri) + u"/robots.txt";
}

RobotsText FetchRobotsTxt(VorskNetwork::Connection& connection, const VorskNetwork::URI& robotsURI,
                          const std::u16string& userName, const std::u16string& password,
                          const Vorsk::SmartPtr<Vorsk::LogCallInterface>& log)
{
    RobotsText answer;
    try {
        // The text is always read: one GET, no HEAD first.
        VorskNetwork::RequestChoices choices;
        choices.BodyWanted = true;
        connection.Choose(choices);
        // A redirect is followed only on the site itself (scheme, host and
        // port): any other target, another port of the host included, is
        // an answer of its own (no robots.txt: every address allowed), and
        // nothing is sent there, so a robots.txt cannot aim the crawler at
        // a service of its choosing.
        const std::u16string site = RobotsAuthority(robotsURI);
        const auto onSite = [&site](const VorskNetwork::URI& target) {
            return Vorsk::WNoCase::IsEqual(RobotsAuthority(target), site);
        };
        // The check has to be in place before Connect, which is where redirects are followed.
        connection.SetRedirectCheck(onSite);
        connection.Connect(robotsURI, userName, password);
        bool stayed = false;
        try {
            // The final address is tested as well; one that cannot be parsed counts as having left
            // the site.
            stayed = onSite(VorskNetwork::URI(connection.GetContentLocation()));
        } catch (const VorskNetwork::NetworkInvalidURIException&) {
        }
        if (!stayed) {
            answer.outcome = RobotsText::ALLOW_ALL;
            return answer;
        }
        char buffer[4096];
        // The last read may pass the limit by up to 4095 bytes, so the text is trimmed after the
        // loop.
        while (answer.text.size() < VorskNetwork::RobotsParser::MAX_TEXT_SIZE) {
            const std::uint32_t read = connection.Read(buffer, sizeof buffer);
            if (read == 0)
                break;
            answer.text.append(buffer, read);
        }
        if (answer.text.size() > VorskNetwork::RobotsParser::MAX_TEXT_SIZE)
            answer.text.resize(VorskNetwork::RobotsParser::MAX_TEXT_SIZE);
        answer.outcome = RobotsText::FOUND;
        LogDownloaded(log, robotsURI.Server());
    } catch (const VorskNetwork::NetworkAbortedException&) {
        throw;
    } catch (const VorskNetwork::NetworkRedirectRefusedException&) {
        answer.text.clear();
        answer.outcome = RobotsText::ALLOW_ALL;
    } catch (const Vorsk::Exception&) {
        const std::int32_t status = connection.GetLastStatusCode();
        // Drops text read before the failure so that half a file is never parsed.
        answer.text.clear();
        // A client error such as 404 means there are no rules and the site is open. A 503, or a
        // failure without an HTTP status, leaves the rules unknown and closes it.
        answer.outcome = status >= 400 && status < 500 ? RobotsText::ALLOW_ALL : RobotsText::DISALLOW_ALL;
    }
    return answer;
}

bool RobotsCache::NoCase::operator()(const std::u16string& a, const std::u16string& b) const
{
    return Vorsk::WNoCase()(a, b);
}

std::int64_t RobotsCache::MonotonicSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec);
}

RobotsCache::RobotsCache(std::uint32_t capacity, Clock clock) : m_Capacity(capacity), m_Clock(std::move(clock)) {}

RobotsCache::~RobotsCache() = default;

RobotsCache::Rules RobotsCache::MakeRules(const RobotsText& text)
{
    switch (text.outcome) {
    case RobotsText::FOUND:
        return std::make_shared<const VorskNetwork::RobotsParser>(text.text);
    case RobotsText::DISALLOW_ALL:
        return std::make_shared<const VorskNetwork::RobotsParser>(DISALLOW_EVERYTHING);
    default:
        return std::make_shared<const VorskNetwork::RobotsParser>(std::string());
    }
}

RobotsCache::Rules RobotsCache::Find(const std::u16string& host)
{
    const std::int64_t now = m_Clock();
    VorskThread::CriticalSectionLock lock(m_Lock);
    const auto found = m_Entries.find(host);
    if (found == m_Entries.end())
        return {};
    // An entry still counts during the very second it expires. A hit renews lastUse, which matters
    // for eviction, but not the expiry, so busy sites are fetched again too.
    if (found->second.expires < now) {
        m_Entries.erase(found);
        return {};
    }
    found->second.lastUse = now;
    return found->second.rules;
}

void RobotsCache::Add(const std::u16string& host, const Rules& rules)
{
    const std::int64_t now = m_Clock();
    VorskThread::CriticalSectionLock lock(m_Lock);
    const auto found = m_Entries.find(host);
    if (found != m_Entries.end()) {
        found->second = Entry{now, now + LIFETIME_SECONDS, rules};
        return;
    }
    if (m_Capacity == 0)
        return;
    // A full cache drops the entry used longest ago, found by a walk over all entries. An existing
    // site was replaced above and evicts nothing.
    if (m_Entries.size() >= m_Capacity) {
        auto oldest = m_Entries.begin();
        for (auto it = m_Entries.begin(); it != m_Entries.end(); ++it) {
            if (it->second.lastUse < oldest->second.lastUse)
                oldest = it;
        }
        m_Entries.erase(oldest);
    }
    m_Entries.emplace(host, Entry{now, now + LIFETIME_SECONDS, rules});
}

std::size_t RobotsCache::Size() const
{
    VorskThread::CriticalSectionLock lock(m_Lock);
    return m_Entries.size();
}

// An address that cannot be parsed is refused, and one that is neither http nor https is allowed
// without a fetch. An exception from the fetch callback passes through to the caller.
bool RobotsCache::IsAllowed(const std::u16string& uri, const std::u16string& agent, const Fetch& fetch,
                            const WhileWaiting& whileWaiting)
{
    VorskNetwork::URI address;
    try {
        address = VorskNetwork::URI(uri);
    } catch (const VorskNetwork::NetworkInvalidURIException&) {
        return false;
    }
    if (!IsHttp(address))
        return true;
    // The rules of a robots.txt hold for its own scheme, host and port only
    // (RFC 9309, 2.3): two sites on one host are two entries.
    const std::u16string authority = RobotsAuthority(address);
    Rules rules = Find(authority);
    if (!rules)
        rules = FetchOnce(authority, VorskNetwork::URI(RobotsURI(address)), fetch, whileWaiting);
    return rules->IsDownloadable(agent, address);
}

RobotsCache::Rules RobotsCache::FetchOnce(const std::u16string& site, const VorskNetwork::URI& robotsURI,
                                          const Fetch& fetch, const WhileWaiting& whileWaiting)
{
    {
        std::unique_lock<std::mutex> lock(m_FetchLock);
        for (;;) {
            // Stored by the fetch that just ended.
            if (Rules rules = Find(site))
                return rules;
            // The insert succeeds for one caller per site, who leaves the loop to fetch; the
            // others wait.
            if (m_Fetching.insert(site).second)
                break;
            m_FetchEnded.wait_for(lock, std::chrono::milliseconds(WAIT_SLICE_MS));
            if (whileWaiting) {
                // The callback runs without m_FetchLock, so a slow one does not hold up other
                // sites. It may also throw to give up waiting, as this caller has claimed nothing
                // yet.
                lock.unlock();
                whileWaiting();
                lock.lock();
            }
        }
    }
    // The site is this caller's to fetch until it has stored the rules or
    // failed.
    struct Ended {
        RobotsCache& cache;
        const std::u16string& site;
        ~Ended()
        {
            {
                const std::lock_guard<std::mutex> lock(cache.m_FetchLock);
                cache.m_Fetching.erase(site);
            }
            cache.m_FetchEnded.notify_all();
        }
    } ended{*this, site};
    Rules rules = MakeRules(fetch(robotsURI));
    // Stored before the claim ends: a waiter woken earlier would find no rules and fetch the site
    // a second time.
    Add(site, rules);
    return rules;
}

} // namespace Tolvan
