// TPageNetwork: a page's network as this program takes part in it: the requests under way, so that a loaded
// page's wait for late content knows when the page is quiet, and who is asking: the user agent, the user's
// headers, cookies and credentials.
#pragma once

#include "page_link.h"
#include "page_options.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QString>
#include <functional>

// Requests are counted by the session that reported them (the page's or one of its frames'), from
// Network.requestWillBeSent to their end: Network.loadingFinished or loadingFailed, the session's end, or,
// for a document, its DOMContentLoaded (the end of a document's request is not always reported: on a fresh
// page the first document's often comes before requests are watched).
class TPageNetwork {
  public:
    // `options` are the host's page options, read when used; `quiet` runs when the last request under way
    // has ended.
    TPageNetwork(TPageLink& link, const TPageOptions& options, std::function<void()> quiet);

    // The browser's own user agent (the pages' set-up waits for it).
    void SetBrowserAgent(const QString& userAgent) { m_browserAgent = userAgent; }
    // What a session of the page needs: its requests watched (no bodies kept), the user agent, the headers
    // when they go everywhere; for the top document's session also the cookies of their own domains, and,
    // when credentials or headers for the row's site are given, every request of its process waiting for
    // the host's word (frames of other sites have processes of their own, whose requests never wait).
    void SetUp(const TSessionSetUp& send, bool topLevel) const;

    // A new navigation to `url`: no request under way, no credentials given, no site for the headers yet.
    void BeginNavigation(const QString& url);
    // The next navigation loads its page afresh: what the browser keeps of pages loaded before (its cache)
    // is dropped first.
    void ForgetCache() { m_forgetCache = true; }
    // The navigation is being sent: the row's site gets the headers, the browser's cache is dropped when
    // asked, and the cookies for the row's own site go to the browser; `then` runs once the browser has
    // done so (each answer bounded by boundMs; at once when there is nothing to do), so that the
    // navigation's first request carries the cookies and finds no page of the cache.
    void BeforeNavigate(int boundMs, std::function<void()> then);
    // Forgets the requests under way (the page they were made in is gone).
    void Clear() { m_requests.clear(); }
    bool Quiet() const { return m_requests.isEmpty(); }

    // Its events. Streams (server-sent events) never end by design and do not hold the page.
    void RequestWillBeSent(const QString& session, const QJsonObject& params);
    void LoadingEnded(const QString& session, const QJsonObject& params);
    void LifecycleEvent(const QString& session, const QJsonObject& params);
    // A request waits for the host's word: the user's headers are added where they go (HeadersGoTo).
    void RequestPaused(const QString& session, const QJsonObject& params);
    // HTTP authentication: the credentials answer the row's own site only, once per request.
    void AuthRequired(const QString& session, const QJsonObject& params);
    // A frame's session has gone, and its requests end with it, unreported.
    void SessionGone(const QString& session);

  private:
    // A request (or, with the loader's id, a document) ended.
    void Ended(const QString& session, const QString& requestId);
    // Whether a request of the page to `url` gets the headers the user gave: to the row's own site (its
    // scheme, host and port, and those its top document moved to within the site), unless they go
    // everywhere (then the browser adds them itself). A document request of the top frame within the site
    // adds its address's site.
    bool HeadersGoTo(const QString& url, const QString& resourceType, const QString& frameId);
    // The request's headers with the user's in place of any of the same names.
    QJsonArray WithOwnHeaders(const QJsonObject& sent) const;
    // The user agent the page's requests carry: the one given, else the browser's own (a phone's when
    // asked) with the program's token; empty while the browser's is not known.
    QString UserAgent() const;
    static QJsonObject CookieParams(const TCookie& cookie, const QString& url);

    TPageLink& m_link;
    const TPageOptions& m_options;
    std::function<void()> m_quiet;
    QString m_browserAgent;
    bool m_forgetCache = false;
    QSet<QString> m_requests;  // session + " " + request id
    // The latest navigation's: its address, where the user's headers go, the requests given the credentials.
    QString m_url;
    QSet<QString> m_headerSites;
    QSet<QString> m_authAnswered;
};
