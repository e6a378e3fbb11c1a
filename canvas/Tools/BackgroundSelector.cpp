/*
 * Replaces the page's background picture, either for a toolbar choice or for an undo or redo step.
 * Both paths keep the picture being replaced for the opposite step, show a clone of the new one,
 * store it in LoadedDrawingBook and then emit BackgroundImageUpdated. Either may have to wait for
 * the blank page picture, so the selector's existence is tested again after the wait.
 */
#include "canvas/Tools/BackgroundSelector.h"

#include "book/DrawingPersistence.h"
#include "book/LoadedDrawingBook.h"
#include "book/StateRecord.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/Image.h"

#include <QLoggingCategory>
#include <memory>

Q_LOGGING_CATEGORY(lcBackground, "mq.background")

namespace mq {

namespace {

QString ActivePageId() {
    return LoadedDrawingBook::Book ? LoadedDrawingBook::Book->ActivePageId() : QString();
}

} // namespace

void BackgroundSelector::ToolSelected(Tools tool, const ToolParam& param) {
    if (tool != Tools::BackgroundImage)
        return;
    platform::FireAndForget(ToolSelectedAsync(tool, param), "choosing the page background");
}

// The parameter is taken by value because the caller's object may be gone once the coroutine has
// waited.
QCoro::Task<void> BackgroundSelector::ToolSelectedAsync(Tools tool, ToolParam param) {
    if (tool != Tools::BackgroundImage)
        co_return;
    const auto* chosen = std::get_if<PageBackgroundImageEvent>(&param);
    // No picture is no choice: showing, storing and recording an empty one
    // would leave the page without any background.
    if (!chosen || chosen->Bitmap.isNull())
        co_return;
    const platform::WriteableBitmap picture = chosen->Bitmap;

    QPointer<BackgroundSelector> self(this);
    // Read before the new picture is set, or the old one would be lost. Without one, the blank
    // page picture is what undo brings back.
    platform::WriteableBitmap old = BackgroundImageElement ? BackgroundImageElement->Source() : QImage();
    if (old.isNull())
        old = co_await DrawingPersistence::GetEmptyPageImage();
    if (!self)
        co_return;

    if (BackgroundImageElement)
        BackgroundImageElement->SetSource(platform::Clone(picture));
    // The book keeps its own copy.
    LoadedDrawingBook::SetActivePageBackgroundImage(picture);
    RecordFromUserChange(std::make_shared<BackgroundRecord>(ActivePageId(), platform::Clone(old)));
    emit BackgroundImageUpdated(this);
}

void BackgroundSelector::StateChange(const StateChangeEventArgs& e) {
    if (!e.Record || e.Record->Kind != StateRecorded::Background)
        return;
    const auto record = std::dynamic_pointer_cast<BackgroundRecord>(e.Record);
    if (!record)
        return;
    // Without an element this is empty, and the record made from it later leads to ShowBlankPage.
    const platform::WriteableBitmap current = BackgroundImageElement ? BackgroundImageElement->Source() : QImage();
    RecordFromStateChange(std::make_shared<BackgroundRecord>(ActivePageId(), current), e.Type);
    // A page is never left without a picture: an empty one stands for the blank page.
    if (record->Image.isNull()) {
        platform::FireAndForget(ShowBlankPage(ActivePageId()), "restoring the blank page picture");
        return;
    }
    ShowPicture(record->Image);
}

void BackgroundSelector::ShowPicture(const platform::WriteableBitmap& picture) {
    if (BackgroundImageElement)
        BackgroundImageElement->SetSource(platform::Clone(picture));
    LoadedDrawingBook::SetActivePageBackgroundImage(picture);
    emit BackgroundImageUpdated(this);
}

// Receives the page's id from before the wait and compares it afterwards, since the active page
// can change in between.
QCoro::Task<void> BackgroundSelector::ShowBlankPage(QString pageId) {
    QPointer<BackgroundSelector> self(this);
    const platform::WriteableBitmap blank = co_await DrawingPersistence::GetEmptyPageImage();
    if (!self)
        co_return;
    // Another page shown meanwhile must not take this page's picture.
    if (ActivePageId() != pageId) {
        qCDebug(lcBackground) << "page" << pageId << "left before its blank picture was ready";
        co_return;
    }
    ShowPicture(blank);
}

} // namespace mq
