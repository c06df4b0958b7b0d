// The hidden browser view WB1: one page of a headless Chromium, exactly Width() x Height() pixels.
#pragma once

#include "bitmap24.h"
#include "bounds.h"
#include "browser_error.h"
#include "page_consent.h"
#include "page_frames.h"
#include "page_lifecycle.h"
#include "page_link.h"
#include "page_network.h"
#include "page_options.h"
#include "page_settle.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

class TBrowser;

// The hosts of a run share one browser (handed in; started on the first Navigate), each with a page in a
// window of its own, so that several pages load at once at full speed. All calls on the thread of the event
// loop; the browser's events and the answers to the host's questions arrive only while that loop runs, and
// no call waits for the browser on its caller's stack: what needs the page's answer takes a callback, run
// later from the event loop (never before the call returns), and only while the host lives.
class TBrowserHost : public QObject {
    Q_OBJECT
  public:
    // What a command sent for the host brought: its result, or what kind of failure it met and why.
    using Reply = std::function<void(const QJsonObject& result, const TBrowserFailure& error)>;

    explicit TBrowserHost(std::shared_ptr<TBrowser> browser, QObject* parent = nullptr);
    // Closes the page; the browser ends with its last host.
    ~TBrowserHost() override;

    // How long the host waits for the browser's answers (TPageBounds' defaults unless set).
    void SetBounds(const TPageBounds& bounds) { m_bounds = bounds; }

    int Width() const { return m_width; }
    int Height() const { return m_height; }
    // The size applies to the next navigation and the next capture.
    void SetWidth(int width);
    void SetHeight(int height);

    // Starts loading url (passed to the browser as it stands) and returns at once; ReadyState() reads below 4
    // from here until this navigation is complete. Starts the browser if none runs (also after it died).
    // Throws TBrowserError when no browser can be started.
    void Navigate(const QString& url);
    // 0 before the first navigation, 1 loading, 3 the top document is parsed, 4 complete: the top document of
    // the latest navigation has fired its load event, with all its frames. Throws TBrowserError when the
    // latest navigation failed: the browser died, the page crashed or was closed, or the browser refused
    // the URL; the next Navigate clears that. When the page replaces its top document by itself (a script or
    // a refresh), it reads below 4 again until that document has loaded.
    int ReadyState() const;
    // Stops loading the current page; what has arrived stays in view. ReadyState stays as it is.
    void StopLoading();
    // True once the browser has answered the latest navigation: with a document, an error page, or why no
    // document came (LastNavigationError). False while nothing came back for the request.
    bool NavigationAnswered() const { return m_life.Answered(); }
    // Milliseconds since the latest navigation was sent (0 before: the browser is starting or the page is
    // being opened, each with a bound of its own).
    qint64 MsSinceNavigationSent() const { return m_nav.sent ? m_nav.sentClock.elapsed() : 0; }
    // True when the latest navigation is the first of a freshly opened page (whose browser may have started
    // for it): it also waits for the page's processes to start.
    bool FirstLoadOfPage() const { return m_nav.freshPage; }
    // True once the latest navigation's document request has gone out to the network (the browser and the
    // page's processes are up; what is missing now is the server's answer).
    bool DocumentRequested() const { return m_life.DocumentRequested(); }
    // Milliseconds since then; 0 before.
    qint64 MsSinceDocumentRequested() const { return m_life.MsSinceDocumentRequested(); }

    // Waits, for at most boundMs, until the page of the latest navigation is quiet: no request it started
    // (documents, fetch and XHR, pictures, style sheets, fonts, in its frames too) is still under way, and
    // its web fonts are ready. Returns at once; Settled() is signalled once, when the page is quiet or the
    // bound has passed (also when the page failed meanwhile). A page quiet at the start costs one round trip.
    void StartSettle(int boundMs);

    // True when the latest settle wait ended at its bound with the page's answer to its question still
    // missing: a script of the page may hold it (CheckAnswering tells).
    bool SettleUnanswered() const { return m_settle.Unanswered(); }

