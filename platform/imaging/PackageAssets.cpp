#include "platform/imaging/PackageAssets.h"

#include "platform/core/Failure.h"

#include <QFile>
#include <QFileInfo>

namespace mq::platform {

QByteArray ReadPackageAsset(const QString& relativePath) {
    // The package is the resource tree compiled in under the root prefix; its
    // folders open as empty files, so only real files count.
    const QString path = QStringLiteral(":/") + relativePath;
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
        throw Failure(QStringLiteral("Package asset not found: ") + relativePath);
    return file.readAll();
}

} // namespace mq::platform
