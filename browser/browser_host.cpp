// The hidden browser view WB1: one page of the shared headless Chromium, driven over DevTools. Here: the
// navigation, the rooms' events by their method, and the page's end.
#include "browser_host.h"

#include "browser_error.h"
#include "chromium_process.h"
#include "devtools_client.h"
#include "page_scripts.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <utility>

namespace {

// How often a fresh page that crashed while it was being set up is opened again, before its row fails.
constexpr int kReopenLimit = 3;

}  // namespace

TBrowserHost::TBrowserHost(std::shared_ptr<TBrowser> browser, QObject* parent)
    : QObject(parent),
      m_browser(std::move(browser)),
      m_link(this),
      m_network(m_link, m_options, [this] { m_settle.Check(); }),
      m_frames(m_link, [this](const QString& session) { ConfigureSession(session, false); }),
      m_life(m_link, m_bounds),
      m_consent(m_link, m_bounds),
      m_settle(m_network, [this](const QString& expression, int boundMs, const TReplyScope& scope,
                                 std::function<void()> answered) {
          if (m_link.sessionId.isEmpty() || m_link.BrowserGone()) return false;
          // The question outlives the wait, which ends at its own bound: its bound only frees the command.
          PostProbe(expression, true, boundMs + m_bounds.statusMs, &scope,
                    [answered](const QJsonObject&, const TBrowserFailure&) { answered(); });
          return true;
      }) {
    connect(&m_settle, &TPageSettle::Settled, this, &TBrowserHost::Settled);
    connect(&m_frames, &TPageFrames::BeforeNavigate2, this, &TBrowserHost::BeforeNavigate2);
    connect(&m_frames, &TPageFrames::DocumentComplete, this, &TBrowserHost::DocumentComplete);
    connect(&m_consent, &TPageConsent::Changed, this, &TBrowserHost::ConsentChanged);
    connect(&m_life, &TPageLifecycle::Parsed, this, [this] {
        if (m_state == 1) SetState(3);
    });
    connect(&m_life, &TPageLifecycle::Loaded, this, &TBrowserHost::BeginFinish);
    connect(&m_life, &TPageLifecycle::TookOver, this, &TBrowserHost::DocumentTakenOver);
    connect(&m_life, &TPageLifecycle::Held, this, &TBrowserHost::PreviousDocumentHolds);
    connect(&m_life, &TPageLifecycle::Refused, this, &TBrowserHost::NavigationRefused);
    RouteEvents();
}

TBrowserHost::~TBrowserHost() {
    m_link.documentScope.Renew();
    DropPage(true);
    m_link.client.reset();
}

