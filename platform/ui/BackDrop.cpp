#include "platform/ui/BackDrop.h"

#include <QApplication>
#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

namespace mq::platform {

namespace {

// The blur is computed on a copy scaled down until its standard deviation is
// about this many pixels: the result, scaled back up, looks the same as a
// blur at full size and costs a fraction of it.
constexpr double ReducedSigma = 2.0;
constexpr int MaxDownscale = 16;
// Beyond this the boxes would outgrow the fixed-point averaging below.
constexpr double MaxReducedSigma = 40.0;
// A Gaussian reaches about nothing at three standard deviations.
constexpr double MarginInSigmas = 3.0;
// More blur than this shows nothing more: only a flat colour.
constexpr double MaxBlur = 250.0;

// The blur the effect draws with: none for a negative amount or no number.
double UsableBlur(float amount) {
    return amount > 0 ? std::min(static_cast<double>(amount), MaxBlur) : 0.0;
}

int DownscaleFor(double sigma) {
    if (sigma <= ReducedSigma)
        return 1;
    return std::clamp(static_cast<int>(sigma / ReducedSigma), 1, MaxDownscale);
}

// Widths of three box blurs whose sequence approximates a Gaussian of `sigma`.
std::array<int, 3> BoxWidths(double sigma) {
    constexpr int passes = 3;
    const double ideal = std::sqrt(12.0 * sigma * sigma / passes + 1.0);
    int lower = static_cast<int>(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double idealLowerCount =
        (12.0 * sigma * sigma - passes * lower * lower - 4.0 * passes * lower - 3.0 * passes) / (-4.0 * lower - 4.0);
    const int lowerCount = static_cast<int>(std::lround(idealLowerCount));
    std::array<int, 3> widths{};
    for (int i = 0; i < passes; ++i)
        widths[static_cast<size_t>(i)] = i < lowerCount ? lower : upper;
    return widths;
}

// The three colour channels of a pixel, each in a lane of 21 bits: sums of
// up to 255 x 8,000 pixels fit a lane, so one addition serves all three.
constexpr int GreenLane = 21;
constexpr int RedLane = 42;
constexpr quint64 LaneMask = (quint64{1} << 21) - 1;

quint64 Lanes(quint32 pixel) {
    return (quint64{(pixel >> 16) & 0xFF} << RedLane) | (quint64{(pixel >> 8) & 0xFF} << GreenLane) |
           quint64{pixel & 0xFF};
}

// Fixed-point 1 / (2 radius + 1), in 65536ths.
quint64 Reciprocal(int radius) {
    const auto window = static_cast<quint64>(2 * radius + 1);
    return (65536u + window / 2) / window;
}

// The opaque pixel of the lanes' sums divided by the window.
quint32 Averaged(quint64 sums, quint64 reciprocal) {
    const quint64 red = (((sums >> RedLane) & LaneMask) * reciprocal + 32768u) >> 16;
    const quint64 green = (((sums >> GreenLane) & LaneMask) * reciprocal + 32768u) >> 16;
    const quint64 blue = ((sums & LaneMask) * reciprocal + 32768u) >> 16;
    return 0xFF000000u | static_cast<quint32>((red << 16) | (green << 8) | blue);
}

// One box average along each row of an opaque image of width x height
// pixels. Pixels past the ends repeat the edge pixel.
void BoxRows(const quint32* src, quint32* dst, int width, int height, int radius) {
    const quint64 reciprocal = Reciprocal(radius);
    const int last = width - 1;
    for (int y = 0; y < height; ++y) {
        const quint32* row = src + static_cast<size_t>(y) * static_cast<size_t>(width);
        quint32* out = dst + static_cast<size_t>(y) * static_cast<size_t>(width);
        quint64 sums = 0;
        for (int i = -radius; i <= radius; ++i)
            sums += Lanes(row[std::clamp(i, 0, last)]);
        for (int x = 0; x < width; ++x) {
            out[x] = Averaged(sums, reciprocal);
            // Added before the other is taken away, so no lane ever goes below zero.
            sums += Lanes(row[std::min(x + radius + 1, last)]);
            sums -= Lanes(row[std::max(x - radius, 0)]);
        }
    }
}

// The same down each column, walking the rows in memory order with one
// running sum per column.
void BoxColumns(const quint32* src, quint32* dst, int width, int height, int radius, std::vector<quint64>& sums) {
    const quint64 reciprocal = Reciprocal(radius);
    const int last = height - 1;
    const auto w = static_cast<size_t>(width);
    sums.assign(w, 0);
    for (int i = -radius; i <= radius; ++i) {
        const quint32* row = src + static_cast<size_t>(std::clamp(i, 0, last)) * w;
        for (size_t x = 0; x < w; ++x)
            sums[x] += Lanes(row[x]);
    }
    for (int y = 0; y < height; ++y) {
        quint32* out = dst + static_cast<size_t>(y) * w;
        const quint32* in = src + static_cast<size_t>(std::min(y + radius + 1, last)) * w;
        const quint32* gone = src + static_cast<size_t>(std::max(y - radius, 0)) * w;
        for (size_t x = 0; x < w; ++x) {
            out[x] = Averaged(sums[x], reciprocal);
            sums[x] += Lanes(in[x]);
            sums[x] -= Lanes(gone[x]);
        }
    }
}

// Gaussian blur of an opaque image; the edges repeat the outermost pixels.
void GaussianBlur(QImage& image, double sigma) {
    if (sigma < 0.3)
        return;
    const int width = image.width();
    const int height = image.height();
    if (width == 0 || height == 0)
        return;
    const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<quint32> pixels(count);
    std::vector<quint32> scratch(count);
    std::vector<quint64> sums;
    for (int y = 0; y < height; ++y)
        std::memcpy(pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width), image.constScanLine(y),
                    static_cast<size_t>(width) * sizeof(quint32));
    for (int boxWidth : BoxWidths(std::min(sigma, MaxReducedSigma))) {
        const int radius = (boxWidth - 1) / 2;
        if (radius == 0)
            continue;
        BoxRows(pixels.data(), scratch.data(), width, height, radius);
        BoxColumns(scratch.data(), pixels.data(), width, height, radius, sums);
    }
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(width),
                    static_cast<size_t>(width) * sizeof(quint32));
}

// The soft-light blend function of the compositing standard, backdrop `b`
// under source `s`, both in 0..1.
double SoftLight(double b, double s) {
    if (s <= 0.5)
        return b - (1.0 - 2.0 * s) * b * (1.0 - b);
    const double d = b <= 0.25 ? ((16.0 * b - 12.0) * b + 4.0) * b : std::sqrt(b);
    return b + (2.0 * s - 1.0) * (d - b);
}

// The result of blending the tint over an opaque backdrop, for every value
// of one channel: the tint's alpha mixes the backdrop with the blend.
std::array<quint8, 256> SoftLightTable(int tintChannel, double tintAlpha) {
    std::array<quint8, 256> table{};
    const double s = tintChannel / 255.0;
    for (int v = 0; v < 256; ++v) {
        const double b = v / 255.0;
        const double mixed = (1.0 - tintAlpha) * b + tintAlpha * SoftLight(b, s);
        table[static_cast<size_t>(v)] = static_cast<quint8>(std::clamp(std::lround(mixed * 255.0), 0L, 255L));
    }
    return table;
}

// Soft-light blend with the tint, then the saturation matrix (luminance
// weights 0.213, 0.715, 0.072), in place on an opaque image.
void BlendAndSaturate(QImage& image, const QColor& tint, double saturation) {
    const double alpha = tint.alphaF();
    const auto red = SoftLightTable(tint.red(), alpha);
    const auto green = SoftLightTable(tint.green(), alpha);
    const auto blue = SoftLightTable(tint.blue(), alpha);

    // Beyond a few times every colour is at its limits anyway; no number is grey.
    const double s = saturation > 0 ? std::min(saturation, 16.0) : 0.0;
    constexpr double one = 4096.0;
    const auto fixed = [](double v) { return static_cast<int>(std::lround(v * one)); };
    const int m[3][3] = {
        {fixed(0.213 + 0.787 * s), fixed(0.715 - 0.715 * s), fixed(0.072 - 0.072 * s)},
        {fixed(0.213 - 0.213 * s), fixed(0.715 + 0.285 * s), fixed(0.072 - 0.072 * s)},
        {fixed(0.213 - 0.213 * s), fixed(0.715 - 0.715 * s), fixed(0.072 + 0.928 * s)},
    };
    const bool identity = s == 1.0;
    for (int y = 0; y < image.height(); ++y) {
        auto* pixel = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            const quint32 p = pixel[x];
            const int r = red[(p >> 16) & 0xFF];
            const int g = green[(p >> 8) & 0xFF];
            const int b = blue[p & 0xFF];
            if (identity) {
                pixel[x] = 0xFF000000u | (static_cast<quint32>(r) << 16) | (static_cast<quint32>(g) << 8) |
                           static_cast<quint32>(b);
                continue;
            }
            const int r2 = std::clamp((m[0][0] * r + m[0][1] * g + m[0][2] * b + 2048) >> 12, 0, 255);
            const int g2 = std::clamp((m[1][0] * r + m[1][1] * g + m[1][2] * b + 2048) >> 12, 0, 255);
            const int b2 = std::clamp((m[2][0] * r + m[2][1] * g + m[2][2] * b + 2048) >> 12, 0, 255);
            pixel[x] = 0xFF000000u | (static_cast<quint32>(r2) << 16) | (static_cast<quint32>(g2) << 8) |
                       static_cast<quint32>(b2);
        }
    }
}

} // namespace

