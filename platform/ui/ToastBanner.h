#pragma once

#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace mq::platform {

// A short message at the top of a page, for a toast no notification service
// shows: the title in bold over the message. It never takes input (pointer
// input goes through to what lies beneath) and fades away after a few
// seconds. Toasts that come while others show stack under them, the oldest
// on top; past MaxShown the oldest goes at once.
class ToastBanner : public QWidget {
    Q_OBJECT
public:
    static constexpr int ShownMilliseconds = 4000;
    static constexpr int FadeMilliseconds = 400;
    static constexpr int MaxShown = 3;

    // Shows a banner at the top of `host`; the host owns it.
    static ToastBanner* Show(QWidget* host, const QString& title, const QString& message);
    // The banners on `host` that are not fading, oldest first.
    static QList<ToastBanner*> ShownOn(const QWidget* host);
    // None goes back to ShownMilliseconds and FadeMilliseconds.
    static void SetTimingForTesting(std::optional<int> shownMilliseconds, std::optional<int> fadeMilliseconds);

    QString Title() const { return _title; }
    QString Message() const { return _message; }
    bool IsFading() const { return _fading; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    ToastBanner(QWidget* host, QString title, QString message);
    void FadeOut();
    QSize SizeFor(int hostWidth) const;
    static void LayOut(QWidget* host);

    QString _title;
    QString _message;
    bool _fading = false;
    QTimer _shown;
    QGraphicsOpacityEffect* _opacity = nullptr;
};

} // namespace mq::platform
