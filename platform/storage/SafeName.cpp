#include "platform/storage/SafeName.h"

namespace mq::platform {

namespace {
constexpr qsizetype MaxNameBytes = 255; // NAME_MAX on every file system we write to

bool IsControl(char16_t c) {
    return c < 0x20 || c == 0x7F;
}
} // namespace

bool SafeName(QStringView name) {
    if (name.isEmpty() || name == u"." || name == u"..")
        return false;
    qsizetype bytes = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (c == u'/' || c == u'\\' || IsControl(c))
            return false;
        if (QChar::isHighSurrogate(c)) {
            // A lone surrogate has no UTF-8 form: the name on disk would not be this name.
            if (i + 1 == name.size() || !QChar::isLowSurrogate(name[i + 1].unicode()))
                return false;
            ++i;
            bytes += 4;
        } else if (QChar::isLowSurrogate(c)) {
            return false;
        } else {
            bytes += c < 0x80 ? 1 : c < 0x800 ? 2 : 3;
        }
        if (bytes > MaxNameBytes)
            return false;
    }
    return true;
}

} // namespace mq::platform
