/*
 * Shows wrapped text inside an element and lets a user edit it by keyboard, input method and
 * pointer. A child graphics item holds the document, caret and selection; the element scales it to
 * the font size and shifts it up by the scroll offset. Pointer events are mapped into the document
 * to move its cursor, while key presses and edits end in a check that scrolls the caret's line
 * into view. A small wrapper shows or hides the input method's panel.
 */
#include "platform/ui/TextBox.h"

#include "platform/ui/PageView.h"

#include <QAbstractTextDocumentLayout>
#include <QFocusEvent>
#include <QGraphicsTextItem>
#include <QGuiApplication>
#include <QInputMethod>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <algorithm>
#include <cmath>

namespace mq::platform {

namespace {
// The text is laid out at this pixel size and scaled to FontSize, so
// fractional font sizes show exactly and do not depend on a screen's dpi.
constexpr int BasePixelSize = 64;
} // namespace

TextBlock::TextBlock(QGraphicsItem* parent) : TextBlock(new QGraphicsTextItem, parent) {}

TextBlock::TextBlock(QGraphicsTextItem* textItem, QGraphicsItem* parent) : UIElement(parent), _text(textItem) {
    setFlag(QGraphicsItem::ItemClipsChildrenToShape);
    _text->setParentItem(this);
    _text->setAcceptedMouseButtons(Qt::NoButton);
    QFont font = _text->font();
    font.setPixelSize(BasePixelSize);
    _text->setFont(font);
    // Without a margin the text starts at the element's corner and wraps at its full width.
    _text->document()->setDocumentMargin(0);
    _text->setDefaultTextColor(_foreground);
    Relayout();
}

TextBlock::~TextBlock() = default;

QString TextBlock::Text() const {
    return _text->toPlainText();
}

void TextBlock::SetText(const QString& text) {
    // Equal text is skipped because setPlainText would clear the undo history and make a TextBox
    // emit TextChanged again.
    if (text == Text())
        return;
    _text->setPlainText(text);
}

void TextBlock::SetFontSize(double size) {
    if (!std::isfinite(size) || size <= 0 || size == _fontSize)
        return;
    _fontSize = size;
    Relayout();
}

void TextBlock::SetForeground(QColor color) {
    _foreground = color;
    _text->setDefaultTextColor(color);
}

double TextBlock::TextScale() const {
    return _fontSize / BasePixelSize;
}

void TextBlock::Relayout() {
    const double scale = TextScale();
    _text->setScale(scale);
    // Dividing by the scale gives the width in the item's own units: at FontSize 16 the scale is
    // 0.25, so a Width of 200 wraps at 800. A negative text width would switch wrapping off.
    _text->setTextWidth(std::max(0.0, Width() / scale));
    _text->setPos(0, -_scroll);
}

void TextBlock::SetScrollOffset(double offset) {
    if (offset == _scroll)
        return;
    _scroll = offset;
    _text->setPos(0, -_scroll);
}

bool TextBlock::HitTestCore(QPointF localPosition) const {
    // The whole rectangle counts even without a background, so gaps between letters and lines are
    // hit too.
    return QRectF(QPointF(), RenderSize()).contains(localPosition);
}

void TextBlock::OnSizeChanged() {
    Relayout();
}

void TextBlock::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
}

// The editable text: tells its box when it gains or loses the focus and
// after every edit, so the box can keep the caret in view.
class TextBox::EditItem : public QGraphicsTextItem {
public:
    TextBox* owner = nullptr;

protected:
    void focusInEvent(QFocusEvent* event) override {
        QGraphicsTextItem::focusInEvent(event);
        if (owner) {
            owner->update();
            emit owner->GotFocus();
        }
    }
    void focusOutEvent(QFocusEvent* event) override {
        QGraphicsTextItem::focusOutEvent(event);
        if (owner) {
            owner->update();
            emit owner->LostFocus();
        }
    }
    void keyPressEvent(QKeyEvent* event) override {
        QGraphicsTextItem::keyPressEvent(event);
        // Arrow keys move the caret without changing the document, so contentsChanged alone would
        // miss them.
        if (owner)
            owner->EnsureCaretVisible();
    }
    void inputMethodEvent(QInputMethodEvent* event) override {
        QGraphicsTextItem::inputMethodEvent(event);
        if (owner)
            owner->EnsureCaretVisible();
    }
};

