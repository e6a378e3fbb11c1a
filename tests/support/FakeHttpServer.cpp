/*
 * Answers HTTP requests on a loopback port with replies chosen by the test and records each
 * request for later checks. A connection carries one request: Accept hooks up the socket, Read
 * collects bytes until the request is complete and records it, and then it is either parked in
 * _waiting or passed through Dispatch, Answer and Finish. The socket's "record" property is the
 * request's index in _requests, so that list must keep its order. All of this runs from the event
 * loop, so a test has to let events run before a request can show up.
 */
#include "tests/support/FakeHttpServer.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QImage>
#include <QImageWriter>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <memory>

namespace mq::testing {

namespace {

// Beyond this a request is not a test's request.
constexpr qsizetype MaxRequestBytes = 1024 * 1024;

// Clients act on the number, so a status not listed here can be sent too, with a filler phrase.
QByteArray ReasonPhrase(int status) {
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 400:
        return "Bad Request";
    case 401:
        return "Unauthorized";
    case 403:
        return "Forbidden";
    case 404:
        return "Not Found";
    case 429:
        return "Too Many Requests";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

// RGB32 has no alpha channel, so the picture is opaque whatever alpha the colour has.
QByteArray Encode(int width, int height, QColor color, const char* format) {
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.write(image);
    return bytes;
}

} // namespace

FakeReply FakeReply::Json(QByteArray body, int status) {
    FakeReply reply;
    reply.Status = status;
    reply.Body = std::move(body);
    return reply;
}

FakeReply FakeReply::Bytes(QByteArray body, QByteArray contentType) {
    FakeReply reply;
    reply.Body = std::move(body);
    reply.ContentType = std::move(contentType);
    return reply;
}

// The location is sent exactly as given, so a test can use a relative one as well.
FakeReply FakeReply::Redirect(QByteArray location, int status) {
    FakeReply reply;
    reply.Status = status;
    reply.ContentType = "text/plain";
    reply.Headers.append({"Location", std::move(location)});
    return reply;
}

// The clock is shared by all servers in the process, so times recorded by two of them can be
// compared.
qint64 FakeHttpServer::Now() {
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

FakeHttpServer::FakeHttpServer() : _server(new QTcpServer) {
    Now();
    // Port 0 lets the system pick a free port, so several servers can run at once. BaseAddress
    // reads the port back.
    _server->listen(QHostAddress::LocalHost, 0);
    QObject::connect(_server, &QTcpServer::newConnection, _server, [this] { Accept(); });
}

// The server is deleted in the body, while _buffers and _requests still exist, because a closing
// socket may still run its disconnected handler. Delayed replies use the server as context and are
// dropped with it.
FakeHttpServer::~FakeHttpServer() {
    // Open connections go with the server.
    delete _server;
}

QString FakeHttpServer::BaseAddress() const {
    return QStringLiteral("http://127.0.0.1:%1").arg(_server->serverPort());
}

QString FakeHttpServer::Address(const QString& pathAndQuery) const {
    return BaseAddress() + pathAndQuery;
}

// Wraps the fixed reply in a handler that ignores the request, so Dispatch has one kind of route
// to deal with. Setting a path again replaces its route.
void FakeHttpServer::Route(const QByteArray& path, FakeReply reply) {
    _routes.insert(path, [reply](const RecordedRequest&) { return reply; });
}

void FakeHttpServer::Route(const QByteArray& path, Handler handler) {
    _routes.insert(path, std::move(handler));
}

void FakeHttpServer::Hold(const QByteArray& path) {
    if (!_held.contains(path))
        _held.append(path);
}

// Lifts the hold and answers everything parked for the path, oldest first. The list is taken out
// beforehand, so nothing that happens in Dispatch can disturb the loop. Requests for other paths
// go back in order, and those whose client has gone are dropped.
void FakeHttpServer::Release(const QByteArray& path) {
    _held.removeAll(path);
    const auto waiting = std::exchange(_waiting, {});
    for (const auto& [socket, record] : waiting) {
        if (!socket)
            continue;
        if (_requests[record].Path == path)
            Dispatch(socket, record);
        else
            _waiting.append({socket, record});
    }
}

// Answers the oldest waiting request whose client is still there and leaves the hold in place, so
// later requests keep waiting.
void FakeHttpServer::ReleaseOne(const QByteArray& path) {
    for (qsizetype i = 0; i < _waiting.size(); ++i) {
        const auto [socket, record] = _waiting[i];
        if (_requests[record].Path != path)
            continue;
        _waiting.removeAt(i);
        if (socket) {
            Dispatch(socket, record);
            return;
        }
        // removeAt has moved the next entry into this index, so the index steps back to avoid
        // skipping it.
        --i;
    }
}

int FakeHttpServer::HeldCount(const QByteArray& path) const {
    int count = 0;
    for (const auto& [socket, record] : _waiting)
        count += socket && _requests[record].Path == path ? 1 : 0;
    return count;
}

QList<RecordedRequest> FakeHttpServer::RequestsTo(const QByteArray& path) const {
    QList<RecordedRequest> found;
    for (const RecordedRequest& request : _requests) {
        if (request.Path == path)
            found.append(request);
    }
    return found;
}

// Runs events between checks because the server works on this same thread, where a plain sleep
// would stall it. An empty path counts all requests, and more than count is a success too.
bool FakeHttpServer::WaitForRequests(int count, const QByteArray& path, int timeoutMs) const {
    QElapsedTimer limit;
    limit.start();
    while (true) {
        const qsizetype have = path.isEmpty() ? _requests.size() : RequestsTo(path).size();
        if (have >= count)
            return true;
        if (limit.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

void FakeHttpServer::Accept() {
    // One newConnection signal can stand for several pending connections, so all of them are
    // taken.
    while (QTcpSocket* socket = _server->nextPendingConnection()) {
        socket->setParent(_server);
        QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { Read(socket); });
        QObject::connect(socket, &QTcpSocket::disconnected, socket, [this, socket] {
            _buffers.remove(socket);
            const QVariant record = socket->property("record");
            // A negative AnsweredMs means the reply was not finished, so the client hung up first.
            // Finish sets the time before it closes, which keeps the server's own close from being
            // counted here.
            if (record.isValid() && _requests[record.toInt()].AnsweredMs < 0)
                _requests[record.toInt()].ClosedByClient = true;
            socket->deleteLater();
        });
    }
}

void FakeHttpServer::Read(QTcpSocket* socket) {
    // The request on this connection is already recorded, so further bytes are read and thrown
    // away.
    if (socket->property("record").isValid()) {
        socket->readAll();
        return;
    }
    QByteArray& buffer = _buffers[socket];
    buffer += socket->readAll();
    if (buffer.size() > MaxRequestBytes) {
        // abort() emits disconnected, whose handler removes this buffer, so the reference must not
        // be used afterwards.
        socket->abort();
        return;
    }
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0)
        return;

    RecordedRequest request;
    const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
    // "GET /a?x=1 HTTP/1.1" gives the method GET, the target /a?x=1, the path /a and the query
    // x=1. Routes and holds go by the path alone.
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    request.Method = requestLine.value(0);
    request.Target = requestLine.value(1);
    const qsizetype question = request.Target.indexOf('?');
    request.Path = question < 0 ? request.Target : request.Target.left(question);
    request.Query = question < 0 ? QByteArray() : request.Target.mid(question + 1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon > 0)
            request.Headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    // Without a Content-Length the value is 0 and the body stays empty. If the body is still
    // short, the buffer is kept and the next readyRead parses it from the start.
    const qsizetype length = request.Headers.value("content-length").toLongLong();
    if (buffer.size() - (headerEnd + 4) < length)
        return;
    request.Body = buffer.mid(headerEnd + 4, length);
    request.ReceivedMs = Now();
    _buffers.remove(socket);

    const int record = static_cast<int>(_requests.size());
    _requests.append(request);
    socket->setProperty("record", record);
    if (_held.contains(request.Path))
        _waiting.append({QPointer<QTcpSocket>(socket), record});
    else
        Dispatch(socket, record);
}

void FakeHttpServer::Dispatch(QTcpSocket* socket, int record) {
    const RecordedRequest& request = _requests[record];
    const auto route = _routes.constFind(request.Path);
    FakeReply reply = route != _routes.constEnd() ? (*route)(request) : FakeReply::Json("{}", 404);
    // The connection stays open without an answer, which lets a test run into the client's
    // timeout.
    if (reply.Silent)
        return;
    if (reply.DelayMs > 0) {
        // The client may hang up during the delay, so the socket is held by a guarded pointer and
        // checked again.
        const QPointer<QTcpSocket> guarded(socket);
        QTimer::singleShot(reply.DelayMs, _server, [this, guarded, record, reply] {
            if (guarded)
                Answer(guarded, record, reply);
        });
        return;
    }
    Answer(socket, record, reply);
}

void FakeHttpServer::Answer(QTcpSocket* socket, int record, const FakeReply& reply) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.Status) + ' ' + ReasonPhrase(reply.Status) + "\r\n";
    head += "Content-Type: " + reply.ContentType + "\r\n";
    // Without a declared length the client learns that the body has ended from the closing
    // connection.
    if (reply.DeclareLength)
        head += "Content-Length: " + QByteArray::number(reply.Body.size()) + "\r\n";
    for (const auto& [name, value] : reply.Headers)
        head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n\r\n";
    socket->write(head);
    if (reply.TrickleMs <= 0 || reply.Body.isEmpty()) {
        socket->write(reply.Body);
        Finish(socket, record);
        return;
    }
    // Sends one byte per tick, so 5 bytes at 20 ms take about 100 ms. The timer is the socket's
    // child and stops with it. The lambda's captures are const, so the count sits behind a shared
    // pointer.
    auto* timer = new QTimer(socket);
    auto sent = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, socket, [this, socket, record, reply, sent, timer] {
        socket->write(reply.Body.mid(*sent, 1));
        if (++*sent >= reply.Body.size()) {
            timer->stop();
            Finish(socket, record);
        }
    });
    timer->start(reply.TrickleMs);
}

void FakeHttpServer::Finish(QTcpSocket* socket, int record) {
    _requests[record].AnsweredMs = Now();
    // Bytes still waiting to be written go out before the connection closes.
    socket->disconnectFromHost();
}

QByteArray PngBytes(int width, int height, QColor color) {
    return Encode(width, height, color, "png");
}

// JPEG is lossy, so the colour read back may differ slightly from the one given.
QByteArray JpegBytes(int width, int height, QColor color) {
    return Encode(width, height, color, "jpeg");
}

namespace {
// The value of name="..." (or name=token) in a Content-Disposition header.
bool DispositionValue(const QByteArray& header, const QByteArray& key, QByteArray& value) {
    for (QByteArray field : header.split(';')) {
        field = field.trimmed();
        // The field has to start with the key, so "name" does not match filename="b.png".
        if (!field.startsWith(key + '='))
            continue;
        value = field.mid(key.size() + 1);
        if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
            value = value.mid(1, value.size() - 2);
        return true;
    }
    return false;
}
} // namespace

// Returns an empty list for other content types. A broken body ends the loop, and the parts read
// so far are kept.
QList<RecordedPart> MultipartParts(const RecordedRequest& request) {
    QList<RecordedPart> parts;
    const QByteArray type = request.Header("content-type");
    if (!type.startsWith("multipart/form-data"))
        return parts;
    QByteArray boundary;
    if (!DispositionValue(type, "boundary", boundary) || boundary.isEmpty())
        return parts;
    const QByteArray delimiter = "--" + boundary;
    const QByteArray& body = request.Body;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        // Two dashes after the delimiter mark the end of the last part.
        if (body.mid(at, 2) == "--")
            break;
        at += 2; // CRLF after the delimiter
        const qsizetype headEnd = body.indexOf("\r\n\r\n", at);
        // The line break before the next delimiter belongs to the delimiter, so it is searched for
        // together with it and stays out of the part's body.
        const qsizetype next = body.indexOf("\r\n" + delimiter, at);
        if (headEnd < 0 || next < 0 || headEnd > next)
            break;
        RecordedPart part;
        for (const QByteArray& line : body.mid(at, headEnd - at).split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0)
                part.Headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
        }
        const QByteArray disposition = part.Headers.value("content-disposition");
        DispositionValue(disposition, "name", part.Name);
        // Tells an empty file name from a missing one, as FileName is empty in both cases.
        part.HasFileName = DispositionValue(disposition, "filename", part.FileName);
        part.Body = body.mid(headEnd + 4, next - headEnd - 4);
        parts.append(part);
        // Skips the line break, so the loop starts on the delimiter itself.
        at = next + 2;
    }
    return parts;
}

} // namespace mq::testing