void TBrowserHost::RouteEvents() {
    auto to = [](auto* room, auto event) -> EventRoute {
        return [room, event](const QString& session, const QJsonObject& params) {
            (room->*event)(session, params);
        };
    };
    m_routes = {
        // The network: requests under way, the user's headers and credentials.
        {QStringLiteral("Network.requestWillBeSent"),
         [this](const QString& session, const QJsonObject& params) {
             m_life.RequestWillBeSent(session, params);
             m_network.RequestWillBeSent(session, params);
         }},
        {QStringLiteral("Network.loadingFinished"), to(&m_network, &TPageNetwork::LoadingEnded)},
        {QStringLiteral("Network.loadingFailed"), to(&m_network, &TPageNetwork::LoadingEnded)},
        {QStringLiteral("Fetch.requestPaused"), to(&m_network, &TPageNetwork::RequestPaused)},
        {QStringLiteral("Fetch.authRequired"), to(&m_network, &TPageNetwork::AuthRequired)},
        // The navigation's document (a document's parsing also ends its request).
        {QStringLiteral("Page.lifecycleEvent"),
         [this](const QString& session, const QJsonObject& params) {
             m_network.LifecycleEvent(session, params);
             m_life.LifecycleEvent(session, params);
         }},
        // Frames, and the documents they show.
        {QStringLiteral("Page.frameStartedNavigating"), to(&m_frames, &TPageFrames::StartedNavigating)},
        {QStringLiteral("Page.frameNavigated"),
         [this](const QString& session, const QJsonObject& params) {
             m_frames.Navigated(session, params);
             if (m_link.IsTopFrame(session, Str(params.value(QStringLiteral("frame")).toObject(), "id")))
                 NewTopDocument();
             // A top document that takes over renews the document's scope first, so that its consent
             // library, listened to as that of each document of this navigation (and its frames), is heard.
             m_life.FrameNavigated(session, params, m_nav.failure.isEmpty());
             if (m_state != 0) m_consent.FrameNavigated(session, params);
         }},
        {QStringLiteral("Page.frameStoppedLoading"), to(&m_frames, &TPageFrames::StoppedLoading)},
        {QStringLiteral("Page.frameDetached"), to(&m_frames, &TPageFrames::FrameDetached)},
        {QStringLiteral("Target.attachedToTarget"), to(&m_frames, &TPageFrames::Attached)},
        {QStringLiteral("Target.detachedFromTarget"),
         [this](const QString& session, const QJsonObject& params) {
             const QString detached = Str(params, "sessionId");
             if (detached == m_link.sessionId) return PageClosedByBrowser();
             // The frame's requests end with it, unreported.
             if (m_frames.Detached(session, params)) m_network.SessionGone(detached);
         }},
        // The page itself.
        {QStringLiteral("Page.javascriptDialogOpening"),
         [this](const QString& session, const QJsonObject&) {
             // The page waits until the dialog is answered; nobody is there to see it.
             m_link.Post(QStringLiteral("Page.handleJavaScriptDialog"), {{QStringLiteral("accept"), true}},
                         session);
         }},
        {QStringLiteral("Inspector.targetCrashed"),
         [this](const QString& session, const QJsonObject&) {
             if (session == m_link.sessionId) RendererCrashed();
         }},
    };
}

void TBrowserHost::HandleEvent(const QString& sessionId, const QString& method, const QJsonObject& params) {
    if (const auto route = m_routes.constFind(method); route != m_routes.cend()) (*route)(sessionId, params);
}

void TBrowserHost::SetWidth(int width) {
    m_width = width;
}

void TBrowserHost::SetHeight(int height) {
    m_height = height;
}

qint64 TBrowserHost::BrowserProcessId() const {
    return m_link.client ? m_link.client->BrowserProcessId() : 0;
}

int TBrowserHost::ReadyState() const {
    if (!m_nav.failure.isEmpty()) throw TBrowserError(m_nav.failure);
    return m_state;
}

void TBrowserHost::SetState(int state) {
    if (m_state == state) return;
    m_state = state;
    Q_EMIT ReadyStateChanged();
}

void TBrowserHost::Fail(const TBrowserFailure& failure, bool passes) {
    if (!m_nav.failure.isEmpty()) return;
    m_nav.failure = failure;
    m_nav.failurePasses = passes;
    Q_EMIT ReadyStateChanged();
}

void TBrowserHost::Navigate(const QString& url) {
    m_nav = Navigation{};
    m_nav.url = url;
    m_link.documentScope.Renew();  // what the navigations before still send is dropped
    m_life.Begin();
    m_network.BeginNavigation(url);
    m_consent.Reset();
    m_settle.Clear();
    m_pageFaulted = false;
    SetState(1);
    if (!m_checkingBrowser) StartNavigation();  // else once the browser check has ended (ReplacePage)
}

void TBrowserHost::StartNavigation() {
    try {
        EnsureBrowser();
        m_nav.freshPage = m_link.sessionId.isEmpty();
        if (!m_link.sessionId.isEmpty())
            SendNavigate();
        else if (!m_setupRunning)
            StartPageSetup();  // navigates to m_nav.url once the page is ready
    } catch (const TBrowserError& e) {
        Fail({e.Kind(), QString::fromStdString(e.what())});
        throw;
    }
}