    // Whether consent dialogs are refused (or hidden where no refusal exists) on the pages of this host: the
    // rule library's content script is put into every document and frame before it loads, and this host
    // answers it. Applies to pages opened afterwards; off by default.
    void SetConsentHandling(bool on) { m_consent.SetEnabled(on); }
    bool ConsentHandling() const { return m_consent.Enabled(); }
    // True while the rule library works on a dialog it found (ConsentChanged() is signalled when that may
    // have changed). A page where it has found none by then is not held: it keeps looking for many seconds,
    // and its hiding of the known platforms' dialogs is in force from the document's start.
    bool ConsentPending() const;
    // The dialog found on the latest navigation's pages: the consent platform's name (empty when none was
    // found), and whether it was refused or hidden.
    QString ConsentPlatform() const { return m_consent.State().Platform(); }
    bool ConsentHandled() const { return m_consent.State().Handled(); }

    // Makes sure the page answers before a capture: a page whose script has not let go for `boundMs` gets
    // that script ended and twice as long again. done(false) when the page still does not answer (it cannot
    // be captured). A page that never completed has its document's status and title read here.
    void CheckAnswering(int boundMs, std::function<void(bool answers)> done);
    // done(false) when the page of a load stopped early has nothing of the row's to draw: its document was
    // cut off before its body began (Chromium then never makes a picture of it, and a capture would wait in
    // vain), or was never shown (the page still shows the document before it).
    void CheckSomethingToDraw(std::function<void(bool)> done);
    // True when the page failed to answer a command within its bound since the latest Navigate (a capture,
    // a probe): the page should be replaced before the next row.
    bool PageFaulted() const { return m_pageFaulted; }
    // True when the latest navigation found its page held by the previous document (a handler of its unload
    // that runs without end) and went on in a fresh page: a failure of the row may pass another time.
    bool PreviousDocumentHeld() const { return m_nav.previousDocumentHeld; }
    // Replaces a page that stopped answering: closes it, so that the next Navigate opens a fresh one; when
    // the browser itself no longer answers (checked within a few seconds), ends it, so that the next Navigate
    // starts a new one (a Navigate meanwhile waits for that check). Rows of other hosts in a browser that is
    // ended fail with that reason.
    void ReplacePage();
    // The next navigation loads its page afresh: what the browser keeps of pages loaded before (its cache)
    // is dropped first.
    void ForgetCache() { m_network.ForgetCache(); }
    // Closes a page that still answers but may go on doing things of its own, without asking the browser:
    // the next Navigate opens a fresh one.
    void LeavePage();
    // Closes the page at once, whatever it is doing (with its frames and workers): the latest navigation
    // fails with `reason`, a failure that does not pass. The next Navigate opens a fresh page.
    void EndPage(const QString& reason);
    // The memory the page's scripts hold now, in bytes: the heaps of its top document and of every frame
    // and worker, in its own process or in another (a frame of another site runs in a process of its
    // own), each process's heap counted once, with the buffers it holds outside it. done(-1) when the page
    // cannot tell within timeoutMs (or there is none); called from the event loop, at most once (never when
    // the browser's pipe breaks meanwhile).
    void MeasureMemory(int timeoutMs, std::function<void(qint64 bytes)> done);

