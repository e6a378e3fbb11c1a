#include "sharing/ShareFileNames.h"

#include "shell/Global.h"

namespace mq::FileUtils {

namespace {
// File names hold 255 bytes; this leaves room for any extension.
constexpr int MaxNameBytes = 200;
} // namespace

QString AddExtForShareType(ShareType type, const QString& name) {
    QString extension;
    switch (type) {
    case ShareType::Png:
        extension = QStringLiteral(".png");
        break;
    case ShareType::Native:
        extension = Global::FileExtension;
        break;
    default:
        extension = QStringLiteral(".pdf");
        break;
    }
    if (name.endsWith(extension, Qt::CaseInsensitive))
        return name;
    return name + extension;
}

QString ValidShareFileName(const QString& name) {
    QString valid = EnsureValidName(name).trimmed();
    while (valid.toUtf8().size() > MaxNameBytes) {
        // Never split a surrogate pair.
        valid.chop(valid.size() >= 2 && valid.at(valid.size() - 1).isLowSurrogate() ? 2 : 1);
        valid = valid.trimmed();
    }
    if (valid.isEmpty())
        return QStringLiteral("Untitled");
    return valid;
}

} // namespace mq::FileUtils
