// What went wrong with the browser or with a command sent to it: the kind that decisions are made on, and the
// text that people are shown; TBrowserError, the exception that carries it.
#pragma once

#include <QString>
#include <stdexcept>

// A command's failure as its reply handler is told (empty when the command succeeded), or why the browser or
// a navigation failed. Decisions look at `kind`; `text` is shown to people as it stands.
struct TBrowserFailure {
    enum Kind {
        None,         // nothing went wrong
        Protocol,     // the browser answered with an error (its number in `code`)
        NoAnswer,     // no answer within the command's bound: the browser or its page may be stuck
        PageClosed,   // the command's page (its session: a page, a frame, a worker) went away first
        PageCrashed,  // the page's renderer crashed
        BrowserGone,  // the browser exited, was ended, or could not be started
        Other,        // found by this program, not told by the browser (no page to ask, no picture in a shot)
    };
    Kind kind = None;
    QString text;
    int code = 0;

    TBrowserFailure() = default;
    TBrowserFailure(Kind failureKind, const QString& failureText, int protocolCode = 0)
        : kind(failureKind), text(failureText), code(protocolCode) {}

    bool isEmpty() const { return kind == None; }
    // The same failure told in other words (the kind and code stay).
    TBrowserFailure Saying(const QString& otherText) const { return {kind, otherText, code}; }
    // For handlers that only show what happened.
    operator const QString&() const { return text; }
};

class TBrowserError : public std::runtime_error {
  public:
    explicit TBrowserError(const QString& message, TBrowserFailure::Kind kind = TBrowserFailure::BrowserGone)
        : std::runtime_error(message.toStdString()), m_kind(kind) {}
    explicit TBrowserError(const TBrowserFailure& failure) : TBrowserError(failure.text, failure.kind) {}
    // What kind of failure it is: the browser could not be started or is gone, it did not answer, a page
    // closed or crashed, the browser refused a command.
    TBrowserFailure::Kind Kind() const { return m_kind; }

  private:
    TBrowserFailure::Kind m_kind;
};
