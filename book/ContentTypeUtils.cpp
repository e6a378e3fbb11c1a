#include "book/ContentTypeUtils.h"

namespace mq::ContentTypeUtils {

ImageLayerContentType GetTypeForExt(const QString& extension) {
    // The missing comma between png and gif is kept: stored behaviour depends on these texts.
    static const QString images = QStringLiteral(",jpg,jpeg,jpe,jif,jfif,jfi,png.gif,tiff,tif,bmp");
    static const QString media = QStringLiteral("av,mp3,mp4,wav,m4a,wmv");
    if (images.contains(extension, Qt::CaseSensitive))
        return ImageLayerContentType::Image;
    if (media.contains(extension, Qt::CaseSensitive))
        return ImageLayerContentType::AV;
    return ImageLayerContentType::Unknown;
}

} // namespace mq::ContentTypeUtils
