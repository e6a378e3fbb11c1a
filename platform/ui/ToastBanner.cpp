/*
 * Stacks short-lived message banners at the top centre of a host widget, fades them out and closes
 * the gaps they leave. Show makes a banner, fades the oldest beyond the limit and lays out the
 * rest; the timer or a later Show leads to FadeOut, after which the banner deletes itself. No
 * separate list is kept: the host's children and the _fading flag tell which banners count, and
 * child order stands for age.
 */
#include "platform/ui/ToastBanner.h"

#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>
#include <algorithm>

namespace mq::platform {

namespace {

constexpr int TopMargin = 16;
constexpr int SideMargin = 16;
constexpr int Gap = 8;
constexpr int Padding = 12;
constexpr int LineGap = 4;
constexpr int MaxWidth = 520;
constexpr int Radius = 6;
constexpr int TextFlags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap;

// An empty override means the built-in time. The shown time is read when a banner is made, the
// fade time only when its fade starts.
std::optional<int>& ShownOverride() {
    static std::optional<int> shown;
    return shown;
}
std::optional<int>& FadeOverride() {
    static std::optional<int> fade;
    return fade;
}

QFont TitleFont(QFont font) {
    font.setBold(true);
    return font;
}

} // namespace

void ToastBanner::SetTimingForTesting(std::optional<int> shownMilliseconds, std::optional<int> fadeMilliseconds) {
    ShownOverride() = shownMilliseconds;
    FadeOverride() = fadeMilliseconds;
}

ToastBanner::ToastBanner(QWidget* host, QString title, QString message)
    : QWidget(host), _title(std::move(title)), _message(std::move(message)) {
    // Not in the way: the pen, touch and mouse reach what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    _opacity = new QGraphicsOpacityEffect(this);
    _opacity->setOpacity(1.0);
    setGraphicsEffect(_opacity);
    _shown.setSingleShot(true);
    _shown.setInterval(ShownOverride().value_or(ShownMilliseconds));
    connect(&_shown, &QTimer::timeout, this, &ToastBanner::FadeOut);
    host->installEventFilter(this);
}

ToastBanner* ToastBanner::Show(QWidget* host, const QString& title, const QString& message) {
    if (!host)
        return nullptr;
    auto* banner = new ToastBanner(host, title, message);
    QList<ToastBanner*> shown = ShownOn(host);
    // The new banner is already a child of the host and is counted here. With four in the list and
    // MaxShown 3 only index 0 fades, since 1 + 3 < 4 is false.
    for (qsizetype i = 0; i + MaxShown < shown.size(); ++i)
        shown.at(i)->FadeOut();
    LayOut(host);
    banner->raise();
    banner->show();
    banner->_shown.start();
    return banner;
}

QList<ToastBanner*> ToastBanner::ShownOn(const QWidget* host) {
    QList<ToastBanner*> shown;
    if (!host)
        return shown;
    for (QObject* child : host->children()) {
        if (auto* banner = qobject_cast<ToastBanner*>(child); banner && !banner->_fading)
            shown.append(banner);
    }
    return shown;
}

QSize ToastBanner::SizeFor(int hostWidth) const {
    // A host 400 wide gives a banner of 368 and text of 344; one 1000 wide stops at 520 and 496.
    // The lower bound of 1 keeps the wrap width positive on a tiny host.
    const int width = std::clamp(hostWidth - 2 * SideMargin, 1, MaxWidth);
    const int textWidth = std::max(1, width - 2 * Padding);
    const QFontMetrics titleMetrics(TitleFont(font()));
    const QFontMetrics messageMetrics(font());
    const int titleHeight = titleMetrics.boundingRect(QRect(0, 0, textWidth, 100000), TextFlags, _title).height();
    const int messageHeight =
        _message.isEmpty() ? 0
                           : messageMetrics.boundingRect(QRect(0, 0, textWidth, 100000), TextFlags, _message).height();
    return {width, 2 * Padding + titleHeight + (messageHeight > 0 ? LineGap + messageHeight : 0)};
}

void ToastBanner::LayOut(QWidget* host) {
    int top = TopMargin;
    // raise() moves a widget to the end of its parent's children, so raising every banner in turn
    // keeps them oldest first. The loop runs over a copied list, which that reordering does not
    // disturb.
    for (ToastBanner* banner : ShownOn(host)) {
        const QSize size = banner->SizeFor(host->width());
        banner->setGeometry((host->width() - size.width()) / 2, top, size.width(), size.height());
        banner->raise();
        top += size.height() + Gap;
    }
}

void ToastBanner::FadeOut() {
    if (_fading)
        return;
    // Set before LayOut below, so that ShownOn leaves this banner out and the others move up while
    // it fades where it stands.
    _fading = true;
    _shown.stop();
    auto* fade = new QPropertyAnimation(_opacity, "opacity", this);
    fade->setDuration(FadeOverride().value_or(FadeMilliseconds));
    fade->setStartValue(_opacity->opacity());
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, this, [this] {
        hide();
        // Deletion waits for the event loop because the animation now emitting finished is a child
        // of this banner.
        deleteLater();
    });
    fade->start();
    if (QWidget* host = parentWidget())
        LayOut(host);
}

bool ToastBanner::eventFilter(QObject* watched, QEvent* event) {
    // The first banner of the stack lays it out again for all.
    if (watched == parentWidget() && event->type() == QEvent::Resize && ShownOn(parentWidget()).value(0) == this)
        LayOut(parentWidget());
    return QWidget::eventFilter(watched, event);
}

void ToastBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath face;
    face.addRoundedRect(QRectF(rect()), Radius, Radius);
    painter.fillPath(face, QColor(32, 32, 32, 235));

    const QRect text = rect().adjusted(Padding, Padding, -Padding, -Padding);
    painter.setPen(Qt::white);
    painter.setFont(TitleFont(font()));
    const QRect titleRect = painter.boundingRect(text, TextFlags, _title);
    painter.drawText(text, TextFlags, _title);
    if (!_message.isEmpty()) {
        painter.setFont(font());
        painter.setPen(QColor(235, 235, 235));
        painter.drawText(text.adjusted(0, titleRect.height() + LineGap, 0, 0), TextFlags, _message);
    }
}

} // namespace mq::platform
