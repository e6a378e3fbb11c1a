/*
 * Builds a sticky note's element tree and runs its two interactions, editing the text and resizing
 * by grips. StartEditing swaps the display panel for the edit panel and gives focus after a delay;
 * StopEditing swaps back and emits TextUpdated when the text differs. A grip drag takes a
 * snapshot, applies deltas one axis at a time and hands the snapshot over at its end. Both end in
 * the shared layout steps: SetTextControlSizes sizes panels, text, edge grips and font, then
 * Arrange places them. A receiver of a signal may destroy the note, so code that goes on after an
 * emit checks a QPointer first.
 */
#include "canvas/Controls/NoteEditControl.h"

#include "book/ColorUtils.h"
#include "canvas/Controls/ImageLayerItem.h"
#include "canvas/MoveUtils.h"
#include "platform/ui/TextBox.h"
#include "shell/Global.h"

#include <QPointer>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace mq {

using platform::UIElement;
using platform::Visibility;

namespace {
const platform::SolidColorBrush GripBrush{QColor(0, 0, 0), 0.16};
} // namespace

NoteEditControl::NoteEditControl(QGraphicsItem* parent) : UIElement(parent) {
    _noteGrid = new UIElement(this);
    _noteGrid->setObjectName(QStringLiteral("NoteGrid"));
    // A text box kept at its size on a note too small for it stays inside the note.
    _noteGrid->setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    _noteGrid->SetBackground(platform::SolidColorBrush{ColorUtils::NoteBackground(QStringLiteral("yellow")), 1});

    _displayPanel = new UIElement(_noteGrid);
    _displayPanel->setObjectName(QStringLiteral("NoteDisplayPanel"));
    _textBlock = new platform::TextBlock(_displayPanel);
    _textBlock->setObjectName(QStringLiteral("NoteDisplay"));
    _textBlock->SetFontSize(ReferenceFontSize);

    _editPanel = new UIElement(_noteGrid);
    _editPanel->setObjectName(QStringLiteral("NoteEditPanel"));
    // Exactly one of the two panels is meant to show; the note begins in display mode.
    _editPanel->SetVisibility(Visibility::Collapsed);
    _textBox = new platform::TextBox(_editPanel);
    _textBox->setObjectName(QStringLiteral("NoteTextBox"));
    _textBox->SetFontSize(ReferenceFontSize);

    // The grips are created after both panels, so as later siblings they lie above the text and
    // get the presses at the edges.
    for (std::size_t i = 0; i < _grips.size(); ++i) {
        const auto grip = static_cast<NoteGrip>(i);
        auto* element = new UIElement(_noteGrid);
        element->setObjectName(QStringLiteral("NoteGrip%1").arg(i));
        element->SetBackground(GripBrush);
        // The grip is its own manipulation's element and handles every event
        // of it, so a resize never also moves the item beneath.
        element->SetManipulationMode(platform::ManipulationMode::TranslateX | platform::ManipulationMode::TranslateY);
        const bool corner = grip == NoteGrip::TopLeft || grip == NoteGrip::TopRight || grip == NoteGrip::BottomLeft ||
                            grip == NoteGrip::BottomRight;
        const bool horizontalEdge = grip == NoteGrip::Top || grip == NoteGrip::Bottom;
        // Corner grips are fixed 22 x 22 squares. An edge grip gets only its thickness here; its
        // length depends on the note and is set in SetTextControlSizes.
        if (corner || horizontalEdge)
            element->SetHeight(GripThickness);
        if (corner || !horizontalEdge)
            element->SetWidth(GripThickness);
        connect(element, &UIElement::ManipulationStarted, this,
                [this, grip](platform::ManipulationStartedRoutedEventArgs& e) {
                    ResizeHandel_ManipulationStarted(grip, e);
                });
        connect(
            element, &UIElement::ManipulationDelta, this,
            [this, grip](platform::ManipulationDeltaRoutedEventArgs& e) { ResizeHandel_ManipulationDelta(grip, e); });
        connect(element, &UIElement::ManipulationCompleted, this,
                [this, grip](platform::ManipulationCompletedRoutedEventArgs& e) {
                    ResizeHandel_ManipulationCompleted(grip, e);
                });
        _grips[i] = element;
    }

    connect(_noteGrid, &UIElement::Tapped, this, &NoteEditControl::NoteGrid_Tapped);
    connect(_noteGrid, &UIElement::DoubleTapped, this, &NoteEditControl::NoteGrid_DoubleTapped);
    connect(_textBlock, &UIElement::DoubleTapped, this, &NoteEditControl::NoteDisplay_DoubleTapped);
    connect(_textBox, &platform::TextBox::GotFocus, this, &NoteEditControl::Note_GotFocus);
}

