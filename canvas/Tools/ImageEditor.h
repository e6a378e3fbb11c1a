#pragma once

#include "book/ImageData.h"
#include "book/ImageLayerContentType.h"
#include "book/StateManageable.h"
#include "canvas/ContentModificationType.h"
#include "platform/core/CompositeTransform.h"
#include "platform/imaging/Bitmap.h"
#include "platform/storage/StorageItems.h"
#include "shell/MajorMode.h"

#include <QByteArray>
#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QMetaObject>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QPromise>
#include <QRectF>
#include <QString>
#include <memory>
#include <utility>

namespace mq::platform {
class Canvas;
class InkCanvas;
class UIElement;
class ManipulationEventArgsBase;
class ManipulationStartedRoutedEventArgs;
class ManipulationDeltaRoutedEventArgs;
class ManipulationCompletedRoutedEventArgs;
class PointerRoutedEventArgs;
} // namespace mq::platform

namespace mq {

class ImageLayerItem;
struct ModeChangedEventArgs;

// The one service that owns the displayed page's layer of placed items:
// images, sticky notes and audio or video items. It shows an item control
// for each, moves, scales and turns them in answer to manipulation and the
// wheel, keeps them on the page, places, duplicates and deletes them,
// records every change for undo, moves items through the clipboard, and
// changes their depth and locks. It writes no file itself: the open book
// service does.
class ImageEditor : public QObject, public StateManageable {
    Q_OBJECT
public:
    ImageEditor(platform::InkCanvas* inkCanvas, platform::Canvas* imageCanvas, platform::Canvas* toolCanvas,
                platform::UIElement* movementGrid, QObject* parent = nullptr);
    ~ImageEditor() override;

    // The inset, in page units, that the keep-on-page rule leaves.
    static constexpr double DefaultBoundsMargin = 50.0;

    // The item last found by SelectedImageAt, or the one being manipulated on
    // the movement grid; the context menu reads it and clears it.
    QPointer<ImageLayerItem> SelectedImage;
    // The per-item handlers are attached (image-editing mode).
    bool IsEnabled = false;
    // An item was moved, scaled, turned, placed or deleted since the main
    // page last took the page over.
    bool IsModified = false;
    double BoundsMargin = DefaultBoundsMargin;

    platform::Canvas* ImageCanvas() const { return _imageCanvas; }

    // --- Placing and transforming items ---
    void AddImageDataToCanvas(ImageDataPtr data);
    // Fire and forget: attaches or removes the per-item handlers; removing
    // them has the page's item record written.
    void Enable(bool enable);
    // Before another page is shown: writes the page's items and lets go of
    // their handlers. Ends every note edit first, so typed text is kept.
    QCoro::Task<void> PageChanging();
    QCoro::Task<void> AddNewImageToPage(platform::WriteableBitmap bitmap, float scale, float rotation);
    QCoro::Task<void> AddNewAvToPage(platform::StorageFile file);
    void AddNewStickyNote();
    // Fire and forget.
    void PasteNote(const QString& text, float scale, float rotation, int width, int height, QColor color,
                   bool startEditing);
    // A yellow note of the default size whose editing starts at once.
    void PasteNote(const QString& text);
    // Each awaitable for tests and for callers that must know the end; the
    // context menu fires and forgets them.
    QCoro::Task<void> DuplicateImage(ImageLayerItem* item);
    QCoro::Task<void> DuplicateNote(ImageLayerItem* item);
    QCoro::Task<void> DeleteImage(ImageLayerItem* item);
    ImageLayerItem* SelectedImageAt(QPointF point);
    ImageLayerItem* GetItemById(const QString& id) const;
    QList<ImageLayerItem*> GetAllCanvasImages() const;
    bool IsEditingItem() const;
    // Every note but the given one stops editing (all of them for none).
    void NotifyOutsideTap(ImageLayerItem* item);
    int GetHighestZindex() const;
    // Commits the text typed into every note being edited: before the page is
    // left, saved, exported or suspended. keepEditing takes the text over
    // without ending the edit, for writes the person did not ask for.
    void CommitNoteEdits(bool keepEditing = false);

    // The item's control rectangle mapped through its transform, in image
    // canvas coordinates.
    static QRectF GetVisualBounds(const ImageLayerItem* item);
    static QRectF GetVisualBounds(const ImageLayerItem* item, const platform::CompositeTransform& transform);
    LockType GetImageLockSetting(const ImageLayerItem* item) const;

    // --- Undo ---
    void StateChange(const StateChangeEventArgs& e) override;
    // The application of one record; records are applied one at a time, in
    // the order the recorder hands them over.
    QCoro::Task<void> ApplyStateChange(StateChangeEventArgs e);
    // Resolves when every record handed over so far has been applied.
    QCoro::Task<void> WaitForStateChanges();
    void EditedImage_NoteAltered(ImageDataPtr data);

