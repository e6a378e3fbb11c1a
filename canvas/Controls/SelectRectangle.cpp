/*
 * Builds the box around a lasso selection, three menu buttons over a picture, and reports which
 * button was pressed. SetSize sizes and arranges the parts; PlaceAt reads the picture width that
 * SetSize left, so it has to be called after it. The three click handlers all go through Select to
 * the one callback.
 */
#include "canvas/Controls/SelectRectangle.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Glyphs.h"
#include "platform/ui/Image.h"

namespace mq {

namespace {

// Three buttons with four gaps make 3 * 48 + 4 * 4 = 160; the height is 48 + 2 * 4 = 56.
constexpr double MenuWidth = 3 * SelectRectangle::MenuButtonSize + 4 * SelectRectangle::MenuSpacing;
constexpr double MenuHeight = SelectRectangle::MenuButtonSize + 2 * SelectRectangle::MenuSpacing;
const QColor MenuColor(0xFF, 0xFF, 0xFF, 0xE6);

} // namespace

SelectRectangle::SelectRectangle(QGraphicsItem* parent) : platform::UIElement(parent) {
    SetManipulationMode(platform::ManipulationMode::TranslateX | platform::ManipulationMode::TranslateY);

    _pictureGrid = new platform::Image(this);
    _pictureGrid->setObjectName(QStringLiteral("PictureGrid"));
    // Hit over its whole area, with or without a picture: the box is dragged by it.
    _pictureGrid->SetBackground(platform::SolidColorBrush{Qt::transparent, 1.0});

    _menuGrid = new platform::Canvas(this);
    _menuGrid->setObjectName(QStringLiteral("MenuGrid"));
    _menuGrid->SetWidth(MenuWidth);
    _menuGrid->SetHeight(MenuHeight);
    _menuGrid->SetBackground(platform::SolidColorBrush{MenuColor, 1.0});

    const auto addButton = [this](const char* name, const QPainterPath& glyph, int column) {
        auto* button = new platform::Button;
        button->setObjectName(QString::fromLatin1(name));
        button->SetGlyph(glyph);
        button->SetWidth(MenuButtonSize);
        button->SetHeight(MenuButtonSize);
        // Columns 0, 1 and 2 start at 4, 56 and 108, which leaves a gap of 4 at the right end.
        button->SetCanvasLeft(MenuSpacing + column * (MenuButtonSize + MenuSpacing));
        button->SetCanvasTop(MenuSpacing);
        _menuGrid->Append(button);
        return button;
    };
    _cutButton = addButton("CutButton", platform::Glyphs::Scissors(), 0);
    _copyButton = addButton("CopyButton", platform::Glyphs::Copy(), 1);
    _deleteButton = addButton("DeleteButton", platform::Glyphs::Trash(), 2);
    connect(_cutButton, &platform::Button::Click, this, &SelectRectangle::Cut_Click);
    connect(_copyButton, &platform::Button::Click, this, &SelectRectangle::Copy_Click);
    connect(_deleteButton, &platform::Button::Click, this, &SelectRectangle::Delete_Click);

    // Gives the box a valid layout before any picture is set: the menu alone, 160 x 56.
    SetSize(0, 0);
}

// A 100 x 80 picture gives a box of 160 x 136. Arrange must follow, since it centres by these
// widths.
void SelectRectangle::SetSize(double w, double h) {
    _pictureGrid->SetWidth(w);
    SetWidth(w > _menuGrid->Width() ? w : _menuGrid->Width());
    _pictureGrid->SetHeight(h);
    SetHeight(_menuGrid->Height() + h);
    Arrange();
}

void SelectRectangle::SetBackground(const platform::WriteableBitmap& bitmap) {
    _pictureGrid->SetSource(bitmap);
}

void SelectRectangle::PlaceAt(double x, double y) {
    // Undoes the inset Arrange gives a narrow picture: at width 100 the box moves left by (160 -
    // 100) / 2 = 30, so the picture itself still starts at x.
    if (_pictureGrid->Width() < _menuGrid->Width())
        x -= (_menuGrid->Width() - _pictureGrid->Width()) / 2;
    SetCanvasLeft(x);
    SetCanvasTop(y - _menuGrid->Height());
}

void SelectRectangle::Arrange() {
    // Both centred across the box: the narrower of the two sits in the middle.
    _menuGrid->SetCanvasLeft((Width() - _menuGrid->Width()) / 2);
    _menuGrid->SetCanvasTop(0);
    _pictureGrid->SetCanvasLeft((Width() - _pictureGrid->Width()) / 2);
    _pictureGrid->SetCanvasTop(_menuGrid->Height());
}

void SelectRectangle::Cut_Click() {
    Select(SelectMenuSelection::Cut);
}

void SelectRectangle::Copy_Click() {
    Select(SelectMenuSelection::Copy);
}

void SelectRectangle::Delete_Click() {
    Select(SelectMenuSelection::Delete);
}

void SelectRectangle::Select(SelectMenuSelection selection) {
    // Calling an empty std::function would throw, so a press without a listener does nothing.
    if (OnMenuItemSelected)
        OnMenuItemSelected(selection);
}

} // namespace mq