void TBrowserHost::SendNavigate() {
    if (m_viewport != QSize(m_width, m_height)) SendViewport();
    m_nav.sent = true;
    m_nav.sentClock.start();
    m_network.BeforeNavigate(m_bounds.setupAnswersMs,
                             [this] { m_life.Navigate(m_nav.url, m_nav.freshPage); });
}

void TBrowserHost::ResumeNavigation() {
    if (m_state == 0 || m_state == 4 || m_nav.sent || !m_nav.failure.isEmpty() || m_setupRunning) return;
    try {
        StartNavigation();
    } catch (const TBrowserError&) {
        // The navigation has failed with it (ReadyState raises it).
    }
}

void TBrowserHost::NavigationRefused(const TBrowserFailure& error) {
    // A browser that died meanwhile is reported by BrowserDied, as a failure that may pass.
    if (error.kind == TBrowserFailure::BrowserGone || ReopenCrashedFreshPage(error)) return;
    // Not even the longest page bound brought an answer: the page is stuck, and may load another time.
    if (error.kind == TBrowserFailure::NoAnswer) {
        m_pageFaulted = true;
        return Fail(error);
    }
    Fail(error.Saying(QStringLiteral("Chromium refused to load \"%1\": %2").arg(m_nav.url, error.text)),
         false);
}

void TBrowserHost::DocumentTakenOver() {
    m_link.documentScope.Renew();  // a status query of the replaced document no longer finishes anything
    m_nav.finishing = false;
    m_nav.httpStatus = 0;
    SetState(1);
}

void TBrowserHost::PreviousDocumentHolds() {
    if (m_state != 1 || !m_nav.failure.isEmpty()) return;
    // The browser is ready to show the document, but the page's previous document does not let go (a handler
    // of its unload or pagehide that runs without end holds the page's process): the row goes on in a fresh
    // page, once.
    m_nav.previousDocumentHeld = true;
    m_link.documentScope.Renew();  // what the held navigation still sends no longer counts
    DropPage(true);
    m_network.Clear();
    m_nav.sent = false;
    m_life.Resend();
    m_nav.freshPage = true;
    StartPageSetup();
}

void TBrowserHost::NewTopDocument() {
    // This program's world in it is made anew when needed.
    m_world.context = 0;
    ++m_world.generation;
    // Chromium drops a screenshot of the document it replaces without a word: it is taken again now, not
    // after its bound (a page that refreshes without end would hold every attempt).
    if (m_screenshotId != 0 && m_link.client) {
        m_screenshotLost = true;
        m_link.client->GiveUp(
            std::exchange(m_screenshotId, 0),
            {TBrowserFailure::Other, QStringLiteral("the page replaced its document meanwhile")});
    }
}

void TBrowserHost::BeginFinish() {
    if (m_nav.finishing || m_state == 4) return;
    m_nav.finishing = true;
    auto finish = [this](int status, const QString& title) {
        if (m_state == 4 || !m_nav.failure.isEmpty()) return;
        m_nav.httpStatus = status;
        m_nav.title = title.left(1000);
        m_nav.finishing = false;
        m_state = 4;
        Q_EMIT DocumentComplete(m_life.TopUrl().isEmpty() ? m_nav.url : m_life.TopUrl());
        Q_EMIT ReadyStateChanged();
    };
    PostProbe(
        PageScriptCall(TPageScript::StatusAndTitle), false, m_bounds.statusMs, &m_link.documentScope,
        [finish](const QJsonObject& result, const TBrowserFailure&) {
            const QJsonArray value =
                result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value")).toArray();
            finish(value.at(0).toInt(), value.at(1).toString());
        });
}

