#include "platform/app/Settings.h"

#include <QSettings>
#include <QStandardPaths>

namespace mq::platform {

QString Settings::FilePath() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/marqueboard/marqueboard.conf");
}

QString Settings::Value(const SettingKey& key) {
    if (key.EnvironmentVariable != nullptr) {
        const QString overridden = qEnvironmentVariable(key.EnvironmentVariable).trimmed();
        if (!overridden.isEmpty())
            return overridden;
    }
    const QSettings file(FilePath(), QSettings::IniFormat);
    const QVariant value = file.value(key.Name);
    // An unquoted value with commas in it comes back as a list.
    if (value.typeId() == QMetaType::QStringList)
        return value.toStringList().join(QLatin1Char(',')).trimmed();
    return value.toString().trimmed();
}

} // namespace mq::platform
