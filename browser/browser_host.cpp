// The hidden browser view WB1: one page of the shared headless Chromium, driven over DevTools.
#include "browser_host.h"

#include "browser_error.h"
#include "chromium_process.h"
#include "devtools_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <functional>
#include <stdexcept>
#include <utility>

namespace {

// The top document's HTTP status (0 when none came) and the start of its title, as the page itself knows
// them.
constexpr char kStatusAndTitleScript[] =
    "[(performance.getEntriesByType('navigation')[0] || {}).responseStatus || 0, "
    "String(document.title).slice(0, 1000)]";

// The world of this program's own scripts in each document: the page's scripts can neither see nor reach
// what runs there (its globals and functions); the document itself is shared.
const QString kOwnWorld = QStringLiteral("bildoro");

// How often a fresh page that crashed while it was being set up is opened again, before its row fails.
constexpr int kReopenLimit = 3;

const QString kTokenSuffix = QStringLiteral(" Morzilla");

QString Str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}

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

TBrowserHost::TBrowserHost(std::shared_ptr<TBrowser> browser, QObject* parent)
    : QObject(parent),
      m_browser(std::move(browser)),
      m_settle([this](const QString& expression, const TReplyScope& scope, std::function<void()> answered) {
          if (m_sessionId.isEmpty() || BrowserGone()) return false;
          PostProbe(expression, true, 0, &scope,
                    [answered](const QJsonObject&, const QString&) { answered(); });
          return true;
      }) {
    connect(&m_settle, &TPageSettle::Settled, this, &TBrowserHost::Settled);
}

TBrowserHost::~TBrowserHost() {
    m_nav.scope.Renew();
    DropPage(true);
    m_client.reset();
}

void TBrowserHost::SetWidth(int width) {
    m_width = width;
}

void TBrowserHost::SetHeight(int height) {
    m_height = height;
}

qint64 TBrowserHost::BrowserProcessId() const {
    return m_client ? m_client->BrowserProcessId() : 0;
}

int TBrowserHost::ReadyState() const {
    if (!m_nav.error.isEmpty()) throw TBrowserError(m_nav.error);
    return m_state;
}

void TBrowserHost::SetState(int state) {
    if (m_state == state) return;
    m_state = state;
    Q_EMIT ReadyStateChanged();
}

void TBrowserHost::Fail(const QString& message, bool passes) {
    if (!m_nav.error.isEmpty()) return;
    m_nav.error = message;
    m_nav.errorPasses = passes;
    Q_EMIT ReadyStateChanged();
}

void TBrowserHost::Post(const QString& method, const QJsonObject& params, const QString& sessionId,
                        std::function<void(const QJsonObject&, const QString&)> handler, int timeoutMs,
                        const TReplyScope* scope) {
    std::shared_ptr<TDevToolsClient> client = m_client;  // a death while sending releases m_client
    if (!client || !client->IsAlive()) return;           // the death itself is reported by BrowserDied
    try {
        client->Send(method, params, sessionId, scope ? scope->Context() : this, std::move(handler),
                     timeoutMs);
    } catch (const TBrowserError&) {
        // Same: the pipe broke, and BrowserDied has been told.
    }
}

bool TBrowserHost::BrowserGone() const {
    return !m_client || !m_client->IsAlive();
}

void TBrowserHost::EnsureBrowser() {
    if (!BrowserGone()) return;
    DropPage(false);
    if (m_client) disconnect(m_client.get(), nullptr, this, nullptr);
    m_client.reset();
    std::shared_ptr<TDevToolsClient> client = m_browser->Client();
    if (!client->IsAlive())
        throw TBrowserError(QCoreApplication::translate("bildoro", "Chromium quit right after its start: ") +
                            client->DeathReason());
    m_client = client;
    connect(m_client.get(), &TDevToolsClient::Died, this, &TBrowserHost::BrowserDied);
}

void TBrowserHost::Navigate(const QString& url) {
    m_nav = Navigation{};  // what the navigations before still send is dropped
    m_nav.url = url;
    m_settle.Clear();
    m_pageFaulted = false;
    if (m_commitWatch) m_commitWatch->stop();
    SetState(1);
    if (!m_checkingBrowser) StartNavigation();  // else once the browser check has ended (ReplacePage)
}

void TBrowserHost::StartNavigation() {
    try {
        EnsureBrowser();
        m_nav.freshPage = m_sessionId.isEmpty();
        if (!m_sessionId.isEmpty())
            SendNavigate();
        else if (!m_setupRunning)
            StartPageSetup();  // navigates to m_nav.url once the page is ready
    } catch (const TBrowserError& e) {
        Fail(QString::fromStdString(e.what()));
        throw;
    }
}