TextBox::TextBox(QGraphicsItem* parent) : TextBlock(new EditItem, parent) {
    // The cast holds because this constructor passed in an EditItem.
    static_cast<EditItem*>(TextItem())->owner = this;
    TextItem()->setTextInteractionFlags(Qt::TextEditorInteraction);
    connect(TextItem()->document(), &QTextDocument::contentsChanged, this, [this] {
        // Scrolling comes before the signal, so TextChanged handlers find the scroll offset up to
        // date. Changes made through SetText pass here too.
        EnsureCaretVisible();
        emit TextChanged();
    });
    // Drags on the box select text; they never reach what holds it.
    SetManipulationMode(ManipulationMode::All);
    connect(this, &UIElement::ManipulationStarted, this,
            [](ManipulationStartedRoutedEventArgs& e) { e.Handled = true; });
    connect(this, &UIElement::ManipulationDelta, this, [](ManipulationDeltaRoutedEventArgs& e) { e.Handled = true; });
    connect(this, &UIElement::ManipulationCompleted, this,
            [](ManipulationCompletedRoutedEventArgs& e) { e.Handled = true; });
}

void TextBox::Focus() {
    // Keys reach the scene only through a focused view, so focusing the text item alone would not
    // be enough.
    if (PageView* view = View())
        view->setFocus(Qt::OtherFocusReason);
    TextItem()->setFocus(Qt::OtherFocusReason);
}

bool TextBox::HasFocus() const {
    return TextItem()->hasFocus();
}

void TextBox::SelectAll() {
    QTextCursor cursor(TextItem()->document());
    cursor.select(QTextCursor::Document);
    TextItem()->setTextCursor(cursor);
    EnsureCaretVisible();
}

void TextBox::Select(int start, int length) {
    QTextCursor cursor(TextItem()->document());
    // characterCount() includes the closing paragraph separator, so "hello" counts 6 and the last
    // caret position is 5. Select(3, 10) then puts the anchor at 3 and the caret at 5, selecting
    // "lo".
    const int last = TextItem()->document()->characterCount() - 1;
    cursor.setPosition(std::clamp(start, 0, last));
    cursor.setPosition(std::clamp(start + length, 0, last), QTextCursor::KeepAnchor);
    TextItem()->setTextCursor(cursor);
    EnsureCaretVisible();
}

void TextBox::MoveCaretToEnd() {
    QTextCursor cursor(TextItem()->document());
    cursor.movePosition(QTextCursor::End);
    TextItem()->setTextCursor(cursor);
    EnsureCaretVisible();
}

int TextBox::SelectionStart() const {
    return TextItem()->textCursor().selectionStart();
}

int TextBox::SelectionLength() const {
    const QTextCursor cursor = TextItem()->textCursor();
    return cursor.selectionEnd() - cursor.selectionStart();
}

QString TextBox::SelectedText() const {
    return TextItem()->textCursor().selectedText();
}

int TextBox::CaretPosition() const {
    return TextItem()->textCursor().position();
}

int TextBox::PositionAt(const PointerRoutedEventArgs& e) const {
    // mapFromParent undoes both scroll and scale: with a scale of 0.25 and a scroll of 10, the
    // point (20, 30) becomes (80, 160) in the document.
    const QPointF inText = TextItem()->mapFromParent(e.GetPosition(this));
    // A fuzzy hit takes the nearest position, so points beyond the text still place the caret.
    const int position = TextItem()->document()->documentLayout()->hitTest(inText, Qt::FuzzyHit);
    return position >= 0 ? position : TextItem()->document()->characterCount() - 1;
}

