#pragma once

#include "canvas/DrawingDevices.h"
#include "canvas/Tools/IDrawingTool.h"
#include "platform/ui/InkPresenter.h"

#include <QColor>
#include <QPointer>
#include <QSizeF>

namespace mq {

namespace platform {
class CanvasVirtualControl;
class InkCanvas;
class InkPresenterProtractor;
class InkPresenterRuler;
} // namespace platform

// Owns the presenter's drawing settings: the pen's colour and size, the
// highlighter, the ruler and protractor, whether the presenter draws at all
// and which devices draw.
class InkPenTool : public IDrawingTool {
public:
    // The ruler's slant when shown: 25 degrees, as a single-precision value.
    static constexpr float RulerAngle = 0.43633198738098145f;
    static inline const QSizeF HighlighterSize{12, 12};

    InkPenTool(platform::InkCanvas* inkCanvas, platform::CanvasVirtualControl* virtualCanvas);
    // Takes the stencils away while their presenter still exists.
    ~InkPenTool() override;
    InkPenTool(const InkPenTool&) = delete;
    InkPenTool& operator=(const InkPenTool&) = delete;

    platform::InkCanvas* InkCanvas = nullptr;
    // Saved when drawing goes off and restored when it comes back on. All
    // devices at first, so drawing switched on before the devices are set up
    // never leaves the presenter without any device.
    platform::CoreInputDeviceTypes LastInputDeviceTypes = platform::CoreInputDeviceTypes::Touch |
                                                          platform::CoreInputDeviceTypes::Pen |
                                                          platform::CoreInputDeviceTypes::Mouse;
    QSizeF SizeForTouch;
    // The devices found at start; the main page sets it with Global's.
    mq::DrawingDevices DrawingDevices = mq::DrawingDevices::Pen;
    // The pen's colour, for the pen's return after the highlighter.
    QColor LastPenColor = Qt::black;
    QSizeF SizeForPen;
    // Made by the tool and removed with it; they sit in the presenter's stencil layer.
    QPointer<platform::InkPresenterRuler> Ruler;
    // Absent on build 1607.
    QPointer<platform::InkPresenterProtractor> Protractor;

    void Initialize();
    void SetPenColor(const QColor& color);
    void SetPenSize(double x);
    // Also the per-press refresh; the highlighter keeps its own size while it is on.
    void ChangePenSize(QSizeF size);
    void AddTouchDrawing(bool on);
    void AllowDrawing(bool on);
    void ShowHighlighter();
    void ShowRuler(bool show, double x, double y);
    void ShowProtractor(bool show);

    void ToolSelected(Tools tool, const ToolParam& param) override;

private:
    platform::InkPresenter& Presenter() const;
};

} // namespace mq
