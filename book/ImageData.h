#pragma once

#include "book/ImageLayerContentType.h"
#include "platform/core/CompositeTransform.h"
#include "platform/imaging/Bitmap.h"

#include <QColor>
#include <QRectF>
#include <QString>
#include <QUrl>
#include <memory>

namespace mq {

// A rectangle of four single-precision numbers, as items keep their bounds.
struct FloatRect {
    float X = 0;
    float Y = 0;
    float Width = 0;
    float Height = 0;

    static FloatRect FromRectF(const QRectF& r) {
        return {static_cast<float>(r.x()), static_cast<float>(r.y()), static_cast<float>(r.width()),
                static_cast<float>(r.height())};
    }
    QRectF ToRectF() const { return QRectF(X, Y, Width, Height); }

    friend bool operator==(const FloatRect&, const FloatRect&) = default;
};

// The transform part of a placed item.
struct BackgroundItemData {
    double Rotation = 0;
    double TranslateX = 0;
    double TranslateY = 0;
    double ScaleCenterX = 0;
    double ScaleCenterY = 0;
};

// One placed item in memory: an image, a sticky note or an audio or video
// item. Strings use QString's null for "none"; an empty string is a value.
struct ImageData : BackgroundItemData {
    ImageData();

    QString Id;
    bool IsPinned = false;
    bool IsRotationDisabled = false;
    ImageLayerContentType LayerContentType = ImageLayerContentType::Image;
    platform::WriteableBitmap Image;
    QUrl AvUri;
    QString NoteText;
    QColor NoteBackgroundColor;
    FloatRect Bounds;
    double Scale = 1;
    int Zindex = 0;
    QString AvFileName;

    // Centre, horizontal scale, rotation and translation; vertical scale and skews are not read.
    void UpdateTransform(const platform::CompositeTransform& t);
    platform::CompositeTransform GetTransform() const;
    // Everything but Zindex (the copy has 0); the id is kept and the picture is a pixel copy.
    std::shared_ptr<ImageData> Duplicate() const;
};

using ImageDataPtr = std::shared_ptr<ImageData>;

} // namespace mq
