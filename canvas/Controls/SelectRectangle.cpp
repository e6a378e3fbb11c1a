#include "canvas/Controls/SelectRectangle.h"

#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"

namespace mq {

namespace {

constexpr double MenuWidth = 3 * SelectRectangle::MenuButtonSize + 4 * SelectRectangle::MenuSpacing;
constexpr double MenuHeight = SelectRectangle::MenuButtonSize + 2 * SelectRectangle::MenuSpacing;
const QColor MenuColor(0xFF, 0xFF, 0xFF, 0xE6);

// Glyphs in the button's 24 x 24 box.
QPainterPath ScissorsGlyph() {
    QPainterPath path;
    path.addEllipse(QPointF(7, 18), 3, 3);
    path.addEllipse(QPointF(17, 18), 3, 3);
    path.moveTo(9, 15.5);
    path.lineTo(17, 3);
    path.moveTo(15, 15.5);
    path.lineTo(7, 3);
    return path;
}

QPainterPath CopyGlyph() {
    QPainterPath path;
    // The sheet behind shows only where the front one leaves it.
    path.moveTo(8, 7);
    path.lineTo(8, 3);
    path.lineTo(20, 3);
    path.lineTo(20, 17);
    path.lineTo(16, 17);
    path.addRoundedRect(QRectF(4, 7, 12, 14), 1.5, 1.5);
    return path;
}

QPainterPath TrashGlyph() {
    QPainterPath path;
    path.moveTo(4, 6);
    path.lineTo(20, 6);
    path.moveTo(9, 6);
    path.lineTo(9, 3);
    path.lineTo(15, 3);
    path.lineTo(15, 6);
    path.moveTo(6, 6);
    path.lineTo(7, 21);
    path.lineTo(17, 21);
    path.lineTo(18, 6);
    path.moveTo(10, 10);
    path.lineTo(10, 17);
    path.moveTo(14, 10);
    path.lineTo(14, 17);
    return path;
}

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
        button->SetCanvasLeft(MenuSpacing + column * (MenuButtonSize + MenuSpacing));
        button->SetCanvasTop(MenuSpacing);
        _menuGrid->Append(button);
        return button;
    };
    _cutButton = addButton("CutButton", ScissorsGlyph(), 0);
    _copyButton = addButton("CopyButton", CopyGlyph(), 1);
    _deleteButton = addButton("DeleteButton", TrashGlyph(), 2);
    connect(_cutButton, &platform::Button::Click, this, &SelectRectangle::Cut_Click);
    connect(_copyButton, &platform::Button::Click, this, &SelectRectangle::Copy_Click);
    connect(_deleteButton, &platform::Button::Click, this, &SelectRectangle::Delete_Click);

    SetSize(0, 0);
}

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
    if (OnMenuItemSelected)
        OnMenuItemSelected(selection);
}

} // namespace mq
