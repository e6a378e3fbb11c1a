#pragma once

#include "canvas/Tools/IDrawingTool.h"

#include <QCursor>
#include <QList>
#include <QObject>
#include <QPointer>
#include <optional>

namespace mq::platform {
class Canvas;
class CoreInkIndependentInputSource;
struct CoreInkIndependentPointerEventArgs;
class CoreWindow;
class Image;
class InkCanvas;
class InkUnprocessedInput;
struct PointerEventArgs;
class PointerRoutedEventArgs;
} // namespace mq::platform

namespace mq {

// Lets a presenter point at the page without drawing: while the laser is on,
// a red dot follows a pen, finger or mouse in contact, or a hovering pen, and
// the system cursor is hidden over the ink canvas. Nothing is drawn or kept.
// The pen tool switches drawing off for the laser, so contacts on the ink
// canvas reach the presenter's unprocessed input.
class LaserPointer : public QObject, public IDrawingTool {
    Q_OBJECT
public:
    static constexpr double LaserSize = 40;
    static inline const QString LaserImageName = QStringLiteral("Images/laser-pointer.png");

    LaserPointer(platform::InkCanvas* inkCanvas, platform::Canvas* toolCanvas, platform::CoreWindow* window,
                 QObject* parent = nullptr);

    QPointer<platform::CoreInkIndependentInputSource> InputSource;
    platform::CoreWindow* Window = nullptr;
    QPointer<platform::InkCanvas> InkCanvas;
    bool IsActive = false;
    // Owned by the tool canvas.
    QPointer<platform::Image> LaserImage;
    std::optional<QCursor> SavedCursor;
    QPointer<platform::Canvas> ToolCanvas;

    bool IsVisible() const { return IsActive; }
    // A new value starts or stops the laser.
    void SetIsVisible(bool value);

    void ToolSelected(Tools tool, const ToolParam& param) override;

    void StartLaser();
    void StopLaser();
    void ShowLaser(double x, double y);
    void HideLaser();
    void Zoom(double z);

    void AttachEvents();
    void DetachEvents();

private:
    void UnprocessedInput_PointerMoved(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerHovered(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void UnprocessedInput_PointerExited(platform::InkUnprocessedInput* sender, const platform::PointerEventArgs& args);
    void MyCanvas_PointerMoved(platform::PointerRoutedEventArgs& e);
    void InkCanvas_PointerEntered(platform::PointerRoutedEventArgs& e);
    void Core_PointerEntering(platform::CoreInkIndependentInputSource* sender,
                              platform::CoreInkIndependentPointerEventArgs& args);
    void HideCursor();

    QList<QMetaObject::Connection> _handlers;
    // What AttachEvents changed on the tool canvas, to give back when the laser stops.
    bool _toolCanvasWasCollapsed = false;
};

} // namespace mq