    // Why the latest navigation showed Chromium's error page instead of the document (for example
    // "net::ERR_CONNECTION_REFUSED"); empty when the document arrived (whatever its HTTP status).
    QString LastNavigationError() const { return m_life.NavigationError(); }
    // HTTP status of the latest navigation's top document once complete; 0 when there was none.
    int LastHttpStatus() const { return m_nav.httpStatus; }
    // The failure that ReadyState() raises (its kind: the browser gone, the page closed or crashed, no
    // answer, what the browser refused), or empty.
    QString FailureText() const { return m_nav.failure.text; }
    const TBrowserFailure& Failure() const { return m_nav.failure; }
    // True when that failure may pass if the row is tried again: the browser or the page died, could not be
    // opened, or did not answer the navigation within its bound. False for what the browser refused (an
    // address it cannot load).
    bool FailurePasses() const { return m_nav.failurePasses; }
    // Whether the page's renderer crashed (or was ended) during the latest navigation.
    bool PageCrashed() const { return m_nav.crashed; }
    // The address of the top document now shown (after redirects and page-made moves), and its title once
    // the page is complete (at most 1000 characters); empty before.
    QString FinalUrl() const { return m_life.TopUrl(); }
    QString LastTitle() const { return m_nav.title; }

    // What a capture brought: the picture, or why there is none.
    struct Capture {
        TBitmap24 picture;      // empty on failure
        TBrowserFailure error;  // what failed: no page, the browser, a size that is not positive; empty on
                                // success
        bool blank = false;  // the picture is almost one colour (IsOneColour): the page had drawn nothing yet
        bool mayChange = false;  // a blank picture's page may still draw (it has scripts, animations or
                                 // frames, or is still loading): only then is it worth capturing again
    };
    // Takes the view's current visible content (the view's size at this moment, device scale 1) as the
    // capture's picture (PictureFromScreenshot) and calls done with it.
    void CapturePicture(int srcHeight, int srcWidth, int dstHeight, int dstWidth,
                        std::function<void(Capture)> done);
    // How the pages opened from now on are set up: their scale, a phone's view, the dark colour scheme, the
    // user agent, headers, cookies and credentials (the page options' "who is asking" and "what to shoot").
    // A page open now that was set up otherwise is left, and the next Navigate opens a fresh one.
    void SetPageOptions(const TPageOptions& options);
    const TPageOptions& PageOptions() const { return m_options; }
    // Asks the page every 100 ms, for at most boundMs, whether an element matching `selector` is there and
    // visible (drawn with a size, neither hidden nor transparent). done(true) once it is; done(false) with
    // an empty error when the bound passed, or with why the page could not be asked (or does not understand
    // the selector).
    void WaitForElement(const QString& selector, int boundMs,
                        std::function<void(bool shown, const QString& error)> done);
    // Hides the elements matching the selectors in their place (visibility), then calls done.
    void HideElements(const QStringList& selectors, std::function<void()> done);
    // The capture as `shot` says: the view, the whole page down to its maxHeight CSS pixels (at least the
    // view), or the box of the first element matching its element selector (none: the capture fails); at
    // the pages' scale (SetPageOptions), so the picture has that many device pixels per CSS pixel. A blank
    // picture is reported as CapturePicture reports it.
    void CaptureShot(const TPageOptions& shot, std::function<void(Capture)> done);

    // The view's current visible content as PNG data of exactly Width() x Height() pixels (the size is
    // applied first when it changed), or why there is none: no page, or the browser failed (a screenshot that
    // is not answered within its bound is asked once more, with the page stopped and its script ended).
    // With a clip (x, y, width, height and scale 1, in CSS pixels), that part of the page, beyond the view.
    void CaptureViewPng(std::function<void(const QByteArray& png, const TBrowserFailure& error)> done,
                        const QJsonObject& clip = {});
    // CapturePicture written to fileName as the capture's JPEG (WriteCaptureJpeg), waiting in an event loop
    // of its own: for tools and tests that drive one page by hand. True only when the file was written;
    // LastCaptureError then says why not.
    bool CaptureToJpeg(const QString& fileName, int srcHeight, int srcWidth, int dstHeight, int dstWidth);
    QString LastCaptureError() const { return m_captureError; }

    // The Chromium this host uses (for diagnostics and tests); 0 when none runs for it.
    qint64 BrowserProcessId() const;