void TextBox::OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) {
    const quint32 id = e.Pointer.PointerId;
    switch (event) {
    case RoutedEvent::PointerPressed: {
        const PointerPoint point = e.GetCurrentPoint(this);
        // The right button and the barrel are left to context menus.
        if (point.Properties.IsRightButtonPressed || point.Properties.IsBarrelButtonPressed)
            return;
        Focus();
        QTextCursor cursor = TextItem()->textCursor();
        cursor.setPosition(PositionAt(e));
        TextItem()->setTextCursor(cursor);
        // Capture keeps the moves coming when the drag leaves the box.
        CapturePointer(id);
        _selectingPointer = id;
        e.Handled = true;
        break;
    }
    case RoutedEvent::PointerMoved:
        if (_selectingPointer == id && e.Pointer.IsInContact) {
            QTextCursor cursor = TextItem()->textCursor();
            // The anchor stays where the press put it, so the selection spans from there to the
            // pointer in either direction.
            cursor.setPosition(PositionAt(e), QTextCursor::KeepAnchor);
            TextItem()->setTextCursor(cursor);
            EnsureCaretVisible();
            e.Handled = true;
        }
        break;
    case RoutedEvent::PointerReleased:
        if (_selectingPointer == id) {
            _selectingPointer.reset();
            ReleasePointerCapture(id);
            e.Handled = true;
        }
        break;
    case RoutedEvent::PointerCanceled:
    case RoutedEvent::PointerCaptureLost:
        // The selection made so far stays; only the drag ends.
        if (_selectingPointer == id)
            _selectingPointer.reset();
        break;
    case RoutedEvent::Tapped:
        e.Handled = true;
        break;
    case RoutedEvent::DoubleTapped: {
        QTextCursor cursor = TextItem()->textCursor();
        cursor.setPosition(PositionAt(e));
        cursor.select(QTextCursor::WordUnderCursor);
        TextItem()->setTextCursor(cursor);
        // Marking it handled also keeps the router from emitting DoubleTappedUnhandled.
        e.Handled = true;
        break;
    }
    default:
        break;
    }
}

// Scrolls by the least amount that brings the caret's line into the box, in element units. With a
// Height of 50 and a line from 60 to 80, a scroll of 0 becomes 30; going back to a line at 0 then
// gives 0.
void TextBox::EnsureCaretVisible() {
    const QTextCursor cursor = TextItem()->textCursor();
    const QTextBlock block = cursor.block();
    const QTextLayout* layout = block.layout();
    if (!layout)
        return;
    const QTextLine line = layout->lineForTextPosition(cursor.positionInBlock());
    if (!line.isValid())
        return;
    const QRectF blockRect = TextItem()->document()->documentLayout()->blockBoundingRect(block);
    const double scale = TextScale();
    const double top = (blockRect.top() + line.y()) * scale;
    const double bottom = top + line.height() * scale;
    double scroll = ScrollOffset();
    if (bottom - scroll > Height())
        scroll = bottom - Height();
    // The top is checked last, so a line taller than the box shows its upper edge.
    if (top < scroll)
        scroll = top;
    SetScrollOffset(std::max(0.0, scroll));
}

void TextBox::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    PaintBackground(painter);
    if (!HasFocus() || Width() <= 0 || Height() <= 0)
        return;
    QPen pen(QColor(0, 0, 0, 90));
    // A cosmetic pen keeps the focus frame equally thin however the element is scaled.
    pen.setCosmetic(true);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    painter->drawRect(QRectF(0, 0, Width(), Height()));
}

InputPane& InputPane::GetForCurrentView() {
    // One pane is made at the first call and shared by all callers, whatever view they belong to.
    static InputPane pane;
    return pane;
}

bool InputPane::TryShow() {
    emit Showing();
    QInputMethod* method = QGuiApplication::inputMethod();
    method->show();
    // This is read right after the request, so a panel that appears later still gives false.
    return method->isVisible();
}

bool InputPane::TryHide() {
    QInputMethod* method = QGuiApplication::inputMethod();
    method->hide();
    return !method->isVisible();
}

} // namespace mq::platform
