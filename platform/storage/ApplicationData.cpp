#include "platform/storage/ApplicationData.h"

#include "platform/core/Failure.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace mq::platform {

namespace {

// Creates what is missing of path, each new folder private to the user; an
// existing folder is left as it is.
void CreatePrivatePath(const QString& path) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& part : parts) {
        current += u'/' + part;
        const QByteArray encoded = QFile::encodeName(current);
        if (::mkdir(encoded.constData(), 0700) == 0 || errno == EEXIST) {
            struct stat st {};
            if (::stat(encoded.constData(), &st) == 0 && S_ISDIR(st.st_mode))
                continue;
            errno = ENOTDIR;
        }
        throw Failure(QStringLiteral("Could not create the folder \"%1\" (%2).").arg(current, qt_error_string(errno)));
    }
}

StorageFolder Folder(const QString& redirected, QStandardPaths::StandardLocation location, const QString& suffix) {
    // Read on every call, so each test can point it at its own folder.
    const QString dataDir = qEnvironmentVariable("MQ_DATA_DIR");
    QString path;
    if (!dataDir.isEmpty()) {
        path = dataDir + u'/' + redirected;
    } else {
        const QString base = QStandardPaths::writableLocation(location);
        if (base.isEmpty())
            throw Failure(QStringLiteral("The application has no folder to keep its data in."));
        path = base + suffix;
    }
    path = QDir::cleanPath(QDir::current().absoluteFilePath(path));
    CreatePrivatePath(path);
    return StorageFolder(path);
}

} // namespace

StorageFolder ApplicationData::LocalFolder() {
    return Folder(QStringLiteral("local"), QStandardPaths::AppLocalDataLocation, QStringLiteral("/local"));
}

// Our own folder, never the shared system temporary folder, so other users
// cannot see or replace what the application keeps there.
StorageFolder ApplicationData::TemporaryFolder() {
    return Folder(QStringLiteral("temp"), QStandardPaths::AppLocalDataLocation, QStringLiteral("/temp"));
}

StorageFolder ApplicationData::LocalCacheFolder() {
    return Folder(QStringLiteral("cache"), QStandardPaths::CacheLocation, QString());
}

} // namespace mq::platform
