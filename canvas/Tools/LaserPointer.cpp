/*
 * Moves one picture along with the pointer and hides the window's cursor while IsActive is set.
 * ToolSelected and SetIsVisible flip that flag and run StartLaser or StopLaser, which save and
 * restore the cursor and connect or drop the handlers. Input arrives by two paths, the ink
 * presenter's unprocessed input and the tool canvas laid over it, and both end in ShowLaser or
 * HideLaser. The cursor must be saved before the first HideCursor, since StopLaser and the exit
 * handler put back whatever was saved.
 */
#include "canvas/Tools/LaserPointer.h"

#include "platform/core/Failure.h"
#include "platform/core/SolidColorBrush.h"
#include "platform/imaging/Codecs.h"
#include "platform/imaging/PackageAssets.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/CoreInkIndependentInputSource.h"
#include "platform/ui/CoreWindow.h"
#include "platform/ui/Image.h"
#include "platform/ui/InkCanvas.h"
#include "platform/ui/InkPresenter.h"
#include "platform/ui/PageView.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcLaser, "mq.laser")

namespace mq {

using platform::InkUnprocessedInput;
using platform::PointerEventArgs;
using platform::PointerRoutedEventArgs;
using platform::UIElement;
using platform::Visibility;

namespace {

// A Failure while reading or decoding is logged and gives a null image, so the constructor still
// completes and only the picture is missing.
QImage LoadLaserPicture() {
    try {
        return platform::DecodeImage(platform::ReadPackageAsset(LaserPointer::LaserImageName));
    } catch (const platform::Failure& failure) {
        qCWarning(lcLaser) << "laser picture unavailable:" << failure.Message();
        return {};
    }
}

} // namespace

LaserPointer::LaserPointer(platform::InkCanvas* inkCanvas, platform::Canvas* toolCanvas, platform::CoreWindow* window,
                           QObject* parent)
    : QObject(parent), Window(window), InkCanvas(inkCanvas), ToolCanvas(toolCanvas) {
    // Without an ink canvas InputSource stays null, and AttachEvents then skips its handler.
    if (inkCanvas)
        InputSource = platform::CoreInkIndependentInputSource::Create(inkCanvas->InkPresenter());
    auto* image = new platform::Image;
    image->SetWidth(LaserSize);
    image->SetHeight(LaserSize);
    image->SetSource(LoadLaserPicture());
    image->SetOpacity(0);
    image->SetVisibility(Visibility::Collapsed);
    // The dot sits just above the pointer: it must never take the pointer
    // from the page beneath when a fast stroke runs up into it.
    image->SetIsHitTestVisible(false);
    LaserImage = image;
    // The tool canvas takes the picture as its child; with no canvas to hold it, the laser object
    // becomes its parent so that it is still deleted.
    if (toolCanvas)
        toolCanvas->Append(image);
    else
        image->setParent(this);
}

void LaserPointer::SetIsVisible(bool value) {
    // An unchanged value must stop here: a second StartLaser would read the cursor after
    // HideCursor had cleared it and save that as the one to restore.
    if (value == IsActive)
        return;
    IsActive = value;
    if (value)
        StartLaser();
    else
        StopLaser();
}

void LaserPointer::ToolSelected(Tools tool, const ToolParam& /*param*/) {
    // Choosing the ruler leaves the laser as it is, on or off, so both can be in use together.
    if (tool == Tools::Ruler)
        return;
    if (tool == Tools::Laser) {
        if (!IsActive) {
            IsActive = true;
            StartLaser();
        }
        return;
    }
    // Checked first because StopLaser also sets the window's cursor and turns off hit testing on
    // the tool canvas, which must not happen when the laser was not running.
    if (IsActive) {
        IsActive = false;
        StopLaser();
    }
}

void LaserPointer::StartLaser() {
    if (ToolCanvas)
        ToolCanvas->SetOpacity(1);
    if (Window)
        SavedCursor = Window->PointerCursor();
    // Opaque but still collapsed: nothing shows until the first ShowLaser gives the picture a
    // position.
    if (LaserImage) {
        LaserImage->SetVisibility(Visibility::Collapsed);
        LaserImage->SetOpacity(1);
    }
    AttachEvents();
    HideCursor();
}

void LaserPointer::StopLaser() {
    if (LaserImage) {
        LaserImage->SetVisibility(Visibility::Collapsed);
        LaserImage->SetOpacity(0);
    }
    if (Window)
        Window->SetPointerCursor(SavedCursor);
    DetachEvents();
}

void LaserPointer::ShowLaser(double x, double y) {
    if (!LaserImage)
        return;
    // Centres the picture across the pointer and lifts it by twice its height. At size 40, a
    // pointer at (100, 200) gives left 80 and top 120, so the picture ends at y 160, 40 above the
    // contact.
    LaserImage->SetCanvasLeft(x - LaserImage->Width() * 0.5);
    LaserImage->SetCanvasTop(y - LaserImage->Height() * 2.0);
    LaserImage->SetVisibility(Visibility::Visible);
    LaserImage->SetOpacity(1);
}

void LaserPointer::HideLaser() {
    if (!LaserImage)
        return;
    LaserImage->SetOpacity(0);
    LaserImage->SetVisibility(Visibility::Collapsed);
}

void LaserPointer::Zoom(double z) {
    if (!LaserImage)
        return;
    // Built afresh on each call, so z is the whole scale and not a factor on the last one: Zoom(2)
    // then Zoom(3) leaves 3.
    platform::CompositeTransform scale;
    scale.ScaleX = z;
    scale.ScaleY = z;
    LaserImage->SetRenderTransform(scale);
}

void LaserPointer::AttachEvents() {
    // Recorded only when no handlers are held. On a repeated attach the canvas has already been
    // made visible below, and reading it again would lose the fact that it began collapsed.
    if (_handlers.isEmpty())
        _toolCanvasWasCollapsed = ToolCanvas && ToolCanvas->Visibility() == Visibility::Collapsed;
    // Attaching again replaces the handlers rather than doubling them.
    for (const QMetaObject::Connection& handler : std::as_const(_handlers))
        disconnect(handler);
    _handlers.clear();

    if (ToolCanvas) {
        ToolCanvas->SetVisibility(Visibility::Visible);
        ToolCanvas->SetIsHitTestVisible(true);
        ToolCanvas->SetBackground(platform::SolidColorBrush{Qt::transparent, 1.0});
    }
    if (InkCanvas) {
        _handlers << connect(InkCanvas, &UIElement::PointerMoved, this, [](PointerRoutedEventArgs&) {});
        InkUnprocessedInput* input = InkCanvas->InkPresenter().UnprocessedInput();
        _handlers << connect(input, &InkUnprocessedInput::PointerMoved, this,
                             &LaserPointer::UnprocessedInput_PointerMoved);
        // Entering clears a dot left at an old position; the next move or hover places it again.
        _handlers << connect(input, &InkUnprocessedInput::PointerEntered, this,
                             [this](InkUnprocessedInput*, const PointerEventArgs&) { HideLaser(); });
        _handlers << connect(input, &InkUnprocessedInput::PointerExited, this,
                             &LaserPointer::UnprocessedInput_PointerExited);
        _handlers << connect(input, &InkUnprocessedInput::PointerHovered, this,
                             &LaserPointer::UnprocessedInput_PointerHovered);
        _handlers << connect(input, &InkUnprocessedInput::PointerReleased, this,
                             [this](InkUnprocessedInput*, const PointerEventArgs&) { HideLaser(); });
    }
    if (InputSource) {
        _handlers << connect(InputSource, &platform::CoreInkIndependentInputSource::PointerEntering, this,
                             &LaserPointer::Core_PointerEntering);
    }
    if (InkCanvas)
        _handlers << connect(InkCanvas, &UIElement::PointerEntered, this, &LaserPointer::InkCanvas_PointerEntered);
    if (ToolCanvas) {
        _handlers << connect(ToolCanvas, &UIElement::PointerMoved, this, &LaserPointer::MyCanvas_PointerMoved);
        // Laid over the page, the tool canvas takes the contacts the ink
        // canvas would report; it answers them the same way, so a hovering
        // pen, a lift and leaving the page look alike on both paths.
        _handlers << connect(ToolCanvas, &UIElement::PointerEntered, this, [this](PointerRoutedEventArgs&) {
            HideCursor();
            HideLaser();
        });
        _handlers << connect(ToolCanvas, &UIElement::PointerReleased, this,
                             [this](PointerRoutedEventArgs&) { HideLaser(); });
        // The shared exit handler reads neither its sender nor its arguments, so a null and an
        // empty value will do.
        _handlers << connect(ToolCanvas, &UIElement::PointerExited, this,
                             [this](PointerRoutedEventArgs&) { UnprocessedInput_PointerExited(nullptr, {}); });
    }
}

void LaserPointer::DetachEvents() {
    if (InkCanvas)
        InkCanvas->SetIsHitTestVisible(true);
    for (const QMetaObject::Connection& handler : std::as_const(_handlers))
        disconnect(handler);
    _handlers.clear();
    // Left hit-testable with its transparent background, the overlay would
    // swallow every contact meant for the ink beneath once the laser is off.
    if (ToolCanvas) {
        ToolCanvas->SetIsHitTestVisible(false);
        ToolCanvas->SetBackground(std::nullopt);
        if (_toolCanvasWasCollapsed)
            ToolCanvas->SetVisibility(Visibility::Collapsed);
    }
    // Cleared so that a second detach without an attach between them does not collapse a canvas
    // shown since.
    _toolCanvasWasCollapsed = false;
}

void LaserPointer::UnprocessedInput_PointerMoved(InkUnprocessedInput*, const PointerEventArgs& args) {
    if (IsActive && args.CurrentPoint.IsInContact) {
        HideCursor();
        ShowLaser(args.CurrentPoint.Position.x(), args.CurrentPoint.Position.y());
    } else {
        HideLaser();
    }
}

void LaserPointer::UnprocessedInput_PointerHovered(InkUnprocessedInput*, const PointerEventArgs& args) {
    if (!IsActive) {
        HideLaser();
        return;
    }
    // A hover by another device changes nothing here: the dot is neither moved nor hidden.
    if (args.CurrentPoint.DeviceType == platform::PointerDeviceType::Pen) {
        HideCursor();
        ShowLaser(args.CurrentPoint.Position.x(), args.CurrentPoint.Position.y());
    }
}

// Gives the cursor back outside the page while the laser stays on; the handlers remain connected,
// and the next entry hides the cursor again.
void LaserPointer::UnprocessedInput_PointerExited(InkUnprocessedInput*, const PointerEventArgs&) {
    if (Window)
        Window->SetPointerCursor(SavedCursor);
    if (LaserImage) {
        LaserImage->SetOpacity(0);
        LaserImage->SetVisibility(Visibility::Collapsed);
    }
}

void LaserPointer::MyCanvas_PointerMoved(PointerRoutedEventArgs& e) {
    // The tool canvas reports contact and hover through one move event, so both are told apart
    // here. A mouse moving with no button down fails both tests and hides the dot.
    const bool hoveringPen = !e.Pointer.IsInContact && e.Pointer.PointerDeviceType == platform::PointerDeviceType::Pen;
    if (IsActive && (e.Pointer.IsInContact || hoveringPen)) {
        HideCursor();
        const QPointF at = e.GetPosition(ToolCanvas);
        ShowLaser(at.x(), at.y());
    } else {
        HideLaser();
    }
}

void LaserPointer::InkCanvas_PointerEntered(PointerRoutedEventArgs&) {
    HideCursor();
}

// Raised as the contact enters, before the presenter routes it; the work the
// ink input thread would post to the window runs here at once.
void LaserPointer::Core_PointerEntering(platform::CoreInkIndependentInputSource*,
                                        platform::CoreInkIndependentPointerEventArgs&) {
    HideCursor();
}

// Leaves SavedCursor alone, so it can run on every move without losing the cursor to restore.
void LaserPointer::HideCursor() {
    if (Window)
        Window->SetPointerCursor(std::nullopt);
}

} // namespace mq
