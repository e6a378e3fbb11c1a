#pragma once

#include "platform/app/JsonLines.h"

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QObject>
#include <QString>

class QSocketNotifier;

namespace mq::companion {

// Reads one JSON object per line from standard input and answers on standard
// output. A screenshot request puts the picture on the clipboard as a PNG and
// says so with {"content":"importimage"}; the process keeps running so that
// it stays the clipboard's owner. "exit" or the end of the input quits.
//
// The picture comes from the desktop portal first, and from the X11 root
// window where no portal answers (only on an X11 display, and never in a
// Wayland session, where that grab shows nothing of the screen). A cancelled or refused screenshot says
// nothing; where neither way gives a picture, the person is told so once,
// in a desktop notification. One screenshot is taken at a time: a request
// while one is under way is the same request.
//
// An app that asked for it (SetSendsPicture) also gets the picture over the
// link when the clipboard is not ours to hold (no display server, or one
// that refused us): {"picture":"<base64 PNG piece>"} lines, before the
// announcement, each short enough for the link's line limit.
class CompanionService : public QObject {
    Q_OBJECT
public:
    // Test hook: when set, names a PNG file used instead of the portal and the screen.
    static constexpr const char* ScreenSourceVariable = "MQ_COMPANION_SCREEN_SOURCE";
    // Test hook: milliseconds the portal may take to take the call and to answer it.
    static constexpr const char* PortalTimeoutVariable = "MQ_COMPANION_PORTAL_TIMEOUT_MS";
    // The name the person knows us by: the title of what we tell them.
    static constexpr const char* ProductName = "Tavrel Marqueboard";
    // What the person reads where no screenshot can be taken.
    static constexpr const char* UnavailableBody = "Screenshots are not available on this desktop.";

    // Base64 characters per "picture" message; a multiple of 4, well under the line limit.
    static constexpr qsizetype PictureChunkSize = 48 * 1024;
    // The command-line switch by which the app asks for the picture.
    static constexpr const char* PictureFallbackArgument = "--picture-fallback";

    explicit CompanionService(QObject* parent = nullptr);

    // Starts listening on standard input.
    void Start();
    void SetSendsPicture(bool on) { _sendsPicture = on; }

private:
    void ReadInput();
    void HandleLine(const QByteArray& line);
    QCoro::Task<void> TakeScreenshot();
    QCoro::Task<void> TakeScreenshotOnce();
    void Deliver(const QImage& image);
    QCoro::Task<void> TellUnavailable();
    static QImage GrabX11Screen();
    static void SendPicture(const QByteArray& png);
    static void Answer(const QString& key, const QString& value);

    QSocketNotifier* _notifier = nullptr;
    platform::JsonLines::LineSplitter _lines;
    bool _sendsPicture = false;
    bool _taking = false;
    bool _toldUnavailable = false;
};

} // namespace mq::companion
