// A small HTTP/1.1 server on 127.0.0.1 for tests.
#include "local_http_server.h"

#include <QHostAddress>
#include <QMutexLocker>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>
#include <stdexcept>

namespace {

// Runs a test HTTP server on its own thread with its own Qt event loop. The constructor starts
// ServerThread and blocks on a semaphore until the listening port is known, or throws when
// listening failed. Each connection collects bytes until the header's blank line, then the request
// is parsed, recorded, matched to a route and answered once after the route's delay, and the
// connection is closed. Routes, recorded requests and the callback are shared between the test's
// thread and the server's, so every access takes m_mutex.
QByteArray ReasonPhrase(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        case 503:
            return "Service Unavailable";
        default:
            return "Status";
    }
}

class ServerThread : public QThread {
  public:
    ServerThread(LocalHttpServer* owner, quint16* port, QSemaphore* ready)
        : m_owner(owner), m_port(port), m_ready(ready) {}

  protected:
    void run() override {
        QTcpServer server;
        // Every loopback address (127.0.0.2 is a site of its own for the browser), and nothing else.
        if (server.listen(QHostAddress::AnyIPv4, 0)) *m_port = server.serverPort();
        QObject::connect(&server, &QTcpServer::newConnection, &server, [&server, this] {
            while (QTcpSocket* socket = server.nextPendingConnection()) {
                // Both ends must be loopback addresses; any other connection is dropped at once.
                if (socket->peerAddress().isLoopback() && socket->localAddress().isLoopback()) {
                    Serve(socket);
                } else {
                    socket->abort();
                    socket->deleteLater();
                }
            }
        });
        // Released after the port is written, so the constructor reads a settled value; when
        // listening failed, run returns without an event loop.
        m_ready->release();
        if (*m_port) exec();
    }

  private:
    void Serve(QTcpSocket* socket) {
        // Shared by the lambda's copies so bytes from several readyRead calls add up until the
        // header is complete.
        auto buffer = std::make_shared<QByteArray>();
        QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
            buffer->append(socket->readAll());
            // One request per connection: every answer closes it.
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            // The property lets only the first complete header get an answer; later bytes on the
            // connection are ignored.
            if (end < 0 || socket->property("answered").toBool()) return;
            socket->setProperty("answered", true);
            // Splitting on '\n' leaves '\r' at each line's end; trimmed removes it.
            const QList<QByteArray> lines = buffer->left(end).split('\n');
            LocalHttpServer::Request request;
            const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                // Lines without a colon, or starting with one, are skipped; a repeated header name
                // keeps its last value.
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(),
                                           lines[i].mid(colon + 1).trimmed());
            }
            // Recording before the route lookup lets the callback act before any answer goes out.
            m_owner->Record(request);
            LocalHttpServer::Route route;
            if (!m_owner->FindRoute(request.path, &route, &request)) {
                route.status = 404;
                route.body = "<html><body>not found</body></html>";
                route.contentType = "text/html";
            }
            // Nothing is written, so the client waits until it gives up or the server stops.
            if (route.neverAnswer) return;
            if (route.bodyNeverComes) {
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 100000\r\n\r\n");
                return;
            }
            // Content-Length is the body's size even for HEAD, which sends no body; headerLines
            // must end each line with CRLF.
            QByteArray answer = "HTTP/1.1 " + QByteArray::number(route.status) + ' ' +
                                ReasonPhrase(route.status) + "\r\nContent-Type: " + route.contentType +
                                "\r\nContent-Length: " + QByteArray::number(route.body.size()) +
                                "\r\nCache-Control: no-store\r\nConnection: close\r\n" + route.headerLines +
                                "\r\n";
            if (request.method != "HEAD") answer += route.body;
            // The socket may be deleted on disconnect before the timer fires; the guard turns the
            // write into a no-op then.
            QPointer<QTcpSocket> guard(socket);
            QTimer::singleShot(route.delayMs, socket, [guard, answer] {
                if (!guard) return;
                guard->write(answer);
                guard->disconnectFromHost();
            });
        });
    }

    LocalHttpServer* m_owner;
    quint16* m_port;
    QSemaphore* m_ready;
};

}  // namespace

LocalHttpServer::LocalHttpServer() {
    QSemaphore ready;
    // The thread writes m_port before releasing the semaphore, and acquire makes that value
    // visible here.
    m_thread = std::make_unique<ServerThread>(this, &m_port, &ready);
    m_thread->start();
    ready.acquire();
    if (m_port == 0) {
        // After a failed listen, run returns at once; waiting for it keeps the QThread from being
        // destroyed while still running.
        m_thread->wait();
        throw std::runtime_error("LocalHttpServer: cannot listen on the loopback addresses");
    }
}

