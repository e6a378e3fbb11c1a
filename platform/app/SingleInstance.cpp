#include "platform/app/SingleInstance.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>
#include <unistd.h>

namespace mq::platform {

namespace {

Q_LOGGING_CATEGORY(lcInstance, "mq.platform.instance")

constexpr qsizetype HeaderSize = 4;
// Names the dynamic property that holds a peer's unfinished message. Kept on the socket, it is
// separate for each peer and goes away with it.
const char* const BufferProperty = "mqBuffer";

// A short socket name: the run-time folder is private to the user; without
// one the name lands in the shared temporary folder and carries the user id.
// Looked up once: without XDG_RUNTIME_DIR every lookup warns.
QString SocketFolder() {
    static const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder;
}

// Reads a whole message body; anything malformed is nothing.
bool DecodeBody(const QByteArray& body, QStringList& arguments, QString& workingDirectory) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return false;
    const QJsonObject object = document.object();
    const QJsonValue directory = object.value(QLatin1String("cwd"));
    const QJsonValue list = object.value(QLatin1String("args"));
    if (!directory.isString() || !list.isArray())
        return false;
    // Collected apart, so the caller's variables stay untouched when a later entry turns out not
    // to be a string.
    QStringList values;
    for (const QJsonValue& value : list.toArray()) {
        if (!value.isString())
            return false;
        values.append(value.toString());
    }
    arguments = values;
    workingDirectory = directory.toString();
    return true;
}

} // namespace

SingleInstance::SingleInstance(QString lockFolder, QString appKey, QObject* parent)
    : QObject(parent), _lockFolder(std::move(lockFolder)), _appKey(std::move(appKey)) {}

SingleInstance::~SingleInstance() {
    // The lock is released after this body, when the members are destroyed. The server is
    // therefore closed before another start can take the lock and listen under the same name.
    if (_server)
        _server->close();
}

QString SingleInstance::ServerName(const QString& appKey) {
    // Key "board" and user id 1000 give "board-1000.socket".
    const QString name = QStringLiteral("%1-%2.socket").arg(appKey).arg(::getuid());
    const QString folder = SocketFolder();
    return folder.isEmpty() ? name : QDir(folder).filePath(name);
}

QByteArray SingleInstance::EncodeMessage(const QStringList& arguments, const QString& workingDirectory) {
    QJsonObject object;
    object.insert(QLatin1String("cwd"), workingDirectory);
    object.insert(QLatin1String("args"), QJsonArray::fromStringList(arguments));
    const QByteArray body = QJsonDocument(object).toJson(QJsonDocument::Compact);
    QByteArray message(HeaderSize, '\0');
    // The length counts the body alone. No arguments and the folder "/" give
    // {"args":[],"cwd":"/"}, 21 bytes, so the header is 00 00 00 15 and the message has 25 bytes.
    qToBigEndian<quint32>(quint32(body.size()), message.data());
    return message + body;
}

SingleInstance::StartResult SingleInstance::Start(const QStringList& arguments) {
    Q_ASSERT(!_lock);
    const auto refused = [this](const QString& text) {
        _failureText = text;
        qCWarning(lcInstance).noquote() << _failureText;
        return StartResult::Failed;
    };
    const auto failed = [this, &refused](const QString& why) {
        return refused(QStringLiteral("the lock folder \"%1\" cannot be used: %2").arg(_lockFolder, why));
    };
    // mkpath gives no reason; the folder's own state does.
    if (!QDir().mkpath(_lockFolder)) {
        const QFileInfo folder(_lockFolder);
        return failed(folder.exists() && !folder.isDir() ? QStringLiteral("it is not a folder")
                                                         : QStringLiteral("it cannot be created"));
    }
    const QString lockPath = QDir(_lockFolder).filePath(_appKey + QLatin1String(".lock"));
    _lock = std::make_unique<QLockFile>(lockPath);
    // A running instance keeps its lock however old; only a dead owner makes it stale.
    _lock->setStaleLockTime(0);
    if (_lock->tryLock(0)) {
        if (Listen())
            return StartResult::Primary;
        _lock->unlock();
        return refused(QStringLiteral("later starts could not reach this one: the socket \"%1\" cannot be opened")
                           .arg(ServerName(_appKey)));
    }
    switch (_lock->error()) {
    case QLockFile::LockFailedError:
        return HandOver(arguments) ? StartResult::HandedOver : StartResult::Unreachable;
    case QLockFile::PermissionError:
        return failed(QStringLiteral("the lock file \"%1\" cannot be created there").arg(lockPath));
    default:
        return failed(QStringLiteral("the lock file \"%1\" cannot be written").arg(lockPath));
    }
}

