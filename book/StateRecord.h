#pragma once

#include "book/ImageData.h"
#include "platform/core/CompositeTransform.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeSnapshot.h"

#include <QList>
#include <QString>
#include <memory>

namespace mq {

enum class StateRecorded {
    InkStroke = 0,
    Background = 1,
    ImageAltered = 2,
    ImageAdded = 3,
    ImageRemoved = 4,
    ImageMoved = 5,
    TextChanged = 6,
    NoteAltered = 7
};

enum class StateRecordType { Undo = 0, Redo = 1 };

// What a page looked like before a change, to be put back by undo or redo.
// A record names its page and item by id only: by the time it is applied the
// page or the item may be gone. Consumers tell the kinds apart with
// std::dynamic_pointer_cast (or by Kind).
class StateRecord {
public:
    explicit StateRecord(StateRecorded kind, QString pageId = QString()) : PageId(std::move(pageId)), Kind(kind) {}
    virtual ~StateRecord() = default;

    QString PageId;
    StateRecorded Kind;
};

using StateRecordPtr = std::shared_ptr<StateRecord>;

// The page's whole ink. The strokes are frozen, so a record keeps them as
// they were however the page's strokes change afterwards.
class InkStrokeRecord : public StateRecord {
public:
    InkStrokeRecord(platform::InkStrokeSnapshot strokes, QString pageId);
    // Freezes copies of the strokes.
    InkStrokeRecord(const QList<platform::InkStrokePtr>& strokes, QString pageId);

    // New strokes on every call, free to change: applying a record never
    // touches this or any other record.
    QList<platform::InkStrokePtr> Strokes() const { return _strokes.ToClones(); }
    // The frozen strokes themselves, for InkStrokeContainer::RestoreSnapshot.
    const platform::InkStrokeSnapshot& Snapshot() const { return _strokes; }

private:
    platform::InkStrokeSnapshot _strokes;
};

// The page's background picture, sharing the caller's pixels.
class BackgroundRecord : public StateRecord {
public:
    BackgroundRecord(QString pageId, platform::WriteableBitmap background);

    platform::WriteableBitmap Image;
};

// An item as it was; the kind says what happened to it.
class ImageRecord : public StateRecord {
public:
    std::shared_ptr<mq::ImageData> ImageData;

protected:
    using StateRecord::StateRecord;
};

// An item's placement and depth before it was moved, turned, scaled or restacked.
class ImageAlteredRecord : public ImageRecord {
public:
    ImageAlteredRecord(QString pageId, QString imageId, const platform::CompositeTransform& transform, int zIndex);
};

class ImageAddRecord : public ImageRecord {
public:
    ImageAddRecord() : ImageRecord(StateRecorded::ImageAdded) {}
};

class ImageRemovedRecord : public ImageRecord {
public:
    ImageRemovedRecord() : ImageRecord(StateRecorded::ImageRemoved) {}
};

class ImageMovedRecord : public ImageRecord {
public:
    ImageMovedRecord() : ImageRecord(StateRecorded::ImageMoved) {}
};

class NoteAlteredRecord : public ImageRecord {
public:
    NoteAlteredRecord() : ImageRecord(StateRecorded::NoteAltered) {}
};

} // namespace mq