void TBrowserHost::StartPageSetup() {
    m_setupRunning = true;
    m_pageScope.Renew();
    auto failSetup = [this](const QString& step, const QString& error) {
        SetupEnded();
        Fail(QCoreApplication::translate("bildoro", "Chromium could not open a page (%1): %2")
                 .arg(step, error));
    };
    // A browser that does not even open a page within the bound is suspected of no longer answering.
    Post(
        QStringLiteral("Target.createTarget"),
        {{QStringLiteral("url"), QStringLiteral("about:blank")}, {QStringLiteral("newWindow"), true}}, {},
        [this, failSetup](const QJsonObject& created, const QString& error) {
            if (TDevToolsClient::IsNoAnswer(error)) m_pageFaulted = true;
            if (!error.isEmpty()) return failSetup(QStringLiteral("Target.createTarget"), error);
            m_targetId = Str(created, "targetId");
            Post(
                QStringLiteral("Target.attachToTarget"),
                {{QStringLiteral("targetId"), m_targetId}, {QStringLiteral("flatten"), true}}, {},
                [this, failSetup](const QJsonObject& attached, const QString& error) {
                    if (!error.isEmpty()) return failSetup(QStringLiteral("Target.attachToTarget"), error);
                    m_sessionId = Str(attached, "sessionId");
                    if (!m_client) return;
                    m_client->WhenUserAgentKnown(m_pageScope.Context(), [this](const QString& userAgent) {
                        m_userAgent = userAgent;
                        m_viewport = QSize();
                        // The page's first document finds its set-up in force (the user agent, the
                        // headers, the consent script): a navigation sent at once may come first.
                        ConfigureSession(m_sessionId, true, [this] {
                            if (!m_setupRunning) return;
                            SetupEnded();
                            if (m_state != 0 && m_state != 4 && m_nav.error.isEmpty() &&
                                !m_nav.life.Answered())
                                SendNavigate();
                        });
                    });
                },
                0, &m_pageScope);
        },
        m_bounds.setupMs, &m_pageScope);
}

void TBrowserHost::ConfigureSession(const QString& sessionId, bool topLevel,
                                    std::function<void()> configured) {
    if (!m_client) return;
    const QString session = sessionId;
    m_client->SetSessionHandler(session, this,
                                [this, session](const QString& method, const QJsonObject& params) {
                                    HandleEvent(session, method, params);
                                });
    // The answers still to come (one more until every command is sent); `configured` runs on the last.
    auto waiting = std::make_shared<int>(1);
    auto answered = [waiting, then = std::make_shared<std::function<void()>>(std::move(configured))] {
        if (--*waiting == 0 && *then) std::exchange(*then, nullptr)();
    };
    auto check = [this, topLevel, answered](const QString& method) {
        return [this, topLevel, method, answered](const QJsonObject&, const QString& error) {
            // A page that crashed at once is opened again: what it was sent no longer counts.
            if (!error.isEmpty() && !BrowserGone() && ReopenCrashedFreshPage(error)) return;
            if (topLevel && !error.isEmpty() && !BrowserGone() && !TDevToolsClient::IsNoAnswer(error))
                Fail(QStringLiteral("Chromium refused %1: %2").arg(method, error), false);
            answered();
        };
    };
    auto send = [&](const QString& method, const QJsonObject& params) {
        ++*waiting;
        Post(method, params, session, check(method), m_bounds.setupAnswersMs, &m_pageScope);
    };
    send(QStringLiteral("Page.enable"), {});
    send(QStringLiteral("Page.setLifecycleEventsEnabled"), {{QStringLiteral("enabled"), true}});
    // Requests under way tell when a loaded page is quiet (StartSettle); no bodies are kept or sent to us.
    send(QStringLiteral("Network.enable"), {{QStringLiteral("maxTotalBufferSize"), 0},
                                            {QStringLiteral("maxResourceBufferSize"), 0},
                                            {QStringLiteral("maxPostDataSize"), 0}});
    // Frames of other sites run as targets of their own; they wait for us until configured.
    send(QStringLiteral("Target.setAutoAttach"), {{QStringLiteral("autoAttach"), true},
                                                  {QStringLiteral("waitForDebuggerOnStart"), true},
                                                  {QStringLiteral("flatten"), true}});
    // The consent rule library runs in this program's own world of each document, where the page cannot
    // reach it; its messages are asked for there (StartConsentPoll).
    if (m_consentHandling && !ConsentScript().isEmpty())
        send(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
             {{QStringLiteral("source"), ConsentScript()}, {QStringLiteral("worldName"), kOwnWorld}});
    // A user agent given replaces the whole text; else the browser's own (a phone's when asked) carries the
    // program's token.
    const QString userAgent =
        !m_options.userAgent.isEmpty() ? m_options.userAgent
        : m_userAgent.isEmpty()
            ? QString()
            : (m_options.mobile ? MobileUserAgent(m_userAgent) : m_userAgent) + kTokenSuffix;
    if (!userAgent.isEmpty())
        send(QStringLiteral("Network.setUserAgentOverride"), {{QStringLiteral("userAgent"), userAgent}});
    // Headers for every site are the browser's to add, in every frame; else the host adds them to the
    // requests of the row's own site (HeadersGoTo).
    if (!m_options.headers.isEmpty() && m_options.headersEverywhere) {
        QJsonObject headers;
        for (const auto& [name, value] : m_options.headers) headers.insert(name, value);
        send(QStringLiteral("Network.setExtraHTTPHeaders"), {{QStringLiteral("headers"), headers}});
    }
    if (m_options.dark)
        send(QStringLiteral("Emulation.setEmulatedMedia"),
             {{QStringLiteral("features"),
               QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("prefers-color-scheme")},
                                      {QStringLiteral("value"), QStringLiteral("dark")}}}}});
    if (topLevel) {
        if (m_options.mobile)
            send(QStringLiteral("Emulation.setTouchEmulationEnabled"),
                 {{QStringLiteral("enabled"), true}, {QStringLiteral("maxTouchPoints"), 5}});
        // Cookies of their own domains go to the browser once; those for each row's own site before its
        // navigation (SendNavigate).
        QJsonArray cookies;
        for (const TCookie& c : m_options.cookies)
            if (!c.domain.isEmpty()) cookies.append(CookieParams(c, {}));
        if (!cookies.isEmpty())
            send(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}});
        // HTTP authentication is answered by the host, and the user's headers added to the requests of
        // the row's own site: every request of the top document's process waits for its word (Fetch).
        // Frames of other sites have processes of their own, whose requests never wait for it.
        if (m_options.credentials || (!m_options.headers.isEmpty() && !m_options.headersEverywhere))
            send(QStringLiteral("Fetch.enable"),
                 {{QStringLiteral("patterns"),
                   QJsonArray{QJsonObject{{QStringLiteral("urlPattern"), QStringLiteral("*")}}}},
                  {QStringLiteral("handleAuthRequests"), bool(m_options.credentials)}});
        SendViewport();
    } else {
        send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {});
    }
    answered();  // every command sent
}

