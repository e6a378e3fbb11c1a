#pragma once

#include "book/ImageData.h"
#include "platform/ui/UIElement.h"

#include <QColor>
#include <QCoroTask>
#include <QString>
#include <array>

namespace mq::platform {
class TextBlock;
class TextBox;
} // namespace mq::platform

namespace mq {

class ImageLayerItem;

// The eight resize grips of a note, by the edge or corner they sit on.
enum class NoteGrip { Top, Bottom, Left, Right, TopLeft, BottomLeft, TopRight, BottomRight };

// Shows and edits one sticky note: a square of the note's colour with its
// text, which turns into a text box while the note is edited, and eight grips
// that resize it. Everything here is inside the item's turned grid, so the
// text, the text box and the grips turn and scale with the note.
class NoteEditControl : public platform::UIElement {
    Q_OBJECT
public:
    // The text box and text block are this much narrower and lower than the panels.
    static constexpr double TextInset = 44;
    // A smaller text area keeps its previous text size and font size.
    static constexpr double SmallestTextArea = 5;
    static constexpr double GripLengthShare = 1.0 / 3.0;
    // Of the edge grips, and the side of the corner grips.
    static constexpr double GripThickness = TextInset / 2;
    // At a note of the reference size (the new-note size less 10 each way).
    static constexpr double ReferenceFontSize = 25;
    static constexpr double SmallestNoteSide = 100;
    static constexpr int EditingStartDelayMs = 25;

    explicit NoteEditControl(QGraphicsItem* parent = nullptr);
    ~NoteEditControl() override;

    // The same object as the container's MyData.
    ImageDataPtr MyData;
    // The item control holding this editor.
    ImageLayerItem* MyContainer = nullptr;

    // Fire and forget: the edit panel shows at once, the text box takes the
    // focus after the start delay. selectAll selects the whole text and asks
    // for the touch keyboard; otherwise the caret goes after the last character.
    void StartEditing(bool selectAll);
    // Shows the text again; a changed text is committed (TextUpdated). Also
    // ends a start that is still waiting, which then gives no focus.
    void StopEditing();
    void SetText(const QString& text);
    void SetBackground(QColor color);
    void SetTextControlSizes();

    // The edit panel is shown: the note is being edited or about to be.
    bool IsEditPanelShown() const;

    platform::UIElement* NoteGrid() const { return _noteGrid; }
    platform::UIElement* DisplayPanel() const { return _displayPanel; }
    platform::UIElement* EditPanel() const { return _editPanel; }
    platform::TextBox* NoteTextBox() const { return _textBox; }
    platform::TextBlock* NoteTextBlock() const { return _textBlock; }
    platform::UIElement* Grip(NoteGrip grip) const { return _grips[static_cast<std::size_t>(grip)]; }

    static bool IsLeftSide(NoteGrip grip);
    static bool IsTopSide(NoteGrip grip);

    // The grips' gesture handlers, public so that a grip's delta can be driven directly.
    void ResizeHandel_ManipulationStarted(NoteGrip grip, platform::ManipulationStartedRoutedEventArgs& e);
    void ResizeHandel_ManipulationDelta(NoteGrip grip, platform::ManipulationDeltaRoutedEventArgs& e);
    void ResizeHandel_ManipulationCompleted(NoteGrip grip, platform::ManipulationCompletedRoutedEventArgs& e);

signals:
    // Editing stopped with a changed text.
    void TextUpdated(const QString& text);
    // A grip changed the note's size by this much (page units, before the
    // item's own scale); the note already shows the new size.
    void NoteSizeChanged(double dx, double dy);
    // A grip was let go; the argument is the note's data from before the drag.
    void NoteSizeChangeCompleted(mq::ImageDataPtr snapshot);

protected:
    void OnSizeChanged() override;

private:
    // The end of a start: focus after the delay, unless stopped or started anew meanwhile.
    void FinishStartEditing(quint64 generation);
    void NoteGrid_Tapped(platform::PointerRoutedEventArgs& e);
    void NoteGrid_DoubleTapped(platform::PointerRoutedEventArgs& e);
    void NoteDisplay_DoubleTapped(platform::PointerRoutedEventArgs& e);
    void Note_GotFocus();
    void SetPanelWidth(double width);
    void SetPanelHeight(double height);
    // Places the panels' text and the grips for the current sizes.
    void Arrange();
    double EffectiveWidth() const;
    double EffectiveHeight() const;

    // The note's data as a grip drag began.
    ImageDataPtr _resizeSnapshot;
    bool _selectAll = false;
    // The focus StartEditing asked for has not arrived yet; a focus that
    // comes back later (the window active again) leaves caret and selection alone.
    bool _focusPending = false;
    // Each start and stop counts up, so a waiting start sees that it is stale.
    quint64 _editGeneration = 0;

    platform::UIElement* _noteGrid = nullptr;
    platform::UIElement* _displayPanel = nullptr;
    platform::UIElement* _editPanel = nullptr;
    std::array<platform::UIElement*, 8> _grips{};
    platform::TextBox* _textBox = nullptr;
    platform::TextBlock* _textBlock = nullptr;
};

} // namespace mq
