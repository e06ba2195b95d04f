/*
 * Judges each request of the engine by the addresses it comes from, its type and its target.
 * interceptRequest hands these to Allows, which keeps no state, then blocks and counts what Allows
 * turns down.
 */
#include "LocalRequestGuard.h"

#include <cstdio>

namespace KytoBrowserHost {

namespace {

bool HasScheme(const QUrl& url, const char* scheme)
{
    return url.scheme().compare(QLatin1String(scheme), Qt::CaseInsensitive) == 0;
}

// An address whose content is already the page's: it reaches no one.
bool Inline(const QUrl& url)
{
    return HasScheme(url, "data") || HasScheme(url, "blob");
}

} // namespace

bool LocalRequestGuard::Allows(const QUrl& firstParty, const QUrl& initiator,
                               QWebEngineUrlRequestInfo::ResourceType type, const QUrl& url)
{
    using Info = QWebEngineUrlRequestInfo;
    // The window's navigations are the page's to judge.
    if (type == Info::ResourceTypeMainFrame)
        return true;
    // One file address is enough: a site's frame inside a local page has a file as first party, so
    // its http: images are refused too.
    const bool fromFile = HasScheme(firstParty, "file") || HasScheme(initiator, "file");
    if (!fromFile)
        return !HasScheme(url, "file");
    if (!HasScheme(url, "file") && !Inline(url))
        return false;
    switch (type) {
    case Info::ResourceTypeStylesheet:
        return Inline(url) || url.path().endsWith(QLatin1String(".css"), Qt::CaseInsensitive);
    case Info::ResourceTypeImage:
    case Info::ResourceTypeFontResource:
        return true;
    // Types not listed are refused even for data: and blob: addresses.
    default:
        return false;
    }
}

void LocalRequestGuard::interceptRequest(QWebEngineUrlRequestInfo& info)
{
    if (Allows(info.firstPartyUrl(), info.initiator(), info.resourceType(), info.requestUrl()))
        return;
    info.block(true);
    ++m_Refused;
    // The temporary byte array lives until fprintf returns, so constData() stays valid.
    std::fprintf(stderr, "KytoBrowserHost: a local page's request (%d) for a %s: address was refused\n",
                 static_cast<int>(info.resourceType()), info.requestUrl().scheme().toLatin1().left(32).constData());
}

} // namespace KytoBrowserHost
