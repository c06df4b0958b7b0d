// TPageLifecycle: the top document of a page's latest navigation, from the navigation sent to its load event.
#pragma once

#include "bounds.h"
#include "browser_error.h"
#include "page_link.h"

#include <QElapsedTimer>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

// Sends the navigation and follows which document (by its loader's id) it brought, whether that has been
// shown, parsed and loaded. The browser's answer to Page.navigate and the page's lifecycle events may come
// in either order; a page that replaces its top document by itself (a script, a refresh) makes that one the
// navigation's document. What it finds it signals; the host decides what follows.
class TPageLifecycle : public QObject {
    Q_OBJECT
  public:
    TPageLifecycle(TPageLink& link, const TPageBounds& bounds);

    // What a session needs so that the browser tells its documents and their lifecycle.
    static void SetUp(const TSessionSetUp& send);

    // A new navigation: nothing sent, answered, requested or shown yet.
    void Begin();
    // The same navigation is sent again on a fresh page: its answer is waited for anew.
    void Resend();
    // Sends the navigation to `url` on the page's session, bounded by TPageBounds::navigateMs. Its answer
    // signals Loaded (no document comes), Refused (the browser's error, or no answer within the bound), or
    // waits for the document; after an answer for a page that has shown another document, Held comes when
    // the new one is not shown within TPageBounds::commitMs.
    void Navigate(const QString& url, bool freshPage);

    // True once the browser has answered the navigation.
    bool Answered() const { return m_answered; }
    // The page shows the navigation's own document (not the one before it).
    bool DocumentShown() const { return m_answered && !m_loader.isEmpty() && m_shownLoader == m_loader; }
    // Why the browser showed its error page instead of the document; empty when the document came.
    QString NavigationError() const { return m_error; }
    // True once the navigation's document request went out to the network, and how long ago (0 before).
    bool DocumentRequested() const { return m_requestClock.isValid(); }
    qint64 MsSinceDocumentRequested() const {
        return m_requestClock.isValid() ? m_requestClock.elapsed() : 0;
    }
    // The address of the top document now shown (after redirects and page-made moves); empty before.
    QString TopUrl() const { return m_topUrl; }

    // Its events. The navigation's document is taken over by another top document only while mayTakeOver.
    void LifecycleEvent(const QString& session, const QJsonObject& params);
    void RequestWillBeSent(const QString& session, const QJsonObject& params);
    void FrameNavigated(const QString& session, const QJsonObject& params, bool mayTakeOver);

  Q_SIGNALS:
    // The navigation's document is parsed (DOMContentLoaded).
    void Parsed();
    // The navigation is complete: its document has loaded, or none comes (a jump within the page, a
    // download, a load cut off).
    void Loaded();
    // Another top document became the navigation's (the page moved on by itself); it is waited for now.
    void TookOver();
    // The browser is ready to show the document, but the page's previous document does not let it be shown.
    void Held();
    // The browser answered the navigation with an error (or did not answer within its bound).
    void Refused(const TBrowserFailure& error);

  private:
    TPageLink& m_link;
    const TPageBounds& m_bounds;
    QTimer m_commitWatch;
    bool m_answered = false;
    QString m_error;
    QString m_loader;             // the navigation's document
    QSet<QString> m_loadedEarly;  // loads seen before the answer
    QString m_shownLoader;        // of the latest top document shown
    bool m_shownSinceAnswer = false;
    QElapsedTimer m_requestClock;  // from the first time the document went out
    QString m_topUrl;
};
