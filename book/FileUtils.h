#pragma once

#include <QString>

namespace mq::FileUtils {

// A new random id: 32 lower-case hexadecimal digits.
QString MakeUniqueId();
// The name without the characters file names may not hold on the systems
// shared files travel to: < > : " / \ | ? * and the control characters.
QString EnsureValidName(const QString& name);
// "major.minor.build" of the installed application.
QString GetAppVersion();

} // namespace mq::FileUtils
