#pragma once

#include "platform/imaging/Bitmap.h"
#include "platform/ui/ContentDialog.h"

#include <QElapsedTimer>
#include <QTimer>

class QLabel;
class QPushButton;

namespace mq {

// Shows the QR code of a shared file's address with the time left before it
// expires, and closes itself when none is left. The countdown reads a
// monotonic clock on the UI thread once a second, so a late tick skips a
// second rather than showing a wrong one, and it stops when the dialog closes.
class QrCodeDialog : public platform::ContentDialog {
    Q_OBJECT
public:
    static constexpr qint64 LifetimeMs = 5 * 60 * 1000;
    static constexpr int TickMs = 1000;

    explicit QrCodeDialog(platform::WriteableBitmap qrCode, QWidget* parent = nullptr);

    QString TimerText() const { return _timerText; }
    void SetTimerText(const QString& text);
    platform::WriteableBitmap QrCodeImage;

    // The countdown line for the time left.
    static QString CountdownText(qint64 remainingMs);
    bool IsCountingDown() const { return _tick.isActive(); }

    QLabel* QrImage = nullptr;
    QLabel* TimerTextBlock = nullptr;
    QPushButton* ExpireNowButton = nullptr;

    void Qrdlg_Loaded();
    void ExpireNowButton_Click();

    // Tests: how long the code lives and how often the line is redrawn;
    // zero brings the real values back.
    static void SetLifetimeForTesting(qint64 lifetimeMs, int tickMs);

signals:
    void PropertyChanged(const QString& name);

private:
    void Tick();
    void StopCountdown();

    QString _timerText = QStringLiteral("QR Code will expire in 5m 00s");
    QElapsedTimer _shown;
    qint64 _lifetimeMs = LifetimeMs;
    QTimer _tick;
};

} // namespace mq