NoteEditControl::~NoteEditControl() = default;

bool NoteEditControl::IsLeftSide(NoteGrip grip) {
    return grip == NoteGrip::Left || grip == NoteGrip::TopLeft || grip == NoteGrip::BottomLeft;
}

bool NoteEditControl::IsTopSide(NoteGrip grip) {
    return grip == NoteGrip::Top || grip == NoteGrip::TopLeft || grip == NoteGrip::TopRight;
}

// The panel's visibility is itself the editing state of this class. The container's IsEditing
// follows later, once the start delay has passed.
bool NoteEditControl::IsEditPanelShown() const {
    return _editPanel->Visibility() == Visibility::Visible;
}

void NoteEditControl::StartEditing(bool selectAll) {
    const QPointer<NoteEditControl> self(this);
    _selectAll = selectAll;
    const quint64 generation = ++_editGeneration;
    if (MyContainer)
        MyContainer->NotifyTap();
    // NotifyTap runs outside code that may delete this note or call StopEditing on it. If this
    // start took generation 5 and a nested stop counted up to 6, the start gives up here, before
    // any panel is switched.
    if (!self || _editGeneration != generation)
        return;
    _displayPanel->SetVisibility(Visibility::Collapsed);
    _editPanel->SetVisibility(Visibility::Visible);
    // A timer owned by the note: it dies with it, and leaves nothing pending behind.
    QTimer::singleShot(EditingStartDelayMs, this, [this, generation] { FinishStartEditing(generation); });
}

void NoteEditControl::FinishStartEditing(quint64 generation) {
    // Stopped (or started anew) meanwhile: this start is over.
    if (_editGeneration != generation || !IsEditPanelShown())
        return;
    // Set before Focus(), because GotFocus may arrive during that call. With the focus already in
    // the box no new event would come, so the flag stays false and the caret is left where the
    // user put it.
    _focusPending = !_textBox->HasFocus();
    _textBox->Focus();
    if (MyContainer)
        MyContainer->IsEditing = true;
}

void NoteEditControl::StopEditing() {
    // Counted up before the early return, so a stop cancels a waiting start whatever the panel
    // shows.
    ++_editGeneration;
    _focusPending = false;
    if (!IsEditPanelShown())
        return;
    // Read before the panel collapses, since hiding the box can take its focus away and the touch
    // keyboard would then stay open.
    const bool hadFocus = _textBox->HasFocus();
    _editPanel->SetVisibility(Visibility::Collapsed);
    const QString typed = _textBox->Text();
    // The text block holds the last committed text, so it serves as the reference for a change.
    const bool changed = typed != _textBlock->Text();
    _displayPanel->SetVisibility(Visibility::Visible);
    if (hadFocus)
        platform::InputPane::GetForCurrentView().TryHide();
    const QPointer<NoteEditControl> self(this);
    if (changed) {
        // Updated before the signal, so a receiver that reads the note already finds the new text.
        _textBlock->SetText(typed);
        emit TextUpdated(typed);
        if (!self)
            return;
    }
    SetTextControlSizes();
    if (MyContainer)
        MyContainer->IsEditing = false;
}

// Both copies are set together; otherwise the next StopEditing would see a difference and commit a
// text nobody typed.
void NoteEditControl::SetText(const QString& text) {
    _textBlock->SetText(text);
    _textBox->SetText(text);
}

void NoteEditControl::SetBackground(QColor color) {
    _noteGrid->SetBackground(platform::SolidColorBrush{color, 1});
}