QJsonObject TBrowserHost::ViewportParams() const {
    // Without the screen size, scripts read the screen as 800 x 600 whatever the view.
    return {{QStringLiteral("width"), m_width},
            {QStringLiteral("height"), m_height},
            {QStringLiteral("deviceScaleFactor"), m_options.DeviceScale()},
            {QStringLiteral("mobile"), m_options.mobile},
            {QStringLiteral("screenWidth"), m_width},
            {QStringLiteral("screenHeight"), m_height}};
}

QJsonObject TBrowserHost::CookieParams(const TCookie& cookie, const QString& url) {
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

void TBrowserHost::SetPageOptions(const TPageOptions& options) {
    if (options == m_options) return;
    m_options = options;
    // The page open now was set up otherwise: the next navigation opens a fresh one.
    LeavePage();
}

void TBrowserHost::SendViewport() {
    const QSize size(m_width, m_height);
    Post(
        QStringLiteral("Emulation.setDeviceMetricsOverride"), ViewportParams(), m_sessionId,
        [this, size](const QJsonObject&, const QString& error) {
            if (error.isEmpty() || BrowserGone() || ReopenCrashedFreshPage(error)) return;
            Fail(QStringLiteral("Chromium refused the view size %1 x %2: %3")
                     .arg(size.width())
                     .arg(size.height())
                     .arg(error),
                 false);
        },
        0, &m_pageScope);
    m_viewport = size;
}

void TBrowserHost::SendNavigate() {
    if (m_viewport != QSize(m_width, m_height)) SendViewport();
    m_nav.sent = true;
    m_nav.sentClock.start();
    m_nav.headerSites = {SiteOf(QUrl(m_nav.url))};
    // Cookies for the row's own site, whatever it is: the navigation waits until the browser has them (the
    // browser answers once they are stored), so that its first request carries them.
    QJsonArray cookies;
    for (const TCookie& c : m_options.cookies)
        if (c.domain.isEmpty()) cookies.append(CookieParams(c, m_nav.url));
    // What the browser kept of earlier pages is dropped first, when asked (the answer comes once it is gone).
    const bool forget = std::exchange(m_forgetCache, false);
    if (cookies.isEmpty() && !forget) return NavigateNow();
    auto left = std::make_shared<int>(int(!cookies.isEmpty()) + int(forget));
    auto answered = [this, left](const QJsonObject&, const QString&) {
        if (--*left == 0) NavigateNow();
    };
    if (forget)
        Post(QStringLiteral("Network.clearBrowserCache"), {}, m_sessionId, answered, m_bounds.setupAnswersMs,
             &m_nav.scope);
    if (!cookies.isEmpty())
        Post(QStringLiteral("Network.setCookies"), {{QStringLiteral("cookies"), cookies}}, m_sessionId,
             answered, m_bounds.setupAnswersMs, &m_nav.scope);
}

void TBrowserHost::NavigateNow() {
    const QString session = m_sessionId;
    Post(
        QStringLiteral("Page.navigate"), {{QStringLiteral("url"), m_nav.url}}, m_sessionId,
        [this, session](const QJsonObject& result, const QString& error) {
            if (session != m_sessionId) return;
            if (!error.isEmpty()) {
                // A browser that died meanwhile is reported by BrowserDied, as a failure that may pass.
                if (BrowserGone() || ReopenCrashedFreshPage(error)) return;
                Fail(QStringLiteral("Chromium refused to load \"%1\": %2").arg(m_nav.url, error), false);
                return;
            }
            switch (m_nav.life.Answered(Str(result, "loaderId"), Str(result, "errorText"),
                                        result.value(QStringLiteral("isDownload")).toBool(),
                                        m_nav.freshPage)) {
                case TPageLifecycle::Answer::NoDocument:
                    BeginFinish();
                    break;
                case TPageLifecycle::Answer::WatchShowing:
                    WatchCommit();
                    break;
                case TPageLifecycle::Answer::Wait:
                    break;
            }
        },
        0, &m_nav.scope);
}

void TBrowserHost::WatchCommit() {
    if (!m_commitWatch) {
        m_commitWatch = new QTimer(this);
        m_commitWatch->setSingleShot(true);
        connect(m_commitWatch, &QTimer::timeout, this, [this] {
            if (m_state != 1 || !m_nav.error.isEmpty() || !m_nav.life.Answered() ||
                m_nav.life.ShownSinceAnswer())
                return;
            // The browser is ready to show the document, but the page's previous document does not let go
            // (a handler of its unload or pagehide that runs without end holds the page's process): the row
            // goes on in a fresh page, once.
            m_nav.previousDocumentHeld = true;
            m_nav.scope.Renew();  // what the held navigation still sends no longer counts
            DropPage(true);
            m_settle.Network().Clear();
            m_nav.sent = false;
            m_nav.life.Resend();
            m_nav.freshPage = true;
            StartPageSetup();
        });
    }
    m_commitWatch->start(m_bounds.commitMs);
}

void TBrowserHost::HandleEvent(const QString& sessionId, const QString& method, const QJsonObject& params) {
    const bool top = sessionId == m_sessionId;
    if (method == QLatin1String("Page.lifecycleEvent")) {
        const QString name = Str(params, "name");
        const QString loader = Str(params, "loaderId");
        // A document has fully arrived once it is parsed. The end of its request (whose id is its loader's)
        // is not always reported: on a fresh page the first document's often comes before requests are
        // watched, and that request would hold the page until the settle bound.
        if (name == QLatin1String("DOMContentLoaded") && m_settle.Network().Ended(sessionId, loader))
            m_settle.Check();
        if (!top || Str(params, "frameId") != m_targetId) return;
        if (name == QLatin1String("load")) {
            if (m_nav.life.Loaded(loader) && m_state != 4) BeginFinish();
        } else if (name == QLatin1String("DOMContentLoaded")) {
            if (m_nav.life.Parsed(loader) && m_state == 1) SetState(3);
        }
    } else if (method == QLatin1String("Network.requestWillBeSent")) {
        // The page's document has gone out to the network: from here on the row waits for its server, not
        // for the browser's processes to start.
        if (top && Str(params, "type") == QLatin1String("Document") && !m_nav.requestClock.isValid())
            m_nav.requestClock.start();
        m_settle.Network().Started(sessionId, Str(params, "requestId"), Str(params, "type"));
    } else if (method == QLatin1String("Network.loadingFinished") ||
               method == QLatin1String("Network.loadingFailed")) {
        if (m_settle.Network().Ended(sessionId, Str(params, "requestId"))) m_settle.Check();
    } else if (method == QLatin1String("Page.frameStartedNavigating")) {
        Q_EMIT BeforeNavigate2(Str(params, "url"));
    } else if (method == QLatin1String("Page.frameNavigated")) {
        const QJsonObject frame = params.value(QStringLiteral("frame")).toObject();
        const QString url = Str(frame, "url") + Str(frame, "urlFragment");
        const bool topDocument = top && Str(frame, "id") == m_targetId;
        m_frames.Navigated(Str(frame, "id"), url, topDocument);
        if (topDocument) {
            // A new document: this program's world in it is made anew when needed.
            m_world.context = 0;
            ++m_world.generation;
        }
        // The consent library of each document of this navigation (and its frames) is listened to.
        if (m_consentHandling && m_state != 0 && !Str(frame, "id").isEmpty())
            StartConsentPoll(sessionId, Str(frame, "id"));
        if (topDocument) {
            // Chromium drops a screenshot of the document it replaces without a word: it is taken again now,
            // not after its bound (a page that refreshes without end would hold every attempt).
            if (m_screenshotId != 0 && m_client) {
                m_screenshotLost = true;
                m_client->GiveUp(std::exchange(m_screenshotId, 0),
                                 QStringLiteral("the page replaced its document meanwhile"));
            }
            // A page that could not be loaded shows Chromium's own error document: its address is the one
            // that could not be reached.
            const QString unreachable = Str(frame, "unreachableUrl");
            m_nav.topUrl = unreachable.isEmpty() ? url : unreachable;
            const QString loader = Str(frame, "loaderId");
            m_nav.life.Shown(loader);
            // The top document was replaced by another one (a script or refresh moved on): that one counts
            // now.
            if (m_nav.error.isEmpty() && m_nav.life.TakeOver(loader)) {
                m_nav.scope.Renew();  // a status query of the replaced document no longer finishes anything
                m_nav.finishing = false;
                m_nav.httpStatus = 0;
                SetState(1);
            }
        }
    } else if (method == QLatin1String("Page.frameStoppedLoading")) {
        const QString frameId = Str(params, "frameId");
        if (frameId != m_targetId && m_frames.Has(frameId)) Q_EMIT DocumentComplete(m_frames.UrlOf(frameId));
    } else if (method == QLatin1String("Page.frameDetached")) {
        // "swap": the frame moved to a process (and target) of its own and lives on there.
        m_frames.Detached(Str(params, "frameId"), Str(params, "reason"));
    } else if (method == QLatin1String("Fetch.requestPaused")) {
        QJsonObject answer{{QStringLiteral("requestId"), Str(params, "requestId")}};
        const QJsonObject request = params.value(QStringLiteral("request")).toObject();
        // Given per request, the headers do not follow a redirect to another site: its hop is asked anew.
        if (HeadersGoTo(Str(request, "url"), Str(params, "resourceType"), Str(params, "frameId")))
            answer.insert(QStringLiteral("headers"),
                          WithOwnHeaders(request.value(QStringLiteral("headers")).toObject()));
        Post(QStringLiteral("Fetch.continueRequest"), answer, sessionId);
    } else if (method == QLatin1String("Fetch.authRequired")) {
        // The credentials answer the row's own site only (its scheme, host and port), never a proxy or
        // another site the page leads to.
        const QUrl asking(Str(params.value(QStringLiteral("request")).toObject(), "url"));
        const QUrl row(m_nav.url);
        // Credentials the server refused are not sent again for the same request.
        const QString requestId = Str(params, "requestId");
        const bool own = m_options.credentials && !m_nav.authAnswered.contains(requestId) &&
                         Str(params.value(QStringLiteral("authChallenge")).toObject(), "source") !=
                             QLatin1String("Proxy") &&
                         asking.scheme() == row.scheme() &&
                         asking.host().compare(row.host(), Qt::CaseInsensitive) == 0 &&
                         asking.port(0) == row.port(0);
        QJsonObject answer{{QStringLiteral("response"),
                            own ? QStringLiteral("ProvideCredentials") : QStringLiteral("CancelAuth")}};
        if (own) {
            m_nav.authAnswered.insert(requestId);
            answer.insert(QStringLiteral("username"), m_options.credentials->first);
            answer.insert(QStringLiteral("password"), m_options.credentials->second);
        }
        Post(QStringLiteral("Fetch.continueWithAuth"),
             {{QStringLiteral("requestId"), requestId}, {QStringLiteral("authChallengeResponse"), answer}},
             sessionId);
    } else if (method == QLatin1String("Page.javascriptDialogOpening")) {
        // The page waits until the dialog is answered; nobody is there to see it.
        Post(QStringLiteral("Page.handleJavaScriptDialog"), {{QStringLiteral("accept"), true}}, sessionId);
    } else if (method == QLatin1String("Target.attachedToTarget")) {
        const QString child = Str(params, "sessionId");
        const QString type = Str(params.value(QStringLiteral("targetInfo")).toObject(), "type");
        m_childSessions.insert(child);
        if (type == QLatin1String("iframe")) {
            ConfigureSession(child, false);
        } else {
            // Workers: nothing to watch (their requests already carry the page's agent); only let them run.
            Post(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, child);
        }
    } else if (method == QLatin1String("Target.detachedFromTarget")) {
        const QString detached = Str(params, "sessionId");
        if (detached == m_sessionId) {
            const QString url = m_nav.url;
            DropPage(false);
            Fail(
                QCoreApplication::translate("bildoro", "The page was closed by Chromium while showing \"%1\"")
                    .arg(url));
        } else if (m_childSessions.remove(detached)) {
            m_client->RemoveSessionHandler(detached);
            // The frame's requests end with it, unreported.
            if (m_settle.Network().SessionGone(detached)) m_settle.Check();
        }
    } else if (method == QLatin1String("Inspector.targetCrashed") && top) {
        if (ReopenCrashedFreshPage(QStringLiteral("Target crashed"))) return;
        const QString url = m_nav.url;
        m_nav.crashed = true;
        DropPage(true);
        Fail(QCoreApplication::translate("bildoro", "The page crashed in Chromium while showing \"%1\"")
                 .arg(url));
    }
}

void TBrowserHost::BeginFinish() {
    if (m_nav.finishing || m_state == 4) return;
    m_nav.finishing = true;
    auto finish = [this](int status, const QString& title) {
        if (m_state == 4 || !m_nav.error.isEmpty()) return;
        m_nav.httpStatus = status;
        m_nav.title = title.left(1000);
        m_nav.finishing = false;
        m_state = 4;
        Q_EMIT DocumentComplete(m_nav.topUrl.isEmpty() ? m_nav.url : m_nav.topUrl);
        Q_EMIT ReadyStateChanged();
    };
    PostProbe(
        QString::fromLatin1(kStatusAndTitleScript), false, m_bounds.statusMs, &m_nav.scope,
        [finish](const QJsonObject& result, const QString&) {
            const QJsonArray value =
                result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
            finish(value.at(0).toInt(), value.at(1).toString());
        });
}

bool TBrowserHost::ConsentPending() const {
    if (!m_consentHandling || m_sessionId.isEmpty() || !m_nav.error.isEmpty()) return false;
    return m_nav.consent.Pending();
}

void TBrowserHost::StartSettle(int boundMs) {
    m_settle.Start(boundMs);
}

void TBrowserHost::StopLoading() {
    if (m_sessionId.isEmpty()) return;
    Post(QStringLiteral("Page.stopLoading"), {}, m_sessionId);
}

void TBrowserHost::CheckAnswering(int boundMs, std::function<void(bool)> done) {
    if (BrowserGone() || m_sessionId.isEmpty()) {
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    AskAnswering({m_sessionId, m_nav.scope.Context(), m_pageFaulted, boundMs}, boundMs, false,
                 std::move(done));
}

void TBrowserHost::AskAnswering(const AnswerCheck& check, int ms, bool last, std::function<void(bool)> done) {
    // Weakly: the handler waits in the client's own registry.
    const std::weak_ptr<TDevToolsClient> client = m_client;
    // Any answer will do, an error too: the page's main thread is free. A page that never completed has its
    // document's status and title read here, when its document came.
    Probe(QString::fromLatin1(kStatusAndTitleScript), ms,
          [this, client, check, last, done](const QJsonObject& result, const QString& error) {
              const auto alive = client.lock();
              const bool gone = !alive || !alive->IsAlive() || m_sessionId != check.session;
              if (error.isEmpty() || (!TDevToolsClient::IsNoAnswer(error) && !gone)) {
                  const QJsonArray value = result.value(QStringLiteral("result"))
                                               .toObject()
                                               .value(QStringLiteral("value"))
                                               .toArray();
                  if (check.navigation && m_state != 4 && m_nav.httpStatus == 0 && value.at(0).toInt() > 0) {
                      m_nav.httpStatus = value.at(0).toInt();
                      m_nav.title = value.at(1).toString().left(1000);
                  }
                  m_pageFaulted = check.faultedBefore;
                  return done(true);
              }
              // A browser that died meanwhile (another page's check ended it, and its pending questions are
              // answered before its death is told) fails the row as at that death, which may pass: not as a
              // page whose script never lets go.
              if (m_client && !m_client->IsAlive() && m_nav.error.isEmpty())
                  BrowserDied(m_client->DeathReason());
              if (gone || last) return done(false);  // OnPage has marked the page as faulted
              // A browser that answers nothing any more is ended at once (the row fails as at its death,
              // and may pass in the next one). In one that answers, a script that never lets go (an
              // endless loop) keeps the page from drawing: it is ended, and the page goes on as far as it
              // can.
              CheckBrowser([this, check, done](bool answers) {
                  if (!answers || m_sessionId != check.session) return done(false);
                  Post(QStringLiteral("Runtime.terminateExecution"), {}, m_sessionId);
                  AskAnswering(check, 2 * check.boundMs, true, done);
              });
          });
}

void TBrowserHost::ReplacePage() {
    std::shared_ptr<TDevToolsClient> client = m_client;
    m_pageFaulted = false;
    if (!client || !client->IsAlive() || m_checkingBrowser) return;
    // This page goes in any case; a browser that still answers only loses it, one that does not is ended.
    DropPage(true);
    m_checkingBrowser = true;
    CheckBrowser([this](bool) {
        m_checkingBrowser = false;
        ResumeNavigation();
    });
}

void TBrowserHost::LeavePage() {
    if (m_checkingBrowser || m_sessionId.isEmpty()) return;
    DropPage(true);
}

void TBrowserHost::EndPage(const QString& reason) {
    if (m_sessionId.isEmpty()) return;
    DropPage(true);
    Fail(reason, false);
}

void TBrowserHost::MeasureMemory(int timeoutMs, std::function<void(qint64)> done) {
    if (m_sessionId.isEmpty() || BrowserGone()) {
        QTimer::singleShot(0, this, [done] { done(-1); });
        return;
    }
    // Each session (the top document's, each frame's and worker's of its own) tells the heap it runs in
    // and that heap's use; a heap several of them share counts once.
    struct Tally {
        int sessions = 0;
        QHash<QString, qint64> heaps;  // bytes by heap (isolate)
        std::function<void(qint64)> done;
    };
    auto tally = std::make_shared<Tally>();
    tally->done = std::move(done);
    QStringList sessions{m_sessionId};
    sessions += m_childSessions.values();
    tally->sessions = int(sessions.size());
    auto sessionTold = [tally] {
        if (--tally->sessions > 0) return;
        qint64 sum = 0;
        for (const qint64 bytes : std::as_const(tally->heaps)) sum += bytes;
        tally->done(tally->heaps.isEmpty() ? -1 : sum);
    };
    for (const QString& session : std::as_const(sessions)) {
        auto heap = std::make_shared<std::pair<QString, qint64>>(QString(), -1);
        auto answers = std::make_shared<int>(2);
        auto answered = [tally, heap, answers, sessionTold] {
            if (--*answers > 0) return;
            if (!heap->first.isEmpty() && heap->second >= 0)
                tally->heaps[heap->first] = std::max(tally->heaps.value(heap->first), heap->second);
            sessionTold();
        };
        Post(
            QStringLiteral("Runtime.getIsolateId"), {}, session,
            [heap, answered](const QJsonObject& r, const QString&) {
                heap->first = r.value(QStringLiteral("id")).toString();
                answered();
            },
            timeoutMs);
        Post(
            QStringLiteral("Runtime.getHeapUsage"), {}, session,
            [heap, answered](const QJsonObject& r, const QString& error) {
                // The script heap, the page's objects outside it (its document), and the buffers it holds.
                if (error.isEmpty())
                    heap->second = qint64(r.value(QStringLiteral("usedSize")).toDouble() +
                                          r.value(QStringLiteral("embedderHeapUsedSize")).toDouble() +
                                          r.value(QStringLiteral("backingStorageSize")).toDouble());
                answered();
            },
            timeoutMs);
    }
}

void TBrowserHost::CheckBrowser(std::function<void(bool)> done) {
    Post(
        QStringLiteral("Browser.getVersion"), {}, {},
        [weak = std::weak_ptr<TDevToolsClient>(m_client), done](const QJsonObject&, const QString& error) {
            const auto stuck = weak.lock();
            if (!stuck || !TDevToolsClient::IsNoAnswer(error)) return done(true);
            stuck->Terminate(QStringLiteral("Chromium stopped answering (%1)").arg(error));
            done(false);
        },
        m_bounds.browserCheckMs);
}

void TBrowserHost::ResumeNavigation() {
    if (m_state == 0 || m_state == 4 || m_nav.sent || !m_nav.error.isEmpty() || m_setupRunning) return;
    try {
        StartNavigation();
    } catch (const TBrowserError&) {
        // The navigation has failed with it (ReadyState raises it).
    }
}

void TBrowserHost::WhenSetUp(std::function<void()> then) {
    if (!m_setupRunning) {
        QTimer::singleShot(0, this, std::move(then));
        return;
    }
    m_afterSetup.push_back(std::move(then));
}

void TBrowserHost::SetupEnded() {
    m_setupRunning = false;
    if (m_afterSetup.empty()) return;
    // From the event loop: a page that crashed in its set-up may be opened again meanwhile, and is waited
    // for.
    QTimer::singleShot(0, this, [this] {
        std::vector<std::function<void()>> waiting;
        waiting.swap(m_afterSetup);
        for (auto& then : waiting) WhenSetUp(std::move(then));
    });
}

void TBrowserHost::PageSays(const QString& expression, bool otherwise, std::function<void(bool)> done) {
    Probe(expression, m_bounds.statusMs, [otherwise, done](const QJsonObject& r, const QString& error) {
        const QJsonValue value = r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
        done(error.isEmpty() && value.isBool() ? value.toBool() : otherwise);
    });
}

void TBrowserHost::InWorld(int timeoutMs, std::function<void(int, const QString&)> then) {
    if (m_sessionId.isEmpty() || BrowserGone()) {
        QTimer::singleShot(0, this, [this, then] {
            then(0, !m_nav.error.isEmpty() ? m_nav.error : QStringLiteral("No page to ask"));
        });
        return;
    }
    if (m_world.context > 0) return then(m_world.context, {});
    const int generation = m_world.generation;
    const QString session = m_sessionId;
    Post(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), m_targetId}, {QStringLiteral("worldName"), kOwnWorld}}, session,
        [this, generation, session, then](const QJsonObject& made, const QString& error) {
            const int context = made.value(QStringLiteral("executionContextId")).toInt();
            if (!error.isEmpty() || context <= 0)
                return then(0, m_sessionId != session && !m_nav.error.isEmpty()
                                   ? m_nav.error
                                   : (error.isEmpty() ? QStringLiteral("Chromium made no world") : error));
            if (generation == m_world.generation && session == m_sessionId) m_world.context = context;
            then(context, {});
        },
        timeoutMs);
}

