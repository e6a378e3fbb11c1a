#include "PortalScreenshot.h"

#include <QBuffer>
#include <QCoroSignal>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QImageReader>
#include <QObject>
#include <QRandomGenerator>
#include <QUrl>
#include <QVariantMap>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace mq::companion {

namespace {

const QString PortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString PortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString ScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString RequestInterface = QStringLiteral("org.freedesktop.portal.Request");

// Response codes of org.freedesktop.portal.Request.Response.
constexpr uint ResponseSuccess = 0;
constexpr uint ResponseCancelled = 1;

// The portal's answers to our requests, heard on all its request objects
// and kept by object: an answer that comes before its call returns, or on an
// object the portal named itself, is not missed.
class PortalAnswers : public QObject {
    Q_OBJECT
public:
    using Answer = std::pair<uint, QVariantMap>;

    explicit PortalAnswers(QDBusConnection bus) : _bus(std::move(bus)) {
        _listening = _bus.connect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                                  SLOT(Response(uint, QVariantMap, QDBusMessage)));
    }
    ~PortalAnswers() override {
        if (_listening)
            _bus.disconnect(PortalService, QString(), RequestInterface, QStringLiteral("Response"), this,
                            SLOT(Response(uint, QVariantMap, QDBusMessage)));
    }

    bool Listening() const { return _listening; }
    std::optional<Answer> For(const QString& request) const {
        const auto found = _answers.find(request);
        return found == _answers.end() ? std::nullopt : std::optional<Answer>(*found);
    }

signals:
    void Arrived();

private slots:
    void Response(uint response, const QVariantMap& results, const QDBusMessage& message) {
        // We make one request at a time: a portal that says more is not kept for long.
        if (_answers.contains(message.path()) || _answers.size() >= MaxAnswers)
            return;
        _answers.insert(message.path(), Answer(response, results));
        emit Arrived();
    }

private:
    static constexpr qsizetype MaxAnswers = 16;
    QDBusConnection _bus;
    QHash<QString, Answer> _answers;
    bool _listening = false;
};

// Letters and digits only: an object path element.
QString NewToken() {
    return QStringLiteral("marqueboard%1").arg(QRandomGenerator::global()->generate());
}

PortalScreenshot::Result Ended(PortalScreenshot::Outcome what, QString detail) {
    return {what, QImage(), std::move(detail)};
}

} // namespace

QCoro::Task<PortalScreenshot::Result> PortalScreenshot::Take(QDBusConnection bus, int callTimeoutMs,
                                                             int responseTimeoutMs) {
    if (!bus.isConnected())
        co_return Ended(Outcome::NoPortal, QStringLiteral("no session bus: ") + bus.lastError().message());

    // Listening before asking: the answer may come before the call returns.
    PortalAnswers answers(bus);
    if (!answers.Listening())
        co_return Ended(Outcome::NoPortal, QStringLiteral("cannot listen for the portal's answer"));

    const QString token = NewToken();
    QDBusMessage call =
        QDBusMessage::createMethodCall(PortalService, PortalPath, ScreenshotInterface, QStringLiteral("Screenshot"));
    // No window of ours to be the dialog's parent; the plain screen, no editing first.
    call << QString() << QVariantMap{{QStringLiteral("handle_token"), token}, {QStringLiteral("interactive"), false}};
    QDBusPendingCallWatcher watcher(bus.asyncCall(call, callTimeoutMs));
    if (!watcher.isFinished())
        co_await qCoro(&watcher, &QDBusPendingCallWatcher::finished);
    const QDBusPendingReply<QDBusObjectPath> reply = watcher;
    if (reply.isError())
        co_return Ended(Outcome::NoPortal, reply.error().name() + QStringLiteral(": ") + reply.error().message());

    // The object the portal answers on: the one of our unique name and token,
    // unless a portal older than that scheme named another.
    const QString request = reply.value().path();
    const QDeadlineTimer deadline(responseTimeoutMs);
    while (!answers.For(request) && !deadline.hasExpired()) {
        const std::chrono::milliseconds left(std::max<qint64>(1, deadline.remainingTime()));
        co_await qCoro(&answers, &PortalAnswers::Arrived, left);
    }
    const std::optional<PortalAnswers::Answer> answer = answers.For(request);
    if (!answer) {
        // Its dialog must not stay up for a request nobody waits for.
        bus.asyncCall(
            QDBusMessage::createMethodCall(PortalService, request, RequestInterface, QStringLiteral("Close")));
        co_return Ended(Outcome::TimedOut, QStringLiteral("the portal did not answer in time"));
    }

    const auto& [response, results] = *answer;
    if (response == ResponseCancelled)
        co_return Ended(Outcome::Declined, QStringLiteral("the screenshot was cancelled"));
    if (response != ResponseSuccess)
        co_return Ended(Outcome::Declined, QStringLiteral("the portal refused the screenshot (%1)").arg(response));
    QString why;
    QImage picture = ReadPicture(results.value(QStringLiteral("uri")).toString(), &why);
    if (picture.isNull())
        co_return Ended(Outcome::Unusable, why);
    co_return Result{Outcome::Taken, std::move(picture), QString()};
}

QImage PortalScreenshot::ReadPicture(const QString& uri, QString* why) {
    const auto fail = [why](QString text) {
        if (why)
            *why = std::move(text);
        return QImage();
    };
    const QUrl url(uri);
    if (!url.isValid() || !url.isLocalFile() || !(url.host().isEmpty() || url.host() == QLatin1String("localhost")))
        return fail(QStringLiteral("not a local file: ") + uri);
    const QString path = url.toLocalFile();

    // Not blocking on open, so a named pipe cannot hold us; only then is the kind of file known.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0)
        return fail(path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
    QFile file;
    if (!file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(descriptor);
        return fail(path + QStringLiteral(": ") + file.errorString());
    }
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return fail(path + QStringLiteral(": not a regular file"));
    if (status.st_size > MaxPictureFileBytes)
        return fail(path + QStringLiteral(": larger than a screenshot can be"));
    // The size may have changed since; what is read is capped all the same.
    const QByteArray bytes = file.read(MaxPictureFileBytes + 1);
    if (bytes.size() > MaxPictureFileBytes)
        return fail(path + QStringLiteral(": larger than a screenshot can be"));

    QBuffer buffer;
    buffer.setData(bytes);
    QImageReader reader(&buffer);
    const QImage picture = reader.read();
    if (picture.isNull())
        return fail(path + QStringLiteral(": not a picture: ") + reader.errorString());
    return picture;
}

} // namespace mq::companion

#include "PortalScreenshot.moc"
