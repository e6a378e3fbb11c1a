/*
 * Drives SingleInstance through real lock files and local sockets: the object whose Start takes
 * the lock becomes the primary, and a later Start on the same folder and key passes its arguments
 * to it. Both ends live in one process and one thread, so the primary reads what was sent while a
 * test runs the event loop, through a signal spy's wait or a timed wait. Further tests cover locks
 * left by a dead process, lock folders that cannot be used, and raw clients that write broken
 * messages to the primary's socket.
 */
#include "platform/app/SingleInstance.h"

#include "tests/support/FileSizeLimit.h"
#include "tests/support/TestSupport.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>
#include <QtEndian>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

using namespace mq::platform;
using Result = SingleInstance::StartResult;

// Each test its own lock folder and socket name, so tests can run side by side.
class SingleInstanceTest : public ::testing::Test {
protected:
    QString LockFolder() const { return QDir(mq::testing::DataDir()).filePath(QStringLiteral("local")); }
    // The key is a hash of the test's data folder, so it is stable within a test and differs
    // between folders. Twelve hex digits keep it at 16 characters with the prefix, which matters
    // because a Unix socket path has little room.
    QString Key() const {
        return QStringLiteral("mqt-") +
               QString::fromLatin1(QCryptographicHash::hash(mq::testing::DataDir().toUtf8(), QCryptographicHash::Sha1)
                                       .toHex()
                                       .left(12));
    }
    QString LockPath() const { return QDir(LockFolder()).filePath(Key() + QStringLiteral(".lock")); }

    // Connects a raw client to the primary and lets the event loop accept it.
    std::unique_ptr<QLocalSocket> Connect() {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(SingleInstance::ServerName(Key()));
        EXPECT_TRUE(socket->waitForConnected(1000));
        return socket;
    }
    // True when the primary closed the client's connection within the time.
    static bool DroppedWithin(QLocalSocket& socket, int ms) {
        // Waiting in steps of 10 ms runs the event loop, which the primary in this same thread
        // needs to notice and close the connection. A plain sleep would block both ends. The state
        // is looked at once more after the time is up, so a close during the last step still
        // counts.
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) {
            if (socket.state() == QLocalSocket::UnconnectedState)
                return true;
            QTest::qWait(10);
        }
        return socket.state() == QLocalSocket::UnconnectedState;
    }
};

TEST_F(SingleInstanceTest, SecondStartHandsItsArgumentsToTheFirst) {
    SingleInstance first(LockFolder(), Key());
    // The spy must be connected before anything is sent, or an early signal would be missed.
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({QStringLiteral("ignored.mq")}), Result::Primary);
    EXPECT_TRUE(first.IsPrimary());

    // The arguments hold a space, a leading dash and letters outside ASCII, so splitting, option
    // parsing or a narrow encoding on the way would change the list.
    const QStringList arguments{QStringLiteral("Book one.mq"), QStringLiteral("--x"), QStringLiteral("ünï©ode")};
    {
        SingleInstance second(LockFolder(), Key());
        EXPECT_EQ(second.Start(arguments), Result::HandedOver);
        EXPECT_FALSE(second.IsPrimary());
    }
    // The spy's wait succeeds on a signal emitted during the wait itself. Start has therefore
    // returned HandedOver before the first instance has announced the arguments.
    ASSERT_TRUE(received.wait(2000));
    ASSERT_EQ(received.count(), 1);
    EXPECT_EQ(received[0][0].toStringList(), arguments);
    EXPECT_EQ(received[0][1].toString(), QDir::currentPath());

    // The first keeps serving later starts.
    SingleInstance third(LockFolder(), Key());
    // An empty argument list is still a message: the first gets a signal with an empty list, at
    // index 1 because the spy keeps the earlier one at 0.
    EXPECT_EQ(third.Start({}), Result::HandedOver);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received[1][0].toStringList(), QStringList());
}