void TBrowserHost::Probe(const QString& expression, int timeoutMs,
                         std::function<void(const QJsonObject&, const QString&)> done, bool awaitPromise,
                         bool again) {
    const bool faultedBefore = m_pageFaulted;
    const int generation = m_world.generation;
    InWorld(timeoutMs, [=, this](int context, const QString& error) {
        if (!error.isEmpty()) {
            m_pageFaulted = true;  // as OnPage marks it
            return done({}, error);
        }
        QJsonObject params{{QStringLiteral("expression"), expression},
                           {QStringLiteral("contextId"), context},
                           {QStringLiteral("returnByValue"), true}};
        if (awaitPromise) params.insert(QStringLiteral("awaitPromise"), true);
        OnPage(QStringLiteral("Runtime.evaluate"), params, timeoutMs,
               [=, this](const QJsonObject& result, const QString& failure) {
                   if (!failure.isEmpty() && again && generation != m_world.generation &&
                       !m_sessionId.isEmpty()) {
                       m_pageFaulted = faultedBefore;
                       return Probe(expression, timeoutMs, done, awaitPromise, false);
                   }
                   done(result, failure);
               });
    });
}

void TBrowserHost::PostProbe(const QString& expression, bool awaitPromise, int timeoutMs,
                             const TReplyScope* scope,
                             std::function<void(const QJsonObject&, const QString&)> handler) {
    QPointer<QObject> context = scope ? scope->Context() : this;
    InWorld(timeoutMs, [=, this](int world, const QString& error) {
        if (!context) return;
        if (!error.isEmpty()) return handler({}, error);
        QJsonObject params{{QStringLiteral("expression"), expression},
                           {QStringLiteral("contextId"), world},
                           {QStringLiteral("returnByValue"), true}};
        if (awaitPromise) params.insert(QStringLiteral("awaitPromise"), true);
        Post(QStringLiteral("Runtime.evaluate"), params, m_sessionId, handler, timeoutMs, scope);
    });
}

