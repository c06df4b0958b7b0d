// Cookie-consent dialogs: the bridge that carries the rule library into every document, the rules a document
// is given, and what the documents of one navigation told of a dialog.
#pragma once

#include <QHash>
#include <QJsonObject>
#include <QString>

// The bridge for every document, with the library's content script inside, for this program's own world of
// the document (the page's scripts can neither see nor reach it); empty when the library is not built in.
const QString& ConsentScript();
// The question the host asks a document's bridge, in that world, for the library's messages: a promise of
// those sent since the last answer (an array of texts), kept until there is at least one, or kept with none
// after waitMs. A question asked anew answers the one before it with none.
QString ConsentNextExpression(int waitMs);
// The library's answer to its request to run snippet `evalId` in the page's world, which gave `result`.
QString ConsentEvalAnswer(const QJsonValue& evalId, bool result);

// What the documents of one navigation told of a consent dialog. The host feeds it the library's messages
// and asks it whether a dialog is being worked on and which platform it was. The library reads pages that may
// lie, so every message is bounded all the same: only documents made since the navigation began are heard,
// within a size and a number of messages per document; "init" is answered once per document.
class TConsentState {
  public:
    // A new navigation: nothing heard, no document known.
    void Reset() { *this = TConsentState(); }
    // A document (execution context) made since the navigation began; `document` names it uniquely.
    void DocumentCreated(const QString& document);

    // What a message asks of the host: an expression to evaluate in the document's world that sent it
    // (empty: none); one of the library's snippets to run in the page's own world of that document, with
    // the library's id of the request (empty: none); and whether Pending() may read differently now.
    struct Reply {
        QString evaluate;
        bool changed = false;
        QString pageWorldCode;
        QJsonValue evalId;
    };
    Reply Take(const QString& document, const QString& payload);

    // True while the library works on a dialog it found.
    bool Pending() const;
    // The platform's name (letters, digits and " ._-" only; empty when none was found), and whether the
    // dialog was refused or hidden.
    const QString& Platform() const { return m_platform; }
    bool Handled() const { return m_handled; }

  private:
    Reply Handle(const QJsonObject& message);

    struct Document {
        int messages = 0;
        bool initAnswered = false;
    };
    QHash<QString, Document> m_documents;
    QHash<QString, QString> m_states;  // the library's state in each document (by its instance)
    QString m_platform;
    bool m_handled = false;
    bool m_ended = false;  // the library gave up on the dialog it found
};
