#pragma once

#include "book/FileUtils.h"
#include "sharing/ShareType.h"

#include <QString>

namespace mq::FileUtils {

// The name with the share type's extension (".png", the document's, or
// ".pdf" for any other type); unchanged when it already ends with it in any
// letter case.
QString AddExtForShareType(ShareType type, const QString& name);

// A name a shared file keeps on every system it travels to: EnsureValidName,
// blanks trimmed, "Untitled" when nothing is left, and short enough that the
// extension still fits a file name.
QString ValidShareFileName(const QString& name);

} // namespace mq::FileUtils