bool TBrowserHost::HeadersGoTo(const QString& url, const QString& resourceType, const QString& frameId) {
    if (m_options.headers.isEmpty() || m_options.headersEverywhere || url.isEmpty()) return false;
    const QUrl asked(url);
    if (resourceType == u"Document" && frameId == m_targetId && SameSite(asked, QUrl(m_nav.url)))
        m_nav.headerSites.insert(SiteOf(asked));
    return m_nav.headerSites.contains(SiteOf(asked));
}

QJsonArray TBrowserHost::WithOwnHeaders(const QJsonObject& sent) const {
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

void TBrowserHost::StartConsentPoll(const QString& session, const QString& frameId) {
    Post(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), frameId}, {QStringLiteral("worldName"), kOwnWorld}}, session,
        [this, session](const QJsonObject& made, const QString& error) {
            const int context = made.value(QStringLiteral("executionContextId")).toInt();
            if (!error.isEmpty() || context <= 0) return;
            m_nav.consent.DocumentCreated(session + u' ' + QString::number(context));
            PollConsent(session, context);
        },
        0, &m_nav.scope);
}

void TBrowserHost::PollConsent(const QString& session, int context) {
    // Answered once the library has said something; the document's end answers it with an error.
    Post(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"), ConsentNextExpression()},
         {QStringLiteral("contextId"), context},
         {QStringLiteral("awaitPromise"), true},
         {QStringLiteral("returnByValue"), true}},
        session,
        [this, session, context](const QJsonObject& result, const QString& error) {
            if (!error.isEmpty()) return;
            const QJsonArray messages =
                result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
            for (const QJsonValue& m : messages) TakeConsentMessage(session, context, m.toString());
            if (!messages.isEmpty()) PollConsent(session, context);
        },
        0, &m_nav.scope);
}

