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
class CompanionService : public QObject {
    Q_OBJECT
public:
    // Test hook: when set, names a PNG file used instead of the screen.
    static constexpr const char* ScreenSourceVariable = "MQ_COMPANION_SCREEN_SOURCE";

    explicit CompanionService(QObject* parent = nullptr);

    // Starts listening on standard input.
    void Start();

private:
    void ReadInput();
    void HandleLine(const QByteArray& line);
    void TakeScreenshot();
    static QImage GrabScreen();
    static void Answer(const QString& key, const QString& value);

    QSocketNotifier* _notifier = nullptr;
    platform::JsonLines::LineSplitter _lines;
};

} // namespace mq::companion