// A control without a positive width of its own falls back to the stored bounds, and to 0 without
// data.
double NoteEditControl::EffectiveWidth() const {
    if (Width() > 0)
        return Width();
    return MyData ? MyData->Bounds.Width : 0;
}

double NoteEditControl::EffectiveHeight() const {
    if (Height() > 0)
        return Height();
    return MyData ? MyData->Bounds.Height : 0;
}

// Both panels keep one size, so switching between them does not move the text area.
void NoteEditControl::SetPanelWidth(double width) {
    _editPanel->SetWidth(width);
    _displayPanel->SetWidth(width);
}

void NoteEditControl::SetPanelHeight(double height) {
    _editPanel->SetHeight(height);
    _displayPanel->SetHeight(height);
}

void NoteEditControl::SetTextControlSizes() {
    const double w = EffectiveWidth();
    const double h = EffectiveHeight();
    SetPanelWidth(w);
    SetPanelHeight(h);
    const double tw = _editPanel->Width() - TextInset;
    const double th = _editPanel->Height() - TextInset;
    // A panel 48 wide leaves 48 - 44 = 4, below the limit of 5. Beyond text and font sizes, the
    // edge grips keep their lengths too, but everything is still placed for the new note size.
    if (tw < SmallestTextArea || th < SmallestTextArea) {
        Arrange();
        return;
    }
    _textBox->SetWidth(tw);
    _textBox->SetHeight(th);
    _textBlock->SetWidth(tw);
    _textBlock->SetHeight(th);
    for (NoteGrip grip : {NoteGrip::Top, NoteGrip::Bottom})
        Grip(grip)->SetWidth(w * GripLengthShare);
    for (NoteGrip grip : {NoteGrip::Left, NoteGrip::Right})
        Grip(grip)->SetHeight(h * GripLengthShare);
    // The larger of the two ratios wins, so stretching one side alone is enough to enlarge the
    // text: a panel at twice the reference width and the plain reference height gives 25 * 2 = 50.
    const double fontSize = ReferenceFontSize * std::max(_editPanel->Width() / (Global::NewNoteWidth - 10),
                                                         _editPanel->Height() / (Global::NewNoteHeight - 10));
    _textBox->SetFontSize(fontSize);
    _textBlock->SetFontSize(fontSize);
    // Comes last, because centring reads the sizes set above.
    Arrange();
}

void NoteEditControl::OnSizeChanged() {
    // Only repositions. Code that changes the size must also call SetTextControlSizes to bring
    // panels, text and font along.
    Arrange();
}

void NoteEditControl::Arrange() {
    const double w = EffectiveWidth();
    const double h = EffectiveHeight();
    _noteGrid->SetWidth(w);
    _noteGrid->SetHeight(h);
    // The text sits in the middle of its panel.
    const auto centre = [](UIElement* child, const UIElement* panel) {
        // The offset turns negative when the text is larger than its panel: a box 60 wide on a
        // panel of 40 starts at -10 and overhangs equally on both sides, where the note grid clips
        // it.
        child->setPos((panel->Width() - child->Width()) / 2, (panel->Height() - child->Height()) / 2);
    };
    centre(_textBlock, _displayPanel);
    centre(_textBox, _editPanel);
    // On a note 200 wide the right-hand grips start at 200 - 22 = 178, flush with the edge.
    const double g = GripThickness;
    Grip(NoteGrip::TopLeft)->setPos(0, 0);
    Grip(NoteGrip::TopRight)->setPos(w - g, 0);
    Grip(NoteGrip::BottomLeft)->setPos(0, h - g);
    Grip(NoteGrip::BottomRight)->setPos(w - g, h - g);
    Grip(NoteGrip::Top)->setPos((w - Grip(NoteGrip::Top)->Width()) / 2, 0);
    Grip(NoteGrip::Bottom)->setPos((w - Grip(NoteGrip::Bottom)->Width()) / 2, h - g);
    Grip(NoteGrip::Left)->setPos(0, (h - Grip(NoteGrip::Left)->Height()) / 2);
    Grip(NoteGrip::Right)->setPos(w - g, (h - Grip(NoteGrip::Right)->Height()) / 2);
}

