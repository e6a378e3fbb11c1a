#pragma once

#include "book/ImageLayerContentType.h"

#include <QList>
#include <QString>
#include <optional>

namespace mq {

// One placed item inside the page record. Defaults are the reader's: a
// missing element keeps them (an item without Scale has scale 0).
struct PageImageData {
    bool IsPinned = false;
    bool IsRotationDisabled = false;
    std::optional<QString> Id;
    std::optional<QString> AvFileName;
    std::optional<QString> NoteText;
    std::optional<QString> NoteBackgroundColor;
    double Top = 0;
    double Left = 0;
    double Width = 0;
    double Height = 0;
    double Scale = 0;
    double Rotation = 0;
    double TranslateX = 0;
    double TranslateY = 0;
    double ScaleCenterX = 0;
    double ScaleCenterY = 0;
    int Zindex = 0;
    ImageLayerContentType LayerContentType = ImageLayerContentType::Image;
    // Nothing sets it, so it is never written; loading ignores it.
    std::optional<QString> ImageId;

    friend bool operator==(const PageImageData&, const PageImageData&) = default;
};

// The page record, "PageData.dat": the placed items and the page colour.
struct PageData {
    // An entry read as nil is an absent item.
    QList<std::optional<PageImageData>> pageImageData;
    // Written, never read back by the loader.
    std::optional<QString> Color;

    friend bool operator==(const PageData&, const PageData&) = default;
};

} // namespace mq
