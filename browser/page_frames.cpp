// A page's frames: child sessions as they come and go, and the frames of the top document.
#include "page_frames.h"

#include <QJsonObject>
#include <utility>

TPageFrames::TPageFrames(TPageLink& link, std::function<void(const QString&)> setUpFrame)
    : m_link(link), m_setUpFrame(std::move(setUpFrame)) {}

void TPageFrames::SetUp(const TSessionSetUp& send) {
    send(QStringLiteral("Target.setAutoAttach"), {{QStringLiteral("autoAttach"), true},
                                                  {QStringLiteral("waitForDebuggerOnStart"), true},
                                                  {QStringLiteral("flatten"), true}});
}

void TPageFrames::LetRun(const TSessionSetUp& send) {
    send(QStringLiteral("Runtime.runIfWaitingForDebugger"), {});
}

void TPageFrames::Clear() {
    if (m_link.client)
        for (const QString& s : std::as_const(m_childSessions)) m_link.client->RemoveSessionHandler(s);
    m_childSessions.clear();
    m_urls.clear();
}

void TPageFrames::Attached(const QString&, const QJsonObject& params) {
    const QString child = Str(params, "sessionId");
    const QString type = Str(params.value(QStringLiteral("targetInfo")).toObject(), "type");
    m_childSessions.insert(child);
    if (type == QLatin1String("iframe")) {
        m_setUpFrame(child);
    } else {
        // Workers: nothing to watch (their requests already carry the page's agent); only let them run.
        m_link.Post(QStringLiteral("Runtime.runIfWaitingForDebugger"), {}, child);
    }
}

bool TPageFrames::Detached(const QString&, const QJsonObject& params) {
    // The client has failed the session's commands and dropped its handler.
    return m_childSessions.remove(Str(params, "sessionId"));
}

void TPageFrames::StartedNavigating(const QString&, const QJsonObject& params) {
    Q_EMIT BeforeNavigate2(Str(params, "url"));
}

void TPageFrames::Navigated(const QString& session, const QJsonObject& params) {
    const QJsonObject frame = params.value(QStringLiteral("frame")).toObject();
    // A new top document takes the frames of the old one with it.
    if (m_link.IsTopFrame(session, Str(frame, "id"))) m_urls.clear();
    m_urls.insert(Str(frame, "id"), Str(frame, "url") + Str(frame, "urlFragment"));
}

void TPageFrames::StoppedLoading(const QString&, const QJsonObject& params) {
    const QString frameId = Str(params, "frameId");
    if (frameId != m_link.targetId && m_urls.contains(frameId))
        Q_EMIT DocumentComplete(m_urls.value(frameId));
}

void TPageFrames::FrameDetached(const QString&, const QJsonObject& params) {
    // "swap": the frame moved to a process (and target) of its own and lives on there.
    if (Str(params, "reason") != QLatin1String("swap")) m_urls.remove(Str(params, "frameId"));
}
