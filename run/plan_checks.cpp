// What a run's plan needs of the machine, checked before any page loads.
#include "plan_checks.h"

#include "texts.h"

#include <fcntl.h>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QUrl>
#include <cerrno>
#include <memory>

// Resolves the proxy's host for stream sockets and tries each address it has with a non-blocking
// connect, all within one shared bound of `boundMs`. The first address that connects gives an
// empty text.
QString ProxyUnansweredReason(const QString& proxy, int boundMs) {
    if (proxy.isEmpty()) return {};
    const QUrl url(proxy);
    const QByteArray host = url.host().toUtf8();
    const QByteArray port = QByteArray::number(url.port(url.scheme() == u"https" ? 443 : 80));
    auto said = [&](const QString& why) {
        return QCoreApplication::translate("bildoro-batch", "the proxy %1:%2 does not answer: %3")
            .arg(url.host(), QString::fromLatin1(port), why);
    };
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (const int error = getaddrinfo(host.constData(), port.constData(), &hints, &found); error != 0)
        return said(QString::fromLocal8Bit(gai_strerror(error)));
    // From here on, every return frees the address list.
    const std::unique_ptr<addrinfo, decltype(&freeaddrinfo)> addresses(found, freeaddrinfo);
    QElapsedTimer clock;
    clock.start();
    // Returned when no address got as far as a connect, for example when the bound ran out first
    // or every socket failed to open.
    QString why = QCoreApplication::translate("bildoro-batch", "no answer within %1 s").arg(boundMs / 1000.0);
    // Each address the name has, within what is left of the bound.
    for (const addrinfo* a = found; a && clock.elapsed() < boundMs; a = a->ai_next) {
        const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int error = ::connect(fd, a->ai_addr, a->ai_addrlen) == 0 ? 0 : errno;
        if (error == EINPROGRESS) {
            pollfd p{fd, POLLOUT, 0};
            // The wait is what is left of the bound, but at least 1 ms. A single ready descriptor
            // means the connect finished, and SO_ERROR tells whether it succeeded.
            if (::poll(&p, 1, int(std::max<qint64>(1, boundMs - clock.elapsed()))) == 1) {
                socklen_t length = sizeof error;
                ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length);
            } else {
                // A poll that times out (0) or fails (-1) counts as no answer.
                error = ETIMEDOUT;
            }
        }
        ::close(fd);
        if (error == 0) return {};
        // The last address's failure replaces the default text and is the one reported.
        why = SystemErrorText(error);
    }
    return said(why);
}
