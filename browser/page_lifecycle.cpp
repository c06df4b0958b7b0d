// The top document of a page's latest navigation.
#include "page_lifecycle.h"

#include <QJsonObject>

TPageLifecycle::TPageLifecycle(TPageLink& link, const TPageBounds& bounds) : m_link(link), m_bounds(bounds) {
    m_commitWatch.setSingleShot(true);
    connect(&m_commitWatch, &QTimer::timeout, this, [this] {
        if (m_answered && !m_shownSinceAnswer) Q_EMIT Held();
    });
}

void TPageLifecycle::SetUp(const TSessionSetUp& send) {
    send(QStringLiteral("Page.enable"), {});
    send(QStringLiteral("Page.setLifecycleEventsEnabled"), {{QStringLiteral("enabled"), true}});
}

void TPageLifecycle::Begin() {
    Resend();
    m_requestClock.invalidate();
    m_topUrl.clear();
}

void TPageLifecycle::Resend() {
    m_commitWatch.stop();
    m_answered = false;
    m_error.clear();
    m_loader.clear();
    m_loadedEarly.clear();
    m_shownLoader.clear();
    m_shownSinceAnswer = false;
}

void TPageLifecycle::Navigate(const QString& url, bool freshPage) {
    const QString session = m_link.sessionId;
    m_link.Post(
        QStringLiteral("Page.navigate"), {{QStringLiteral("url"), url}}, session,
        [this, session, freshPage](const QJsonObject& result, const TBrowserFailure& error) {
            if (session != m_link.sessionId) return;
            if (!error.isEmpty()) return Q_EMIT Refused(error);
            m_answered = true;
            const bool download = result.value(QStringLiteral("isDownload")).toBool();
            m_error = download ? QStringLiteral("download, not a page") : Str(result, "errorText");
            m_loader = Str(result, "loaderId");
            // No new document comes, or it has loaded already.
            if (m_loader.isEmpty() || download || m_error == QLatin1String("net::ERR_ABORTED") ||
                m_loadedEarly.contains(m_loader))
                return Q_EMIT Loaded();
            // A fresh page has no previous document that could hold it.
            if (!freshPage && m_shownLoader != m_loader) m_commitWatch.start(m_bounds.commitMs);
        },
        m_bounds.navigateMs, &m_link.documentScope);
}

void TPageLifecycle::LifecycleEvent(const QString& session, const QJsonObject& params) {
    if (!m_link.IsTopFrame(session, Str(params, "frameId"))) return;
    const QString name = Str(params, "name"), loader = Str(params, "loaderId");
    if (name == QLatin1String("load")) {
        if (!m_answered)
            m_loadedEarly.insert(loader);
        else if (loader == m_loader)
            Q_EMIT Loaded();
    } else if (name == QLatin1String("DOMContentLoaded")) {
        if (m_answered && loader == m_loader) Q_EMIT Parsed();
    }
}

void TPageLifecycle::RequestWillBeSent(const QString& session, const QJsonObject& params) {
    // The page's document has gone out to the network: from here on the row waits for its server, not for
    // the browser's processes to start.
    if (session == m_link.sessionId && Str(params, "type") == QLatin1String("Document") &&
        !m_requestClock.isValid())
        m_requestClock.start();
}

void TPageLifecycle::FrameNavigated(const QString& session, const QJsonObject& params, bool mayTakeOver) {
    const QJsonObject frame = params.value(QStringLiteral("frame")).toObject();
    if (!m_link.IsTopFrame(session, Str(frame, "id"))) return;
    // A page that could not be loaded shows Chromium's own error document: its address is the one that
    // could not be reached.
    const QString unreachable = Str(frame, "unreachableUrl");
    m_topUrl = unreachable.isEmpty() ? Str(frame, "url") + Str(frame, "urlFragment") : unreachable;
    const QString loader = Str(frame, "loaderId");
    m_shownLoader = loader;
    if (m_answered) m_shownSinceAnswer = true;
    // The top document was replaced by another one (a script or refresh moved on): that one counts now.
    if (mayTakeOver && m_answered && !loader.isEmpty() && loader != m_loader) {
        m_loader = loader;
        Q_EMIT TookOver();
    }
}
