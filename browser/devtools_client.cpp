// The DevTools protocol over one browser's transport: commands, replies, events, the browser's end.
#include "devtools_client.h"

#include "browser_error.h"
#include "devtools_transport.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonValue>
#include <QTimer>
#include <algorithm>
#include <utility>
#include <vector>

namespace {

// What the trace (BILDORO_DEVTOOLS_TRACE) may show of a message: header values, cookie values, credentials
// and request bodies are what the user handed over for one site, or what a site sent: each becomes "***".
QJsonValue MaskedForTrace(const QJsonValue& value, const QString& key = {}) {
    static const QStringList secret = {QStringLiteral("password"), QStringLiteral("username"),
                                       QStringLiteral("postData"), QStringLiteral("cookie"),
                                       QStringLiteral("authorization")};
    const QString masked = QStringLiteral("***");
    if (secret.contains(key, Qt::CaseInsensitive) && !value.isObject() && !value.isArray()) return masked;
    if (value.isArray()) {
        QJsonArray out;
        for (const QJsonValue& v : value.toArray()) {
            // Headers as name and value pairs, cookies as objects with a value.
            if (v.isObject() && (key == u"headers" || key == u"cookies")) {
                QJsonObject entry = v.toObject();
                if (entry.contains(u"value")) entry.insert(QStringLiteral("value"), masked);
                out.append(entry);
            } else {
                out.append(MaskedForTrace(v));
            }
        }
        return out;
    }
    if (!value.isObject()) return value;
    QJsonObject out = value.toObject();
    for (auto it = out.begin(); it != out.end(); ++it) {
        if ((key == u"headers" || key == u"cookies") && !it.value().isObject() && !it.value().isArray())
            it.value() = masked;
        else
            it.value() = MaskedForTrace(it.value(), it.key());
    }
    return out;
}

}  // namespace

QByteArray DevToolsTraceText(const QJsonObject& message) {
    return QJsonDocument(MaskedForTrace(message).toObject()).toJson(QJsonDocument::Compact).left(400);
}

TDevToolsClient::TDevToolsClient(std::unique_ptr<TDevToolsTransport> transport)
    : m_transport(std::move(transport)) {
    connect(m_transport.get(), &TDevToolsTransport::MessageReceived, this, &TDevToolsClient::HandleMessage);
    connect(m_transport.get(), &TDevToolsTransport::Exited, this, &TDevToolsClient::HandleExit);
}

TDevToolsClient::~TDevToolsClient() {
    m_sessions.clear();
    m_pending.clear();
    m_transport->Shutdown();
}

std::shared_ptr<TDevToolsClient> TDevToolsClient::Over(std::unique_ptr<TDevToolsTransport> transport) {
    return std::shared_ptr<TDevToolsClient>(new TDevToolsClient(std::move(transport)),
                                            &TDevToolsClient::Release);
}

void TDevToolsClient::Release(TDevToolsClient* client) {
    // Deleting it inside its own message dispatch would pull the floor away; it goes when the dispatch ends.
    if (client->m_dispatchDepth > 0)
        client->m_released = true;
    else
        delete client;
}

void TDevToolsClient::LeaveDispatch() {
    // Deleted from the event loop: the pipe reader that called us is still on the stack.
    if (--m_dispatchDepth == 0 && m_released) deleteLater();
}

bool TDevToolsClient::IsAlive() const {
    return m_deathReason.isEmpty() && m_transport->IsRunning();
}

qint64 TDevToolsClient::BrowserProcessId() const {
    return m_transport->ProcessId();
}

qint64 TDevToolsClient::GuardianProcessId() const {
    return m_transport->GuardianProcessId();
}

QString TDevToolsClient::ProfileDir() const {
    return m_transport->ProfileDir();
}

