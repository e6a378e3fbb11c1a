#include "shell/Controls/PenSizeSlider.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QProxyStyle>
#include <QSlider>
#include <QStyleOptionSlider>
#include <algorithm>
#include <cmath>

namespace mq {

namespace {

// Thumb and groove sized for a fingertip. A press on the groove puts the
// handle there instead of stepping towards it: a pen or a finger lands where
// it means to.
class SizeSliderStyle : public QProxyStyle {
public:
    static constexpr int HandleDiameter = 32;
    static constexpr int Thickness = 48;

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == QStyle::SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
    int pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const override {
        if (metric == PM_SliderLength)
            return HandleDiameter;
        if (metric == PM_SliderThickness || metric == PM_SliderControlThickness)
            return Thickness;
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
};

// The slider drawn with the painter, so it stays sharp at any pixel ratio:
// a thick groove, dark up to the handle, and a round handle.
class SizeTrack : public QSlider {
public:
    using QSlider::QSlider;

    QSize sizeHint() const override { return {240, SizeSliderStyle::Thickness}; }
    QSize minimumSizeHint() const override { return {120, SizeSliderStyle::Thickness}; }

protected:
    void paintEvent(QPaintEvent*) override {
        QStyleOptionSlider option;
        initStyleOption(&option);
        const QRectF handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The style's handle box may be taller than it is wide; the knob is
        // the circle in its middle, and the groove runs through that middle.
        const QPointF centre = handle.center();
        const double radius = std::min(handle.width(), handle.height()) / 2;
        const double grooveHeight = 8;
        const QRectF groove(radius, centre.y() - grooveHeight / 2, width() - 2 * radius, grooveHeight);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xC8, 0xC8, 0xC8));
        painter.drawRoundedRect(groove, grooveHeight / 2, grooveHeight / 2);
        QRectF filled = groove;
        filled.setRight(centre.x());
        painter.setBrush(isEnabled() ? QColor(0x40, 0x40, 0x40) : QColor(0x90, 0x90, 0x90));
        painter.drawRoundedRect(filled, grooveHeight / 2, grooveHeight / 2);

        const double border = 2;
        painter.setPen(QPen(hasFocus() ? palette().color(QPalette::Highlight) : QColor(0x40, 0x40, 0x40), border));
        painter.setBrush(isSliderDown() ? QColor(0xE0, 0xE0, 0xE0) : QColor(Qt::white));
        painter.drawEllipse(centre, radius - border / 2, radius - border / 2);
    }
};

constexpr int InitialSize = 3;

} // namespace

PenSizeSlider::PenSizeSlider(QWidget* parent) : QWidget(parent) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    _slider = new SizeTrack(Qt::Horizontal, this);
    _slider->setObjectName(QStringLiteral("SizeSlider"));
    auto* style = new SizeSliderStyle;
    style->setParent(_slider);
    _slider->setStyle(style);
    _slider->setRange(MinimumSize, MaximumSize);
    _slider->setSingleStep(SizeStep);
    _slider->setPageStep(SizeStep * 4);
    _slider->setValue(InitialSize);
    _slider->installEventFilter(this);
    layout->addWidget(_slider, 1);

    _sizeText = new QLabel(this);
    _sizeText->setObjectName(QStringLiteral("SizeText"));
    _sizeText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont font = _sizeText->font();
    font.setPointSizeF(font.pointSizeF() * 1.25);
    _sizeText->setFont(font);
    // Wide enough for the longest size, so the slider does not shift as it moves.
    _sizeText->setMinimumWidth(_sizeText->fontMetrics().horizontalAdvance(QStringLiteral("00.0")));
    layout->addWidget(_sizeText);

    _penSize = _slider->value();
    ShowSize();
    connect(_slider, &QSlider::valueChanged, this, [this](int value) { SizeSlider_ValueChanged(value); });
}

void PenSizeSlider::SetPenSize(double size) {
    if (!std::isfinite(size))
        return;
    _penSize = std::clamp(size, double(MinimumSize), double(MaximumSize));
    ShowSize();
    _settingSize = true;
    _slider->setValue(static_cast<int>(std::lround(_penSize)));
    _settingSize = false;
}

void PenSizeSlider::SetCurrentSizeIdx(int index) {
    if (index == _currentSizeIdx)
        return;
    _currentSizeIdx = index;
    emit CurrentSizeIdxChanged(index);
}

void PenSizeSlider::SizeSlider_ValueChanged(int value) {
    // A size set from outside is announced as set; the slider only shows its nearest step.
    const double size = _settingSize ? _penSize : double(value);
    _penSize = size;
    ShowSize();
    // Only the user's own moves make a choice that a release completes: a
    // size set from outside must not close the flyout at the next release
    // or exit.
    if (!_settingSize)
        _changed = true;
    emit PenSizeChanged(this, PenSizeChangedEventArgs{size});
}

void PenSizeSlider::SizeSlider_PointerReleased() {
    if (_changed)
        emit SelectionComplete(this);
    _changed = false;
}

void PenSizeSlider::SizeSlider_OnPointerExited() {
    SizeSlider_PointerReleased();
}

bool PenSizeSlider::eventFilter(QObject* watched, QEvent* event) {
    if (watched == _slider) {
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
            SizeSlider_PointerReleased();
            break;
        case QEvent::Leave:
            SizeSlider_OnPointerExited();
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void PenSizeSlider::ShowSize() {
    _sizeText->setText(QLocale().toString(_penSize, 'g', 3));
}

} // namespace mq
