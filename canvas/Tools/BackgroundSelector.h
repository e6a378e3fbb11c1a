#pragma once

#include "book/StateManageable.h"
#include "canvas/Tools/IDrawingTool.h"
#include "platform/imaging/Bitmap.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace mq::platform {
class Image;
} // namespace mq::platform

namespace mq {

// Puts a chosen picture behind the displayed page's ink: shows it in the
// page's background element, stores it as the open book's active page
// picture and records the picture it replaces, so undo and redo can bring
// either back. The main page writes the picture file when it hears
// BackgroundImageUpdated.
class BackgroundSelector : public QObject, public StateManageable, public IDrawingTool {
    Q_OBJECT
public:
    // The type of BackgroundImageUpdated: the selector as sender, no event data.
    using BackgrounUpdatedEvent = void(QObject* sender);

    using QObject::QObject;

    // The main page's element showing the page's background picture.
    QPointer<platform::Image> BackgroundImageElement;

    // Starts the choice without waiting for it (it may wait for the blank page picture).
    void ToolSelected(Tools tool, const ToolParam& param) override;
    // Only BackgroundImage with a picture does anything; every other request changes nothing.
    QCoro::Task<void> ToolSelectedAsync(Tools tool, ToolParam param);

    // Applies a Background record; other kinds are left to their services.
    void StateChange(const StateChangeEventArgs& e) override;

signals:
    void BackgroundImageUpdated(QObject* sender);

private:
    void ShowPicture(const platform::WriteableBitmap& picture);
    QCoro::Task<void> ShowBlankPage(QString pageId);
};

} // namespace mq