int TDevToolsClient::Send(const QString& method, const QJsonObject& params, const QString& sessionId,
                          QObject* context, ReplyHandler handler, int timeoutMs) {
    if (!IsAlive())
        throw TBrowserError(
            QStringLiteral("Cannot send %1: %2")
                .arg(method,
                     m_deathReason.isEmpty() ? QStringLiteral("Chromium is not running") : m_deathReason),
            TBrowserFailure::BrowserGone);
    const int id = m_nextId++;
    QJsonObject message{
        {QStringLiteral("id"), id}, {QStringLiteral("method"), method}, {QStringLiteral("params"), params}};
    if (!sessionId.isEmpty()) message.insert(QStringLiteral("sessionId"), sessionId);
    if (handler) {
        m_pending.insert(id, Pending{context, context != nullptr, std::move(handler), sessionId, method});
        if (timeoutMs > 0)
            QTimer::singleShot(timeoutMs, this, [this, id, method, timeoutMs] {
                FailPending(
                    id,
                    {TBrowserFailure::NoAnswer,
                     QStringLiteral("Chromium did not answer %1 within %2 ms").arg(method).arg(timeoutMs)});
            });
    }
    const QByteArray text = QJsonDocument(message).toJson(QJsonDocument::Compact);
    static const bool trace = qEnvironmentVariableIsSet("BILDORO_DEVTOOLS_TRACE");
    if (trace) qDebug("DevTools -> %s", DevToolsTraceText(message).constData());
    m_transport->SendMessage(text);
    return id;
}

bool TDevToolsClient::PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    EnterDispatch();  // a release meanwhile only marks us
    bool reached = done();
    while (!reached && IsAlive()) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0) break;
        m_transport->Pump(static_cast<int>(left));
        reached = done();
    }
    LeaveDispatch();
    return reached;
}

void TDevToolsClient::FailPending(int id, const TBrowserFailure& error) {
    auto it = m_pending.find(id);
    if (it == m_pending.end()) return;
    Pending pending = std::move(it.value());
    m_pending.erase(it);
    if (!pending.hasContext || pending.context) {
        EnterDispatch();
        Deliver([&] { pending.handler({}, error); });
        LeaveDispatch();
    }
}

void TDevToolsClient::Terminate(const QString& reason) {
    if (!IsAlive()) return;
    m_transport->Kill();
    HandleExit(reason);
}

void TDevToolsClient::SetSessionHandler(const QString& sessionId, QObject* context, EventHandler handler) {
    m_sessions.insert(sessionId, SessionHandler{context, context != nullptr, std::move(handler)});
}

void TDevToolsClient::RemoveSessionHandler(const QString& sessionId) {
    m_sessions.remove(sessionId);
}

void TDevToolsClient::AskUserAgent(int timeoutMs) {
    if (m_userAgentAsked) return;
    m_userAgentAsked = true;
    Send(
        QStringLiteral("Browser.getVersion"), {}, {}, nullptr,
        [this](const QJsonObject& result, const TBrowserFailure& error) {
            // Without an answer, the next page's set-up asks again.
            if (error.kind == TBrowserFailure::NoAnswer) {
                m_userAgentAsked = false;
                return;
            }
            QString ua = result.value(QStringLiteral("userAgent")).toString();
            ua.replace(QStringLiteral("HeadlessChrome"), QStringLiteral("Chrome"));
            m_userAgent = ua;
            m_userAgentKnown = true;
        },
        timeoutMs);
}

void TDevToolsClient::WhenUserAgentKnown(
    QObject* context, int timeoutMs, std::function<void(const QString&, const TBrowserFailure&)> handler) {
    if (m_userAgentKnown) {
        handler(m_userAgent, {});
        return;
    }
    if (!IsAlive()) return;  // the caller hears of the death through Died
    AskUserAgent(timeoutMs);
    // Replies come in order, so this one comes after the getVersion that tells the user agent.
    Send(
        QStringLiteral("Browser.getVersion"), {}, {}, context,
        [this, handler = std::move(handler)](const QJsonObject&, const TBrowserFailure& error) {
            if (error.kind == TBrowserFailure::NoAnswer) return handler({}, error);
            handler(m_userAgent, {});
        },
        timeoutMs);
}

void TDevToolsClient::Deliver(const std::function<void()>& call) {
    // Handlers run inside the event loop's dispatch of the pipe: nothing may be thrown through it.
    try {
        call();
    } catch (const std::exception& e) {
        qWarning("DevTools: a message handler failed: %s", e.what());
    } catch (...) {
        qWarning("DevTools: a message handler failed");
    }
}

