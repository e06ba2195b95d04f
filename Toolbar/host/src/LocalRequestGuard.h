#pragma once
// What a document from a file may ask the engine for, judged at the
// profile every page of the host shares, request by request (WebSocket
// handshakes included).
//
// A file's document shows itself as its author made it: its style sheets
// (files named .css, as a strict browser takes them), images and fonts
// load from any file, and from data: and blob: addresses, which hold only
// what the page already has. It reads no other file: an XMLHttpRequest, a
// fetch, a frame, a script, an object, a medium or a worker of a file is
// refused. And it sends nothing away: every request it starts for any
// other address (an image, a style sheet, a WebSocket, a beacon) is
// refused. The window's own navigations are judged by the page
// (HostPage::acceptNavigationRequest). A site's document loads no file.

#include <QUrl>
#include <QWebEngineUrlRequestInterceptor>

namespace KytoBrowserHost {

class LocalRequestGuard final : public QWebEngineUrlRequestInterceptor {
    Q_OBJECT

public:
    using QWebEngineUrlRequestInterceptor::QWebEngineUrlRequestInterceptor;

    // Whether a request for `url` of `type` may go, from the document at
    // `firstParty` whose origin is `initiator` (empty for the host's own).
    static bool Allows(const QUrl& firstParty, const QUrl& initiator, QWebEngineUrlRequestInfo::ResourceType type,
                       const QUrl& url);
    // How many requests were refused.
    int Refused() const noexcept { return m_Refused; }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;

private:
    int m_Refused = 0;
};

} // namespace KytoBrowserHost
