// The DevTools protocol over one browser's transport: commands with ids, replies matched to them, events by
// session.
#pragma once

#include "bounds.h"
#include "browser_error.h"

#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>

class TDevToolsTransport;

// A message as the trace (BILDORO_DEVTOOLS_TRACE) prints it: its first 400 characters, with the values of
// headers and cookies, credentials and request bodies shown as "***".
QByteArray DevToolsTraceText(const QJsonObject& message);

class TDevToolsClient : public QObject {
    Q_OBJECT
  public:
    // result is the command's "result" object; error is empty on success, else what kind of failure the
    // command met (the browser's error with its code, no answer within its bound, its page closed or
    // crashed, the browser gone) and the text that says so.
    using ReplyHandler = std::function<void(const QJsonObject& result, const TBrowserFailure& error)>;
    using EventHandler = std::function<void(const QString& method, const QJsonObject& params)>;

    // A client over a transport that is already running (Chromium's pipe, a test's in-memory browser). Sends
    // nothing by itself. When the last reference goes while a message is being handled, the client (and the
    // transport with its browser) ends from the event loop.
    static std::shared_ptr<TDevToolsClient> Over(std::unique_ptr<TDevToolsTransport> transport);

    ~TDevToolsClient() override;

    bool IsAlive() const;
    // Why the browser is gone ("Chromium exited", ...); empty while it runs.
    QString DeathReason() const { return m_deathReason; }
    qint64 BrowserProcessId() const;
    qint64 GuardianProcessId() const;
    QString ProfileDir() const;

    // Sends a command, with sessionId when not empty; returns its id. The handler runs once: when the reply
    // arrives (an error of the browser: Protocol, or PageCrashed for a page that crashed meanwhile), when
    // the browser dies (BrowserGone), when the command's session is detached (PageClosed), or when
    // timeoutMs (if positive) pass without a reply (NoAnswer); a reply that comes later is dropped. It runs
    // only while context is alive (null context: always). Without a handler nobody waits for the reply, and
    // it is dropped when it comes. Throws TBrowserError (BrowserGone) when the browser is not running.
    int Send(const QString& method, const QJsonObject& params = {}, const QString& sessionId = {},
             QObject* context = nullptr, ReplyHandler handler = {}, int timeoutMs = 0);
    // Ends a browser that no longer answers: every pending command is answered with `reason`, and Died is
    // emitted. Nothing when the browser has gone already.
    void Terminate(const QString& reason);
    // Answers command `id` with `error` now: for a command the browser dropped without a word (a screenshot
    // of a document that was replaced meanwhile). Nothing when it was answered.
    void GiveUp(int id, const TBrowserFailure& error) { FailPending(id, error); }
    // Handles traffic without the event loop until done() holds, the browser dies, or timeoutMs passed.
    // Returns done(). For tools and tests that wait without an event loop; the program's own waits run in
    // the event loop.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs);

    // Events of a session (those whose message carries it, and the browser's Target.detachedFromTarget
    // about it) go to its handler while context lives. A session's end (Target.detachedFromTarget naming
    // it, from the browser for a page, on its parent's session for a frame or a worker) fails its pending
    // commands (PageClosed) and removes its handler, after the handler that the event went to.
    void SetSessionHandler(const QString& sessionId, QObject* context, EventHandler handler);
    void RemoveSessionHandler(const QString& sessionId);

    // Commands whose reply a handler still waits for.
    int PendingReplyCount() const { return static_cast<int>(m_pending.size()); }

    // Asks the browser for its own user agent, right after the start (the pages' set-up needs it); asked
    // again later when no answer came within timeoutMs.
    void AskUserAgent(int timeoutMs = TPageBounds{}.setupMs);
    // The browser's own user agent, "HeadlessChrome" reading "Chrome" as the browser with a window sends it.
    // Calls back at once when known, else when the browser has told it (empty text if it answered with an
    // error), or with the failure when it did not answer within timeoutMs; never when the browser has died
    // already.
    void WhenUserAgentKnown(
        QObject* context, int timeoutMs,
        std::function<void(const QString& userAgent, const TBrowserFailure& error)> handler);

  Q_SIGNALS:
    // The browser exited or crashed; every pending command has been answered with an error before this.
    void Died(const QString& reason);

  private:
    explicit TDevToolsClient(std::unique_ptr<TDevToolsTransport> transport);
    static void Release(TDevToolsClient* client);
    static void Deliver(const std::function<void()>& call);
    void HandleMessage(const QByteArray& message);
    void HandleExit(const QString& reason);
    void EnterDispatch() { ++m_dispatchDepth; }
    void LeaveDispatch();

    struct Pending {
        QPointer<QObject> context;
        bool hasContext = false;
        ReplyHandler handler;
        QString sessionId;
        QString method;
    };
    // Answers pending command `id` with `error` (no result), if it still waits.
    void FailPending(int id, const TBrowserFailure& error);
    // A session has ended: its commands are answered with PageClosed, and its handler goes.
    void SessionEnded(const QString& sessionId);
    struct SessionHandler {
        QPointer<QObject> context;
        bool hasContext = false;
        EventHandler handler;
    };

    std::unique_ptr<TDevToolsTransport> m_transport;
    int m_nextId = 1;
    QHash<int, Pending> m_pending;  // the one registry of replies someone waits for, by command id
    QHash<QString, SessionHandler> m_sessions;
    QString m_userAgent;
    bool m_userAgentKnown = false;
    bool m_userAgentAsked = false;
    QString m_deathReason;
    int m_dispatchDepth = 0;
    bool m_released = false;
};
