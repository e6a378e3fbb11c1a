#pragma once

#include <QStringView>

namespace mq::platform {

// True when name can safely be used as one component of a path: not empty,
// no "/" or "\", not "." or "..", no NUL or other control character, and
// at most 255 bytes in UTF-8. Names from files or from outside pass through
// this before they touch a path; a name that fails is treated as missing.
bool SafeName(QStringView name);

} // namespace mq::platform
