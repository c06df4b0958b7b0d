// The browser host's page: the browser it runs in, the page opened and set up as the page options say (each
// room sends what it owns), its view's size.
#include "browser_host.h"

#include "browser_error.h"
#include "chromium_process.h"
#include "devtools_client.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <utility>

void TBrowserHost::EnsureBrowser() {
    if (!m_link.BrowserGone()) return;
    DropPage(false);
    if (m_link.client) disconnect(m_link.client.get(), nullptr, this, nullptr);
    m_link.client.reset();
    std::shared_ptr<TDevToolsClient> client = m_browser->Client();
    if (!client->IsAlive())
        throw TBrowserError(QCoreApplication::translate("bildoro", "Chromium quit right after its start: ") +
                                client->DeathReason(),
                            TBrowserFailure::BrowserGone);
    m_link.client = client;
    connect(client.get(), &TDevToolsClient::Died, this, &TBrowserHost::BrowserDied);
}

void TBrowserHost::StartPageSetup() {
    m_setupRunning = true;
    m_link.pageScope.Renew();
    auto failSetup = [this](const QString& step, const TBrowserFailure& error) {
        // A browser that does not even open a page within the bound is suspected of no longer answering.
        if (error.kind == TBrowserFailure::NoAnswer) m_pageFaulted = true;
        SetupEnded();
        Fail(error.Saying(QCoreApplication::translate("bildoro", "Chromium could not open a page (%1): %2")
                              .arg(step, error.text)));
    };
    m_link.Post(
        QStringLiteral("Target.createTarget"),
        {{QStringLiteral("url"), QStringLiteral("about:blank")}, {QStringLiteral("newWindow"), true}}, {},
        [this, failSetup](const QJsonObject& created, const TBrowserFailure& error) {
            if (!error.isEmpty()) return failSetup(QStringLiteral("Target.createTarget"), error);
            m_link.targetId = Str(created, "targetId");
            m_link.Post(
                QStringLiteral("Target.attachToTarget"),
                {{QStringLiteral("targetId"), m_link.targetId}, {QStringLiteral("flatten"), true}}, {},
                [this, failSetup](const QJsonObject& attached, const TBrowserFailure& error) {
                    if (!error.isEmpty()) return failSetup(QStringLiteral("Target.attachToTarget"), error);
                    m_link.sessionId = Str(attached, "sessionId");
                    if (!m_link.client) return;
                    m_link.client->WhenUserAgentKnown(
                        m_link.pageScope.Context(), m_bounds.setupMs,
                        [this, failSetup](const QString& userAgent, const TBrowserFailure& error) {
                            if (!error.isEmpty())
                                return failSetup(QStringLiteral("Browser.getVersion"), error);
                            m_network.SetBrowserAgent(userAgent);
                            m_viewport = QSize();
                            // The page's first document finds its set-up in force (the user agent, the
                            // headers, the consent script): a navigation sent at once may come first.
                            ConfigureSession(m_link.sessionId, true, [this] {
                                if (!m_setupRunning) return;
                                SetupEnded();
                                if (m_state != 0 && m_state != 4 && m_nav.failure.isEmpty() &&
                                    !m_life.Answered())
                                    SendNavigate();
                            });
                        });
                },
                m_bounds.setupMs, &m_link.pageScope);
        },
        m_bounds.setupMs, &m_link.pageScope);
}

void TBrowserHost::ConfigureSession(const QString& sessionId, bool topLevel,
                                    std::function<void()> configured) {
    if (!m_link.client) return;
    const QString session = sessionId;
    m_link.client->SetSessionHandler(session, this,
                                     [this, session](const QString& method, const QJsonObject& params) {
                                         HandleEvent(session, method, params);
                                     });
    // The answers still to come (one more until every command is sent); `configured` runs on the last.
    auto waiting = std::make_shared<int>(1);
    auto answered = [waiting, then = std::make_shared<std::function<void()>>(std::move(configured))] {
        if (--*waiting == 0 && *then) std::exchange(*then, nullptr)();
    };
    auto check = [this, topLevel, answered](const QString& method) {
        return [this, topLevel, method, answered](const QJsonObject&, const TBrowserFailure& error) {
            // A page that crashed at once is opened again: what it was sent no longer counts.
            if (ReopenCrashedFreshPage(error)) return;
            if (topLevel && !error.isEmpty() && error.kind != TBrowserFailure::BrowserGone &&
                error.kind != TBrowserFailure::NoAnswer)
                Fail(error.Saying(QStringLiteral("Chromium refused %1: %2").arg(method, error.text)), false);
            answered();
        };
    };
    const TSessionSetUp send = [&](const QString& method, const QJsonObject& params) {
        ++*waiting;
        m_link.Post(method, params, session, check(method), m_bounds.setupAnswersMs, &m_link.pageScope);
    };
    TPageLifecycle::SetUp(send);
    m_network.SetUp(send, topLevel);
    TPageFrames::SetUp(send);
    m_consent.SetUp(send);
    if (m_options.dark)
        send(QStringLiteral("Emulation.setEmulatedMedia"),
             {{QStringLiteral("features"),
               QJsonArray{QJsonObject{{QStringLiteral("name"), QStringLiteral("prefers-color-scheme")},
                                      {QStringLiteral("value"), QStringLiteral("dark")}}}}});
    if (topLevel) {
        if (m_options.mobile)
            send(QStringLiteral("Emulation.setTouchEmulationEnabled"),
                 {{QStringLiteral("enabled"), true}, {QStringLiteral("maxTouchPoints"), 5}});
        SendViewport();
    } else {
        TPageFrames::LetRun(send);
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

void TBrowserHost::SetPageOptions(const TPageOptions& options) {
    if (options == m_options) return;
    m_options = options;
    // The page open now was set up otherwise: the next navigation opens a fresh one.
    LeavePage();
}

void TBrowserHost::SendViewport() {
    const QSize size(m_width, m_height);
    m_link.Post(
        QStringLiteral("Emulation.setDeviceMetricsOverride"), ViewportParams(), m_link.sessionId,
        [this, size](const QJsonObject&, const TBrowserFailure& error) {
            // A page in a renderer that was just killed may never answer: the navigation goes on without.
            if (error.isEmpty() || error.kind == TBrowserFailure::BrowserGone ||
                error.kind == TBrowserFailure::NoAnswer || ReopenCrashedFreshPage(error))
                return;
            Fail(error.Saying(QStringLiteral("Chromium refused the view size %1 x %2: %3")
                                  .arg(size.width())
                                  .arg(size.height())
                                  .arg(error.text)),
                 false);
        },
        m_bounds.setupAnswersMs, &m_link.pageScope);
    m_viewport = size;
}

void TBrowserHost::ApplyViewport() {
    if (m_viewport == QSize(m_width, m_height)) return;
    // Commands of one session run in order: what is sent next finds the size in force.
    m_viewport = QSize(m_width, m_height);
    m_link.Post(QStringLiteral("Emulation.setDeviceMetricsOverride"), ViewportParams(), m_link.sessionId);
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
