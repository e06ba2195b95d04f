#pragma once
// The page of a host window: what a document it shows may reach.
//
// A document from a file reads nothing but itself: local content may not
// fetch file addresses (XMLHttpRequest, fetch, or the text of a frame that
// shows another file), on the page and on the profile that every page of
// the host shares. And a file's document sends nothing away: a navigation
// it starts itself (a script, a link, a form, a frame of its own), in its
// window or in one of its frames, may lead only to another file or to an
// empty document; any other address is refused. The engine gives a page's
// script and a click on a link as the same kind of navigation, so a link
// from a file to a web site is refused too. What the host itself opens (an
// address it was given, the toolbar's navigate, a new window, back and
// forward, reloading) goes anywhere.
//
// The engine keeps a file's document from loading any other file, its own
// style sheets, scripts, images and frames included: a local page shows
// its own text (the toolbar finds and highlights in it), unstyled, and the
// host's shim reaches no frame of it. Where a file's document leads its
// window to another file (a link, a script), the host opens that file
// itself, as an address it is given, so that local pages still lead to
// each other. A site's pages (http, https) load and are reached, frames
// included, as before.

#include <QUrl>
#include <QWebEnginePage>

namespace KytoBrowserHost {

class HostPage final : public QWebEnginePage {
    Q_OBJECT

public:
    explicit HostPage(QObject* parent = nullptr);

    // Whether a document at `from` may itself lead to `to`.
    static bool MayLeadTo(const QUrl& from, const QUrl& to);
    // How many navigations the page refused.
    int Refused() const noexcept { return m_Refused; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    // Where the window's navigation under way leads (its last hop), until
    // its load ends; empty when none is.
    QUrl m_Loading;
    int m_Refused = 0;
};

} // namespace KytoBrowserHost
