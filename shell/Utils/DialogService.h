#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

namespace mq {

// Toasts: short success messages that need no answer.
class DialogService {
public:
    // Shows the title as the first line and the message as the second: as a
    // desktop notification, or, when no notification service answers, as a
    // banner at the top of the page that fades after a few seconds. Returns
    // at once; never a blocking dialog.
    static void ShowToast(const QString& message, const QString& title);
    // The same, completing once the toast is shown one way or the other.
    static QCoro::Task<void> ShowToastAsync(QString message, QString title);

    // Where the banner shows: the widget set here while it exists, otherwise
    // the active window, otherwise the first visible window.
    static void SetBannerHost(QWidget* host);
    static QWidget* BannerHost();

private:
    static QPointer<QWidget>& Host();
};

} // namespace mq
