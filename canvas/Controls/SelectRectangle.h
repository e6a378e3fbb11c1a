#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ui/UIElement.h"

#include <functional>

namespace mq::platform {
class Button;
class Canvas;
class Image;
} // namespace mq::platform

namespace mq {

// The box a lasso selection is shown in: a menu row of cut, copy and delete
// above a picture of the selected ink. The box itself is dragged; its buttons
// keep their presses to themselves, so pressing one never drags the box.
class SelectRectangle : public platform::UIElement {
    Q_OBJECT
public:
    enum class SelectMenuSelection { Cut = 0, Copy = 1, Delete = 2 };

    // Pen-sized buttons with a small gap around each.
    static constexpr double MenuButtonSize = 48;
    static constexpr double MenuSpacing = 4;

    explicit SelectRectangle(QGraphicsItem* parent = nullptr);

    std::function<void(SelectMenuSelection)> OnMenuItemSelected;

    // The picture is w x h; the box is as wide as the wider of picture and
    // menu, and as high as both together.
    void SetSize(double w, double h);
    using platform::UIElement::SetBackground;
    // The picture the picture grid shows, stretched over it.
    void SetBackground(const platform::WriteableBitmap& bitmap);
    // Puts the picture's top-left at (x, y), with the menu row above it,
    // centred over a picture narrower than the menu.
    void PlaceAt(double x, double y);

    platform::Canvas* MenuGrid() const { return _menuGrid; }
    platform::Image* PictureGrid() const { return _pictureGrid; }
    platform::Button* CutButton() const { return _cutButton; }
    platform::Button* CopyButton() const { return _copyButton; }
    platform::Button* DeleteButton() const { return _deleteButton; }

    void Cut_Click();
    void Copy_Click();
    void Delete_Click();

private:
    void Select(SelectMenuSelection selection);
    void Arrange();

    platform::Canvas* _menuGrid = nullptr;
    platform::Image* _pictureGrid = nullptr;
    platform::Button* _cutButton = nullptr;
    platform::Button* _copyButton = nullptr;
    platform::Button* _deleteButton = nullptr;
};

} // namespace mq
