#pragma once

#include "imagesearch/ImageSize.h"
#include "imagesearch/ImageType.h"
#include "platform/imaging/Bitmap.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace mq::BingImageSearch::EventArgs {

// The pictures the search panel hands over: the search text and the filters
// at the time of the insert, and one bitmap per chosen picture in the order
// they were chosen (at most three); an entry is a null bitmap when neither
// the picture nor its thumbnail could be fetched.
struct SelectedImagesArgs {
    SelectedImagesArgs() = default;
    SelectedImagesArgs(QString searchTerm, QList<platform::WriteableBitmap> images,
                       std::optional<Models::ImageType> imageType, std::optional<Models::ImageSize> imageSize)
        : SearchTerm(std::move(searchTerm)), ImageType(std::move(imageType)), ImageSize(std::move(imageSize)),
          Images(std::move(images)) {}

    QString SearchTerm;
    std::optional<Models::ImageType> ImageType;
    std::optional<Models::ImageSize> ImageSize;
    QList<platform::WriteableBitmap> Images;
};

// Failures for the host to hear of; the panel declares the event and never
// raises it.
struct ExceptionsEventArgs {
    QStringList Exceptions;
};

} // namespace mq::BingImageSearch::EventArgs
