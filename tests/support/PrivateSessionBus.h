/*
 * Starts a dbus-daemon in the constructor, reads the address it prints, and hands out named
 * connections to it until the destructor drops them and stops the process. FakeNotificationService
 * takes one of those connections, so the bus must be built first and destroyed last. A call to
 * Notify is checked, appended to calls and then answered according to the answer field, which a
 * test may change between calls. Setup errors are reported through ADD_FAILURE, which does not
 * stop the test, so the objects exist even after a failed start.
 */
#pragma once

// A session bus of the test's own (a dbus-daemon child process on a socket in
// a temporary folder, with no services to start), and a fake desktop
// notification service to put on it.
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <csignal>
#include <gtest/gtest.h>
#include <sys/prctl.h>

namespace mq::testing {

class PrivateSessionBus {
public:
    PrivateSessionBus() {
        const QString config = _dir.filePath(QStringLiteral("bus.conf"));
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly)) {
            ADD_FAILURE() << "could not write the bus configuration";
            return;
        }
        // With unix:dir the daemon picks the socket's file name inside the folder itself, so the
        // address is known only once it prints it.
        file.write(QStringLiteral("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                                  " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                                  "<busconfig>\n"
                                  "  <type>session</type>\n"
                                  "  <listen>unix:dir=%1</listen>\n"
                                  "  <auth>EXTERNAL</auth>\n"
                                  "  <policy context=\"default\">\n"
                                  "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
                                  "    <allow eavesdrop=\"true\"/>\n"
                                  "    <allow own=\"*\"/>\n"
                                  "  </policy>\n"
                                  "</busconfig>\n")
                       .arg(_dir.path())
                       .toUtf8());
        // Closing flushes the buffered text; the daemon must find the whole configuration when it
        // starts.
        file.close();
        // The bus goes with the test, even one that crashes.
        _daemon.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
        // --nofork keeps the daemon as the direct child, which _daemon needs to watch and stop it;
        // --print-address=1 writes the address to standard output.
        _daemon.start(QStringLiteral("dbus-daemon"), {QStringLiteral("--config-file=") + config,
                                                      QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        if (!_daemon.waitForStarted(5000)) {
            ADD_FAILURE() << "dbus-daemon did not start (./dev installs the dbus package)";
            return;
        }
        // Output may come in pieces, so this waits for a whole line. It gives up when 5 seconds
        // bring nothing new or the process ends.
        while (!_daemon.canReadLine() && _daemon.waitForReadyRead(5000)) {
        }
        _address = QString::fromUtf8(_daemon.readLine()).trimmed();
        if (_address.isEmpty())
            ADD_FAILURE() << "dbus-daemon gave no address";
    }

    ~PrivateSessionBus() {
        // Qt keeps named connections in a process-wide table, so they have to be removed by name.
        for (const QString& name : std::as_const(_connections))
            QDBusConnection::disconnectFromBus(name);
        if (_daemon.state() != QProcess::NotRunning) {
            _daemon.terminate();
            if (!_daemon.waitForFinished(3000)) {
                _daemon.kill();
                _daemon.waitForFinished(3000);
            }
        }
    }

    PrivateSessionBus(const PrivateSessionBus&) = delete;
    PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

    QString Address() const { return _address; }

    // A new connection to the bus, under a name of its own.
    QDBusConnection Connect() {
        // Static because the names are shared by the whole process: a second bus continues with
        // the next number instead of getting the first one's connection.
        static int count = 0;
        const QString name = QStringLiteral("mq-test-bus-%1").arg(++count);
        _connections.append(name);
        return QDBusConnection::connectToBus(_address, name);
    }

private:
    // Declared before _daemon so that it is destroyed after it: the folder outlasts the process
    // using it.
    QTemporaryDir _dir;
    QProcess _daemon;
    QString _address;
    QStringList _connections;
};

// One Notify call as the service received it.
struct NotifyCall {
    QString AppName;
    uint ReplacesId = 0;
    QString AppIcon;
    QString Summary;
    QString Body;
    QStringList Actions;
    QVariantMap Hints;
    int ExpireTimeout = 0;
};

// Answers Notify on /org/freedesktop/Notifications as told, and keeps the calls.
class FakeNotificationService : public QDBusVirtualObject {
public:
    enum class Answer { Id, Error, Never };

    // Registers the service on a connection of its own.
    explicit FakeNotificationService(PrivateSessionBus& bus) : _connection(bus.Connect()) {
        // The object comes first, so a client that sees the name appear already finds something
        // behind it.
        if (!_connection.registerVirtualObject(QStringLiteral("/org/freedesktop/Notifications"), this) ||
            !_connection.registerService(QStringLiteral("org.freedesktop.Notifications")))
            ADD_FAILURE() << "could not register the fake notification service";
    }
    ~FakeNotificationService() override {
        _connection.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        _connection.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
    }

    Answer answer = Answer::Id;
    QList<NotifyCall> calls;

    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        // Returning false leaves the message to QtDBus as unhandled; such calls are not recorded.
        if (message.interface() != QLatin1String("org.freedesktop.Notifications") ||
            message.member() != QLatin1String("Notify"))
            return false;
        const QList<QVariant> args = message.arguments();
        // The signature stands for eight arguments: s, u, s, s, s, as, a{sv} and i. A mismatch
        // fails the test and is not recorded.
        if (message.signature() != QLatin1String("susssasa{sv}i") || args.size() != 8) {
            ADD_FAILURE() << "Notify came with the signature " << message.signature().toStdString();
            connection.send(message.createErrorReply(QDBusError::InvalidArgs, QStringLiteral("bad arguments")));
            return true;
        }
        NotifyCall call;
        call.AppName = args.at(0).toString();
        call.ReplacesId = args.at(1).toUInt();
        call.AppIcon = args.at(2).toString();
        call.Summary = args.at(3).toString();
        call.Body = args.at(4).toString();
        call.Actions = args.at(5).toStringList();
        // QtDBus delivers a{sv} still packed in a QDBusArgument, which toMap() would not unpack.
        call.Hints = qdbus_cast<QVariantMap>(args.at(6));
        call.ExpireTimeout = args.at(7).toInt();
        calls.append(call);
        switch (answer) {
        case Answer::Id:
            // The id is the count including this call: 1 for the first, 2 for the second, whatever
            // ReplacesId says. Calls answered with Error or Never count too. The cast gives the
            // reply the D-Bus type u.
            connection.send(message.createReply(QVariant::fromValue(static_cast<uint>(calls.size()))));
            break;
        case Answer::Error:
            connection.send(message.createErrorReply(QDBusError::Failed, QStringLiteral("no notifications today")));
            break;
        // Since the message still counts as handled, QtDBus sends no error either, and the caller
        // waits until its own timeout.
        case Answer::Never:
            break;
        }
        return true;
    }

private:
    QDBusConnection _connection;
};

} // namespace mq::testing
