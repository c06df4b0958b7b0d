// TPageConsent: the consent rule library's side in a page's host: its script put into every document, its
// messages asked for in each document as they come, its snippets run in the page's own world, and what the
// documents of the latest navigation told of a dialog.
#pragma once

#include "bounds.h"
#include "consent.h"
#include "page_link.h"

#include <QJsonValue>
#include <QObject>
#include <QString>

class TPageConsent : public QObject {
    Q_OBJECT
  public:
    TPageConsent(TPageLink& link, const TPageBounds& bounds);

    // Whether dialogs are refused on the pages set up from now on (off by default).
    void SetEnabled(bool on) { m_enabled = on; }
    bool Enabled() const { return m_enabled; }
    // The library's script, for this program's own world of every document of the session.
    void SetUp(const TSessionSetUp& send) const;
    // A new navigation: nothing heard yet.
    void Reset() { m_state.Reset(); }
    // A frame of the page (the top one too) shows a new document of the navigation: its library is heard.
    void FrameNavigated(const QString& session, const QJsonObject& params);
    // What the navigation's documents told.
    const TConsentState& State() const { return m_state; }

  Q_SIGNALS:
    // State().Pending() may read differently now.
    void Changed();

  private:
    // The library's messages from one document (the frame's world `context` in `session`), asked for as
    // they come: each answer brings those sent since the last one.
    void StartPoll(const QString& session, const QString& frameId);
    void Poll(const QString& session, int context);
    void Take(const QString& session, int context, const QString& payload);
    // Runs one of the library's own snippets in the page's world of that document (a platform's interface
    // lives there), and tells the library its result.
    void RunInPageWorld(const QString& session, int context, const QString& code, const QJsonValue& evalId);

    TPageLink& m_link;
    const TPageBounds& m_bounds;
    bool m_enabled = false;
    TConsentState m_state;
};
