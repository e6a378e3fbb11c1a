#pragma once

#include "book/ImageData.h"
#include "platform/core/PropertyChangedNotifier.h"
#include "platform/core/SolidColorBrush.h"
#include "platform/imaging/Bitmap.h"
#include "platform/ink/InkStrokeContainer.h"

#include <QColor>
#include <QList>
#include <QString>
#include <memory>

namespace mq {

// One page of the book: its ink, its two background pictures, its thumbnail
// and its placed items. Only PageNumber and Thumbnail raise notifications.
class DrawingPage : public platform::PropertyChangedNotifier {
    Q_OBJECT
public:
    DrawingPage();

    // The placed items, in the order they were added or loaded.
    QList<ImageDataPtr> Images;
    platform::InkStrokeContainer InkContainer;
    QColor BackgroundColor = Qt::white;
    QString Id;
    // The rendered background picture with its item layer (thumbnails, PDF).
    platform::WriteableBitmap SavedBackgroundImage;
    // The background picture chosen for the page.
    platform::WriteableBitmap BackgroundImage;

    // Loading found ink it could not read: the name it was set aside under
    // in the page folder, or a null string.
    QString UnreadableInkSetAsideAs;
    // The unreadable ink could not be set aside and is still in the ink
    // file's place: the next ink write must set it aside before it writes.
    bool UnreadableInkInPlace = false;

    int PageNumber() const { return _pageNumber; }
    void SetPageNumber(int value);

    // A thumbnail left to be drawn when asked for is drawn here, on first read.
    const platform::WriteableBitmap& Thumbnail() const;
    void SetThumbnail(const platform::WriteableBitmap& value);
    // The thumbnail is drawn from the page's ink and rendered background when
    // it is first read, not now: a loaded page nobody looks at costs no drawing,
    // and the renderer keeps no outlines for its strokes.
    void SetThumbnailWhenAsked();

    QList<platform::InkStrokePtr> InkStrokes() const { return InkContainer.GetStrokes(); }
    // Replaces the page's strokes with clones of the given ones; the caller's
    // strokes never enter the page. Safe when given the page's own strokes.
    void SetInkStrokes(const QList<platform::InkStrokePtr>& strokes);
    // Takes the snapshot's strokes as they are: frozen strokes are shared, not
    // cloned, so taking a page over after one change costs about that change.
    // Later changes to whatever the snapshot was taken from do not reach the page.
    void SetInkStrokes(const platform::InkStrokeSnapshot& strokes);
    // The page's strokes frozen; shares what SetInkStrokes was given.
    platform::InkStrokeSnapshot InkSnapshot() const { return InkContainer.TakeSnapshot(); }
    void ClearInkStrokes();
    QList<platform::InkStrokePtr> CloneStrokes() const;

    // A new transparent brush on every read.
    platform::SolidColorBrush BackgroundBrush() const { return platform::SolidColorBrush{Qt::transparent, 1.0}; }

private:
    int _pageNumber = 0;
    mutable platform::WriteableBitmap _thumbnail;
    mutable bool _thumbnailWhenAsked = false;
};

using DrawingPagePtr = std::shared_ptr<DrawingPage>;

} // namespace mq