LocalHttpServer::~LocalHttpServer() {
    // quit ends the thread's event loop; waiting destroys the server and its sockets on that
    // thread before this object's members go.
    m_thread->quit();
    m_thread->wait();
}

QString LocalHttpServer::Url(const QString& path) const {
    return Url(QStringLiteral("127.0.0.1"), path);
}

QString LocalHttpServer::Url(const QString& host, const QString& path) const {
    return QStringLiteral("http://%1:%2%3").arg(host).arg(m_port).arg(path);
}

void LocalHttpServer::AddRoute(const QString& path, const QByteArray& body, const QByteArray& contentType,
                               int delayMs, int status) {
    QMutexLocker lock(&m_mutex);
    // Replaces any route for the path, dropping its extra headers, busy count and requirement.
    m_routes.insert(path.toUtf8(), Route{body, contentType, delayMs, status, false, false, {}});
}

void LocalHttpServer::SetHeaders(const QString& path, const QByteArray& headerLines) {
    QMutexLocker lock(&m_mutex);
    // On a path with no route, operator[] creates one with defaults: status 200 and an empty body.
    m_routes[path.toUtf8()].headerLines = headerLines;
}

void LocalHttpServer::SetBusyFirst(const QString& path, int answers) {
    QMutexLocker lock(&m_mutex);
    m_routes[path.toUtf8()].busyFirst = answers;
}

void LocalHttpServer::AddNeverAnswering(const QString& path) {
    QMutexLocker lock(&m_mutex);
    Route route;
    route.neverAnswer = true;
    m_routes.insert(path.toUtf8(), route);
}

void LocalHttpServer::AddBodyNeverComing(const QString& path) {
    QMutexLocker lock(&m_mutex);
    Route route;
    route.bodyNeverComes = true;
    m_routes.insert(path.toUtf8(), route);
}

void LocalHttpServer::SetRequired(const QString& path, const QByteArray& name, const QByteArray& part,
                                  int status, const QByteArray& body, const QByteArray& headerLines) {
    QMutexLocker lock(&m_mutex);
    Route& route = m_routes[path.toUtf8()];
    route.requiredName = name;
    route.requiredPart = part;
    // The other answer is HTML with no delay.
    route.otherwise = std::make_shared<Route>(Route{body, "text/html", 0, status, false, false, headerLines});
}

bool LocalHttpServer::FindRoute(const QByteArray& requested, Route* route, const Request* request) {
    QMutexLocker lock(&m_mutex);
    QByteArray path = requested;
    if (path.startsWith("http://")) path = path.mid(path.indexOf('/', 7));
    auto it = m_routes.find(path);
    // The exact path, query included, is tried first, then the path without its query.
    if (it == m_routes.end()) it = m_routes.find(path.left(path.indexOf('?')));
    if (it == m_routes.end()) return false;
    *route = it.value();
    // With no request given the requirement is not checked, so the route answers as added.
    if (request && !route->requiredName.isEmpty() &&
        !request->Header(route->requiredName).contains(route->requiredPart))
        *route = *it->otherwise;
    // The count is kept on the stored route: after SetBusyFirst(path, 2) the first two requests
    // get 503 and the third its normal answer.
    if (it->busyFirst > 0) {
        --it->busyFirst;
        route->status = 503;
        route->body = "<html><body>busy</body></html>";
    }
    return true;
}

void LocalHttpServer::Record(const Request& request) {
    // The callback is copied under the lock and called outside it, so it may call this object's
    // locked methods without a deadlock.
    std::function<void(const QByteArray&)> onRequest;
    {
        QMutexLocker lock(&m_mutex);
        m_requests.append(request);
        onRequest = m_onRequest;
    }
    if (onRequest) onRequest(request.path);
}

void LocalHttpServer::SetOnRequest(std::function<void(const QByteArray& path)> onRequest) {
    QMutexLocker lock(&m_mutex);
    m_onRequest = std::move(onRequest);
}

QList<LocalHttpServer::Request> LocalHttpServer::Requests() const {
    QMutexLocker lock(&m_mutex);
    return m_requests;
}

QList<LocalHttpServer::Request> LocalHttpServer::RequestsFor(const QString& path) const {
    QMutexLocker lock(&m_mutex);
    QList<Request> found;
    for (const Request& r : m_requests)
        if (r.path == path.toUtf8()) found.append(r);
    return found;
}

void LocalHttpServer::ClearRequests() {
    QMutexLocker lock(&m_mutex);
    m_requests.clear();
}