    // --- Clipboard ---
    void CopySelectedImage();
    void CutImage(ImageLayerItem* item);
    QCoro::Task<void> CopyImage(ImageLayerItem* item);
    void CopyNote(ImageLayerItem* item);
    QCoro::Task<void> CopyAv(ImageLayerItem* item);
    // The picture as a PNG of its pixels at 96 dpi.
    static QCoro::Task<QByteArray> ConvertWb(platform::WriteableBitmap bitmap);
    QCoro::Task<void> AddItemsFromClipboard();
    QCoro::Task<void> AddNoteFromClipboardAsync();
    QCoro::Task<void> AddImageFromClipboardAsync(bool useDisplayScale);

    // --- Depth order and locks ---
    void BringImageToFront(ImageLayerItem* item);
    void BringImageForward(ImageLayerItem* item);
    void SentImageBack(ImageLayerItem* item);
    void SendImageToBack(ImageLayerItem* item);
    int GetNextHighestZindex(ImageLayerItem* item, int z) const;
    int GetNextLowestZindex(ImageLayerItem* item, int z) const;
    QList<ImageLayerItem*> GetAllIntersectingImages(ImageLayerItem* item) const;
    // The main page's pin and rotation-lock handlers act through these, on SelectedImage.
    void LockItem();
    void LockRotateItem();
    void UnLockSelectedImage(LockType type);
    std::pair<bool, bool> GetSelectedImageLockValues() const;
    void SetNoteColor(const QString& name);

signals:
    // The end of applying an undo or redo record.
    void OnImageEditingFinshed(QObject* sender);
    void OnContentModified(QObject* sender, mq::ContentModificationType type);

private:
    void Global_OnModeChange(const ModeChangedEventArgs& e);
    void AttachMovementGridHandlers(bool attach);
    void AttachEventsToImage(ImageLayerItem* item);
    void RemoveEvents(ImageLayerItem* item);
    void AttachImageEvents();
    void RemoveEvents();
    void SaveTransform(ImageLayerItem* item);
    void DoManipulationDelta(ImageLayerItem* item, platform::ManipulationDeltaRoutedEventArgs& e);
    void DoManipulationCompleted(ImageLayerItem* item);
    void RecordImageChange(const QString& id, const platform::CompositeTransform& transform);
    void KeepInBounds(ImageLayerItem* item, platform::CompositeTransform& transform,
                      const platform::CompositeTransform& old) const;
    static void PositionImage(ImageLayerItem* item, const QRectF& rect);
    void ImageItem_PointerWheelChanged(ImageLayerItem* item, platform::PointerRoutedEventArgs& e);
    void ImageCanvas_PointerPressed(platform::PointerRoutedEventArgs& e);
    void MovementGrid_ManipulationStarted(platform::ManipulationStartedRoutedEventArgs& e);
    void MovementGrid_ManipulationDelta(platform::ManipulationDeltaRoutedEventArgs& e);
    void MovementGrid_ManipulationCompleted(platform::ManipulationCompletedRoutedEventArgs& e);
    QCoro::Task<void> PasteNoteAsync(QString text, float scale, float rotation, int width, int height, QColor color,
                                     bool startEditing);
    QCoro::Task<void> EnableAsync(bool enable);
    QString ActivePageId() const;
    // The image canvas's width and height.
    std::pair<double, double> CanvasSize() const;
    // The position of a manipulation event in image canvas coordinates.
    QPointF ToImageCanvas(const platform::ManipulationEventArgsBase& e) const;
    // The depth the page's item with the control's id has; the control's own without one.
    int DepthOf(const ImageLayerItem* item) const;
    // A copy for an undo record: Duplicate leaves the depth out.
    static ImageDataPtr RecordCopy(const ImageData& data, int zIndex);
    // Takes the control off the canvas and deletes it once the event loop runs again.
    void DiscardControl(ImageLayerItem* item);

    // Applies the records handed over, one after another.
    QCoro::Task<void> RunStateChanges();
    void ApplyImageAltered(const ImageRecord& record, StateRecordType type);
    QCoro::Task<void> ApplyImageAdded(std::shared_ptr<ImageRecord> record, StateRecordType type);
    QCoro::Task<void> ApplyImageRemoved(std::shared_ptr<ImageRecord> record, StateRecordType type);
    void ApplyNoteAltered(const ImageRecord& record, StateRecordType type);
    // Sets the depth of the control and of the page's item, and records the depth before.
    void ChangeDepth(ImageLayerItem* item, int z);

    platform::InkCanvas* _inkCanvas = nullptr;
    platform::Canvas* _imageCanvas = nullptr;
    platform::Canvas* _toolCanvas = nullptr;
    platform::UIElement* _movementGrid = nullptr;
    // The transform of each item as its manipulation began, by item id.
    QMap<QString, platform::CompositeTransform> _savedTransforms;
    QList<QMetaObject::Connection> _movementGridHandlers;
    // The per-item handlers, by item.
    QMap<const ImageLayerItem*, QList<QMetaObject::Connection>> _itemHandlers;
    // The records handed over but not yet applied, in order.
    QList<StateChangeEventArgs> _pendingStateChanges;
    bool _applyingStateChanges = false;
    // Finished when the runner has applied every pending record.
    std::shared_ptr<QPromise<void>> _stateChangesDone;
};

} // namespace mq
