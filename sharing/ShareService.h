#pragma once

#include "platform/app/Settings.h"
#include "platform/storage/StorageItems.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QUrl>

namespace mq {

// The share service's reply: "ok" in result on success; url is the path of
// the stored file on the service.
struct UploadResult {
    QString result;
    QString url;
};

// The share service: an HTTP service outside the application that stores an
// uploaded file under an address, mails an uploaded file, and removes a
// stored file. Its replies and the addresses sent to it are never logged.
namespace ShareService {

// The service's base address, from the settings file or the environment.
inline const platform::SettingKey ServiceUrlSetting{QStringLiteral("Sharing/ServiceUrl"), "MQ_SHARE_SERVICE_URL"};

// Uploads may take a while on a slow line; nothing waits longer than this.
constexpr int UploadTimeoutMs = 60000;
constexpr int RemovalTimeoutMs = 20000;
// Tests: shorter waits for a silent service; zero brings the real ones back.
void SetTimeoutsForTesting(int uploadMs, int removalMs);
// A reply is a small record; anything larger is not one.
constexpr qint64 MaxReplyBytes = 1024 * 1024;

// The configured base address without a trailing slash: https unless the
// setting names http; empty when nothing usable is set.
QUrl BaseAddress();
// What the user is told when BaseAddress is empty: where to set it.
QString NotSetUpMessage();

// The reply's record: members matched by name in any letter case, others
// ignored, a missing, null or non-text member read as "". An empty body or
// the JSON null gives result "error". Fails on anything else that is not a
// JSON object.
UploadResult ReadUploadResult(const QByteArray& body);

// The stored file's address: the base address followed by url, when url is a
// path on the service (a leading "/", and the same scheme, host and port once
// joined); empty otherwise.
QUrl SharedFileAddress(const QUrl& base, const QString& url);

// Asks the service to remove the file stored under url (POST
// base/qrremove followed by url, Filename=filename); does nothing for a url
// that is no path on the service. The request has a client of its own, so it
// ends well even when whoever asked goes away; a failure is only logged,
// without the address.
QCoro::Task<void> RemoveSharedFile(QUrl base, QString url);

} // namespace ShareService

namespace FileUtils {

// The whole content of the file; empty for an empty file reference. Fails
// when the file cannot be read.
QCoro::Task<QByteArray> GetBytesAsync(platform::StorageFile file);
// POST base/qrupload with the file under fileName. Fails when the exchange
// fails or the reply is no record.
QCoro::Task<UploadResult> UploadQrFile(QUrl base, platform::StorageFile file, QString fileName);
// POST base/sendmail with the file under fileName and the address.
QCoro::Task<UploadResult> UploadEmailFile(QUrl base, platform::StorageFile file, QString email, QString fileName);

} // namespace FileUtils

} // namespace mq
