/*
 * Builds the undo records that carry state of their own: each constructor fixes the record's kind,
 * moves the page id into the base class and stores what is to be put back.
 */
#include "book/StateRecord.h"

namespace mq {

InkStrokeRecord::InkStrokeRecord(platform::InkStrokeSnapshot strokes, QString pageId)
    : StateRecord(StateRecorded::InkStroke, std::move(pageId)), _strokes(std::move(strokes)) {}

InkStrokeRecord::InkStrokeRecord(const QList<platform::InkStrokePtr>& strokes, QString pageId)
    : InkStrokeRecord(platform::InkStrokeSnapshot(strokes), std::move(pageId)) {}

BackgroundRecord::BackgroundRecord(QString pageId, platform::WriteableBitmap background)
    : StateRecord(StateRecorded::Background, std::move(pageId)), Image(std::move(background)) {}

ImageAlteredRecord::ImageAlteredRecord(QString pageId, QString imageId, const platform::CompositeTransform& transform,
                                       int zIndex)
    : ImageRecord(StateRecorded::ImageAltered, std::move(pageId)) {
    // The mq:: qualifier is needed, since inside the class the plain name ImageData means the
    // member.
    ImageData = std::make_shared<mq::ImageData>();
    ImageData->Id = std::move(imageId);
    ImageData->Zindex = zIndex;
    ImageData->UpdateTransform(transform);
}

} // namespace mq
