/*
 * Draws one menu row and keeps its look current. Setters store a value and refresh what depends on
 * it: text goes straight to its label, icon and size changes redraw both pictures through
 * ShowIcons, and the background waits for the next paintEvent. The pointer tracker's signals swap
 * the background between white and transparent. The first show settles whether the arrow is
 * visible and then raises Loaded.
 */
#include "shell/Controls/ImageMenuContent.h"

#include "shell/Controls/PointerTracker.h"
#include "shell/Controls/ToolbarImageButton.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <algorithm>

namespace mq {

namespace {

const QString ArrowPicture = QStringLiteral("/images/menu-arrow.svg");
// The toolbar's on colour marks the focused row.
const QColor FocusColor(0x15, 0x65, 0xC0);

// A package picture drawn at side x side device pixels of the widget's ratio;
// a null pixmap when the package has no such picture.
QPixmap PackagePixmap(const QString& path, int side, qreal ratio) {
    const QString resource = ToolbarImageButton::ResolvePackagePicture(path);
    if (resource.isEmpty() || side <= 0)
        return {};
    // Rendered at device resolution to stay sharp: side 24 at ratio 1.5 gives 36 x 36 pixels,
    // which the ratio set on the pixmap below turns back into 24 logical units.
    const int pixels = std::max(1, qRound(side * ratio));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before a picture with transparent
    // parts is drawn on it.
    image.fill(Qt::transparent);
    if (resource.endsWith(QLatin1String(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(resource);
        if (!renderer.isValid())
            return {};
        // Each painter lives in its own branch and has finished with the image before the pixmap
        // is made from it.
        QPainter painter(&image);
        renderer.render(&painter, QRectF(0, 0, pixels, pixels));
    } else {
        const QImage picture(resource);
        if (picture.isNull())
            return {};
        QPainter painter(&image);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, pixels, pixels), picture);
    }
    QPixmap pixmap = QPixmap::fromImage(image);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

ImageMenuContent::ImageMenuContent(QWidget* parent) : QWidget(parent) {
    auto* grid = new QHBoxLayout(this);
    grid->setContentsMargins(10, 0, 8, 0);
    grid->setSpacing(10);
    IconElement = new QLabel(this);
    IconElement->setObjectName(QStringLiteral("IconElement"));
    TextBlock = new QLabel(this);
    TextBlock->setObjectName(QStringLiteral("TextBlock"));
    // Plain text keeps a label containing markup characters from being read as rich text.
    TextBlock->setTextFormat(Qt::PlainText);
    ArrowIcon = new QLabel(this);
    ArrowIcon->setObjectName(QStringLiteral("ArrowIcon"));
    ArrowIcon->hide();
    grid->addWidget(IconElement);
    grid->addWidget(TextBlock, 1);
    grid->addWidget(ArrowIcon);
    // Clicks go on to the menu item that holds the row.
    for (QLabel* label : {IconElement, TextBlock, ArrowIcon})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);

    _tracker = new PointerTracker(this);
    connect(_tracker, &PointerTracker::Entered, this, &ImageMenuContent::Grid_PointerEntered);
    connect(_tracker, &PointerTracker::Exited, this, &ImageMenuContent::Grid_PointerExited);
    // Needs the labels created above, since it sets the size and picture of two of them.
    ShowIcons();
}

void ImageMenuContent::SetMenuText(const QString& text) {
    _menuText = text;
    TextBlock->setText(text);
}

void ImageMenuContent::SetIconGlyph(const QString& path) {
    _iconGlyph = path;
    ShowIcons();
}

void ImageMenuContent::SetBackground(const platform::SolidColorBrush& brush) {
    _background = brush;
    update();
}

void ImageMenuContent::SetRowSize(int height, int fontPixelSize) {
    setFixedHeight(std::max(1, height));
    // Height 40 gives an icon of 24 and, in ShowIcons, an arrow of 16. Height 10 would give 6, so
    // the lower limit makes it 8, and the arrow is then held at 6.
    _iconSide = std::max(8, height * 6 / 10);
    QFont font = TextBlock->font();
    font.setPixelSize(std::max(1, fontPixelSize));
    TextBlock->setFont(font);
    ShowIcons();
}

void ImageMenuContent::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loaded)
        return;
    // Set before the handler runs, so later shows skip it: changing HasSubMenu after the first
    // show no longer affects the arrow.
    _loaded = true;
    ImageMenuContent_Loaded();
}

void ImageMenuContent::ImageMenuContent_Loaded() {
    ArrowIcon->setVisible(HasSubMenu);
    // Raised after the arrow is settled, so listeners see the row in its final form.
    emit Loaded();
}

void ImageMenuContent::Grid_PointerEntered(const TrackedPointer&) {
    SetBackground({Qt::white, 1.0});
}

void ImageMenuContent::Grid_PointerExited(const TrackedPointer&) {
    SetBackground({Qt::transparent, 1.0});
}

void ImageMenuContent::ShowIcons() {
    const qreal ratio = devicePixelRatioF();
    IconElement->setFixedSize(_iconSide, _iconSide);
    IconElement->setPixmap(PackagePixmap(_iconGlyph, _iconSide, ratio));
    const int arrow = std::max(6, _iconSide * 2 / 3);
    ArrowIcon->setFixedSize(arrow, arrow);
    ArrowIcon->setPixmap(PackagePixmap(ArrowPicture, arrow, ratio));
}

void ImageMenuContent::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // A move to a screen of another pixel ratio draws the icons anew.
    if (event->type() == QEvent::ScreenChangeInternal)
        ShowIcons();
}

void ImageMenuContent::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill = _background.Color;
    // The colour's own alpha and the brush's opacity multiply, so a transparent colour stays
    // invisible at opacity 1.0 and the holding item shows through.
    fill.setAlphaF(fill.alphaF() * std::clamp(_background.Opacity, 0.0, 1.0));
    painter.fillRect(rect(), fill);
    if (const QWidget* item = parentWidget();
        item && item->hasFocus() && item->property(KeyboardFocusProperty).toBool()) {
        painter.setPen(QPen(FocusColor, 2));
        // A pen 2 wide is centred on its line; moving the rectangle in by 1 keeps the whole stroke
        // inside the row.
        painter.drawRect(QRectF(rect()).adjusted(1, 1, -1, -1));
    }
}

} // namespace mq
