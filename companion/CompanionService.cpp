/*
 * Turns request lines from standard input into screenshots and answers on standard output, all
 * from the event loop. ReadInput feeds raw bytes through the line splitter to HandleLine, which
 * starts TakeScreenshot or quits. TakeScreenshotOnce tries the sources in order and hands an image
 * to Deliver, which fills the clipboard before it announces anything. Two flags outlive a request:
 * one drops requests that overlap, the other limits the notification to one. Start must run before
 * any input is seen.
 */
#include "CompanionService.h"

#include "PortalScreenshot.h"
#include "platform/app/Notifications.h"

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

void Log(const QString& text) {
    // Standard error, because standard output carries the messages to the app and a stray line
    // there would mix with them.
    std::fprintf(stderr, "marqueboard-companion: %s\n", qPrintable(text));
}

// Only an X11 display has a root window to grab, and in a Wayland session
// that one holds X11 windows at most, or nothing: no screenshot.
bool X11GrabShowsTheScreen() {
    // An X11 client inside a Wayland session also reports "xcb", so either sign of Wayland in the
    // environment rules the grab out.
    return QGuiApplication::platformName() == QLatin1String("xcb") && qgetenv("XDG_SESSION_TYPE") != "wayland" &&
           qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

int PortalTimeout(int standard) {
    // With the variable at "250" both portal waits become 250 ms; unset, "abc", "0" or "-5" leaves
    // the standard value.
    bool ok = false;
    const int milliseconds = qEnvironmentVariableIntValue(CompanionService::PortalTimeoutVariable, &ok);
    return ok && milliseconds > 0 ? milliseconds : standard;
}

} // namespace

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
    // Takes at most 4096 bytes; if more is waiting, the notifier fires again.
    const ssize_t count = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (count < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    // Zero is the end of input, which stays readable, so an enabled notifier would keep firing
    // until the loop ends. Other read errors end the same way.
    if (count <= 0) {
        // The app closed our input or went away: nobody is left to ask for anything.
        _notifier->setEnabled(false);
        QCoreApplication::quit();
        return;
    }
    // A chunk can stop in the middle of a line, so the splitter is kept between calls.
    _lines.Append(QByteArray(chunk, count), [this](const QByteArray& line) { HandleLine(line); });
}

void CompanionService::HandleLine(const QByteArray& line) {
    const auto message = platform::JsonLines::ParseMessage(line);
    if (!message)
        return;
    const auto& [key, value] = *message;
    if (key == QLatin1String("screenshot"))
        TakeScreenshot();
    else if (key == QLatin1String("exit"))
        QCoreApplication::quit();
}

QCoro::Task<void> CompanionService::TakeScreenshot() {
    if (_taking)
        co_return;
    // Set before the first suspension, so a request read while the portal's dialog is open finds
    // it and returns.
    _taking = true;
    // HandleLine drops the task, so nobody else would see an exception, and the flag below would
    // stay set and block later requests.
    try {
        co_await TakeScreenshotOnce();
    } catch (...) {
        Log(QStringLiteral("the screenshot failed"));
    }
    _taking = false;
}

QCoro::Task<void> CompanionService::TakeScreenshotOnce() {
    const QByteArray source = qgetenv(ScreenSourceVariable);
    if (!source.isEmpty()) {
        Deliver(QImage(QString::fromLocal8Bit(source)));
        co_return;
    }

    using Outcome = PortalScreenshot::Outcome;
    // Named first: GCC 12 mishandles temporaries inside a co_await expression.
    const QDBusConnection bus = QDBusConnection::sessionBus();
    const int callTimeout = PortalTimeout(PortalScreenshot::CallTimeoutMs);
    const int responseTimeout = PortalTimeout(PortalScreenshot::ResponseTimeoutMs);
    const PortalScreenshot::Result portal = co_await PortalScreenshot::Take(bus, callTimeout, responseTimeout);
    switch (portal.What) {
    case Outcome::Taken:
        Deliver(portal.Picture);
        co_return;
    case Outcome::Declined:
    case Outcome::TimedOut:
    case Outcome::Unusable:
        // The portal is there and had its say: the page stays as it is.
        Log(QStringLiteral("no screenshot from the portal: ") + portal.Detail);
        co_return;
    // A call that fails or times out also ends here; a portal that accepted the call but never
    // responded is TimedOut and does not lead to the grab.
    case Outcome::NoPortal:
        break;
    }
    Log(QStringLiteral("no screenshot portal (%1); trying the X11 screen").arg(portal.Detail));
    const QImage screen = X11GrabShowsTheScreen() ? GrabX11Screen() : QImage();
    if (!screen.isNull()) {
        Deliver(screen);
        co_return;
    }
    co_await TellUnavailable();
}

void CompanionService::Deliver(const QImage& image) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // Encoding comes before the clipboard is touched, so a failure leaves its present content
    // alone.
    if (image.isNull() || !image.save(&buffer, "PNG")) {
        // Announcing a picture that is not there would import whatever the clipboard holds.
        Log(QStringLiteral("no screenshot could be taken"));
        return;
    }
    auto* data = new QMimeData;
    data->setData(QStringLiteral("image/png"), png);
    QClipboard* clipboard = QGuiApplication::clipboard();
    // The clipboard takes ownership of the data object. Whether we own the clipboard can only be
    // asked after this.
    clipboard->setMimeData(data);
    if (_sendsPicture && !clipboard->ownsClipboard())
        SendPicture(png);
    Answer(QStringLiteral("content"), QStringLiteral("importimage"));
}

QCoro::Task<void> CompanionService::TellUnavailable() {
    Log(QStringLiteral("no screenshot could be taken: no portal answered and the X11 screen gave nothing"));
    // Once: a person pressing the button again learns nothing new from a second message.
    if (_toldUnavailable)
        co_return;
    // Set before the wait and kept even if the notification fails; later failures are only logged.
    _toldUnavailable = true;
    const QString summary = QString::fromUtf8(ProductName);
    const QString body = QString::fromUtf8(UnavailableBody);
    const bool shown = co_await platform::Notifications::Notify(summary, body);
    if (!shown)
        Log(QStringLiteral("and no notification could say so"));
}

QImage CompanionService::GrabX11Screen() {
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return {};
    return screen->grabWindow(0).toImage();
}

void CompanionService::SendPicture(const QByteArray& png) {
    const QByteArray text = png.toBase64();
    // A PNG of 100,000 bytes gives 133,336 characters, sent as pieces of 49,152, 49,152 and
    // 35,032. Each length is a multiple of 4, so each piece can be decoded by itself.
    for (qsizetype at = 0; at < text.size(); at += PictureChunkSize)
        Answer(QStringLiteral("picture"), QString::fromLatin1(text.mid(at, PictureChunkSize)));
}

void CompanionService::Answer(const QString& key, const QString& value) {
    const QByteArray line = platform::JsonLines::Message(key, value);
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    // Output to a pipe is buffered in blocks, so without the flush a short answer could sit here
    // while the app waits.
    std::fflush(stdout);
}

} // namespace mq::companion
