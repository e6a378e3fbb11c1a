#pragma once

#include "platform/core/SolidColorBrush.h"

#include <QString>
#include <QWidget>

class QLabel;

namespace mq {

class PointerTracker;
struct TrackedPointer;

// One row of the main menu: its icon, its text and, on a row that opens a
// sub-menu, an arrow. A pointer over the row lights it white; leaving makes
// it transparent again. The row fills the menu item that holds it, which
// takes the clicks and the keyboard focus; the row marks focus the keys gave.
class ImageMenuContent : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString MenuText READ MenuText WRITE SetMenuText)
    Q_PROPERTY(QString IconGlyph READ IconGlyph WRITE SetIconGlyph)
public:
    explicit ImageMenuContent(QWidget* parent = nullptr);
    // The holding item's property that asks for the focus mark: true while the keys gave it the focus.
    static constexpr const char* KeyboardFocusProperty = "keyboardFocus";

    const QString& MenuText() const { return _menuText; }
    void SetMenuText(const QString& text);
    // The row's icon: a package picture path ("/images/menu-new.svg"), drawn
    // in the toolbar's style; empty shows none.
    const QString& IconGlyph() const { return _iconGlyph; }
    void SetIconGlyph(const QString& path);
    // Whether the arrow shows; read when the row is first shown.
    bool HasSubMenu = false;

    const platform::SolidColorBrush& Background() const { return _background; }
    void SetBackground(const platform::SolidColorBrush& brush);
    // The row's height and its text's pixel size; the icon takes most of the height.
    void SetRowSize(int height, int fontPixelSize);

    QLabel* IconElement = nullptr;
    QLabel* TextBlock = nullptr;
    QLabel* ArrowIcon = nullptr;
    PointerTracker* Tracker() const { return _tracker; }

signals:
    void Loaded();

protected:
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void ImageMenuContent_Loaded();
    void Grid_PointerEntered(const TrackedPointer& pointer);
    void Grid_PointerExited(const TrackedPointer& pointer);
    void ShowIcons();

    QString _menuText;
    QString _iconGlyph;
    platform::SolidColorBrush _background{Qt::transparent, 1.0};
    PointerTracker* _tracker = nullptr;
    bool _loaded = false;
    int _iconSide = 24;
};

} // namespace mq
