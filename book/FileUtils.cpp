/*
 * Small stateless helpers that build strings: a random id, a name filtered character by character
 * and a dotted version number.
 */
#include "book/FileUtils.h"

#include "platform/core/Version.h"

#include <QUuid>

namespace mq::FileUtils {

QString MakeUniqueId() {
    return QUuid::createUuid().toString(QUuid::Id128);
}

// The result can be empty when no character passes the filter; "a:b?" becomes "ab".
QString EnsureValidName(const QString& name) {
    static const QString forbidden = QStringLiteral("<>:\"/\\|?*");
    QString result;
    result.reserve(name.size());
    for (QChar c : name)
        if (c.unicode() >= 32 && !forbidden.contains(c))
            result.append(c);
    return result;
}

QString GetAppVersion() {
    return QStringLiteral("%1.%2.%3")
        .arg(platform::VersionMajor)
        .arg(platform::VersionMinor)
        .arg(platform::VersionPatch);
}

} // namespace mq::FileUtils
