/*
 * Runs the companion's end of the link on one event loop. A notifier on standard input wakes the
 * read, whole lines are parsed into a key and a value, and a screenshot request is worked off
 * before the next line is looked at. Standard output carries protocol lines alone; diagnostics go
 * to standard error. The clipboard is filled before the announcement, since the announcement makes
 * the app import.
 */
#include "CompanionService.h"

#include <QBuffer>
#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMimeData>
#include <QPixmap>
#include <QScreen>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace mq::companion {

namespace {

// One message holds exactly one pair with a string value; anything else is nothing.
} // namespace

// The 64 leaves room for the JSON around a piece: 49152 + 64 = 49216, below the limit of 65536.
static_assert(CompanionService::PictureChunkSize % 4 == 0 &&
                  CompanionService::PictureChunkSize + 64 < platform::JsonLines::MaxLineSize,
              "a picture piece is whole base64 and fits one line");

CompanionService::CompanionService(QObject* parent) : QObject(parent) {}

void CompanionService::Start() {
    _notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &CompanionService::ReadInput);
}

void CompanionService::ReadInput() {
    char chunk[4096];
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (count <= 0) {
        // The app closed our input or went away: nobody is left to ask for anything.
        _notifier->setEnabled(false);
        // A closed input stays readable, so with the notifier still on this would be entered again
        // until the loop ends.
        QCoreApplication::quit();
        return;
    }
    _lines.Append(QByteArray(chunk, count), [this](const QByteArray& line) { HandleLine(line); });
}

void CompanionService::HandleLine(const QByteArray& line) {
    const auto message = platform::JsonLines::ParseMessage(line);
    if (!message)
        return;
    const auto& [key, value] = *message;
    // Only the key decides; the value is not looked at, and an unknown key is ignored.
    if (key == QLatin1String("screenshot"))
        TakeScreenshot();
    else if (key == QLatin1String("exit"))
        QCoreApplication::quit();
}

void CompanionService::TakeScreenshot() {
    const QImage image = GrabScreen();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        // Announcing a picture that is not there would import whatever the clipboard holds.
        std::fprintf(stderr, "marqueboard-companion: no screenshot could be taken\n");
        return;
    }
    // The clipboard takes ownership of the data, so it is not deleted here.
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setMimeData(data);
    // Ownership can only be judged after the attempt to set the data.
    if (_sendsPicture && !clipboard->ownsClipboard())
        SendPicture(png);
    Answer(QStringLiteral("content"), QStringLiteral("importimage"));
}

QImage CompanionService::GrabScreen() {
    const QByteArray source = qgetenv(ScreenSourceVariable);
    // A file that cannot be loaded gives a null image, which TakeScreenshot treats as no picture.
    if (!source.isEmpty())
        return QImage(QString::fromLocal8Bit(source));
    // The X11 root window; a desktop portal request would serve Wayland sessions.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0).toImage();
}

// A PNG of 100000 bytes becomes 133336 characters and goes out as pieces of 49152, 49152 and
// 35032.
void CompanionService::SendPicture(const QByteArray& png) {
    const QByteArray text = png.toBase64();
    for (qsizetype at = 0; at < text.size(); at += PictureChunkSize)
        Answer(QStringLiteral("picture"), QString::fromLatin1(text.mid(at, PictureChunkSize)));
}

void CompanionService::Answer(const QString& key, const QString& value) {
    const QByteArray line = platform::JsonLines::Message(key, value);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // Output to a pipe is buffered in full, so without the flush the app would wait for an answer
    // that is still held here.
    std::fflush(stdout);
}

} // namespace mq::companion
