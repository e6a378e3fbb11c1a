#pragma once

#include "platform/app/JsonLines.h"

#include <QByteArray>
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
// An app that asked for it (SetSendsPicture) also gets the picture over the
// link when the clipboard is not ours to hold (no display server, or one
// that refused us): {"picture":"<base64 PNG piece>"} lines, before the
// announcement, each short enough for the link's line limit.
class CompanionService : public QObject {
    Q_OBJECT
public:
    // Test hook: when set, names a PNG file used instead of the screen.
    static constexpr const char* ScreenSourceVariable = "MQ_COMPANION_SCREEN_SOURCE";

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
    void TakeScreenshot();
    static QImage GrabScreen();
    static void SendPicture(const QByteArray& png);
    static void Answer(const QString& key, const QString& value);

    QSocketNotifier* _notifier = nullptr;
    platform::JsonLines::LineSplitter _lines;
    bool _sendsPicture = false;
};

} // namespace mq::companion
