/*
 * Keeps a thumbnail's address and its picture as one: the address is read back from the bitmap, so
 * the two cannot disagree.
 */
#include "imagesearch/Image.h"

#include <QUrl>

namespace mq::BingImageSearch::Models {

Image::~Image() = default;

void Image::DeleteLater::operator()(platform::BitmapImage* bitmap) const {
    bitmap->deleteLater();
}

QString Image::ThumbnailImageUrl() const {
    return _bmp ? _bmp->UriSource().toString() : QString();
}

void Image::SetThumbnailImageUrl(const QString& address) {
    const QUrl url(address);
    // A relative address such as "a/b.png" clears the thumbnail.
    if (address.isEmpty() || !url.isValid() || url.isRelative()) {
        _bmp.reset();
        return;
    }
    _bmp.reset(new platform::BitmapImage(url));
}

} // namespace mq::BingImageSearch::Models
