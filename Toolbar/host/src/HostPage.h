#pragma once
// The page of a host window: what a document it shows may reach.
//
// A document from a file shows itself as its author made it and reads no
// other file: its style sheets, images and fonts load from files, while
// an XMLHttpRequest, a fetch, a frame or a script of another file is
// refused, and so is reading a canvas back (LocalRequestGuard.h, on the
// profile that every page of the host shares). It keeps nothing in
// storage, which every file would share. And a file's document sends
// nothing away: a request it starts for any other address (an image, a
// WebSocket) is refused, and a navigation it starts itself (a script, a
// link, a form, a frame of its own), in its window or in one of its
// frames, may lead only to another file or to an empty document; any
// other address is refused. The engine gives a page's script and a click
// on a link as the same kind of navigation, so a link from a file to a web
// site is refused too. What the host itself opens (an address it was
// given, the toolbar's navigate, a new window, back and forward,
// reloading) goes anywhere.
//
// Where a file's document leads its window to another file (a link, a
// script), the host opens that file itself, as an address it is given.
// The frames of a local page stay empty, so the host's shim reaches none.
// A site's pages (http, https) load and are reached, frames included, as
// before.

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
