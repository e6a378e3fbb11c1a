#pragma once

#include <QByteArray>
#include <QString>

namespace mq::platform {

// The bytes of a package asset compiled into the binary, by its path inside
// the package ("Images/EmptyPage.png"). Throws Failure when there is none.
QByteArray ReadPackageAsset(const QString& relativePath);

} // namespace mq::platform