  Q_SIGNALS:
    // Before each navigation (top level and frames), with its URL.
    void BeforeNavigate2(const QString& url);
    // After each document (top level and frames) has completed, with its URL. The top document's comes last,
    // when ReadyState() has become 4.
    void DocumentComplete(const QString& url);
    // ReadyState() may read differently now, or has started to raise a failure: lets a wait sleep in an
    // event loop instead of polling.
    void ReadyStateChanged();
    // The wait begun by StartSettle has ended.
    void Settled();
    // ConsentPending() may read differently now.
    void ConsentChanged();

  private:
    // The page: the browser, its set-up, the host's own world in its document (browser_host_setup.cpp).
    void EnsureBrowser();
    void StartPageSetup();
    // Sets up a session of the page (its top document's, or a frame's of another site) as this host's pages
    // are; `configured` runs once the browser has answered all of it, or the wait for that
    // (TPageBounds::setupAnswersMs) has ended.
    void ConfigureSession(const QString& sessionId, bool topLevel, std::function<void()> configured = {});
    void SendViewport();
    QJsonObject ViewportParams() const;
    // Sends the view's size when the page was last given another one.
    void ApplyViewport();
    // Runs `then` from the event loop once no page set-up is under way.
    void WhenSetUp(std::function<void()> then);
    void SetupEnded();

    // The navigation and what the page's rooms tell of it (browser_host.cpp).
    // The browser's events go to the room that owns them, by their method.
    void RouteEvents();
    void HandleEvent(const QString& sessionId, const QString& method, const QJsonObject& params);
    // Sends the latest navigation, opening a page (and starting a browser) first when there is none. Throws
    // TBrowserError when no browser can be started; the navigation has failed with it then.
    void StartNavigation();
    // Sends the latest navigation once the row's cookies are in force.
    void SendNavigate();
    // Starts the navigation that waited for a browser check (ReplacePage).
    void ResumeNavigation();
    void NavigationRefused(const TBrowserFailure& error);
    void DocumentTakenOver();
    // The page's previous document does not let the navigation's be shown: the row goes on in a fresh page.
    void PreviousDocumentHolds();
    // A new top document: the world in it is made anew, and a screenshot of the one it replaced is lost.
    void NewTopDocument();
    void BeginFinish();
    void SetState(int state);
    void Fail(const TBrowserFailure& failure, bool passes = true);
    // The page closed or crashed under the navigation, or the browser died.
    void PageClosedByBrowser();
    void RendererCrashed();
    bool ReopenCrashedFreshPage(const TBrowserFailure& error);
    void BrowserDied(const QString& reason);
    void DropPage(bool closeTarget);

    // Questions to the page and the browser (browser_host_questions.cpp).
    // Sends a command to the page, bounded by timeoutMs, and calls done with the result or why it failed:
    // "<method> failed: <why>", no answer in time, or the page crashed or was closed meanwhile (then the
    // page's failure). Any failure marks the page as faulted. Without a page, done is told so at once (from
    // the event loop). Returns the command's id (0 without a page).
    int OnPage(const QString& method, const QJsonObject& params, int timeoutMs, Reply done);
    // The page's answer to a script that returns a boolean; `otherwise` when it gives none within a short
    // bound.
    void PageSays(const QString& expression, bool otherwise, std::function<void(bool)> done);
    // The context of this program's own world in the top document (made on first use for each document):
    // the page's scripts cannot see, call or replace what runs there, while the document is shared. then(0,
    // why) when it cannot be had: no page, no answer within timeoutMs, or the browser's error.
    void InWorld(int timeoutMs, std::function<void(int context, const TBrowserFailure& error)> then);
    // Runs `expression` in that world (its value returned by value; a promise awaited with awaitPromise) as
    // OnPage runs a command: done with the result or why not, any failure marking the page as faulted. A
    // question that meets a document replaced meanwhile is asked once more, in the new one.
    void Probe(const QString& expression, int timeoutMs, Reply done, bool awaitPromise = false,
               bool again = true);
    // The same as TPageLink::Post sends it: the handler runs only while its scope is current, and no failure
    // marks the page.
    void PostProbe(const QString& expression, bool awaitPromise, int timeoutMs, const TReplyScope* scope,
                   Reply handler);
    // Asks the browser whether it still answers, within TPageBounds::browserCheckMs; one that does not is
    // ended (its pages fail as at its death).
    void CheckBrowser(std::function<void(bool answers)> done);
    struct AnswerCheck {
        QString session;
        QPointer<QObject> navigation;  // the scope of the navigation it began in
        bool faultedBefore = false;
        int boundMs = 0;
    };
    void AskAnswering(const AnswerCheck& check, int ms, bool last, std::function<void(bool)> done);

