/*
 * Draws round colour buttons and joins them with a size slider into one pen picker. A colour click
 * or a slider change updates the current values and then sends all of them in PenSettingsChanged.
 * SelectionCompleted follows a colour click, the slider's own completion, or a mouse leaving after
 * an earlier exit was noted. The two completing choices and that mouse exit clear the same exit
 * flag, so the count of exits starts again after each.
 */
#include "shell/Controls/PenAndColorSelector.h"

#include "book/ColorUtils.h"
#include "shell/Controls/PenSizeChangedEventArgs.h"
#include "shell/Controls/PenSizeSlider.h"
#include "shell/Controls/PointerTracker.h"

#include <QButtonGroup>
#include <QFocusEvent>
#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

namespace mq {

ColorRadioButton::ColorRadioButton(const QString& colorName, QWidget* parent)
    : QRadioButton(parent), _color(ColorUtils::ColorFromName(colorName)) {
    // The object name doubles as the key: ColorButton finds the button by it, and
    // ColorButtonClicked turns it back into a colour.
    setObjectName(colorName);
    setAccessibleName(colorName);
    setToolTip(colorName.left(1).toUpper() + colorName.mid(1));
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize ColorRadioButton::sizeHint() const {
    return {DefaultDiameter, DefaultDiameter};
}

QSize ColorRadioButton::minimumSizeHint() const {
    return {24, 24};
}

// The whole rectangle takes clicks, because paintEvent draws no standard indicator or label, and
// those are what the base class tests against.
bool ColorRadioButton::hitButton(const QPoint& pos) const {
    return rect().contains(pos);
}

void ColorRadioButton::focusInEvent(QFocusEvent* event) {
    const Qt::FocusReason reason = event->reason();
    // Kept so that the dotted ring appears only when focus came from the keyboard; focus regained
    // by window activation, for example, leaves it false.
    _keyboardFocus =
        reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    QRadioButton::focusInEvent(event);
}

void ColorRadioButton::focusOutEvent(QFocusEvent* event) {
    _keyboardFocus = false;
    QRadioButton::focusOutEvent(event);
}

void ColorRadioButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double side = std::min(box.width(), box.height());
    const QPointF centre = box.center();
    // The ring and its gap grow with the button, so a small picker keeps a
    // visible ring and a big one a wide enough swatch.
    const double ring = std::max(2.0, side / 14.0);
    // At 57 pixels square, side is 56: ring 4, gap 2.8, outer 28, swatch radius 21.2. At 24
    // pixels, side is 23 and both minimums apply: ring 2, gap 1.5, swatch radius 8.
    const double gap = std::max(1.5, side / 20.0);
    const double outer = side / 2;
    const double swatch = outer - ring - gap;

    if (isChecked()) {
        painter.setPen(QPen(palette().color(QPalette::Highlight), ring));
        painter.setBrush(Qt::NoBrush);
        // A pen straddles the outline it draws, so the radius gives up half the ring width to keep
        // the stroke inside the box.
        painter.drawEllipse(centre, outer - ring / 2, outer - ring / 2);
    } else if (underMouse() || isDown() || (hasFocus() && _keyboardFocus)) {
        const bool focusOnly = !underMouse() && !isDown();
        painter.setPen(
            QPen(palette().color(QPalette::Mid), std::max(1.0, ring / 2), focusOnly ? Qt::DotLine : Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(centre, outer - ring / 2, outer - ring / 2);
    }

    // A thin dark edge keeps white visible on a light background, and black on a dark one.
    QColor fill = _color;
    if (isDown())
        fill = fill.darker(115);
    painter.setPen(QPen(QColor(0x60, 0x60, 0x60), 1.0));
    painter.setBrush(fill);
    painter.drawEllipse(centre, swatch, swatch);
}

PenAndColorSelector::PenAndColorSelector(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(12);

    auto* buttonRow = new QHBoxLayout;
    buttonRow->setSpacing(8);
    auto* group = new QButtonGroup(this);
    group->setObjectName(QStringLiteral("PenColorGroup"));
    for (const QString& name : ColorNames) {
        auto* button = new ColorRadioButton(name, this);
        // Exclusivity is left to the button group, which is exclusive by default and unchecks the
        // other colours.
        button->setAutoExclusive(false);
        group->addButton(button);
        // Qt does not emit clicked for setChecked, so the selection made by Initialize is not
        // reported as a person's choice.
        connect(button, &QAbstractButton::clicked, this, [this, button] { ColorButtonClicked(button); });
        buttonRow->addWidget(button);
        _colorButtons.append(button);
    }
    buttonRow->addStretch(1);
    layout->addLayout(buttonRow);

    _sizeSlider = new PenSizeSlider(this);
    _sizeSlider->setObjectName(QStringLiteral("SizeSlider"));
    connect(_sizeSlider, &PenSizeSlider::PenSizeChanged, this,
            [this](QObject* sender, const PenSizeChangedEventArgs& e) { SizeSlider_OnPenSizeChanged(sender, e); });
    connect(_sizeSlider, &PenSizeSlider::SelectionComplete, this,
            [this](QObject* sender) { SizeSlider_SelectionComplete(sender); });
    layout->addWidget(_sizeSlider);

    // Qt's leave does not say which device left, and a pen hovering away
    // may bring none; the tracker tells both.
    auto* tracker = new PointerTracker(this);
    connect(tracker, &PointerTracker::Exited, this, [this](const TrackedPointer& pointer) {
        // Hiding the selector under a pointer is the flyout closing, not the pointer moving away.
        if (isVisible())
            PenAndColorSelector_OnPointerExited(pointer.DeviceType);
    });
}

ColorRadioButton* PenAndColorSelector::ColorButton(const QString& name) const {
    for (ColorRadioButton* button : _colorButtons) {
        if (button->objectName() == name)
            return button;
    }
    return nullptr;
}

// The fields are set before the slider, so a size change raised from SetPenSize would already
// report the new colour and name. The colour is taken as given, not derived from the name.
void PenAndColorSelector::Initialize(QColor color, QString name, double size) {
    CurrentColor = color;
    CurrentSize = size;
    CurrentColorName = name;
    _sizeSlider->SetPenSize(size);
    SelectRadioButton(name);
}

void PenAndColorSelector::SelectRadioButton(QString name) {
    if (name.isNull())
        return;
    // The comparison is case sensitive and the name is lowered first, so "Red" finds a button
    // named "red". A name without a button leaves the checked one as it was.
    if (ColorRadioButton* button = ColorButton(name.toLower()))
        button->setChecked(true);
}

void PenAndColorSelector::NotifySettingsChange() {
    emit PenSettingsChanged(this, PenSettingsEventArgs{CurrentColor, CurrentSize, CurrentColorName});
}

void PenAndColorSelector::ColorButtonClicked(QObject* sender) {
    const auto* button = qobject_cast<const QRadioButton*>(sender);
    const QString name = button ? button->objectName() : QString();
    CurrentColor = ColorUtils::ColorFromName(name);
    CurrentColorName = name;
    // Settings go out before SelectionCompleted, so a listener that closes the picker on
    // completion already has the new colour.
    NotifySettingsChange();
    _mouseExited = false;
    emit SelectionCompleted(this);
}

void PenAndColorSelector::SizeSlider_OnPenSizeChanged(QObject*, const PenSizeChangedEventArgs& e) {
    CurrentSize = e.Size;
    NotifySettingsChange();
}

void PenAndColorSelector::SizeSlider_SelectionComplete(QObject*) {
    _mouseExited = false;
    emit SelectionCompleted(this);
}

// Completion takes two exits, the second by mouse. The first exit, by whichever device, only sets
// the flag; a mouse exit after it sends the settings and completes. A pen exit never completes,
// but it does count as the first.
void PenAndColorSelector::PenAndColorSelector_OnPointerExited(platform::PointerDeviceType device) {
    if (device == platform::PointerDeviceType::Mouse && _mouseExited) {
        _mouseExited = false;
        NotifySettingsChange();
        emit SelectionCompleted(this);
        return;
    }
    _mouseExited = true;
}

} // namespace mq
