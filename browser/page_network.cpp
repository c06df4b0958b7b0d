// A page's network as this program takes part in it: requests under way, the user agent, headers, cookies and
// credentials.
#include "page_network.h"

#include <QUrl>
#include <algorithm>
#include <memory>
#include <utility>

namespace {

const QString kTokenSuffix = QStringLiteral(" Morzilla");

// Scheme, host and port of an address: where a request goes.
QString SiteOf(const QUrl& url) {
    return url.scheme() + QStringLiteral("://") + url.host().toLower() + u':' +
           QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
}

// Two web addresses of one site as far as the user's headers go: the same host, or the same host with and
// without "www.", over http or https (a site moving to https, or to its www. name, keeps them).
bool SameSite(const QUrl& a, const QUrl& b) {
    auto web = [](const QUrl& u) { return u.scheme() == u"http" || u.scheme() == u"https"; };
    auto bare = [](const QUrl& u) {
        const QString host = u.host().toLower();
        return host.startsWith(QLatin1String("www.")) ? host.mid(4) : host;
    };
    return web(a) && web(b) && !a.host().isEmpty() && bare(a) == bare(b);
}

}  // namespace

TPageNetwork::TPageNetwork(TPageLink& link, const TPageOptions& options, std::function<void()> quiet)
    : m_link(link), m_options(options), m_quiet(std::move(quiet)) {}

QString TPageNetwork::UserAgent() const {
    if (!m_options.userAgent.isEmpty()) return m_options.userAgent;
    if (m_browserAgent.isEmpty()) return {};
    return (m_options.mobile ? MobileUserAgent(m_browserAgent) : m_browserAgent) + kTokenSuffix;
}

void TPageNetwork::SetUp(const TSessionSetUp& send, bool topLevel) const {
    send(QStringLiteral("Network.enable"), {{QStringLiteral("maxTotalBufferSize"), 0},
                                            {QStringLiteral("maxResourceBufferSize"), 0},
                                            {QStringLiteral("maxPostDataSize"), 0}});
    if (const QString userAgent = UserAgent(); !userAgent.isEmpty())
        send(QStringLiteral("Network.setUserAgentOverride"), {{QStringLiteral("userAgent"), userAgent}});
    // Headers for every site are the browser's to add, in every frame; else they are added to the requests
    // of the row's own site (HeadersGoTo).
    if (!m_options.headers.isEmpty() && m_options.headersEverywhere) {
        QJsonObject headers;
        for (const auto& [name, value] : m_options.headers) headers.insert(name, value);
        send(QStringLiteral("Network.setExtraHTTPHeaders"), {{QStringLiteral("headers"), headers}});
    }
    if (!topLevel) return;
    // Cookies of their own domains go to the browser once; those for each row's own site before its
    // navigation (BeforeNavigate).
    QJsonArray cookies;
    for (const TCookie& c : m_options.cookies)
        if (!c.domain.isEmpty()) cookies.append(CookieParams(c, {}));
    if (!cookies.isEmpty())
        send(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}});
    if (m_options.credentials || (!m_options.headers.isEmpty() && !m_options.headersEverywhere))
        send(QStringLiteral("Fetch.enable"),
             {{QStringLiteral("patterns"),
               QJsonArray{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}}},
              {QStringLiteral("handleAuthRequests"), bool(m_options.credentials)}});
}

QJsonObject TPageNetwork::CookieParams(const TCookie& cookie, const QString& url) {
    QJsonObject o{{QStringLiteral("name"), cookie.name},
                  {QStringLiteral("value"), cookie.value},
                  {QStringLiteral("path"), cookie.path},
                  {QStringLiteral("secure"), cookie.secure},
                  {QStringLiteral("httpOnly"), cookie.httpOnly}};
    if (cookie.domain.isEmpty())
        o.insert(QStringLiteral("url"), url);
    else
        o.insert(QStringLiteral("domain"), cookie.domain);
    if (cookie.expires > 0) o.insert(QStringLiteral("expires"), double(cookie.expires));
    return o;
}

void TPageNetwork::BeginNavigation(const QString& url) {
    m_url = url;
    m_requests.clear();
    m_headerSites.clear();
    m_authAnswered.clear();
}

void TPageNetwork::BeforeNavigate(int boundMs, std::function<void()> then) {
    m_headerSites = {SiteOf(QUrl(m_url))};
    QJsonArray cookies;
    for (const TCookie& c : m_options.cookies)
        if (c.domain.isEmpty()) cookies.append(CookieParams(c, m_url));
    const bool forget = std::exchange(m_forgetCache, false);
    if (cookies.isEmpty() && !forget) return then();
    // The browser answers once the cache is gone and the cookies are stored; without an answer the
    // navigation goes on all the same.
    auto left = std::make_shared<int>(int(!cookies.isEmpty()) + int(forget));
    auto answered = [left, then = std::move(then)](const QJsonObject&, const TBrowserFailure&) {
        if (--*left == 0) then();
    };
    if (forget)
        m_link.Post(QStringLiteral("Network.clearBrowserCache"), {}, m_link.sessionId, answered, boundMs,
                    &m_link.documentScope);
    if (!cookies.isEmpty())
        m_link.Post(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}},
                    m_link.sessionId, answered, boundMs, &m_link.documentScope);
}