    // What is taken of the page (browser_host_capture.cpp).
    // A wait for an element (WaitForElement), asked again every 100 ms within its bound.
    struct ElementWait {
        QString selector;
        int boundMs = 0;
        QElapsedTimer clock;
        std::function<void(bool shown, const QString& error)> done;
    };
    void AskForElement(const std::shared_ptr<ElementWait>& wait);
    // Tells done of the picture a screenshot gave (decoded by `decode`), or why there is none: blank or not,
    // and whether a blank one's page may still draw.
    void Report(const QByteArray& png, const TBrowserFailure& error,
                const std::function<TBitmap24(const QByteArray&)>& decode,
                const std::function<void(Capture)>& done);
    // Why there is no page to capture: the navigation's failure (a page that crashed while it settled is
    // reported as such), else that there is none.
    TBrowserFailure NoPageToCapture() const;
    // One screenshot attempt of a capture; `lost` screenshots of it went with a document the page replaced.
    void TakeScreenshot(const QJsonObject& params, int timeoutMs, bool lastAttempt, int lost,
                        std::function<void(const QByteArray& png, const TBrowserFailure& error)> done);

    TPageBounds m_bounds;
    TPageOptions m_options;  // SetPageOptions
    int m_width = 1024;
    int m_height = 768;

    std::shared_ptr<TBrowser> m_browser;
    TPageLink m_link;  // the client, the page's target and session, the scopes of their answers
    // This program's world in the top document (InWorld): its context, 0 until made; the document's count,
    // which a new top document or a new page moves on.
    struct World {
        int context = 0;
        int generation = 0;
    };
    World m_world;
    bool m_setupRunning = false;
    std::vector<std::function<void()>> m_afterSetup;  // WhenSetUp
    bool m_checkingBrowser = false;                   // ReplacePage asks the browser whether it still answers
    QSize m_viewport;                                 // the size the page was last given

    // The latest navigation; a new one starts from a fresh copy (and its rooms begin anew).
    struct Navigation {
        QString url;
        bool sent = false;
        QElapsedTimer sentClock;
        bool freshPage = false;
        int reopened = 0;  // fresh pages that crashed before the row's document arrived and were opened again
        TBrowserFailure failure;    // what ReadyState() raises
        bool failurePasses = true;  // FailurePasses()
        bool crashed = false;       // PageCrashed()
        bool finishing = false;
        int httpStatus = 0;
        QString title;
        bool previousDocumentHeld = false;  // PreviousDocumentHeld
    };
    Navigation m_nav;
    int m_state = 0;

    // The rooms of the page, each with the events and commands it owns.
    TPageNetwork m_network;  // requests under way, the user agent, headers, cookies, credentials
    TPageFrames m_frames;    // frames and workers: their sessions, the top document's frames
    TPageLifecycle m_life;   // the navigation's document: its answer, lifecycle, commit
    TPageConsent m_consent;  // the consent rule library in each document
    TPageSettle m_settle;    // the wait for late content
    using EventRoute = std::function<void(const QString& sessionId, const QJsonObject& params)>;
    QHash<QString, EventRoute> m_routes;  // by the event's method

    QString m_captureError;
    bool m_pageFaulted = false;
    int m_screenshotId = 0;         // the screenshot under way, which a new top document loses
    bool m_screenshotLost = false;  // it was lost so
};
