// TPageFrames: a page's frames: the sessions of its frames and workers that run in processes of their own
// (attached as they come, each frame set up as the page is, each worker let run), and the frames of its top
// document with the addresses they show, for the events of each frame's navigation.
#pragma once

#include "page_link.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class TPageFrames : public QObject {
    Q_OBJECT
  public:
    // `setUpFrame` sets up a frame's session as the page's own is set up.
    TPageFrames(TPageLink& link, std::function<void(const QString& session)> setUpFrame);

    // What a session needs so that its frames of other sites come as sessions of their own, each waiting
    // until it is set up.
    static void SetUp(const TSessionSetUp& send);
    // The last command of a frame's set-up: it runs from now on.
    static void LetRun(const TSessionSetUp& send);
    // The page is dropped: its frames and child sessions are forgotten, their handlers removed.
    void Clear();
    QStringList ChildSessions() const { return m_childSessions.values(); }

    // Its events.
    void Attached(const QString& session, const QJsonObject& params);
    // A child session has ended (the page's own end is the host's): true when it was one of this page's.
    bool Detached(const QString& session, const QJsonObject& params);
    void StartedNavigating(const QString& session, const QJsonObject& params);
    void Navigated(const QString& session, const QJsonObject& params);
    void StoppedLoading(const QString& session, const QJsonObject& params);
    void FrameDetached(const QString& session, const QJsonObject& params);

  Q_SIGNALS:
    // Before each navigation of a frame (the top one too), with its URL.
    void BeforeNavigate2(const QString& url);
    // A frame's document (not the top one's) has completed, with its URL.
    void DocumentComplete(const QString& url);

  private:
    TPageLink& m_link;
    std::function<void(const QString&)> m_setUpFrame;
    QSet<QString> m_childSessions;
    QHash<QString, QString> m_urls;  // the frames of the top document and what they show, by frame id
};