BackDrop::BackDrop(QWidget* parent) : QWidget(parent) {
    // Not opaque on purpose: what lies beneath keeps being painted where the
    // control is, and those paints tell it that its copy is out of date.
    setAttribute(Qt::WA_NoSystemBackground);
    _redrawTimer.setSingleShot(true);
    _redrawTimer.setInterval(0);
    connect(&_redrawTimer, &QTimer::timeout, this, [this] { DrawNow(std::exchange(_forceNext, false)); });
    // The platform's transparent with the default alpha is the effect's own
    // white at 90: the effect is left as it was built.
    SetTintColor(QColor(255, 255, 255, 0));
}

BackDrop::~BackDrop() {
    if (_loaded)
        qApp->removeEventFilter(this);
}

// Setting a property always hands its value to the effect, even the value it
// already has: a layout that wants the default blur of 10 sets it, and must get it.
void BackDrop::SetBlurAmount(double amount) {
    _blurAmount = amount;
    SetGraph(static_cast<float>(amount), _graphColor, _graphSaturation);
}

void BackDrop::SetTintColor(const QColor& color) {
    _tintColor = color;
    QColor tint = color;
    tint.setAlpha(_tintAlpha & 0xFF);
    SetGraph(_graphBlur, tint, _graphSaturation);
}

