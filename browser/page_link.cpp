// What the rooms of one page share: the sending of commands.
#include "page_link.h"

#include "browser_error.h"

#include <utility>

void TPageLink::Post(const QString& method, const QJsonObject& params, const QString& session,
                     TDevToolsClient::ReplyHandler handler, int timeoutMs, const TReplyScope* scope) const {
    std::shared_ptr<TDevToolsClient> alive = client;  // a death while sending releases the host's
    if (!alive || !alive->IsAlive()) return;          // the death itself is reported by the host
    try {
        alive->Send(method, params, session, scope ? scope->Context() : m_owner, std::move(handler),
                    timeoutMs);
    } catch (const TBrowserError&) {
        // Same: the pipe broke, and the host has been told.
    }
}
