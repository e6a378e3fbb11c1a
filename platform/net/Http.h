#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QUrl>
#include <utility>

class QNetworkAccessManager;
class QNetworkReply;
class QNetworkRequest;
class QObject;

namespace mq::platform {

// What any one request to the outside may cost. Every request has a time-out:
// it fails when no byte arrives for TimeoutMs and when it has not finished
// within TimeoutMs in all, so a server that trickles cannot hold it either.
struct HttpLimits {
    qint64 MaxBytes = 50 * 1024 * 1024;
    int TimeoutMs = 20000;
    int MaxRedirects = 5;
};

using HttpHeader = std::pair<QByteArray, QByteArray>;

// A reply that came back from the server, whatever its status.
struct HttpResponse {
    int StatusCode = 0;
    QByteArray Body;

    bool IsSuccessStatusCode() const { return StatusCode >= 200 && StatusCode <= 299; }
};

// Only http and https addresses with a host are fetched: never file:, qrc:,
// data: or anything else a reply or a setting may name.
bool IsFetchableAddress(const QUrl& url);

// The UI thread's network access manager, shared by every request made there.
// TLS certificates are verified; nothing here turns that off.
QNetworkAccessManager& SharedNetworkAccessManager();

// Puts the limits on a request before it is sent: the time-out and the
// redirect count; redirects are checked by ReadReply.
void PrepareRequest(QNetworkRequest& request, const HttpLimits& limits);

// Waits for a reply sent with a prepared request and reads it to the end.
// Takes the reply over and deletes it. Fails with Failure when the address or
// a redirect is not fetchable (or goes from https to http), when no answer
// comes, on a time-out, when the body is larger than MaxBytes (judged by the
// declared length first, then by what arrives), and when the request is
// aborted because abortWith was destroyed. An HTTP error status is not a
// failure here: the caller decides.
QCoro::Task<HttpResponse> ReadReply(QNetworkReply* reply, HttpLimits limits, QObject* abortWith = nullptr);

// A GET with these headers, read to the end by ReadReply.
QCoro::Task<HttpResponse> HttpGet(QUrl url, QList<HttpHeader> headers, HttpLimits limits = {},
                                  QObject* abortWith = nullptr);

// A request body and its content type.
struct HttpBody {
    QByteArray ContentType;
    QByteArray Bytes;
};

// One part of a multipart/form-data body. A part with a file name is a file;
// a part without a content type sends none of its own.
struct MultipartPart {
    QByteArray Name;
    QByteArray FileName;
    bool IsFile = false;
    QByteArray ContentType;
    QByteArray Data;
};

// multipart/form-data (RFC 7578) with the boundary given, or a new random one
// when it is empty. Quotes, carriage returns and line feeds in names are
// percent-encoded, so no name can end its header or forge another part.
HttpBody MultipartFormData(const QList<MultipartPart>& parts, QByteArray boundary = {});
// application/x-www-form-urlencoded of the fields, in order.
HttpBody UrlEncodedForm(const QList<std::pair<QString, QString>>& fields);

// A POST of the body on that manager, read to the end by ReadReply.
QCoro::Task<HttpResponse> HttpPost(QNetworkAccessManager& manager, QUrl url, HttpBody body, HttpLimits limits = {},
                                   QObject* abortWith = nullptr);

} // namespace mq::platform