void NoteEditControl::NoteGrid_Tapped(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    if (MyContainer)
        MyContainer->NotifyTap();
    StartEditing(false);
}

void NoteEditControl::NoteGrid_DoubleTapped(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    StartEditing(false);
}

void NoteEditControl::NoteDisplay_DoubleTapped(platform::PointerRoutedEventArgs& e) {
    e.Handled = true;
    if (MyContainer)
        MyContainer->NotifyTap();
    StartEditing(false);
}

void NoteEditControl::Note_GotFocus() {
    if (!_focusPending)
        return;
    _focusPending = false;
    if (_selectAll) {
        _textBox->SelectAll();
        platform::InputPane::GetForCurrentView().TryShow();
    } else {
        _textBox->MoveCaretToEnd();
    }
}

void NoteEditControl::ResizeHandel_ManipulationStarted(NoteGrip, platform::ManipulationStartedRoutedEventArgs& e) {
    e.Handled = true;
    // A copy is needed because MyData is shared with the container and its size follows the drag.
    // Without data the snapshot is null, and the completed signal then carries null.
    _resizeSnapshot = MyData ? MyData->Duplicate() : nullptr;
}

void NoteEditControl::ResizeHandel_ManipulationDelta(NoteGrip grip, platform::ManipulationDeltaRoutedEventArgs& e) {
    e.Handled = true;
    // In page units, where a left-side grip moves the left edge and a top-side
    // grip the top edge, whatever the page's rotation on screen.
    const QPointF page = MoveUtils::AdjustForRotation(e.Delta.Translation.x(), e.Delta.Translation.y());
    // Positive x and y mean growth for every grip: pulling a left-side grip by -10 gives x = 10.
    const double x = IsLeftSide(grip) ? -page.x() : page.x();
    const double y = IsTopSide(grip) ? -page.y() : page.y();

    // The change the note really takes, after the floor: the stored size follows exactly this.
    double dx = 0;
    double dy = 0;
    // Only the axis with the larger movement acts on each delta and the other is dropped; equal
    // movements change nothing. On the bottom-right grip (6, -2) widens the note by 6 and leaves
    // its height alone.
    if (std::abs(x) > std::abs(y)) {
        const double w = EffectiveWidth();
        const double width = std::max(SmallestNoteSide, w + x);
        // Takes the floor into account: at width 105 a change of -20 stops at 100, so dx is -5. A
        // left-side grip then shifts the left edge by 5, not 20, which keeps the right edge of the
        // untransformed bounds in place.
        dx = width - w;
        if (IsLeftSide(grip) && MyContainer)
            MyContainer->ShiftLeft(-dx);
        SetWidth(width);
        SetPanelWidth(width);
    } else if (std::abs(y) > std::abs(x)) {
        const double h = EffectiveHeight();
        const double height = std::max(SmallestNoteSide, h + y);
        dy = height - h;
        if (IsTopSide(grip) && MyContainer)
            MyContainer->ShiftTop(-dy);
        SetHeight(height);
        SetPanelHeight(height);
    }
    const QPointer<NoteEditControl> self(this);
    // Movement fully swallowed by the floor raises no signal.
    if (dx != 0 || dy != 0) {
        emit NoteSizeChanged(dx, dy);
        if (!self)
            return;
    }
    SetTextControlSizes();
}

void NoteEditControl::ResizeHandel_ManipulationCompleted(NoteGrip, platform::ManipulationCompletedRoutedEventArgs& e) {
    e.Handled = true;
    // Taken out of the member before the signal, so a snapshot serves one drag only. The signal
    // goes out even when the drag changed nothing.
    const ImageDataPtr snapshot = std::move(_resizeSnapshot);
    _resizeSnapshot.reset();
    const QPointer<NoteEditControl> self(this);
    emit NoteSizeChangeCompleted(snapshot);
    if (!self)
        return;
    // A receiver may have changed the size, so the panels take the effective one again.
    SetPanelWidth(EffectiveWidth());
    SetPanelHeight(EffectiveHeight());
}

} // namespace mq