void BackDrop::SetTintAlpha(int alpha) {
    _tintAlpha = alpha;
    QColor tint = _tintColor;
    tint.setAlpha(alpha & 0xFF);
    SetGraph(_graphBlur, tint, _graphSaturation);
}

void BackDrop::SetSaturationIntensity(double intensity) {
    _saturationIntensity = intensity;
    SetGraph(_graphBlur, _graphColor, static_cast<float>(intensity));
}

void BackDrop::SetGraph(float blur, const QColor& color, float saturation) {
    if (blur == _graphBlur && color == _graphColor && saturation == _graphSaturation)
        return;
    _graphBlur = blur;
    _graphColor = color;
    _graphSaturation = saturation;
    ScheduleRedraw(true);
}

QVariant BackDrop::AnimatableValue(const QString& name) const {
    if (name == QLatin1String(BlurAmountName))
        return QVariant::fromValue(_graphBlur);
    if (name == QLatin1String(ColorName))
        return QVariant::fromValue(_graphColor);
    if (name == QLatin1String(SaturationName))
        return QVariant::fromValue(_graphSaturation);
    return {};
}

void BackDrop::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (_loaded)
        return;
    _loaded = true;
    _spriteSize = size();
    // Every paint of the application passes the filter; only those beneath count.
    qApp->installEventFilter(this);
    ScheduleRedraw(true);
}

void BackDrop::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!_loaded)
        return;
    _loaded = false;
    qApp->removeEventFilter(this);
    _redrawTimer.stop();
}

void BackDrop::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!_loaded)
        return;
    _spriteSize = size();
    ScheduleRedraw(true);
}

void BackDrop::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    ScheduleRedraw(false);
}

void BackDrop::ScheduleRedraw(bool force) {
    if (!_loaded)
        return;
    _forceNext = _forceNext || force;
    if (!_redrawTimer.isActive())
        _redrawTimer.start();
}

void BackDrop::Redraw() {
    _redrawTimer.stop();
    _forceNext = false;
    DrawNow(true);
}

QRect BackDrop::GrabRect() const {
    const QWidget* win = window();
    if (win == this)
        return {};
    const int margin = static_cast<int>(std::ceil(MarginInSigmas * UsableBlur(_graphBlur)));
    const QRect control(mapTo(win, QPoint(0, 0)), size());
    return control.adjusted(-margin, -margin, margin, margin) & win->rect();
}

