#pragma once

#include <QCoroTask>
#include <QDBusConnection>
#include <QString>
#include <optional>

namespace mq::platform {

// Desktop notifications through the notification service of the session bus
// (org.freedesktop.Notifications).
class Notifications {
public:
    // How long the service may take to answer before the notification counts as not shown.
    static constexpr int AnswerTimeoutMilliseconds = 2000;

    // Shows a notification with the summary as its first line and the body
    // under it, under the application's name and icon. Completes with true
    // once the service has taken it; with false when there is no session bus,
    // no service, an error or no answer in time. Never blocks the caller.
    static QCoro::Task<bool> Notify(QString summary, QString body);

    // The bus to use in place of the session bus (a private one in tests);
    // none goes back to the session bus.
    static void SetBusForTesting(std::optional<QDBusConnection> bus);
    // None goes back to AnswerTimeoutMilliseconds.
    static void SetAnswerTimeoutForTesting(std::optional<int> milliseconds);
};

} // namespace mq::platform