bool TBrowserHost::ConsentPending() const {
    if (!m_consent.Enabled() || m_link.sessionId.isEmpty() || !m_nav.failure.isEmpty()) return false;
    return m_consent.State().Pending();
}

void TBrowserHost::StartSettle(int boundMs) {
    m_settle.Start(boundMs);
}

void TBrowserHost::StopLoading() {
    if (m_link.sessionId.isEmpty()) return;
    m_link.Post(QStringLiteral("Page.stopLoading"), {}, m_link.sessionId);
}

void TBrowserHost::PageClosedByBrowser() {
    const QString url = m_nav.url;
    DropPage(false);
    Fail({TBrowserFailure::PageClosed,
          QCoreApplication::translate("bildoro", "The page was closed by Chromium while showing \"%1\"")
              .arg(url)});
}

void TBrowserHost::RendererCrashed() {
    if (ReopenCrashedFreshPage({TBrowserFailure::PageCrashed, QStringLiteral("Target crashed")})) return;
    const QString url = m_nav.url;
    m_nav.crashed = true;
    DropPage(true);
    Fail({TBrowserFailure::PageCrashed,
          QCoreApplication::translate("bildoro", "The page crashed in Chromium while showing \"%1\"")
              .arg(url)});
}

// A fresh page can land in a renderer that is dying (one that crashed or was killed a moment ago); it then
// crashes before the row's document arrives. That is no fault of the row: the page is opened again, after a
// pause that lets the browser clear the dead renderer away.
bool TBrowserHost::ReopenCrashedFreshPage(const TBrowserFailure& error) {
    if (error.kind != TBrowserFailure::PageCrashed || !m_nav.freshPage || m_life.Answered() ||
        !m_nav.failure.isEmpty() || m_nav.reopened >= kReopenLimit)
        return false;
    ++m_nav.reopened;
    m_nav.sent = false;
    m_life.Resend();
    DropPage(true);
    m_setupRunning = true;  // a capture or a next Navigate waits for the page instead of opening another one
    QTimer::singleShot(m_bounds.reopenPauseMs * m_nav.reopened, m_link.pageScope.Context(), [this] {
        if (m_state != 0) StartPageSetup();
    });
    return true;
}

void TBrowserHost::ReplacePage() {
    std::shared_ptr<TDevToolsClient> client = m_link.client;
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
    if (m_checkingBrowser || m_link.sessionId.isEmpty()) return;
    DropPage(true);
}

void TBrowserHost::EndPage(const QString& reason) {
    if (m_link.sessionId.isEmpty()) return;
    DropPage(true);
    Fail({TBrowserFailure::Other, reason}, false);
}

void TBrowserHost::DropPage(bool closeTarget) {
    m_link.pageScope.Renew();
    SetupEnded();
    m_frames.Clear();
    if (m_link.client && !m_link.sessionId.isEmpty()) m_link.client->RemoveSessionHandler(m_link.sessionId);
    if (closeTarget && !m_link.targetId.isEmpty())
        m_link.Post(QStringLiteral("Target.closeTarget"), {{QStringLiteral("targetId"), m_link.targetId}});
    m_link.sessionId.clear();
    m_link.targetId.clear();
    m_world.context = 0;
    ++m_world.generation;
    m_viewport = QSize();
}

void TBrowserHost::BrowserDied(const QString& reason) {
    const QString url = m_nav.url;
    DropPage(false);
    if (m_link.client) disconnect(m_link.client.get(), nullptr, this, nullptr);
    m_link.client.reset();  // the next Navigate starts a new browser
    // A navigation that waits for the browser check of ReplacePage opens on a new browser instead.
    if (m_state != 0 && !(m_checkingBrowser && !m_nav.sent))
        Fail({TBrowserFailure::BrowserGone,
              QStringLiteral("%1 while %2 \"%3\"")
                  .arg(reason, m_state == 4 ? QStringLiteral("showing") : QStringLiteral("loading"), url)});
}