// A long-running primary's lock file is old; age alone must not let a second start take it.
TEST_F(SingleInstanceTest, AnOldLockOfALiveInstanceIsKept) {
    SingleInstance first(LockFolder(), Key());
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({}), Result::Primary);
    QFile lock(LockPath());
    // ReadWrite does not truncate, so the owner's data in the lock file stays and just its time
    // changes.
    ASSERT_TRUE(lock.open(QIODevice::ReadWrite));
    // A day is far beyond the 30 seconds after which QLockFile by default regards a lock as stale.
    const QDateTime dayAgo = QDateTime::currentDateTime().addDays(-1);
    ASSERT_TRUE(lock.setFileTime(dayAgo, QFileDevice::FileModificationTime));
    lock.close();

    SingleInstance second(LockFolder(), Key());
    EXPECT_EQ(second.Start({QStringLiteral("d.mq")}), Result::HandedOver);
    EXPECT_FALSE(second.IsPrimary());
    ASSERT_TRUE(received.wait(2000));
}

TEST_F(SingleInstanceTest, TheLockIsFreedWhenThePrimaryEnds) {
    {
        // The inner scope ends the first instance, and its destructor has to give up the lock
        // before the next Start.
        SingleInstance first(LockFolder(), Key());
        ASSERT_EQ(first.Start({}), Result::Primary);
    }
    SingleInstance next(LockFolder(), Key());
    EXPECT_EQ(next.Start({}), Result::Primary);
}

// A crashed instance leaves its lock file and its socket behind.
TEST_F(SingleInstanceTest, TakesOverTheLockAndSocketOfADeadInstance) {
    QProcess ended;
    ended.start(QStringLiteral("sleep"), {QStringLiteral("0.1")});
    ASSERT_TRUE(ended.waitForStarted(5000));
    // The process id has to be read while the process runs, since QProcess reports 0 afterwards.
    // Waiting for the end also reaps the process, so the id no longer belongs to a running one.
    const qint64 deadPid = ended.processId();
    ASSERT_TRUE(ended.waitForFinished(5000));

    // A lock file in QLockFile's own format, owned by the dead process.
    QDir().mkpath(LockFolder());
    QByteArray content;
    {
        // A real lock is taken to obtain the file's content, which must be read before unlock
        // removes the file.
        QLockFile probe(LockPath());
        ASSERT_TRUE(probe.tryLock(0));
        content = mq::testing::ReadFile(LockPath());
        probe.unlock();
    }
    const qsizetype lineEnd = content.indexOf('\n');
    ASSERT_GT(lineEnd, 0);
    // The first line of the file is the owner's process id. With content "4242\nname\nhost\n" and
    // a dead id of 977, the result is "977\nname\nhost\n": the cut starts at the line break, so
    // the remaining lines still match this program and machine.
    mq::testing::WriteFile(LockPath(), QByteArray::number(deadPid) + content.mid(lineEnd));

    // A bound socket file that nobody listens on any more.
    const QByteArray socketPath = QFile::encodeName(SingleInstance::ServerName(Key()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves at least one byte of the zeroed array behind the path as its
    // terminator.
    ASSERT_LT(size_t(socketPath.size()), sizeof address.sun_path);
    std::memcpy(address.sun_path, socketPath.constData(), socketPath.size());
    // Binding creates the socket file, and closing the descriptor does not delete it. Connecting
    // to it is then refused, and binding to the same path again fails while the file exists.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(QFile::decodeName(socketPath)));

    SingleInstance first(LockFolder(), Key());
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({}), Result::Primary);
    // A handover to the first shows that it does not merely hold the lock but also listens at the
    // path the dead socket occupied.
    SingleInstance second(LockFolder(), Key());
    EXPECT_EQ(second.Start({QStringLiteral("a.mq")}), Result::HandedOver);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received[0][0].toStringList(), QStringList{QStringLiteral("a.mq")});
}