bool BackDrop::LiesBeneath(const QWidget* widget) const {
    if (widget->isAncestorOf(this))
        return true;
    const QWidget* branch = this;
    for (const QWidget* ancestor = parentWidget(); ancestor; branch = ancestor, ancestor = ancestor->parentWidget()) {
        if (!ancestor->isAncestorOf(widget))
            continue;
        const QWidget* holder = widget;
        while (holder->parentWidget() != ancestor)
            holder = holder->parentWidget();
        // Children are stacked in the order of the list, the last on top.
        const QObjectList& children = ancestor->children();
        return children.indexOf(holder) < children.indexOf(branch);
    }
    return false;
}

QImage BackDrop::GrabBeneath(const QRect& area, double scale) {
    QWidget* win = window();
    const QSize size(std::max(1, static_cast<int>(std::ceil(area.width() * scale))),
                     std::max(1, static_cast<int>(std::ceil(area.height() * scale))));
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    QColor background = win->palette().color(QPalette::Window);
    background.setAlpha(255);
    image.fill(background);

    QPainter painter(&image);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(scale, scale);
    painter.translate(-area.topLeft());

    // From the window down to the control's parent: each one's own painting,
    // then its children stacked beneath the branch that holds the control.
    QList<QWidget*> branches;
    for (QWidget* widget = this; widget && widget != win; widget = widget->parentWidget())
        branches.prepend(widget);
    _grabbing = true;
    QWidget* ancestor = win;
    for (QWidget* branch : std::as_const(branches)) {
        const QPoint ancestorAt = ancestor->mapTo(win, QPoint(0, 0));
        const QRegion ownPart = QRegion(area.translated(-ancestorAt)) & ancestor->rect();
        // render() puts the top left of the part it is given at the offset.
        if (!ownPart.isEmpty())
            ancestor->render(&painter, ancestorAt + ownPart.boundingRect().topLeft(), ownPart,
                             ancestor == win ? QWidget::DrawWindowBackground : QWidget::RenderFlags());
        for (QObject* child : ancestor->children()) {
            if (child == branch)
                break;
            auto* widget = qobject_cast<QWidget*>(child);
            if (!widget || widget->isWindow() || widget->isHidden())
                continue;
            const QPoint at = widget->mapTo(win, QPoint(0, 0));
            const QRegion part = QRegion(area.translated(-at)) & widget->rect();
            if (!part.isEmpty())
                widget->render(&painter, at + part.boundingRect().topLeft(), part, QWidget::DrawChildren);
        }
        ancestor = branch;
    }
    _grabbing = false;
    return image;
}

void BackDrop::DrawNow(bool force) {
    if (!_loaded || !isVisible())
        return;
    const QRect area = GrabRect();
    if (area.isEmpty()) {
        _effect = QImage();
        update();
        return;
    }
    const double ratio = devicePixelRatioF();
    const double sigma = UsableBlur(_graphBlur) * ratio;
    const int downscale = DownscaleFor(sigma);
    const double scale = ratio / downscale;

    QImage beneath = GrabBeneath(area, scale);
    ++_grabCount;
    if (!force && !_effect.isNull() && area == _beneathArea && beneath == _beneath)
        return;
    _beneath = beneath;
    _beneathArea = area;

    QImage effect = beneath.copy();
    GaussianBlur(effect, sigma / downscale);
    BlendAndSaturate(effect, _graphColor, _graphSaturation);
    const QPoint at = mapTo(window(), QPoint(0, 0)) - area.topLeft();
    _effectSource = QRectF(at.x() * scale, at.y() * scale, width() * scale, height() * scale);
    _effect = std::move(effect);
    ++_redrawCount;
    update();
}

void BackDrop::paintEvent(QPaintEvent*) {
    if (_effect.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(rect()), _effect, _effectSource);
}

bool BackDrop::eventFilter(QObject* watched, QEvent* event) {
    // Every event of the application passes here: the type is looked at first.
    if (event->type() != QEvent::Paint || _grabbing || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    if (widget == this || isAncestorOf(widget) || widget->window() != window() || !LiesBeneath(widget))
        return false;
    const QRect painted = static_cast<QPaintEvent*>(event)->rect().translated(widget->mapTo(window(), QPoint(0, 0)));
    if (painted.intersects(GrabRect()))
        ScheduleRedraw(false);
    return false;
}

} // namespace mq::platform