bool SingleInstance::Listen() {
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    const QString name = ServerName(_appKey);
    // We hold the lock, so a socket under this name was left by an instance that died.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qCWarning(lcInstance) << "cannot listen on" << name << server->errorString();
        delete server;
        return false;
    }
    connect(server, &QLocalServer::newConnection, this, &SingleInstance::Accept);
    // Set only once listening has succeeded, because IsPrimary reads this pointer.
    _server = server;
    return true;
}

bool SingleInstance::HandOver(const QStringList& arguments) {
    const QByteArray message = EncodeMessage(arguments, QDir::currentPath());
    // ReadFrom applies the same cap, so a longer message would be dropped there after being sent.
    if (message.size() > MaxMessageSize) {
        qCWarning(lcInstance) << "command line too long to hand over";
        return false;
    }
    // The instance holding the lock may still be starting to listen.
    QDeadlineTimer deadline(_connectTimeoutMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(ServerName(_appKey));
        // At least 1 ms is allowed, so a try is made even when no time is left.
        if (socket.waitForConnected(int(qMax<qint64>(1, deadline.remainingTime()))))
            break;
        socket.abort();
        if (deadline.hasExpired())
            return false;
        // Connecting to a name nobody listens on fails at once; the pause keeps the loop from
        // spinning. The default of 3000 ms allows about 60 tries.
        QThread::msleep(50);
    }
    // The message fits the socket's buffer, so it is delivered even when the
    // receiver reads it after we have exited.
    socket.write(message);
    // Writing shares the deadline with connecting, so the time-out bounds the whole hand-over.
    while (socket.bytesToWrite() > 0) {
        if (deadline.hasExpired() || !socket.waitForBytesWritten(int(qMax<qint64>(1, deadline.remainingTime()))))
            return false;
    }
    socket.disconnectFromServer();
    return true;
}

void SingleInstance::Accept() {
    // One signal may stand for several waiting connections, so all of them are taken.
    while (QLocalSocket* socket = _server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        // A peer that never finishes is dropped rather than held.
        auto* timer = new QTimer(socket);
        timer->setSingleShot(true);
        connect(timer, &QTimer::timeout, socket, [socket] {
            qCDebug(lcInstance) << "dropping a peer that did not finish its message";
            socket->abort();
            socket->deleteLater();
        });
        // Runs once from the connection and is not restarted by new data, so sending slowly gains
        // a peer no time. As the socket's child, the timer ends with it.
        timer->start(_peerTimeoutMs);
        // Bytes that came before readyRead was connected might not be signalled again.
        if (socket->bytesAvailable() > 0)
            ReadFrom(socket);
    }
}

void SingleInstance::ReadFrom(QLocalSocket* socket) {
    QByteArray buffer = socket->property(BufferProperty).toByteArray();
    // Never holds more than MaxMessageSize bytes for one peer.
    buffer += socket->read(MaxMessageSize - buffer.size());
    const auto drop = [socket](const char* why) {
        qCDebug(lcInstance) << "dropping a peer:" << why;
        socket->setProperty(BufferProperty, QVariant());
        socket->abort();
        socket->deleteLater();
    };
    if (buffer.size() < HeaderSize) {
        socket->setProperty(BufferProperty, buffer);
        return;
    }
    const quint32 bodySize = qFromBigEndian<quint32>(buffer.constData());
    // Checked as soon as the header is there: at most 65536 - 4 = 65532 bytes of body, so an
    // oversized message is refused without waiting for it.
    if (bodySize > quint32(MaxMessageSize - HeaderSize))
        return drop("message too long");
    if (buffer.size() < HeaderSize + qsizetype(bodySize)) {
        socket->setProperty(BufferProperty, buffer);
        return;
    }
    QStringList arguments;
    QString workingDirectory;
    // Only the announced length is decoded; bytes after it are ignored.
    if (!DecodeBody(buffer.mid(HeaderSize, bodySize), arguments, workingDirectory))
        return drop("malformed message");
    socket->setProperty(BufferProperty, QVariant());
    socket->disconnectFromServer();
    socket->deleteLater();
    // Emitted last, when the socket needs nothing more, so receivers may take their time.
    emit ArgumentsReceived(arguments, workingDirectory);
}

} // namespace mq::platform