void TBrowserHost::TakeConsentMessage(const QString& session, int context, const QString& payload) {
    const TConsentState::Reply reply = m_nav.consent.Take(session + u' ' + QString::number(context), payload);
    if (!reply.evaluate.isEmpty())
        Post(QStringLiteral("Runtime.evaluate"),
             {{QStringLiteral("expression"), reply.evaluate}, {QStringLiteral("contextId"), context}},
             session);
    if (!reply.pageWorldCode.isEmpty()) RunInPageWorld(session, context, reply.pageWorldCode, reply.evalId);
    if (reply.changed) Q_EMIT ConsentChanged();
}

void TBrowserHost::RunInPageWorld(const QString& session, int context, const QString& code,
                                  const QJsonValue& evalId) {
    // The page's world of the document is reached through the document itself: taken in this program's
    // world, it is resolved anew in the page's own (the browser's default for a node).
    auto answer = [this, session, context, evalId](bool result) {
        Post(QStringLiteral("Runtime.evaluate"),
             {{QStringLiteral("expression"), ConsentEvalAnswer(evalId, result)},
              {QStringLiteral("contextId"), context}},
             session, {}, 0, &m_nav.scope);
        Post(QStringLiteral("Runtime.releaseObjectGroup"), {{QStringLiteral("objectGroup"), kOwnWorld}},
             session);
    };
    auto value = [](const QJsonObject& r, const char* key) {
        return r.value(QStringLiteral("result")).toObject().value(QLatin1String(key));
    };
    const int bound = m_bounds.statusMs;
    Post(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"), QStringLiteral("document")},
         {QStringLiteral("contextId"), context},
         {QStringLiteral("objectGroup"), kOwnWorld}},
        session,
        [=, this](const QJsonObject& r, const QString& error) {
            if (!error.isEmpty()) return answer(false);
            Post(
                QStringLiteral("DOM.describeNode"), {{QStringLiteral("objectId"), value(r, "objectId")}},
                session,
                [=, this](const QJsonObject& node, const QString& error) {
                    if (!error.isEmpty()) return answer(false);
                    Post(
                        QStringLiteral("DOM.resolveNode"),
                        {{QStringLiteral("backendNodeId"), node.value(QStringLiteral("node"))
                                                               .toObject()
                                                               .value(QStringLiteral("backendNodeId"))},
                         {QStringLiteral("objectGroup"), kOwnWorld}},
                        session,
                        [=, this](const QJsonObject& resolved, const QString& error) {
                            const QJsonValue document = resolved.value(QStringLiteral("object"))
                                                            .toObject()
                                                            .value(QStringLiteral("objectId"));
                            if (!error.isEmpty() || !document.isString()) return answer(false);
                            Post(
                                QStringLiteral("Runtime.callFunctionOn"),
                                {{QStringLiteral("objectId"), document},
                                 {QStringLiteral("functionDeclaration"),
                                  QStringLiteral("function () { return !!(%1); }").arg(code)},
                                 {QStringLiteral("returnByValue"), true}},
                                session,
                                [=](const QJsonObject& ran, const QString& error) {
                                    answer(error.isEmpty() && value(ran, "value").toBool());
                                },
                                bound, &m_nav.scope);
                        },
                        bound, &m_nav.scope);
                },
                bound, &m_nav.scope);
        },
        bound, &m_nav.scope);
}

