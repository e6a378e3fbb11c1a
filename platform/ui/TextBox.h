#pragma once

#include "platform/ui/UIElement.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <optional>

class QGraphicsTextItem;

namespace mq::platform {

// Shows wrapped text in Width x Height at FontSize page units, clipped to
// its rectangle, which is hit as a whole. The text is a graphics item inside
// the element, so it turns and scales with everything above it.
class TextBlock : public UIElement {
    Q_OBJECT
public:
    explicit TextBlock(QGraphicsItem* parent = nullptr);
    ~TextBlock() override;

    QString Text() const;
    void SetText(const QString& text);
    // Pixel size of the font in this element's units; fractions are kept.
    double FontSize() const { return _fontSize; }
    // Sizes that are not finite and positive are ignored.
    void SetFontSize(double size);
    QColor Foreground() const { return _foreground; }
    void SetForeground(QColor color);

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

protected:
    // For TextBox, which brings its own editable text item.
    TextBlock(QGraphicsTextItem* textItem, QGraphicsItem* parent);

    QGraphicsTextItem* TextItem() const { return _text; }
    bool HitTestCore(QPointF localPosition) const override;
    void OnSizeChanged() override;
    // Lays the text out for the current size and font size.
    void Relayout();
    // The text is shifted up by this much (element units) to keep the caret in view.
    double ScrollOffset() const { return _scroll; }
    void SetScrollOffset(double offset);
    double TextScale() const;

private:
    QGraphicsTextItem* _text;
    double _fontSize = 14;
    double _scroll = 0;
    QColor _foreground = Qt::black;
};

// An editable text element: keyboard and input-method input go to it while
// it has the focus, which Focus gives it (the view showing it takes the
// window's focus too). A press places the caret, a drag selects, a double
// tap selects a word; its pointer gestures and drags go no further, so
// selecting text never moves what holds it.
class TextBox : public TextBlock {
    Q_OBJECT
public:
    explicit TextBox(QGraphicsItem* parent = nullptr);

    void Focus();
    bool HasFocus() const;
    void SelectAll();
    // Selects length characters from start; the caret ends at the far end.
    void Select(int start, int length);
    // The caret after the last character, nothing selected.
    void MoveCaretToEnd();
    int SelectionStart() const;
    int SelectionLength() const;
    QString SelectedText() const;
    int CaretPosition() const;

    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

signals:
    void TextChanged();
    void GotFocus();
    void LostFocus();

protected:
    void OnRoutedEvent(RoutedEvent event, PointerRoutedEventArgs& e) override;

private:
    class EditItem;
    friend class EditItem;

    int PositionAt(const PointerRoutedEventArgs& e) const;
    void EnsureCaretVisible();

    std::optional<quint32> _selectingPointer;
};

// The touch keyboard of the current view: the platform's input panel.
class InputPane : public QObject {
    Q_OBJECT
public:
    static InputPane& GetForCurrentView();

    // Asks the input method to show its panel; true when a panel is shown.
    bool TryShow();
    bool TryHide();

signals:
    // A show was asked for.
    void Showing();
};

} // namespace mq::platform
