#include "HostPage.h"

#include "LocalRequestGuard.h"

#include <QWebEngineCookieStore>
#include <QWebEngineProfile>

#include <cstdio>

namespace KytoBrowserHost {

namespace {

bool IsFile(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

// The profile every page of the host shares, made once: its requests go
// through the guard of local content, and a file's document keeps nothing
// in storage (cookies, local, session and indexed storage), since every
// file shares the one origin "file://" and a page would read what another
// left. Reading a canvas back is refused on every page (the engine's
// switch is the process's): a file's document may show any image of a
// file, and its script would read the image's pixels.
QWebEngineProfile* SharedProfile()
{
    static QWebEngineProfile* const profile = [] {
        const QByteArray canvas = QByteArrayLiteral("--disable-reading-from-canvas");
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains(canvas))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.isEmpty() ? canvas : flags + ' ' + canvas);
        QWebEngineProfile* shared = QWebEngineProfile::defaultProfile();
        shared->setUrlRequestInterceptor(new LocalRequestGuard(shared));
        shared->cookieStore()->setCookieFilter([](const QWebEngineCookieStore::FilterRequest& request) {
            return !IsFile(request.firstPartyUrl) && !IsFile(request.origin);
        });
        return shared;
    }();
    return profile;
}

} // namespace

HostPage::HostPage(QObject* parent) : QWebEnginePage(SharedProfile(), parent)
{
    connect(this, &QWebEnginePage::loadFinished, this, [this] { m_Loading.clear(); });
}

bool HostPage::MayLeadTo(const QUrl& from, const QUrl& to)
{
    return !IsFile(from) || IsFile(to) || to.scheme().compare(QLatin1String("about"), Qt::CaseInsensitive) == 0;
}

bool HostPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (type == NavigationTypeTyped || type == NavigationTypeBackForward || type == NavigationTypeReload) {
        // The host's own: an address it was given, or its history.
        if (isMainFrame)
            m_Loading = url;
        return true;
    }
    // The window's document started it, for itself or for one of its
    // frames (a frame of a file's document is a file or empty). A redirect
    // of the window's is one of the navigation under way, a site's answer or
    // a script's while its document loads: judged from where that
    // navigation leads.
    const bool underWay = type == NavigationTypeRedirect && isMainFrame && m_Loading.isValid();
    const QUrl& from = underWay ? m_Loading : this->url();
    if (!MayLeadTo(from, url)) {
        ++m_Refused;
        std::fprintf(stderr, "KytoBrowserHost: a local page's navigation to a %s: address was refused\n",
                     url.scheme().toLatin1().left(32).constData());
        return false;
    }
    if (isMainFrame && IsFile(from) && IsFile(url)) {
        // The host opens it, as it opens an address it is given: the
        // window's next page is the host's own load, not the document's.
        m_Loading = url;
        QMetaObject::invokeMethod(this, [this, url] { load(url); }, Qt::QueuedConnection);
        return false;
    }
    if (isMainFrame)
        m_Loading = url;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace KytoBrowserHost
