#pragma once

#include <QByteArray>
#include <QLockFile>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

class QLocalServer;
class QLocalSocket;

namespace mq::platform {

// One running instance per user and application key. The first start holds a
// lock file in the folder it is given and listens on a user-only local
// socket; a later start hands its command line over that socket and should
// then exit. A lock left behind by a process that died is taken over.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    enum class StartResult {
        // This process holds the lock and receives the arguments of later starts.
        Primary,
        // Another instance holds the lock and has the arguments now.
        HandedOver,
        // Another instance holds the lock but could not be reached.
        Unreachable,
        // The lock cannot be held, so this process must not run: see FailureText().
        Failed,
    };

    // The largest hand-over message accepted, header included.
    static constexpr qsizetype MaxMessageSize = 64 * 1024;

    SingleInstance(QString lockFolder, QString appKey, QObject* parent = nullptr);
    ~SingleInstance() override;

    // Call once. arguments: the command line after the program name; only a
    // later start sends them, together with its working directory.
    StartResult Start(const QStringList& arguments);
    bool IsPrimary() const { return _server != nullptr; }
    // After Failed: why, naming the lock folder or the socket, for the person starting the program.
    const QString& FailureText() const { return _failureText; }

    // How long a connected peer may take to deliver its whole message.
    void SetPeerTimeout(int milliseconds) { _peerTimeoutMs = milliseconds; }
    // How long a later start keeps trying to reach the instance that holds the lock.
    void SetConnectTimeout(int milliseconds) { _connectTimeoutMs = milliseconds; }

    // The socket's full name for this user and key.
    static QString ServerName(const QString& appKey);
    // The framed message a later start sends; public for tests of the receiving side.
    static QByteArray EncodeMessage(const QStringList& arguments, const QString& workingDirectory);

signals:
    void ArgumentsReceived(const QStringList& arguments, const QString& workingDirectory);

private:
    bool Listen();
    bool HandOver(const QStringList& arguments);
    void Accept();
    void ReadFrom(QLocalSocket* socket);

    QString _lockFolder;
    QString _appKey;
    std::unique_ptr<QLockFile> _lock;
    QLocalServer* _server = nullptr;
    QString _failureText;
    int _peerTimeoutMs = 5000;
    int _connectTimeoutMs = 3000;
};

} // namespace mq::platform
