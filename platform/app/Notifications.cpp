#include "platform/app/Notifications.h"

#include <QCoroFuture>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QFuture>
#include <QGuiApplication>
#include <QLoggingCategory>
#include <QPromise>
#include <QStringList>
#include <QVariantMap>
#include <memory>

Q_LOGGING_CATEGORY(lcNotifications, "mq.platform.notifications")

namespace mq::platform {

namespace {

std::optional<QDBusConnection>& BusOverride() {
    static std::optional<QDBusConnection> bus;
    return bus;
}

std::optional<int>& TimeoutOverride() {
    static std::optional<int> timeout;
    return timeout;
}

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");

} // namespace

void Notifications::SetBusForTesting(std::optional<QDBusConnection> bus) {
    BusOverride() = std::move(bus);
}

void Notifications::SetAnswerTimeoutForTesting(std::optional<int> milliseconds) {
    TimeoutOverride() = milliseconds;
}

QCoro::Task<bool> Notifications::Notify(QString summary, QString body) {
    QDBusConnection bus = BusOverride() ? *BusOverride() : QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        qCDebug(lcNotifications) << "no session bus:" << bus.lastError().message();
        co_return false;
    }
    QString icon = QGuiApplication::desktopFileName();
    if (icon.isEmpty())
        icon = QCoreApplication::applicationName();

    QDBusMessage call = QDBusMessage::createMethodCall(Service, Path, Interface, QStringLiteral("Notify"));
    // app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout (-1: the service decides).
    call << QGuiApplication::applicationDisplayName() << static_cast<uint>(0) << icon << summary << body
         << QStringList() << QVariantMap() << static_cast<int>(-1);

    // Settled once by the watcher: the answer, an error or the time-out.
    auto promise = std::make_shared<QPromise<bool>>();
    promise->start();
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(call, TimeoutOverride().value_or(AnswerTimeoutMilliseconds)));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [promise](QDBusPendingCallWatcher* done) {
        const QDBusPendingReply<uint> reply = *done;
        if (reply.isError())
            qCDebug(lcNotifications) << "the notification was not shown:" << reply.error().name()
                                     << reply.error().message();
        promise->addResult(!reply.isError());
        promise->finish();
        done->deleteLater();
    });
    QFuture<bool> shown = promise->future();
    const bool result = co_await shown;
    co_return result;
}

} // namespace mq::platform