int TBrowserHost::OnPage(const QString& method, const QJsonObject& params, int timeoutMs,
                         std::function<void(const QJsonObject&, const QString&)> done) {
    const std::shared_ptr<TDevToolsClient> client = m_client;
    const QString session = m_sessionId;
    if (!client || !client->IsAlive() || session.isEmpty()) {
        QTimer::singleShot(0, this, [this, method, done] {
            done({}, !m_nav.error.isEmpty() ? m_nav.error : QStringLiteral("No page for %1").arg(method));
        });
        return 0;
    }
    auto answer = [this, method, session, done](const QJsonObject& result, const QString& error) {
        if (error.isEmpty()) return done(result, {});
        // No answer, "Not attached to an active page" and the like: the page is no longer fit for use.
        m_pageFaulted = true;
        if (TDevToolsClient::IsNoAnswer(error)) return done({}, error);
        // A page that crashed or was closed meanwhile never answers: its own failure says why.
        if (m_sessionId != session)
            return done({}, !m_nav.error.isEmpty()
                                ? m_nav.error
                                : QStringLiteral("The page was closed during %1").arg(method));
        done({}, QStringLiteral("%1 failed: %2").arg(method, error));
    };
    try {
        return client->Send(method, params, session, this, std::move(answer), timeoutMs);
    } catch (const TBrowserError& e) {
        const QString why = QString::fromUtf8(e.what());
        QTimer::singleShot(0, this, [done, why] { done({}, why); });
    }
    return 0;
}

