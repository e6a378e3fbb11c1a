#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QList>
#include <QMap>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <utility>

class QTcpServer;
class QTcpSocket;

namespace mq::testing {

// One request the fake server received.
struct RecordedRequest {
    QByteArray Method;
    // The request target as sent: path and query, still percent-encoded.
    QByteArray Target;
    QByteArray Path;
    QByteArray Query;
    // Header names in lower case.
    QMap<QByteArray, QByteArray> Headers;
    QByteArray Body;
    // On the fake's clock (milliseconds): when the request was read, when the
    // reply was written to its end (-1 before), and whether the client went
    // away before that.
    qint64 ReceivedMs = 0;
    qint64 AnsweredMs = -1;
    bool ClosedByClient = false;

    QByteArray Header(const QByteArray& name) const { return Headers.value(name.toLower()); }
};

// What the fake answers with. Every reply closes its connection.
struct FakeReply {
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "application/json; charset=utf-8";
    QList<std::pair<QByteArray, QByteArray>> Headers;
    // Wait this long before answering.
    int DelayMs = 0;
    // Never answer; keep the connection open.
    bool Silent = false;
    // Send Content-Length; without it the body ends when the connection closes.
    bool DeclareLength = true;
    // Send the body one byte every TrickleMs.
    int TrickleMs = 0;

    static FakeReply Json(QByteArray body, int status = 200);
    static FakeReply Bytes(QByteArray body, QByteArray contentType);
    static FakeReply Redirect(QByteArray location, int status = 302);
};

// A real HTTP/1.1 server on 127.0.0.1 that stands in for an outside service:
// it records every request and answers each path with a reply or a handler,
// 404 for paths it does not know. Replies to a held path wait for Release.
class FakeHttpServer {
public:
    using Handler = std::function<FakeReply(const RecordedRequest&)>;

    FakeHttpServer();
    ~FakeHttpServer();
    FakeHttpServer(const FakeHttpServer&) = delete;
    FakeHttpServer& operator=(const FakeHttpServer&) = delete;

    // "http://127.0.0.1:<port>"
    QString BaseAddress() const;
    // The base address followed by path (and query).
    QString Address(const QString& pathAndQuery) const;

    void Route(const QByteArray& path, FakeReply reply);
    void Route(const QByteArray& path, Handler handler);
    void Hold(const QByteArray& path);
    // Answers the held requests to path and stops holding it.
    void Release(const QByteArray& path);
    // Answers the oldest held request to path; the path stays held.
    void ReleaseOne(const QByteArray& path);
    int HeldCount(const QByteArray& path) const;

    QList<RecordedRequest> Requests() const { return _requests; }
    QList<RecordedRequest> RequestsTo(const QByteArray& path) const;
    // Runs the event loop until count requests to path have come (any path
    // when empty), or until timeoutMs; true when they came.
    bool WaitForRequests(int count, const QByteArray& path = {}, int timeoutMs = 5000) const;

    // Milliseconds on the clock that every fake server shares.
    static qint64 Now();

private:
    struct Connection;
    void Accept();
    void Read(QTcpSocket* socket);
    void Dispatch(QTcpSocket* socket, int record);
    void Answer(QTcpSocket* socket, int record, const FakeReply& reply);
    void Finish(QTcpSocket* socket, int record);

    QTcpServer* _server;
    QHash<QByteArray, Handler> _routes;
    QList<QByteArray> _held;
    QList<std::pair<QPointer<QTcpSocket>, int>> _waiting;
    QHash<QTcpSocket*, QByteArray> _buffers;
    QList<RecordedRequest> _requests;
};

// One part of a multipart/form-data body as the fake received it.
struct RecordedPart {
    // Header names in lower case.
    QMap<QByteArray, QByteArray> Headers;
    QByteArray Name;
    QByteArray FileName;
    bool HasFileName = false;
    QByteArray Body;
};

// The parts of a multipart/form-data request, split at the boundary its
// Content-Type names; empty when it is no such request.
QList<RecordedPart> MultipartParts(const RecordedRequest& request);

// Real picture files for the fake to serve.
QByteArray PngBytes(int width, int height, QColor color);
QByteArray JpegBytes(int width, int height, QColor color);

} // namespace mq::testing
