#pragma once

#include "platform/ink/InkDrawingAttributes.h"
#include "platform/ink/InkStroke.h"
#include "platform/ink/InkStrokeContainer.h"
#include "platform/input/PointerPoint.h"
#include "platform/ui/InkStencil.h"
#include "platform/ui/UIElement.h"
// After UIElement.h: its routed event arguments need the element type whole.
#include "platform/ui/PointerRouter.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <memory>
#include <unordered_map>
#include <unordered_set>

class QGraphicsItem;

namespace mq::platform {

class Canvas;
class CoreInkIndependentInputSource;
class InkCanvas;
class InkLayer;
class PageView;

// The devices an ink presenter takes input from, as flags.
enum class CoreInputDeviceTypes { None = 0, Touch = 1, Pen = 2, Mouse = 4 };

constexpr CoreInputDeviceTypes operator|(CoreInputDeviceTypes a, CoreInputDeviceTypes b) {
    return static_cast<CoreInputDeviceTypes>(static_cast<int>(a) | static_cast<int>(b));
}
constexpr CoreInputDeviceTypes operator&(CoreInputDeviceTypes a, CoreInputDeviceTypes b) {
    return static_cast<CoreInputDeviceTypes>(static_cast<int>(a) & static_cast<int>(b));
}
constexpr CoreInputDeviceTypes& operator|=(CoreInputDeviceTypes& a, CoreInputDeviceTypes b) {
    return a = a | b;
}
constexpr CoreInputDeviceTypes DeviceTypeFlag(PointerDeviceType type) {
    switch (type) {
    case PointerDeviceType::Touch:
        return CoreInputDeviceTypes::Touch;
    case PointerDeviceType::Pen:
        return CoreInputDeviceTypes::Pen;
    case PointerDeviceType::Mouse:
        return CoreInputDeviceTypes::Mouse;
    }
    return CoreInputDeviceTypes::None;
}

// Erasing is accepted for completeness; contacts taken in that mode are
// neither inked nor reported.
enum class InkInputProcessingMode { None, Inking, Erasing };
enum class InkInputRightDragAction { LeaveUnprocessed, AllowProcessing };

struct InkInputProcessingConfiguration {
    InkInputProcessingMode Mode = InkInputProcessingMode::Inking;
    InkInputRightDragAction RightDragAction = InkInputRightDragAction::LeaveUnprocessed;
};

enum class InkPresenterPredefinedConfiguration { SimpleSinglePointer, SimpleMultiplePointer };

// A pointer event the presenter does not ink, for the app to handle.
struct PointerEventArgs {
    // Position and contact rectangle in the ink canvas's coordinates (page units).
    PointerPoint CurrentPoint;
    bool Handled = false;
    Qt::KeyboardModifiers KeyModifiers;
};

// Reports the contacts of enabled devices that are left unprocessed: every
// contact with the mode None, right-button and barrel drags when the right
// drag is left unprocessed, and the pen's eraser end (nothing erases here, so
// the app's own eraser gets it). Hover is reported in the same cases.
class InkUnprocessedInput : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void PointerEntered(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerPressed(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerMoved(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerReleased(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerLost(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerExited(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
    void PointerHovered(mq::platform::InkUnprocessedInput* sender, const mq::platform::PointerEventArgs& args);
};

class InkPresenter;

// With custom drying the app dries the strokes itself: BeginDry hands over
// the strokes collected and not yet dried, and EndDry takes their wet ink
// away once the app draws them.
class InkSynchronizer {
public:
    explicit InkSynchronizer(InkPresenter& presenter) : _presenter(presenter) {}
    QList<InkStrokePtr> BeginDry();
    void EndDry();

private:
    InkPresenter& _presenter;
};

// Collects the ink of one ink canvas: takes the contacts of its input device
// types that land on the canvas from press to release, draws them as wet ink
// and hands each finished stroke over in StrokesCollected.
//
// A contact it takes reaches no element, whatever becomes of it: inked,
// reported as unprocessed, kept by an independent input listener, or (with a
// single pointer) pressed while another contact inks. Hover is never taken.
// Over a stencil element the pen still inks (a stroke started on a stencil
// follows its guide); touch and mouse are left to the stencil. Without custom
// drying the presenter's own dry ink is drawn under the wet ink, above what
// the app puts into the canvas.
class InkPresenter : public QObject, public PointerInputInterceptor, public InkStencilHost {
    Q_OBJECT
public:
    explicit InkPresenter(InkCanvas& canvas);
    ~InkPresenter() override;

    CoreInputDeviceTypes InputDeviceTypes() const { return _inputDeviceTypes; }
    void SetInputDeviceTypes(CoreInputDeviceTypes types) { _inputDeviceTypes = types; }

    InkInputProcessingConfiguration& InputProcessingConfiguration() { return _configuration; }
    const InkInputProcessingConfiguration& InputProcessingConfiguration() const { return _configuration; }

    // Off: no contact is inked or reported, and every pointer reaches the elements beneath.
    bool IsInputEnabled() const { return _isInputEnabled; }
    void SetIsInputEnabled(bool value);

    InkDrawingAttributes CopyDefaultDrawingAttributes() const { return _attributes; }
    // Applies from the next stroke on, including one whose press is being handled.
    void UpdateDefaultDrawingAttributes(const InkDrawingAttributes& attributes) { _attributes = attributes; }

    InkPresenterPredefinedConfiguration PredefinedConfiguration() const { return _predefined; }
    void SetPredefinedConfiguration(InkPresenterPredefinedConfiguration value) { _predefined = value; }

    InkUnprocessedInput* UnprocessedInput() const { return _unprocessed; }

    // Turns custom drying on for good; the synchronizer lives as long as the presenter.
    InkSynchronizer* ActivateCustomDrying();
    bool IsCustomDryingActive() const { return _synchronizer != nullptr; }

    // The strokes the presenter dried itself (without custom drying), drawn under the wet ink.
    InkStrokeContainer& StrokeContainer() { return _container; }
    // Redraws the presenter's own dry ink after the app changed StrokeContainer.
    void InvalidateDryInk();

    // Whether the device of a point is one the presenter inks or reports with now.
    bool TakesInputFrom(PointerDeviceType device) const;

    UIElement* StencilLayer() override;
    void AddStencil(IInkStencil* stencil) override;
    void RemoveStencil(IInkStencil* stencil) override;

    bool InterceptPointerInput(const PointerInput& input, UIElement* hit) override;

    // The wet ink repainted for the last input point, in page units, and how
    // many wet repaints there have been.
    QRectF LastWetRepaintForTesting() const { return _lastWetRepaint; }
    int WetRepaintsForTesting() const { return _wetRepaints; }
    // The strokes drawn as wet ink now, finished ones first.
    QList<InkStrokePtr> WetStrokesForTesting() const;

signals:
    void StrokeStarted(mq::platform::InkPresenter* sender, const mq::platform::PointerPoint& point);
    void StrokesCollected(mq::platform::InkPresenter* sender, const QList<mq::platform::InkStrokePtr>& strokes);

private:
    friend class InkSynchronizer;
    friend class CoreInkIndependentInputSource;

    enum class Role { Inking, Unprocessed, Ignored };
    struct Contact;

    void LayoutChanged();
    PageView* View() const;
    bool IsOnCanvas(const PointerPoint& point, UIElement* hit) const;
    bool LeavesUnprocessed(const PointerPoint& point) const;
    void UpdateOver(quint32 pointerId, bool over, const PointerInput& input, const PointerPoint& local);
    bool Pressed(const PointerInput& input, const PointerPoint& local);
    bool Continue(Contact& contact, const PointerInput& input, const PointerPoint& local);
    void AddPoint(Contact& contact, const PointerPoint& local);
    void FinishStroke(Contact& contact);
    void RefreshWetLayer(const QRectF& changed);
    void Report(void (InkUnprocessedInput::*signal)(InkUnprocessedInput*, const PointerEventArgs&),
                const PointerInput& input, const PointerPoint& local);
    QList<InkStrokePtr> BeginDry();
    void EndDry();

    InkCanvas& _canvas;
    CoreInputDeviceTypes _inputDeviceTypes = CoreInputDeviceTypes::Pen;
    InkInputProcessingConfiguration _configuration;
    bool _isInputEnabled = true;
    InkDrawingAttributes _attributes;
    InkPresenterPredefinedConfiguration _predefined = InkPresenterPredefinedConfiguration::SimpleSinglePointer;
    InkUnprocessedInput* _unprocessed;
    std::unique_ptr<InkSynchronizer> _synchronizer;
    InkStrokeContainer _container;

    InkLayer* _dryLayer;
    InkLayer* _wetLayer;
    Canvas* _stencilLayer;
    QList<IInkStencil*> _stencils;
    QList<QPointer<CoreInkIndependentInputSource>> _independentSources;

    std::unordered_map<quint32, std::unique_ptr<Contact>> _contacts;
    // Pointers of enabled devices over the canvas, for entered and exited.
    std::unordered_set<quint32> _over;
    // Finished strokes still shown wet: collected, and handed to BeginDry.
    QList<InkStrokePtr> _wetCollected;
    QList<InkStrokePtr> _wetDrying;

    QRectF _lastWetRepaint;
    int _wetRepaints = 0;
};

} // namespace mq::platform