TEST_F(SingleInstanceTest, ALockHeldWithoutAServerIsReportedUnreachable) {
    QDir().mkpath(LockFolder());
    QLockFile other(LockPath());
    // The lock's owner is this running test process, so it cannot count as stale, yet nobody
    // listens on the socket.
    ASSERT_TRUE(other.tryLock(0));
    SingleInstance second(LockFolder(), Key());
    // The short timeout keeps the test quick; the limit of 5000 ms below is generous, so a slow
    // machine does not fail it.
    second.SetConnectTimeout(200);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(second.Start({}), Result::Unreachable);
    EXPECT_LT(timer.elapsed(), 5000);
}

TEST_F(SingleInstanceTest, AnUnusableLockFolderFails) {
    mq::testing::WriteFile(LockFolder(), "a file, not a folder");
    SingleInstance instance(LockFolder(), Key());
    EXPECT_EQ(instance.Start({}), Result::Failed);
}

struct UnusableLockFolderCase {
    const char* label;
    // Receives the folder that will be passed to SingleInstance and puts the obstacle in place
    // before Start.
    std::function<void(const QString& folder)> prepare;
    bool fullDisk; // the lock file can be made but its content cannot be written
    // A fragment that the failure text must contain, so each row also checks that the right cause
    // is named.
    const char* why;
};

const UnusableLockFolderCase unusableLockFolderCases[] = {
    {"AFile", [](const QString& folder) { mq::testing::WriteFile(folder, "a file, not a folder"); }, false,
     "it is not a folder"},
    {"InsideAFile", [](const QString& folder) { mq::testing::WriteFile(QFileInfo(folder).path(), "a file"); }, false,
     "it cannot be created"},
    {"OnAFullDisk", [](const QString& folder) { QDir().mkpath(folder); }, true, "cannot be written"},
};

class UnusableLockFolder : public SingleInstanceTest, public ::testing::WithParamInterface<UnusableLockFolderCase> {};

TEST_P(UnusableLockFolder, FailsNamingTheFolderAndHoldsNothing) {
    const UnusableLockFolderCase& row = GetParam();
    // One level below the usual folder, so that a row can put a file where the parent should be
    // and make creating the folder impossible.
    const QString folder = LockFolder() + QStringLiteral("/locks");
    row.prepare(folder);
    SingleInstance instance(folder, Key());
    Result result;
    {
        // The limit lives just for the call to Start. It is gone before the checks, so the test's
        // own output is not affected by it.
        std::optional<mq::testing::FileSizeLimit> limit;
        if (row.fullDisk)
            limit.emplace(0);
        result = instance.Start({});
    }
    EXPECT_EQ(result, Result::Failed);
    EXPECT_FALSE(instance.IsPrimary());
    EXPECT_TRUE(instance.FailureText().contains(QStringLiteral("\"%1\"").arg(folder)))
        << instance.FailureText().toStdString();
    EXPECT_TRUE(instance.FailureText().contains(QLatin1String(row.why))) << instance.FailureText().toStdString();
    // Nothing is left that a later start could take for a running instance.
    EXPECT_FALSE(QFileInfo::exists(QDir(folder).filePath(Key() + QStringLiteral(".lock"))));
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusableLockFolder, ::testing::ValuesIn(unusableLockFolderCases),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(SingleInstanceTest, ArgumentsTooLongForOneMessageAreNotSent) {
    SingleInstance first(LockFolder(), Key());
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({}), Result::Primary);
    SingleInstance second(LockFolder(), Key());
    // The single argument already has as many characters as a whole message may have, so with the
    // text around it the message is over the limit.
    EXPECT_EQ(second.Start({QString(SingleInstance::MaxMessageSize, QLatin1Char('x'))}), Result::Unreachable);
    // Runs the event loop for a moment, so a message sent by mistake would have time to arrive
    // before the count is checked.
    QTest::qWait(100);
    EXPECT_EQ(received.count(), 0);
}

// Builds the length prefix of a message: four bytes, most significant first. Header(100) gives 00
// 00 00 64 in hex.
QByteArray Header(quint32 size) {
    QByteArray header(4, '\0');
    qToBigEndian<quint32>(size, header.data());
    return header;
}

struct BadPeer {
    const char* name;
    QByteArray bytes;
};

