/*
 * Builds the dialog's picture, countdown line and button, and runs the countdown. Loading starts
 * the clock and the timer. Each tick works out the time left from the clock instead of counting
 * ticks, then either rewrites the line or stops the timer and hides the dialog. The button ends
 * the countdown the same way early, and Closed stops the timer too.
 */
#include "sharing/QrCodeDialog.h"

#include "sharing/QrCode.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

namespace mq {

namespace {
// Read by the constructor alone, so a change affects only dialogs made afterwards; zero keeps the
// real value.
qint64 testLifetimeMs = 0;
int testTickMs = 0;
// On screen the code is drawn no larger than this; it stays sharp at any size.
constexpr int MaxShownSide = 420;
} // namespace

QrCodeDialog::QrCodeDialog(platform::WriteableBitmap qrCode, QWidget* parent)
    : platform::ContentDialog(parent), QrCodeImage(std::move(qrCode)) {
    setObjectName(QStringLiteral("QrCodeDialog"));
    SetTitle(QStringLiteral("Scan to open"));
    auto* layout = new QVBoxLayout(ContentArea());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    QrImage = new QLabel(ContentArea());
    QrImage->setObjectName(QStringLiteral("QrImage"));
    QrImage->setAlignment(Qt::AlignCenter);
    if (!QrCodeImage.isNull()) {
        // Whole pixels a module, so every module stays a sharp square.
        const int modules = std::max(1, QrCodeImage.width() / ImageUtils::QrPixelsPerModule);
        // A picture of 580 pixels has 29 modules: 420 / 29 = 14 pixels each, so a side of 406. The
        // clamp keeps at least one pixel a module and never enlarges beyond the source.
        const int side = modules * std::clamp(MaxShownSide / modules, 1, ImageUtils::QrPixelsPerModule);
        // The fast transformation picks existing pixels, where a smooth one would blend grey into
        // the module edges.
        QrImage->setPixmap(
            QPixmap::fromImage(QrCodeImage.scaled(side, side, Qt::KeepAspectRatio, Qt::FastTransformation)));
    }
    layout->addWidget(QrImage);
    TimerTextBlock = new QLabel(_timerText, ContentArea());
    TimerTextBlock->setObjectName(QStringLiteral("TimerTextBlock"));
    TimerTextBlock->setAlignment(Qt::AlignCenter);
    TimerTextBlock->setTextFormat(Qt::PlainText);
    layout->addWidget(TimerTextBlock);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    ExpireNowButton = new QPushButton(QStringLiteral("Expire now"), ContentArea());
    ExpireNowButton->setObjectName(QStringLiteral("ExpireNowButton"));
    ExpireNowButton->setAutoDefault(false);
    buttons->addWidget(ExpireNowButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    if (testLifetimeMs > 0)
        _lifetimeMs = testLifetimeMs;
    _tick.setInterval(testTickMs > 0 ? testTickMs : TickMs);
    _tick.setTimerType(Qt::PreciseTimer);
    connect(&_tick, &QTimer::timeout, this, &QrCodeDialog::Tick);
    connect(ExpireNowButton, &QPushButton::clicked, this, &QrCodeDialog::ExpireNowButton_Click);
    connect(this, &platform::ContentDialog::Loading, this, &QrCodeDialog::Qrdlg_Loaded);
    connect(this, &platform::ContentDialog::Closed, this, &QrCodeDialog::StopCountdown);
}

void QrCodeDialog::SetTimerText(const QString& text) {
    // The stored text and the label change together, before the signal, so a listener that reads
    // TimerText gets the new line.
    _timerText = text;
    TimerTextBlock->setText(text);
    emit PropertyChanged(QStringLiteral("TimerText"));
}

// Rounds down to whole seconds and treats a negative time as zero: 299999 ms reads 4m 59s, 65000
// ms reads 1m 05s.
QString QrCodeDialog::CountdownText(qint64 remainingMs) {
    const qint64 seconds = std::max<qint64>(0, remainingMs) / 1000;
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (rest <= 9)
        return QStringLiteral("QR Code will expire in %1m 0%2s").arg(minutes).arg(rest);
    return QStringLiteral("QR Code will expire in %1m %2s").arg(minutes).arg(rest);
}

void QrCodeDialog::Qrdlg_Loaded() {
    // The clock must run before Tick reads it. Calling Tick directly fills the line at once
    // instead of one interval later.
    _shown.start();
    Tick();
    _tick.start();
}

void QrCodeDialog::ExpireNowButton_Click() {
    // Closed leads to StopCountdown as well; stopping a stopped timer does nothing.
    StopCountdown();
    Hide();
}

void QrCodeDialog::Tick() {
    // In nanoseconds: the first line, a moment after the start, already reads 4m 59s.
    const qint64 remainingNs = _lifetimeMs * 1000000 - _shown.nsecsElapsed();
    if (remainingNs <= 0) {
        StopCountdown();
        Hide();
        return;
    }
    SetTimerText(CountdownText(remainingNs / 1000000));
}

void QrCodeDialog::StopCountdown() {
    _tick.stop();
}

void QrCodeDialog::SetLifetimeForTesting(qint64 lifetimeMs, int tickMs) {
    testLifetimeMs = lifetimeMs;
    testTickMs = tickMs;
}

} // namespace mq
