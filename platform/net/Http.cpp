/*
 * Sends GET and POST requests as coroutines and turns each outcome into either a response or a
 * thrown Failure. HttpGet and HttpPost check the address, apply the limits through PrepareRequest
 * and hand the running reply to ReadReply. There, signal handlers note in a shared ReplyWatch why
 * they abort, and the code after the wait turns that note into the failure text. ReadReply needs a
 * prepared request, because its redirect check depends on the policy set there. The two form
 * builders make bodies that HttpPost can send.
 */
#include "platform/net/Http.h"

#include "platform/core/Failure.h"

#include <QCoreApplication>
#include <QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>
#include <QUuid>
#include <memory>

namespace mq::platform {

namespace {

// Why a reply was stopped from our side; the reply itself only says "canceled".
struct ReplyWatch {
    bool TooLarge = false;
    bool TimedOut = false;
    bool RefusedRedirect = false;
    bool Aborted = false;
    int Redirects = 0;
    // The address reached so far: relative redirects resolve against it, and failure texts name
    // it.
    QUrl Current;
};

// Deletion waits for the event loop, since the reply may still be emitting a signal when its owner
// goes out of scope.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};

bool IsDowngrade(const QUrl& from, const QUrl& to) {
    return from.scheme() == QLatin1String("https") && to.scheme() == QLatin1String("http");
}

// Content, protocol and server errors are what Qt makes of an HTTP error
// status: the server answered and the body is there. A broken protocol is not
// an answer.
bool IsAnsweredError(QNetworkReply::NetworkError error) {
    // Relies on the numeric order of Qt's error codes, where connection and proxy errors come
    // before the content errors. A 404 gives ContentNotFoundError and counts as answered;
    // ConnectionRefusedError does not.
    return error >= QNetworkReply::ContentAccessDenied && error != QNetworkReply::ProtocolUnknownError &&
           error != QNetworkReply::ProtocolFailure;
}

QString Describe(const QUrl& url) {
    // The address without its query: queries may hold what the user typed.
    return url.toString(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
}

} // namespace

bool IsFetchableAddress(const QUrl& url) {
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QNetworkAccessManager& SharedNetworkAccessManager() {
    // The application owns the manager and deletes it; the QPointer then turns null, so a later
    // call makes a new one instead of returning a dangling reference.
    static QPointer<QNetworkAccessManager> manager;
    if (!manager)
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    return *manager;
}

void PrepareRequest(QNetworkRequest& request, const HttpLimits& limits) {
    request.setTransferTimeout(limits.TimeoutMs);
    // Every redirect is looked at before it is followed (ReadReply).
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.MaxRedirects);
}

QCoro::Task<HttpResponse> ReadReply(QNetworkReply* rawReply, HttpLimits limits, QObject* abortWith) {
    // Ownership is taken before anything can throw, so each failure below also disposes of the
    // reply.
    const std::unique_ptr<QNetworkReply, DeleteLater> reply(rawReply);
    // Shared with the handlers, because the reply and its connections outlast this coroutine until
    // the deferred deletion runs.
    auto watch = std::make_shared<ReplyWatch>();
    watch->Current = reply->request().url();
    QNetworkReply* const r = reply.get();

    if (!IsFetchableAddress(watch->Current)) {
        r->abort();
        throw Failure(QStringLiteral("The address is not fetched: only http and https are."));
    }

    QObject::connect(r, &QNetworkReply::redirected, r, [watch, r, limits](const QUrl& target) {
        const QUrl next = watch->Current.resolved(target);
        // Counted here too: Qt's own count lets a redirect loop end as if answered.
        if (!IsFetchableAddress(next) || IsDowngrade(watch->Current, next) ||
            ++watch->Redirects > limits.MaxRedirects) {
            // The reason is set before abort(), here and in the other handlers, because abort()
            // emits finished and the waiting code may read the flags at once.
            watch->RefusedRedirect = true;
            r->abort();
            return;
        }
        watch->Current = next;
        // Under the user-verified policy the reply goes on to the target only after this signal.
        emit r->redirectAllowed();
    });
    QObject::connect(r, &QNetworkReply::metaDataChanged, r, [watch, r, limits] {
        bool declared = false;
        const qint64 length = r->header(QNetworkRequest::ContentLengthHeader).toLongLong(&declared);
        // A reply without a usable Content-Length leaves declared false and is judged by the bytes
        // that arrive. A length of exactly MaxBytes is accepted.
        if (declared && length > limits.MaxBytes) {
            watch->TooLarge = true;
            r->abort();
        }
    });
    QObject::connect(r, &QNetworkReply::downloadProgress, r, [watch, r, limits](qint64 received, qint64) {
        if (received > limits.MaxBytes && !watch->TooLarge) {
            watch->TooLarge = true;
            r->abort();
        }
    });
    // The transfer time-out only sees silence; this one sees the whole length.
    auto* deadline = new QTimer(r);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, r, [watch, r] {
        watch->TimedOut = true;
        r->abort();
    });
    deadline->start(limits.TimeoutMs);
    if (abortWith) {
        // Queued: the waiting coroutine resumes from the event loop, never
        // inside the destructor of whoever went away.
        QObject::connect(
            abortWith, &QObject::destroyed, r,
            [watch, r] {
                watch->Aborted = true;
                r->abort();
            },
            Qt::QueuedConnection);
    }

