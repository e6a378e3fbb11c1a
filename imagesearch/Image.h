#pragma once

#include "platform/imaging/BitmapImage.h"

#include <QString>
#include <memory>

namespace mq::BingImageSearch::Models {

// One found picture: the full-size address and the thumbnail shown in the
// panel, which starts loading as soon as its address is set.
class Image {
public:
    Image() = default;
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    QString Url;

    // The address of Bmp, or the empty text when there is none.
    QString ThumbnailImageUrl() const;
    // Makes Bmp a picture loading from that address; no Bmp when the text
    // is no valid absolute address.
    void SetThumbnailImageUrl(const QString& address);

    platform::BitmapImage* Bmp() const { return _bmp.get(); }

private:
    struct DeleteLater {
        void operator()(platform::BitmapImage* bitmap) const;
    };
    // Released through the event loop: an image may go while its picture
    // is raising a signal.
    std::unique_ptr<platform::BitmapImage, DeleteLater> _bmp;
};

using ImagePtr = std::shared_ptr<Image>;

} // namespace mq::BingImageSearch::Models
