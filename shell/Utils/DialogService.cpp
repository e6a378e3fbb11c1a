/*
 * Passes a toast to the desktop's notification service and, when that declines, draws it as a
 * banner on a widget chosen at that moment: the remembered host first, then one of the windows Qt
 * knows.
 */
#include "shell/Utils/DialogService.h"

#include "platform/app/Notifications.h"
#include "platform/core/FireAndForget.h"
#include "platform/ui/ToastBanner.h"

#include <QApplication>

namespace mq {

// QPointer turns null by itself when the widget is destroyed, so a host that has gone makes
// BannerHost fall through to its next choice.
QPointer<QWidget>& DialogService::Host() {
    static QPointer<QWidget> host;
    return host;
}

void DialogService::SetBannerHost(QWidget* host) {
    Host() = host;
}

QWidget* DialogService::BannerHost() {
    if (QWidget* host = Host())
        return host;
    if (QWidget* active = QApplication::activeWindow())
        return active;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        const Qt::WindowType type = widget->windowType();
        // Popups, tool tips and hidden windows are also top-level widgets, and a banner there
        // would be lost.
        if (widget->isVisible() && (type == Qt::Window || type == Qt::Dialog))
            return widget;
    }
    return nullptr;
}

void DialogService::ShowToast(const QString& message, const QString& title) {
    platform::FireAndForget(ShowToastAsync(message, title), "show a toast");
}

QCoro::Task<void> DialogService::ShowToastAsync(QString message, QString title) {
    const bool notified = co_await platform::Notifications::Notify(title, message);
    if (notified)
        co_return;
    // Looked up only now: the window may have changed while the service was asked.
    platform::ToastBanner::Show(BannerHost(), title, message);
}

} // namespace mq
