#include "HostPage.h"

#include <QWebEngineProfile>
#include <QWebEngineSettings>

#include <cstdio>

namespace KytoBrowserHost {

namespace {

// The profile every page of the host shares, with local content kept from
// other files: what a page's settings do not set, the profile's give.
QWebEngineProfile* SharedProfile()
{
    QWebEngineProfile* profile = QWebEngineProfile::defaultProfile();
    profile->settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    return profile;
}

bool IsFile(const QUrl& url)
{
    return url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0;
}

} // namespace

HostPage::HostPage(QObject* parent) : QWebEnginePage(SharedProfile(), parent)
{
    settings()->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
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
        // The engine lets a file's document load no other file, not even
        // as the window's next page: the host opens it, as it opens an
        // address it is given, so that local pages still lead to each other.
        m_Loading = url;
        QMetaObject::invokeMethod(this, [this, url] { load(url); }, Qt::QueuedConnection);
        return false;
    }
    if (isMainFrame)
        m_Loading = url;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}

} // namespace KytoBrowserHost
