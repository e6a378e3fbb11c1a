/*
 * Ink input on the canvas is configured here: pen and highlighter looks, the devices that may
 * draw, and the ruler and protractor. ToolSelected is the entry point for toolbar choices and
 * routes them to the other methods, which write to the canvas's one InkPresenter. Drawing is
 * switched off by setting the processing mode to None, and LastInputDeviceTypes remembers the
 * devices to return to. Colour and sizes are remembered as well, so the pen can come back after
 * the highlighter.
 */
#include "canvas/Tools/InkPenTool.h"

#include "book/BuildInfo.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenterProtractor.h"
#include "platform/ui/InkPresenterRuler.h"
#include "platform/ui/PageView.h"
#include "shell/Global.h"

#include <QTransform>

namespace mq {

using platform::CoreInputDeviceTypes;
using platform::InkInputProcessingMode;

namespace {

constexpr CoreInputDeviceTypes AllDevices =
    CoreInputDeviceTypes::Mouse | CoreInputDeviceTypes::Pen | CoreInputDeviceTypes::Touch;
constexpr CoreInputDeviceTypes PenAndMouse = CoreInputDeviceTypes::Mouse | CoreInputDeviceTypes::Pen;

} // namespace

// The canvas must not be null: the ruler is built on its presenter straight away. Both drawing
// aids start hidden, and Protractor stays unset on the Anniversary build, which is why later code
// tests it.
InkPenTool::InkPenTool(platform::InkCanvas* inkCanvas, platform::CanvasVirtualControl* /*virtualCanvas*/)
    : InkCanvas(inkCanvas) {
    Ruler = new platform::InkPresenterRuler(Presenter());
    Ruler->SetIsVisible(false);
    // The toolbar offers no protractor on 1607, so none is made there.
    if (BuildInfo::Build() != Build::Anniversary) {
        Protractor = new platform::InkPresenterProtractor(Presenter());
        Protractor->SetIsVisible(false);
    }
}

InkPenTool::~InkPenTool() {
    // Deleting a null pointer does nothing, so a missing protractor needs no test.
    delete Protractor.data();
    delete Ruler.data();
}

platform::InkPresenter& InkPenTool::Presenter() const {
    return InkCanvas->InkPresenter();
}

// Sets the starting pen: black, size 3 for touch and 2 for the pen.
void InkPenTool::Initialize() {
    SetPenColor(Qt::black);
    SetPenSize(3);
    auto& configuration = Presenter().InputProcessingConfiguration();
    // Right-button and barrel drags go to the eraser through the unprocessed input.
    configuration.RightDragAction = platform::InkInputRightDragAction::LeaveUnprocessed;
    configuration.Mode = InkInputProcessingMode::Inking;
}

// Restores all the pen's looks except its size, which also ends highlighting. Setting the mode to
// Inking means that choosing a colour turns ink processing back on.
void InkPenTool::SetPenColor(const QColor& color) {
    LastPenColor = color;
    Presenter().InputProcessingConfiguration().Mode = InkInputProcessingMode::Inking;
    // The attributes are a copy; nothing changes on the presenter until they are handed back by
    // the update below.
    platform::InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
    attributes.Color = color;
    attributes.FitToCurve = false;
    attributes.PenTip = platform::PenTipShape::Circle;
    attributes.IgnoreTilt = false;
    attributes.DrawAsHighlighter = false;
    attributes.IgnorePressure = false;
    Presenter().UpdateDefaultDrawingAttributes(attributes);
}

// The pen gets one unit less than touch, with 0.5 as the size when x is 1 or less: 3 gives 3 and
// 2, while 1 gives 1 and 0.5. The touch size is applied now and the pen size is only stored.
void InkPenTool::SetPenSize(double x) {
    SizeForTouch = QSizeF(x, x);
    SizeForPen = x > 1 ? QSizeF(x - 1, x - 1) : QSizeF(0.5, 0.5);
    ChangePenSize(SizeForTouch);
}

void InkPenTool::ChangePenSize(QSizeF size) {
    platform::InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
    // The size refresh at every press would otherwise shrink the highlighter
    // to the pen's size; the pen sizes chosen meanwhile apply once the pen is back.
    attributes.Size = attributes.DrawAsHighlighter ? HighlighterSize : size;
    Presenter().UpdateDefaultDrawingAttributes(attributes);
}

void InkPenTool::AddTouchDrawing(bool on) {
    Global::TouchDrawingEnabled = on;
    // Kept in step with the device set because AllowDrawing reads it when it switches drawing off.
    Global::InkingSubMode = on ? InkingSubMode::AllDevices : InkingSubMode::TouchDisabled;
    Presenter().SetInputDeviceTypes(on ? AllDevices : PenAndMouse);
    // Read back so that AllowDrawing and ShowHighlighter return to this choice later.
    LastInputDeviceTypes = Presenter().InputDeviceTypes();
}

// Switching off saves the current devices and switching on restores them. Calling it twice with
// false is harmless to the touch setting, since the second call saves the set the first one
// derived from InkingSubMode.
void InkPenTool::AllowDrawing(bool on) {
    if (on) {
        Presenter().SetInputDeviceTypes(LastInputDeviceTypes);
        Presenter().InputProcessingConfiguration().Mode = InkInputProcessingMode::Inking;
        return;
    }
    // Saved before the next line replaces the set, or the earlier choice would be lost.
    LastInputDeviceTypes = Presenter().InputDeviceTypes();
    Presenter().SetInputDeviceTypes(Global::InkingSubMode == InkingSubMode::AllDevices ? AllDevices : PenAndMouse);
    // Every contact then reaches the unprocessed input that the eraser and the laser use.
    Presenter().InputProcessingConfiguration().Mode = InkInputProcessingMode::None;
}

void InkPenTool::ShowHighlighter() {
    Presenter().InputProcessingConfiguration().Mode = InkInputProcessingMode::Inking;
    // The highlighter may follow a tool that switched drawing off, so the remembered devices are
    // restored along with the mode.
    Presenter().SetInputDeviceTypes(LastInputDeviceTypes);
    platform::InkDrawingAttributes attributes = Presenter().CopyDefaultDrawingAttributes();
    attributes.Size = HighlighterSize;
    attributes.DrawAsHighlighter = true;
    // LastPenColor is left alone, so the pen's own colour is still known when the highlighter is
    // put away.
    attributes.Color = Qt::yellow;
    Presenter().UpdateDefaultDrawingAttributes(attributes);
}

// The position and the stored angle are applied only when showing. The protractor is hidden in
// both cases, so the two aids are not visible together.
void InkPenTool::ShowRuler(bool show, double x, double y) {
    if (!Ruler)
        return;
    if (show) {
        // Rotation about the origin first, then the translation.
        QTransform transform;
        transform.translate(x, y);
        transform.rotateRadians(static_cast<double>(RulerAngle));
        Ruler->SetTransform(transform);
    }
    Ruler->SetIsVisible(show);
    if (Protractor)
        Protractor->SetIsVisible(false);
}

// Places the protractor a third across and a quarter down the page: a page of 1200 by 800 puts its
// origin at 400, 200. The ruler is hidden whether the protractor is being shown or put away.
void InkPenTool::ShowProtractor(bool show) {
    if (!Protractor)
        return;
    if (show)
        Protractor->SetTransform(QTransform::fromTranslate(Global::PageWidth / 3.0, Global::PageHeight * 0.25));
    if (Ruler)
        Ruler->SetIsVisible(false);
    Protractor->SetIsVisible(show);
}

// The parameter is a variant whose content depends on the tool. If it holds another type, the step
// that needs it is skipped, though AllowDrawing may already have run.
void InkPenTool::ToolSelected(Tools tool, const ToolParam& param) {
    switch (tool) {
    case Tools::Highlighter:
        ShowHighlighter();
        break;
    case Tools::PenSize:
        AllowDrawing(true);
        if (const auto* settings = std::get_if<PenSettingsEventArgs>(&param)) {
            // The toolbar announces a chosen pen this way: after the
            // highlighter the pen comes back with the pen's own looks.
            if (Presenter().CopyDefaultDrawingAttributes().DrawAsHighlighter)
                SetPenColor(settings->Color.alpha() > 0 ? settings->Color : LastPenColor);
            // Comes after SetPenColor because ChangePenSize keeps the highlighter's size for as
            // long as the highlighter flag is set.
            SetPenSize(settings->Size);
        }
        break;
    // These tools work on contacts that must not become ink, so ink processing is switched off for
    // them.
    case Tools::StrokeEraser:
    case Tools::Laser:
    case Tools::Lasso:
        AllowDrawing(false);
        break;
    case Tools::TouchDrawing:
        if (const std::optional<bool> on = ToolParamOnState(param))
            AddTouchDrawing(*on);
        break;
    // Selecting the tool again toggles the ruler, which returns at the page origin with its stored
    // angle.
    case Tools::Ruler:
        if (Ruler)
            ShowRuler(!Ruler->IsVisible(), 0, 0);
        break;
    case Tools::Protractor:
        if (Protractor)
            ShowProtractor(!Protractor->IsVisible());
        break;
    case Tools::ColorPicker:
        AllowDrawing(true);
        if (const auto* picked = std::get_if<ColorPickerEventArgs>(&param))
            SetPenColor(picked->Color);
        break;
    case Tools::PageManipulationMode:
        // The value is inverted: manipulation switched on stops drawing, and switched off brings
        // it back. Without an on or off value nothing changes.
        if (const std::optional<bool> on = ToolParamOnState(param))
            AllowDrawing(!*on);
        break;
    default:
        // Pen included: drawing comes back through a size, a colour, the
        // highlighter or leaving page manipulation.
        break;
    }
}

} // namespace mq