void TPageNetwork::RequestWillBeSent(const QString& session, const QJsonObject& params) {
    if (Str(params, "type") != QLatin1String("EventSource"))
        m_requests.insert(session + u' ' + Str(params, "requestId"));
}

void TPageNetwork::Ended(const QString& session, const QString& requestId) {
    if (m_requests.remove(session + u' ' + requestId) && m_requests.isEmpty()) m_quiet();
}

void TPageNetwork::LoadingEnded(const QString& session, const QJsonObject& params) {
    Ended(session, Str(params, "requestId"));
}

void TPageNetwork::LifecycleEvent(const QString& session, const QJsonObject& params) {
    // A document has fully arrived once it is parsed; its request's id is its loader's.
    if (Str(params, "name") == QLatin1String("DOMContentLoaded")) Ended(session, Str(params, "loaderId"));
}

void TPageNetwork::SessionGone(const QString& session) {
    if (m_requests.isEmpty()) return;
    const QString prefix = session + u' ';
    m_requests.removeIf([&prefix](const QString& r) { return r.startsWith(prefix); });
    if (m_requests.isEmpty()) m_quiet();
}

bool TPageNetwork::HeadersGoTo(const QString& url, const QString& resourceType, const QString& frameId) {
    if (m_options.headers.isEmpty() || m_options.headersEverywhere || url.isEmpty()) return false;
    const QUrl asked(url);
    if (resourceType == u"Document" && frameId == m_link.targetId && SameSite(asked, QUrl(m_url)))
        m_headerSites.insert(SiteOf(asked));
    return m_headerSites.contains(SiteOf(asked));
}

QJsonArray TPageNetwork::WithOwnHeaders(const QJsonObject& sent) const {
    QJsonArray headers;
    for (auto it = sent.begin(); it != sent.end(); ++it) {
        const bool replaced =
            std::any_of(m_options.headers.begin(), m_options.headers.end(),
                        [&](const auto& h) { return h.first.compare(it.key(), Qt::CaseInsensitive) == 0; });
        if (!replaced)
            headers.append(
                QJsonObject{{QStringLiteral("name"), it.key()}, {QStringLiteral("value"), it.value()}});
    }
    for (const auto& [name, value] : m_options.headers)
        headers.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
    return headers;
}

void TPageNetwork::RequestPaused(const QString& session, const QJsonObject& params) {
    QJsonObject answer{{QStringLiteral("requestId"), Str(params, "requestId")}};
    const QJsonObject request = params.value(QStringLiteral("request")).toObject();
    // Given per request, the headers do not follow a redirect to another site: its hop is asked anew.
    if (HeadersGoTo(Str(request, "url"), Str(params, "resourceType"), Str(params, "frameId")))
        answer.insert(QStringLiteral("headers"),
                      WithOwnHeaders(request.value(QStringLiteral("headers")).toObject()));
    m_link.Post(QStringLiteral("Fetch.continueRequest"), answer, session);
}

void TPageNetwork::AuthRequired(const QString& session, const QJsonObject& params) {
    // The credentials answer the row's own site only (its scheme, host and port), never a proxy or another
    // site the page leads to.
    const QUrl asking(Str(params.value(QStringLiteral("request")).toObject(), "url"));
    const QUrl row(m_url);
    // Credentials the server refused are not sent again for the same request.
    const QString requestId = Str(params, "requestId");
    const bool own =
        m_options.credentials && !m_authAnswered.contains(requestId) &&
        Str(params.value(QStringLiteral("authChallenge")).toObject(), "source") != QLatin1String("Proxy") &&
        asking.scheme() == row.scheme() && asking.host().compare(row.host(), Qt::CaseInsensitive) == 0 &&
        asking.port(0) == row.port(0);
    QJsonObject answer{{QStringLiteral("response"),
                        own ? QStringLiteral("ProvideCredentials") : QStringLiteral("CancelAuth")}};
    if (own) {
        m_authAnswered.insert(requestId);
        answer.insert(QStringLiteral("username"), m_options.credentials->first);
        answer.insert(QStringLiteral("password"), m_options.credentials->second);
    }
    m_link.Post(QStringLiteral("Fetch.continueWithAuth"),
                {{QStringLiteral("requestId"), requestId}, {QStringLiteral("authChallengeResponse"), answer}},
                session);
}
