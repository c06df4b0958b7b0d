// TPageLink: what the rooms of one page share: the browser's client, the page's target and session, the
// scopes of the page's and its document's answers, and the sending of commands.
#pragma once

#include "devtools_client.h"
#include "reply_scope.h"

#include <QJsonObject>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// A command of a session's set-up: the host sends each to the session and waits for all of their answers.
using TSessionSetUp = std::function<void(const QString& method, const QJsonObject& params)>;

class TPageLink {
  public:
    // Replies without a scope of their own run while `owner` (the host) lives.
    explicit TPageLink(QObject* owner) : m_owner(owner) {}

    // The world of this program's own scripts in each document: the page's scripts can neither see nor reach
    // what runs there (its globals and functions); the document itself is shared.
    static QString OwnWorld() { return QStringLiteral("bildoro"); }

    std::shared_ptr<TDevToolsClient>
        client;         // null before the first navigation and after the browser's death
    QString targetId;   // the page's target, also the id of its top frame; empty: no page
    QString sessionId;  // the session of the page's top document; empty: no page
    // The page's set-up and configuration; renewed when the page is dropped.
    TReplyScope pageScope;
    // The answers of the latest navigation's document; renewed by a new navigation, and when another document
    // takes over.
    TReplyScope documentScope;

    // True when no browser runs for the page (its death is reported to the host separately).
    bool BrowserGone() const { return !client || !client->IsAlive(); }
    // True when a frame of `session` is the page's top frame.
    bool IsTopFrame(const QString& session, const QString& frameId) const {
        return session == sessionId && frameId == targetId;
    }
    // Sends a command for the host; nothing when the browser has gone. Without a handler, nobody waits for
    // the answer; with one, timeoutMs (if positive) bounds the wait, and the handler runs only while its
    // scope is current (without one, while the host lives).
    void Post(const QString& method, const QJsonObject& params = {}, const QString& session = {},
              TDevToolsClient::ReplyHandler handler = {}, int timeoutMs = 0,
              const TReplyScope* scope = nullptr) const;

  private:
    QObject* m_owner;
};

// The text of a field of a protocol message.
inline QString Str(const QJsonObject& o, const char* key) {
    return o.value(QLatin1String(key)).toString();
}