// A fresh page can land in a renderer that is dying (one that crashed or was killed a moment ago); it then
// crashes before the row's document arrives. That is no fault of the row: the page is opened again, after a
// pause that lets the browser clear the dead renderer away.
bool TBrowserHost::ReopenCrashedFreshPage(const QString& error) {
    if (!error.contains(QLatin1String("Target crashed")) || !m_nav.freshPage || m_nav.life.Answered() ||
        !m_nav.error.isEmpty() || m_nav.reopened >= kReopenLimit)
        return false;
    ++m_nav.reopened;
    m_nav.sent = false;
    m_nav.life.Resend();
    DropPage(true);
    m_setupRunning = true;  // a capture or a next Navigate waits for the page instead of opening another one
    QTimer::singleShot(m_bounds.reopenPauseMs * m_nav.reopened, m_pageScope.Context(), [this] {
        if (m_state != 0) StartPageSetup();
    });
    return true;
}

void TBrowserHost::DropPage(bool closeTarget) {
    m_pageScope.Renew();
    SetupEnded();
    if (m_client) {
        for (const QString& s : std::as_const(m_childSessions)) m_client->RemoveSessionHandler(s);
        if (!m_sessionId.isEmpty()) m_client->RemoveSessionHandler(m_sessionId);
    }
    if (closeTarget && !m_targetId.isEmpty())
        Post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_targetId}});
    m_childSessions.clear();
    m_sessionId.clear();
    m_targetId.clear();
    m_world.context = 0;
    ++m_world.generation;
    m_viewport = QSize();
    m_frames.Clear();
}

void TBrowserHost::BrowserDied(const QString& reason) {
    const QString url = m_nav.url;
    DropPage(false);
    if (m_client) disconnect(m_client.get(), nullptr, this, nullptr);
    m_client.reset();  // the next Navigate starts a new browser
    // A navigation that waits for the browser check of ReplacePage opens on a new browser instead.
    if (m_state != 0 && !(m_checkingBrowser && !m_nav.sent))
        Fail(QStringLiteral("%1 while %2 \"%3\"")
                 .arg(reason, m_state == 4 ? QStringLiteral("showing") : QStringLiteral("loading"), url));
}