    if (!r->isFinished())
        co_await r;
    deadline->stop();

    const QString where = Describe(watch->Current);
    // Our own reasons are tested first: an abort shows up as OperationCanceledError, which the
    // test further down reports as a time-out.
    if (watch->RefusedRedirect)
        throw Failure(QStringLiteral("The request to %1 was redirected to an address that is not fetched.").arg(where));
    if (watch->TooLarge)
        throw Failure(QStringLiteral("The reply from %1 is larger than %2 bytes.").arg(where).arg(limits.MaxBytes));
    if (watch->Aborted)
        throw Failure(QStringLiteral("The request to %1 was cancelled.").arg(where));
    const QNetworkReply::NetworkError error = r->error();
    if (watch->TimedOut || error == QNetworkReply::OperationCanceledError || error == QNetworkReply::TimeoutError)
        throw Failure(QStringLiteral("The request to %1 timed out.").arg(where));

    const QVariant status = r->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // A 404 has a status and an answered error, so its body is returned. A connection lost halfway
    // through a 200 also has a status, but its error is not an answered one, so the partial body
    // is not passed off as complete.
    if (error != QNetworkReply::NoError && !(status.isValid() && IsAnsweredError(error)))
        throw Failure(QStringLiteral("The request to %1 failed: %2").arg(where, r->errorString()));
    // An informational status is never a final answer.
    if (!status.isValid() || status.toInt() < 200)
        throw Failure(QStringLiteral("The request to %1 got no answer.").arg(where));

    HttpResponse response;
    response.StatusCode = status.toInt();
    response.Body = r->readAll();
    // A reply that had already finished on entry sent the handlers no progress, so the size is
    // checked once more on the body itself.
    if (response.Body.size() > limits.MaxBytes)
        throw Failure(QStringLiteral("The reply from %1 is larger than %2 bytes.").arg(where).arg(limits.MaxBytes));
    co_return response;
}

// The arguments are taken by value so that they live in the coroutine frame across the wait. A
// refused address surfaces as a Failure when the task is awaited.
QCoro::Task<HttpResponse> HttpGet(QUrl url, QList<HttpHeader> headers, HttpLimits limits, QObject* abortWith) {
    if (!IsFetchableAddress(url))
        throw Failure(QStringLiteral("The address is not fetched: only http and https are."));
    QNetworkRequest request(url);
    PrepareRequest(request, limits);
    for (const HttpHeader& header : headers)
        request.setRawHeader(header.first, header.second);
    co_return co_await ReadReply(SharedNetworkAccessManager().get(request), limits, abortWith);
}

namespace {
QByteArray QuotedFormName(const QByteArray& name) {
    QByteArray quoted = name;
    quoted.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    return '"' + quoted + '"';
}
} // namespace

HttpBody MultipartFormData(const QList<MultipartPart>& parts, QByteArray boundary) {
    // Part data is copied in unencoded, so a boundary passed in must not occur in any part.
    if (boundary.isEmpty())
        boundary = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
    HttpBody body;
    body.ContentType = "multipart/form-data; boundary=" + boundary;
    for (const MultipartPart& part : parts) {
        body.Bytes += "--" + boundary + "\r\n";
        body.Bytes += "Content-Disposition: form-data; name=" + QuotedFormName(part.Name);
        if (part.IsFile)
            body.Bytes += "; filename=" + QuotedFormName(part.FileName);
        body.Bytes += "\r\n";
        if (!part.ContentType.isEmpty())
            body.Bytes += "Content-Type: " + part.ContentType + "\r\n";
        body.Bytes += "\r\n";
        body.Bytes += part.Data;
        // This line break belongs to the delimiter that follows, not to the part's data.
        body.Bytes += "\r\n";
    }
    body.Bytes += "--" + boundary + "--\r\n";
    return body;
}

HttpBody UrlEncodedForm(const QList<std::pair<QString, QString>>& fields) {
    HttpBody body;
    body.ContentType = "application/x-www-form-urlencoded";
    for (const auto& [name, value] : fields) {
        // Each field adds at least "=", so an empty first field is still followed by a separator.
        // The fields ("a b", "c&d") and ("e", "") give a%20b=c%26d&e=.
        if (!body.Bytes.isEmpty())
            body.Bytes += '&';
        body.Bytes += QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
    }
    return body;
}

// The manager is held by reference and is the parent of the reply, so it must outlive the task.
QCoro::Task<HttpResponse> HttpPost(QNetworkAccessManager& manager, QUrl url, HttpBody body, HttpLimits limits,
                                   QObject* abortWith) {
    if (!IsFetchableAddress(url))
        throw Failure(QStringLiteral("The address is not fetched: only http and https are."));
    QNetworkRequest request(url);
    PrepareRequest(request, limits);
    request.setHeader(QNetworkRequest::ContentTypeHeader, body.ContentType);
    co_return co_await ReadReply(manager.post(request, body.Bytes), limits, abortWith);
}

} // namespace mq::platform
