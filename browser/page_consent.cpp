// The consent rule library's side in a page's host.
#include "page_consent.h"

#include <QJsonArray>
#include <QJsonObject>

TPageConsent::TPageConsent(TPageLink& link, const TPageBounds& bounds) : m_link(link), m_bounds(bounds) {}

void TPageConsent::SetUp(const TSessionSetUp& send) const {
    // The library runs in this program's own world of each document, where the page cannot reach it; its
    // messages are asked for there (StartPoll).
    if (m_enabled && !ConsentScript().isEmpty())
        send(QStringLiteral("Page.addScriptToEvaluateOnNewDocument"),
             {{QStringLiteral("source"), ConsentScript()},
              {QStringLiteral("worldName"), TPageLink::OwnWorld()}});
}

void TPageConsent::FrameNavigated(const QString& session, const QJsonObject& params) {
    const QString frameId = Str(params.value(QStringLiteral("frame")).toObject(), "id");
    if (m_enabled && !frameId.isEmpty()) StartPoll(session, frameId);
}

void TPageConsent::StartPoll(const QString& session, const QString& frameId) {
    m_link.Post(
        QStringLiteral("Page.createIsolatedWorld"),
        {{QStringLiteral("frameId"), frameId}, {QStringLiteral("worldName"), TPageLink::OwnWorld()}}, session,
        [this, session](const QJsonObject& made, const TBrowserFailure& error) {
            const int context = made.value(QStringLiteral("executionContextId")).toInt();
            if (!error.isEmpty() || context <= 0) return;
            m_state.DocumentCreated(session + u' ' + QString::number(context));
            Poll(session, context);
        },
        m_bounds.statusMs, &m_link.documentScope);
}

void TPageConsent::Poll(const QString& session, int context) {
    // Answered once the library has said something, or with nothing after its wait; the document's end
    // answers it with an error, and the navigation's end drops it. A renderer too busy to answer even its
    // wait's end is asked again: what the library says meanwhile goes to the question asked last.
    m_link.Post(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"), ConsentNextExpression(m_bounds.consentPollMs)},
         {QStringLiteral("contextId"), context},
         {QStringLiteral("awaitPromise"), true},
         {QStringLiteral("returnByValue"), true}},
        session,
        [this, session, context](const QJsonObject& result, const TBrowserFailure& error) {
            if (!error.isEmpty() && error.kind != TBrowserFailure::NoAnswer) return;
            const QJsonValue value =
                result.value(QStringLiteral("result")).toObject().value(QStringLiteral("value"));
            // A document without the bridge answers with an exception, not a list: it is not asked again.
            if (error.isEmpty() && !value.isArray()) return;
            for (const QJsonValue& m : value.toArray()) Take(session, context, m.toString());
            Poll(session, context);
        },
        m_bounds.consentPollMs + m_bounds.statusMs, &m_link.documentScope);
}

void TPageConsent::Take(const QString& session, int context, const QString& payload) {
    const TConsentState::Reply reply = m_state.Take(session + u' ' + QString::number(context), payload);
    if (!reply.evaluate.isEmpty())
        m_link.Post(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), reply.evaluate}, {QStringLiteral("contextId"), context}},
                    session);
    if (!reply.pageWorldCode.isEmpty()) RunInPageWorld(session, context, reply.pageWorldCode, reply.evalId);
    if (reply.changed) Q_EMIT Changed();
}

void TPageConsent::RunInPageWorld(const QString& session, int context, const QString& code,
                                  const QJsonValue& evalId) {
    const QString ownWorld = TPageLink::OwnWorld();
    // The page's world of the document is reached through the document itself: taken in this program's
    // world, it is resolved anew in the page's own (the browser's default for a node).
    auto answer = [this, session, context, evalId, ownWorld](bool result) {
        m_link.Post(QStringLiteral("Runtime.evaluate"),
                    {{QStringLiteral("expression"), ConsentEvalAnswer(evalId, result)},
                     {QStringLiteral("contextId"), context}},
                    session, {}, 0, &m_link.documentScope);
        m_link.Post(QStringLiteral("Runtime.releaseObjectGroup"), {{QStringLiteral("objectGroup"), ownWorld}},
                    session);
    };
    auto value = [](const QJsonObject& r, const char* key) {
        return r.value(QStringLiteral("result")).toObject().value(QLatin1String(key));
    };
    const int bound = m_bounds.statusMs;
    const TReplyScope* scope = &m_link.documentScope;
    m_link.Post(
        QStringLiteral("Runtime.evaluate"),
        {{QStringLiteral("expression"), QStringLiteral("document")},
         {QStringLiteral("contextId"), context},
         {QStringLiteral("objectGroup"), ownWorld}},
        session,
        [=, this](const QJsonObject& r, const TBrowserFailure& error) {
            if (!error.isEmpty()) return answer(false);
            m_link.Post(
                QStringLiteral("DOM.describeNode"), {{QStringLiteral("objectId"), value(r, "objectId")}},
                session,
                [=, this](const QJsonObject& node, const TBrowserFailure& error) {
                    if (!error.isEmpty()) return answer(false);
                    m_link.Post(
                        QStringLiteral("DOM.resolveNode"),
                        {{QStringLiteral("backendNodeId"), node.value(QStringLiteral("node"))
                                                               .toObject()
                                                               .value(QStringLiteral("backendNodeId"))},
                         {QStringLiteral("objectGroup"), ownWorld}},
                        session,
                        [=, this](const QJsonObject& resolved, const TBrowserFailure& error) {
                            const QJsonValue document = resolved.value(QStringLiteral("object"))
                                                            .toObject()
                                                            .value(QStringLiteral("objectId"));
                            if (!error.isEmpty() || !document.isString()) return answer(false);
                            m_link.Post(
                                QStringLiteral("Runtime.callFunctionOn"),
                                {{QStringLiteral("objectId"), document},
                                 {QStringLiteral("functionDeclaration"),
                                  QStringLiteral("function () { return !!(%1); }").arg(code)},
                                 {QStringLiteral("returnByValue"), true}},
                                session,
                                [=](const QJsonObject& ran, const TBrowserFailure& error) {
                                    answer(error.isEmpty() && value(ran, "value").toBool());
                                },
                                bound, scope);
                        },
                        bound, scope);
                },
                bound, scope);
        },
        bound, scope);
}
