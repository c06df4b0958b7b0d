// The DevTools pipe of a Chromium process: messages out without blocking, messages in as each one's end
// arrives (an event too large to keep cut down to what names it), and the pipe's end.
#include "chromium_process.h"

#include "bounds.h"
#include "browser_error.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSocketNotifier>

#include <poll.h>
#include <pthread.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <utility>

namespace {

// The largest event taken whole (a frame's address of 2 MB, its unreachable one beside it, fit), and what is
// kept of a larger one to tell what it was.
constexpr qsizetype kEventMaxBytes = 8 * 1024 * 1024;
constexpr qsizetype kCutHeadBytes = 4096;
constexpr qsizetype kCutTailBytes = 256;

}  // namespace

void TChromiumProcess::SendMessage(const QByteArray& message) {
    if (!IsRunning()) throw TBrowserError(QStringLiteral("Chromium is not running"));
    m_outBuffer.append(message);
    m_outBuffer.append('\0');
    WritePending();
}

namespace {

// write() to a pipe whose reader is gone raises SIGPIPE, which would end the whole program; the signal is
// held back for this thread and a SIGPIPE caused here is taken off again, so the caller just sees EPIPE.
ssize_t WriteWithoutSigpipe(int fd, const char* data, size_t size) {
    sigset_t pipeOnly, old;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pending;
    sigpending(&pending);
    const bool wasPending = sigismember(&pending, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &old);
    const ssize_t n = write(fd, data, size);
    const int err = errno;
    if (n < 0 && err == EPIPE && !wasPending) {
        const timespec none{0, 0};
        while (sigtimedwait(&pipeOnly, nullptr, &none) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
    errno = err;
    return n;
}

}  // namespace

void TChromiumProcess::WritePending() {
    while (!m_outBuffer.isEmpty() && m_writeFd >= 0) {
        const ssize_t n =
            WriteWithoutSigpipe(m_writeFd, m_outBuffer.constData(), static_cast<size_t>(m_outBuffer.size()));
        if (n > 0) {
            m_outBuffer.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        // EPIPE: the browser is gone; the read side reports it.
        m_outBuffer.clear();
        HandleEof(QStringLiteral("Chromium closed its command pipe (%1)").arg(qt_error_string(errno)), 0);
        return;
    }
    if (m_writeNotifier) m_writeNotifier->setEnabled(!m_outBuffer.isEmpty());
}

void TChromiumProcess::ReadAvailable() {
    if (m_readFd < 0 || m_exited) return;
    char chunk[1 << 16];
    bool eof = false;
    QString eofReason;
    int exitWaitMs = 0;
    for (;;) {
        const ssize_t n = read(m_readFd, chunk, sizeof chunk);
        if (n > 0) {
            Take(chunk, n);
            if (m_readFd < 0) return;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
        eof = true;
        eofReason = n == 0 ? QStringLiteral("Chromium exited")
                           : QStringLiteral("reading from Chromium failed: %1").arg(qt_error_string(errno));
        // The end of its event pipe comes as the browser exits: the guardian reports how in a moment.
        exitWaitMs = n == 0 ? kBrowserExitStatusWaitMs : 0;
        break;
    }
    if (eof && m_readFd >= 0) HandleEof(eofReason, exitWaitMs);
}

void TChromiumProcess::Take(const char* data, qsizetype size) {
    // Messages are handed out in order, as each one's end arrives; a handler may shut the process down.
    while (size > 0 && m_readFd >= 0) {
        const char* nul = static_cast<const char*>(std::memchr(data, 0, size_t(size)));
        const qsizetype part = nul ? nul - data : size;
        if (m_cutting) {
            // An event too large to keep: only its tail is still looked at.
            m_cutTail.append(data + std::max<qsizetype>(0, part - kCutTailBytes),
                             std::min(part, kCutTailBytes));
            if (m_cutTail.size() > kCutTailBytes) m_cutTail.remove(0, m_cutTail.size() - kCutTailBytes);
        } else {
            m_inBuffer.append(data, part);
        }
        data += part;
        size -= part;
        if (nul) {
            ++data;
            --size;
            QByteArray message;
            if (m_cutting)
                message = CutEvent(std::exchange(m_inBuffer, {}), std::exchange(m_cutTail, {}));
            else
                message.swap(m_inBuffer);
            m_cutting = false;
            Q_EMIT MessageReceived(message);
        } else if (!m_cutting && m_inBuffer.size() > kEventMaxBytes && m_inBuffer.startsWith("{\"method\"")) {
            // Only events come unasked, and what a page puts into one (a dialog's text, a request's body)
            // is the page's to choose: beyond the bound its head is kept to name it, the rest is dropped as
            // it arrives.
            m_cutting = true;
            m_cutTail = m_inBuffer.right(kCutTailBytes);
            m_inBuffer.truncate(kCutHeadBytes);
            m_inBuffer.squeeze();
        }
    }
}

QByteArray TChromiumProcess::CutEvent(const QByteArray& head, const QByteArray& tail) {
    // {"method":"...","params":{"requestId":"...",...},"sessionId":"..."}: the browser writes the method
    // first and the session last.
    static const QRegularExpression method(QStringLiteral("^\\{\"method\":\"([A-Za-z.]{1,100})\""));
    static const QRegularExpression request(QStringLiteral("\"requestId\":\"([^\"\\\\]{1,200})\""));
    static const QRegularExpression session(QStringLiteral("\"sessionId\":\"([0-9A-Za-z]{1,100})\"\\}$"));
    const QString headText = QString::fromLatin1(head), tailText = QString::fromLatin1(tail);
    QJsonObject params;
    if (const QRegularExpressionMatch m = request.match(headText); m.hasMatch())
        params.insert(QStringLiteral("requestId"), m.captured(1));
    QJsonObject event{{QStringLiteral("method"), method.match(headText).captured(1)},
                      {QStringLiteral("params"), params},
                      {QStringLiteral("cut"), true}};
    if (const QRegularExpressionMatch m = session.match(tailText); m.hasMatch())
        event.insert(QStringLiteral("sessionId"), m.captured(1));
    return QJsonDocument(event).toJson(QJsonDocument::Compact);
}

void TChromiumProcess::HandleEof(const QString& reason, int exitWaitMs) {
    if (m_exited) return;
    m_exited = true;
    if (m_readNotifier) m_readNotifier->setEnabled(false);
    if (m_writeNotifier) m_writeNotifier->setEnabled(false);
    const QString details = EndDetails(exitWaitMs);
    Q_EMIT Exited(details.isEmpty() ? reason : QStringLiteral("%1 (%2)").arg(reason, details));
}

bool TChromiumProcess::Pump(int timeoutMs) {
    if (!IsRunning()) return false;
    pollfd fds[3] = {{m_readFd, POLLIN, 0},
                     {m_writeFd, static_cast<short>(m_outBuffer.isEmpty() ? 0 : POLLOUT), 0},
                     {m_stderrFd, POLLIN, 0}};
    int r = poll(fds, 3, timeoutMs);
    if (r < 0 && errno == EINTR) return true;
    if (r <= 0) return false;
    if (fds[2].revents) DrainStderr();
    if (fds[1].revents) WritePending();
    if (fds[0].revents) ReadAvailable();
    return true;
}
