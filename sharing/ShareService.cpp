#include "sharing/ShareService.h"

#include "platform/core/Failure.h"
#include "platform/net/Http.h"
#include "sharing/OffThread.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <memory>

namespace mq {

namespace {
Q_LOGGING_CATEGORY(lcShare, "marqueboard.sharing")

// A shared file may be a whole book; a document larger than this is not sent.
constexpr qint64 MaxUploadBytes = 512LL * 1024 * 1024;

QString Member(const QJsonObject& record, const QString& name) {
    // The exact name first, then any letter case.
    QJsonValue value = record.value(name);
    if (value.isUndefined()) {
        for (auto it = record.begin(); it != record.end(); ++it)
            if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
                value = it.value();
                break;
            }
    }
    return value.isString() ? value.toString() : QString();
}

// A client goes only once the event loop has left every signal of its
// replies: a reply that ends inside its own abort() must not be deleted there.
struct DeleteLater {
    void operator()(QObject* object) const { object->deleteLater(); }
};
using Client = std::unique_ptr<QNetworkAccessManager, DeleteLater>;

int testUploadTimeoutMs = 0;
int testRemovalTimeoutMs = 0;

platform::HttpLimits UploadLimits() {
    platform::HttpLimits limits;
    limits.TimeoutMs = testUploadTimeoutMs > 0 ? testUploadTimeoutMs : ShareService::UploadTimeoutMs;
    limits.MaxBytes = ShareService::MaxReplyBytes;
    // The service answers where it was asked; it is not sent elsewhere.
    limits.MaxRedirects = 0;
    return limits;
}

QUrl Endpoint(const QUrl& base, const QString& path) {
    return QUrl(base.toString() + path);
}

// Each upload has a client of its own, so uploads share no connection state.
QCoro::Task<UploadResult> Upload(QUrl url, QList<platform::MultipartPart> parts) {
    if (!platform::IsFetchableAddress(url))
        throw platform::Failure(QStringLiteral("Sharing is not set up."));
    const Client client(new QNetworkAccessManager);
    const platform::HttpResponse response =
        co_await platform::HttpPost(*client, url, platform::MultipartFormData(parts), UploadLimits());
    // An error status is read as its body says.
    co_return ShareService::ReadUploadResult(response.Body);
}

} // namespace

namespace ShareService {

void SetTimeoutsForTesting(int uploadMs, int removalMs) {
    testUploadTimeoutMs = uploadMs;
    testRemovalTimeoutMs = removalMs;
}

QUrl BaseAddress() {
    QString text = platform::Settings::Value(ServiceUrlSetting);
    if (text.isEmpty())
        return {};
    if (!text.contains(QStringLiteral("://")))
        text = QStringLiteral("https://") + text;
    while (text.endsWith(QLatin1Char('/')))
        text.chop(1);
    const QUrl url(text, QUrl::StrictMode);
    if (!platform::IsFetchableAddress(url) || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return {};
    return url;
}

QString NotSetUpMessage() {
    return QStringLiteral("Sharing is not set up. Set the share service's address as ServiceUrl in the [Sharing] "
                          "group of %1, or in the environment variable %2.")
        .arg(platform::Settings::FilePath(), QString::fromLatin1(ServiceUrlSetting.EnvironmentVariable));
}

UploadResult ReadUploadResult(const QByteArray& body) {
    UploadResult result;
    if (body.trimmed().isEmpty()) {
        result.result = QStringLiteral("error");
        return result;
    }
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError) {
        // The JSON text null is no record either.
        if (body.trimmed() == "null") {
            result.result = QStringLiteral("error");
            return result;
        }
        throw platform::Failure(QStringLiteral("The share service's reply could not be read."));
    }
    if (document.isNull()) {
        result.result = QStringLiteral("error");
        return result;
    }
    if (!document.isObject())
        throw platform::Failure(QStringLiteral("The share service's reply could not be read."));
    const QJsonObject record = document.object();
    result.result = Member(record, QStringLiteral("result"));
    result.url = Member(record, QStringLiteral("url"));
    return result;
}

QUrl SharedFileAddress(const QUrl& base, const QString& url) {
    if (base.isEmpty() || !url.startsWith(QLatin1Char('/')) || url.startsWith(QStringLiteral("//")))
        return {};
    for (QChar c : url)
        if (c.unicode() <= 32 || c == QLatin1Char('\\') || c.unicode() == 127)
            return {};
    const QUrl joined(base.toString() + url, QUrl::StrictMode);
    if (!joined.isValid() || joined.scheme() != base.scheme() || joined.host() != base.host() ||
        joined.port() != base.port() || !joined.userInfo().isEmpty() || !joined.path().startsWith(base.path()))
        return {};
    return joined;
}

QCoro::Task<void> RemoveSharedFile(QUrl base, QString url) {
    if (SharedFileAddress(base, url).isEmpty())
        co_return;
    const QUrl removal = Endpoint(base, QStringLiteral("/qrremove") + url);
    const Client client(new QNetworkAccessManager);
    platform::HttpLimits limits;
    limits.TimeoutMs = testRemovalTimeoutMs > 0 ? testRemovalTimeoutMs : RemovalTimeoutMs;
    limits.MaxBytes = MaxReplyBytes;
    limits.MaxRedirects = 0;
    QList<std::pair<QString, QString>> fields;
    fields.append({QString::fromLatin1("Filename"), QString::fromLatin1("filename")});
    platform::HttpBody body = platform::UrlEncodedForm(fields);
    try {
        // The reply says nothing the application needs.
        co_await platform::HttpPost(*client, removal, std::move(body), limits);
    } catch (...) {
        qCDebug(lcShare) << "the shared file's removal failed";
    }
}

} // namespace ShareService

namespace FileUtils {

QCoro::Task<QByteArray> GetBytesAsync(platform::StorageFile file) {
    if (file.IsEmpty())
        co_return QByteArray();
    auto read = [file] { return file.ReadAll(MaxUploadBytes); };
    co_return co_await RunOffThread(std::move(read));
}

QCoro::Task<UploadResult> UploadQrFile(QUrl base, platform::StorageFile file, QString fileName) {
    const QByteArray bytes = co_await GetBytesAsync(file);
    platform::MultipartPart part;
    part.Name = fileName.toUtf8();
    part.FileName = fileName.toUtf8();
    part.IsFile = true;
    part.Data = bytes;
    const QUrl endpoint = Endpoint(base, QString::fromLatin1("/qrupload"));
    QList<platform::MultipartPart> parts{part};
    co_return co_await Upload(endpoint, std::move(parts));
}

QCoro::Task<UploadResult> UploadEmailFile(QUrl base, platform::StorageFile file, QString email, QString fileName) {
    const QByteArray bytes = co_await GetBytesAsync(file);
    platform::MultipartPart filePart;
    filePart.Name = fileName.toUtf8();
    filePart.FileName = fileName.toUtf8();
    filePart.IsFile = true;
    filePart.Data = bytes;
    platform::MultipartPart address;
    address.Name = "email";
    address.ContentType = "text/plain; charset=utf-8";
    address.Data = email.toUtf8();
    const QUrl endpoint = Endpoint(base, QString::fromLatin1("/sendmail"));
    QList<platform::MultipartPart> parts{filePart, address};
    co_return co_await Upload(endpoint, std::move(parts));
}

} // namespace FileUtils

} // namespace mq