// GoogleTest finds this by its name and parameter type and prints the case's name in place of the
// object's raw bytes.
void PrintTo(const BadPeer& peer, std::ostream* os) {
    *os << peer.name;
}

class SingleInstanceBadPeer : public SingleInstanceTest, public ::testing::WithParamInterface<BadPeer> {};

// Whatever a peer sends, it is dropped without a signal, and the primary keeps working.
TEST_P(SingleInstanceBadPeer, IsDroppedAndTheNextStartStillGetsThrough) {
    SingleInstance first(LockFolder(), Key());
    // Peers that stay silent or stop halfway end by this timeout, so it must lie well below the
    // 3000 ms allowed for the drop.
    first.SetPeerTimeout(300);
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({}), Result::Primary);

    auto peer = Connect();
    peer->write(GetParam().bytes);
    // With no bytes to write the wait returns false, which is right for the silent peer and is let
    // through here.
    ASSERT_TRUE(peer->waitForBytesWritten(1000) || GetParam().bytes.isEmpty());
    EXPECT_TRUE(DroppedWithin(*peer, 3000));
    EXPECT_EQ(received.count(), 0);

    SingleInstance second(LockFolder(), Key());
    EXPECT_EQ(second.Start({QStringLiteral("b.mq")}), Result::HandedOver);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received[0][0].toStringList(), QStringList{QStringLiteral("b.mq")});
}

// The partial header gives its size explicitly, because a literal starting with a zero byte would
// otherwise make an empty array. The row with a declared length of 100 sends 7 bytes and then
// nothing more.
INSTANTIATE_TEST_SUITE_P(Cases, SingleInstanceBadPeer,
                         ::testing::Values(BadPeer{"Silent", {}}, BadPeer{"PartialHeader", QByteArray("\0\0", 2)},
                                           BadPeer{"DeclaredLengthNeverSent", Header(100) + "{\"cwd\":"},
                                           BadPeer{"DeclaredLengthTooLarge", Header(0xFFFFFFF0u) + "xxxx"},
                                           BadPeer{"NotJson", Header(9) + "garbage!!"},
                                           BadPeer{"WrongShape", Header(21) + "{\"cwd\":1,\"args\":\"a\"}"},
                                           BadPeer{"ArgumentNotText", Header(25) + "{\"cwd\":\"/\",\"args\":[1,2]}"}));

TEST_F(SingleInstanceTest, SeveralPeersAtOnceAreServedIndependently) {
    SingleInstance first(LockFolder(), Key());
    first.SetPeerTimeout(300);
    QSignalSpy received(&first, &SingleInstance::ArgumentsReceived);
    ASSERT_EQ(first.Start({}), Result::Primary);

    // A slow peer sends half a message; a full one arriving meanwhile is not held up.
    const QByteArray message = SingleInstance::EncodeMessage({QStringLiteral("c.mq")}, QStringLiteral("/w"));
    auto slow = Connect();
    slow->write(message.left(message.size() / 2));
    slow->waitForBytesWritten(1000);
    auto fast = Connect();
    fast->write(message);
    fast->waitForBytesWritten(1000);
    ASSERT_TRUE(received.wait(2000));
    EXPECT_EQ(received[0][0].toStringList(), QStringList{QStringLiteral("c.mq")});
    EXPECT_EQ(received[0][1].toString(), QStringLiteral("/w"));
    // The half message runs into the 300 ms timeout and is dropped; the count stays at 1, so it
    // never reached the signal.
    EXPECT_TRUE(DroppedWithin(*slow, 3000));
    EXPECT_EQ(received.count(), 1);
}

TEST_F(SingleInstanceTest, TheSocketIsTheUsersOnly) {
    SingleInstance first(LockFolder(), Key());
    ASSERT_EQ(first.Start({}), Result::Primary);
    const QFileInfo socket(SingleInstance::ServerName(Key()));
    ASSERT_TRUE(socket.exists());
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                        QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Masks out the owner's bits, and what remains for group and others must be empty.
    EXPECT_EQ(socket.permissions() & others, QFileDevice::Permissions());
}

} // namespace