void TDevToolsClient::HandleMessage(const QByteArray& message) {
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(message, &parseError);
    if (!doc.isObject()) {
        qWarning("DevTools: unreadable message from Chromium (%s)", qPrintable(parseError.errorString()));
        return;
    }
    const QJsonObject object = doc.object();
    static const bool trace = qEnvironmentVariableIsSet("BILDORO_DEVTOOLS_TRACE");
    if (trace) qDebug("DevTools <- %s", DevToolsTraceText(object).constData());
    EnterDispatch();
    const QJsonValue idValue = object.value(QStringLiteral("id"));
    if (!idValue.isUndefined()) {
        const int id = idValue.toInt();
        TBrowserFailure error;
        if (object.contains(QStringLiteral("error"))) {
            const QJsonObject e = object.value(QStringLiteral("error")).toObject();
            const int code = e.value(QStringLiteral("code")).toInt();
            QString text = e.value(QStringLiteral("message")).toString();
            if (text.isEmpty()) text = QStringLiteral("error %1").arg(code);
            // The protocol gives a page's crash no code of its own: the browser answers what the page still
            // owed with this message (and tells Inspector.targetCrashed).
            error = {text == QLatin1String("Target crashed") ? TBrowserFailure::PageCrashed
                                                             : TBrowserFailure::Protocol,
                     text, code};
        }
        // A reply nobody waits for (sent without a handler, or its wait gave up) is dropped here.
        if (auto it = m_pending.find(id); it != m_pending.end()) {
            Pending pending = std::move(it.value());
            m_pending.erase(it);
            if (!pending.hasContext || pending.context)
                Deliver([&] { pending.handler(object.value(QStringLiteral("result")).toObject(), error); });
        }
    } else {
        const QString method = object.value(QStringLiteral("method")).toString();
        const QJsonObject params = object.value(QStringLiteral("params")).toObject();
        // An event cut off for its size (TChromiumProcess) is told on only where the page waits for an
        // answer to it: a dialog, a paused request. Its other fields are gone.
        static const QStringList answered = {QStringLiteral("Page.javascriptDialogOpening"),
                                             QStringLiteral("Fetch.requestPaused"),
                                             QStringLiteral("Fetch.authRequired")};
        if (object.value(QStringLiteral("cut")).toBool() && !answered.contains(method)) {
            qWarning("DevTools: an event %s too large to take was dropped", qPrintable(method.left(100)));
            LeaveDispatch();
            return;
        }
        // A session's end names it: the browser tells a page's, the parent's session a frame's or worker's.
        const QString ended = method == QLatin1String("Target.detachedFromTarget")
                                  ? params.value(QStringLiteral("sessionId")).toString()
                                  : QString();
        // The event goes to the session it came on; the browser's word of a page's end to the page's own.
        QString session = object.value(QStringLiteral("sessionId")).toString();
        if (session.isEmpty()) session = ended;
        if (auto it = m_sessions.find(session); !session.isEmpty() && it != m_sessions.end()) {
            SessionHandler target = it.value();  // a copy: the handler may remove itself
            if (!target.hasContext || target.context) Deliver([&] { target.handler(method, params); });
        }
        // After the handler, which learns first that its page (or frame) is gone.
        if (!ended.isEmpty()) SessionEnded(ended);
    }
    LeaveDispatch();
}

void TDevToolsClient::SessionEnded(const QString& sessionId) {
    m_sessions.remove(sessionId);
    // Commands of a session that is gone are never answered: their senders hear of it now, oldest first.
    std::vector<std::pair<int, QString>> gone;  // id and method
    for (auto it = m_pending.cbegin(); it != m_pending.cend(); ++it)
        if (it->sessionId == sessionId) gone.emplace_back(it.key(), it->method);
    std::sort(gone.begin(), gone.end());
    for (const auto& [id, what] : gone)
        FailPending(id,
                    {TBrowserFailure::PageClosed, QStringLiteral("The page was closed during %1").arg(what)});
}

void TDevToolsClient::HandleExit(const QString& reason) {
    m_deathReason = reason.isEmpty() ? QStringLiteral("Chromium exited") : reason;
    EnterDispatch();
    // Pending commands will never be answered: tell their senders now, oldest first.
    QList<int> ids = m_pending.keys();
    std::sort(ids.begin(), ids.end());
    for (int id : ids) {
        auto it = m_pending.find(id);
        if (it == m_pending.end()) continue;
        Pending pending = std::move(it.value());
        m_pending.erase(it);
        if (!pending.hasContext || pending.context)
            Deliver([&] { pending.handler({}, {TBrowserFailure::BrowserGone, m_deathReason}); });
    }
    Q_EMIT Died(m_deathReason);
    LeaveDispatch();
}
