#pragma once

#include "book/ImageLayerContentType.h"

#include <QString>

namespace mq::ContentTypeUtils {

// The item kind for a file extension given without its dot, in lower case.
// Plain substring tests on two fixed texts, so "m" or "" also give Image.
ImageLayerContentType GetTypeForExt(const QString& extension);

} // namespace mq::ContentTypeUtils
