// The browser host's questions to its page and to the browser: commands on the page, scripts in this
// program's own world of its document, whether the page (or the browser) still answers, its memory.
#include "browser_host.h"

#include "browser_error.h"
#include "devtools_client.h"
#include "page_scripts.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimer>
#include <algorithm>
#include <utility>

void TBrowserHost::CheckAnswering(int boundMs, std::function<void(bool)> done) {
    if (m_link.BrowserGone() || m_link.sessionId.isEmpty()) {
        QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    AskAnswering({m_link.sessionId, m_link.documentScope.Context(), m_pageFaulted, boundMs}, boundMs, false,
                 std::move(done));
}

void TBrowserHost::AskAnswering(const AnswerCheck& check, int ms, bool last, std::function<void(bool)> done) {
    // Weakly: the handler waits in the client's own registry.
    const std::weak_ptr<TDevToolsClient> client = m_link.client;
    // Any answer will do, an error too: the page's main thread is free. A page that never completed has its
    // document's status and title read here, when its document came.
    Probe(PageScriptCall(TPageScript::StatusAndTitle), ms,
          [this, client, check, last, done](const QJsonObject& result, const TBrowserFailure& error) {
              const auto alive = client.lock();
              const bool gone = !alive || !alive->IsAlive() || m_link.sessionId != check.session;
              if (error.isEmpty() || (error.kind != TBrowserFailure::NoAnswer && !gone)) {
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
              if (m_link.client && !m_link.client->IsAlive() && m_nav.failure.isEmpty())
                  BrowserDied(m_link.client->DeathReason());
              if (gone || last) return done(false);  // OnPage has marked the page as faulted
              // A browser that answers nothing any more is ended at once (the row fails as at its death,
              // and may pass in the next one). In one that answers, a script that never lets go (an
              // endless loop) keeps the page from drawing: it is ended, and the page goes on as far as it
              // can.
              CheckBrowser([this, check, done](bool answers) {
                  if (!answers || m_link.sessionId != check.session) return done(false);
                  m_link.Post(QStringLiteral("Runtime.terminateExecution"), {}, m_link.sessionId);
                  AskAnswering(check, 2 * check.boundMs, true, done);
              });
          });
}

void TBrowserHost::MeasureMemory(int timeoutMs, std::function<void(qint64)> done) {
    if (m_link.sessionId.isEmpty() || m_link.BrowserGone()) {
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
    QStringList sessions{m_link.sessionId};
    sessions += m_frames.ChildSessions();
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
        m_link.Post(
            QStringLiteral("Runtime.getIsolateId"), {}, session,
            [heap, answered](const QJsonObject& r, const TBrowserFailure&) {
                heap->first = r.value(QStringLiteral("id")).toString();
                answered();
            },
            timeoutMs);
        m_link.Post(
            QStringLiteral("Runtime.getHeapUsage"), {}, session,
            [heap, answered](const QJsonObject& r, const TBrowserFailure& error) {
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
    m_link.Post(
        QStringLiteral("Browser.getVersion"), {}, {},
        [weak = std::weak_ptr<TDevToolsClient>(m_link.client), done](const QJsonObject&,
                                                                     const TBrowserFailure& error) {
            const auto stuck = weak.lock();
            if (!stuck || error.kind != TBrowserFailure::NoAnswer) return done(true);
            stuck->Terminate(QStringLiteral("Chromium stopped answering (%1)").arg(error.text));
            done(false);
        },
        m_bounds.browserCheckMs);
}

void TBrowserHost::PageSays(const QString& expression, bool otherwise, std::function<void(bool)> done) {
    Probe(expression, m_bounds.statusMs,
          [otherwise, done](const QJsonObject& r, const TBrowserFailure& error) {
              const QJsonValue value =
                  r.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
              done(error.isEmpty() && value.isBool() ? value.toBool() : otherwise);
          });
}

void TBrowserHost::InWorld(int timeoutMs, std::function<void(int, const TBrowserFailure&)> then) {
    if (m_link.sessionId.isEmpty() || m_link.BrowserGone()) {
        QTimer::singleShot(0, this, [this, then] {
            then(0, !m_nav.failure.isEmpty()
                        ? m_nav.failure
                        : TBrowserFailure(TBrowserFailure::Other, QStringLiteral("No page to ask")));
        });
        return;
    }
    if (m_world.context > 0) return then(m_world.context, {});
    const int generation = m_world.generation;
    const QString session = m_link.sessionId;
    m_link.Post(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), m_link.targetId}, {QStringLiteral("worldName"), TPageLink::OwnWorld()}},
        session,
        [this, generation, session, then](const QJsonObject& made, const TBrowserFailure& error) {
            const int context = made.value(QStringLiteral("executionContextId")).toInt();
            if (!error.isEmpty() || context <= 0)
                return then(0,
                            m_link.sessionId != session && !m_nav.failure.isEmpty()
                                ? m_nav.failure
                                : (error.isEmpty() ? TBrowserFailure(TBrowserFailure::Other,
                                                                     QStringLiteral("Chromium made no world"))
                                                   : error));
            if (generation == m_world.generation && session == m_link.sessionId) m_world.context = context;
            then(context, {});
        },
        timeoutMs);
}

void TBrowserHost::Probe(const QString& expression, int timeoutMs, Reply done, bool awaitPromise,
                         bool again) {
    const bool faultedBefore = m_pageFaulted;
    const int generation = m_world.generation;
    InWorld(timeoutMs, [=, this](int context, const TBrowserFailure& error) {
        if (!error.isEmpty()) {
            m_pageFaulted = true;  // as OnPage marks it
            return done({}, error);
        }
        QJsonObject params{{QStringLiteral("expression"), expression},
                           {QStringLiteral("contextId"), context},
                           {QStringLiteral("returnByValue"), true}};
        if (awaitPromise) params.insert(QStringLiteral("awaitPromise"), true);
        OnPage(QStringLiteral("Runtime.evaluate"), params, timeoutMs,
               [=, this](const QJsonObject& result, const TBrowserFailure& failure) {
                   if (!failure.isEmpty() && again && generation != m_world.generation &&
                       !m_link.sessionId.isEmpty()) {
                       m_pageFaulted = faultedBefore;
                       return Probe(expression, timeoutMs, done, awaitPromise, false);
                   }
                   done(result, failure);
               });
    });
}

void TBrowserHost::PostProbe(const QString& expression, bool awaitPromise, int timeoutMs,
                             const TReplyScope* scope, Reply handler) {
    QPointer<QObject> context = scope ? scope->Context() : this;
    InWorld(timeoutMs, [=, this](int world, const TBrowserFailure& error) {
        if (!context) return;
        if (!error.isEmpty()) return handler({}, error);
        QJsonObject params{{QStringLiteral("expression"), expression},
                           {QStringLiteral("contextId"), world},
                           {QStringLiteral("returnByValue"), true}};
        if (awaitPromise) params.insert(QStringLiteral("awaitPromise"), true);
        m_link.Post(QStringLiteral("Runtime.evaluate"), params, m_link.sessionId, handler, timeoutMs, scope);
    });
}

int TBrowserHost::OnPage(const QString& method, const QJsonObject& params, int timeoutMs, Reply done) {
    const std::shared_ptr<TDevToolsClient> client = m_link.client;
    const QString session = m_link.sessionId;
    if (!client || !client->IsAlive() || session.isEmpty()) {
        QTimer::singleShot(0, this, [this, method, done] {
            done({},
                 !m_nav.failure.isEmpty()
                     ? m_nav.failure
                     : TBrowserFailure(TBrowserFailure::Other, QStringLiteral("No page for %1").arg(method)));
        });
        return 0;
    }
    auto answer = [this, method, session, done](const QJsonObject& result, const TBrowserFailure& error) {
        if (error.isEmpty()) return done(result, {});
        // No answer, "Not attached to an active page" and the like: the page is no longer fit for use.
        m_pageFaulted = true;
        if (error.kind == TBrowserFailure::NoAnswer) return done({}, error);
        // A page that crashed or was closed meanwhile never answers: its own failure says why.
        if (m_link.sessionId != session)
            return done({},
                        !m_nav.failure.isEmpty()
                            ? m_nav.failure
                            : TBrowserFailure(TBrowserFailure::PageClosed,
                                              QStringLiteral("The page was closed during %1").arg(method)));
        done({}, error.Saying(QStringLiteral("%1 failed: %2").arg(method, error.text)));
    };
    try {
        return client->Send(method, params, session, this, std::move(answer), timeoutMs);
    } catch (const TBrowserError& e) {
        const TBrowserFailure why(e.Kind(), QString::fromUtf8(e.what()));
        QTimer::singleShot(0, this, [done, why] { done({}, why); });
    }
    return 0;
}
