/*
 * Moves a placed item's transform between its flat fields and the platform structure, and copies
 * whole items. One Scale serves both axes, so a transform comes in through its horizontal scale
 * and always goes out uniform.
 */
#include "book/ImageData.h"

#include "book/ColorUtils.h"

namespace mq {

// Every new item starts with the yellow note colour, whatever its content type.
ImageData::ImageData() : NoteBackgroundColor(ColorUtils::NoteBackground(QStringLiteral("yellow"))) {}

void ImageData::UpdateTransform(const platform::CompositeTransform& t) {
    ScaleCenterX = t.CenterX;
    ScaleCenterY = t.CenterY;
    Scale = t.ScaleX;
    Rotation = t.Rotation;
    TranslateX = t.TranslateX;
    TranslateY = t.TranslateY;
}

platform::CompositeTransform ImageData::GetTransform() const {
    platform::CompositeTransform t;
    t.TranslateX = TranslateX;
    t.TranslateY = TranslateY;
    t.ScaleX = Scale;
    t.ScaleY = Scale;
    t.CenterX = ScaleCenterX;
    t.CenterY = ScaleCenterY;
    t.Rotation = Rotation;
    return t;
}

std::shared_ptr<ImageData> ImageData::Duplicate() const {
    auto copy = std::make_shared<ImageData>();
    copy->IsPinned = IsPinned;
    copy->IsRotationDisabled = IsRotationDisabled;
    copy->LayerContentType = LayerContentType;
    copy->NoteText = NoteText;
    copy->NoteBackgroundColor = NoteBackgroundColor;
    copy->Bounds = Bounds;
    copy->Id = Id;
    copy->AvFileName = AvFileName;
    copy->AvUri = AvUri;
    // Both converters run here; ScaleX and ScaleY come from the one Scale, so the round trip loses
    // nothing.
    copy->UpdateTransform(GetTransform());
    copy->Image = platform::Clone(Image);
    return copy;
}

} // namespace mq
