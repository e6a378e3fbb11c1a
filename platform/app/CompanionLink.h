#pragma once

#include "platform/app/JsonLines.h"

#include <QByteArray>
#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

class QProcess;

namespace mq::platform {

// The desktop companion: a child process spoken to in JSON lines, one object
// with exactly one string pair per line, over its standard input and output.
// Nothing here waits on the UI thread; a companion that never answers, or
// dies, only stops being heard.
class CompanionLink : public QObject {
    Q_OBJECT
public:
    explicit CompanionLink(QObject* parent = nullptr);
    // Asks a running companion to exit and waits a bounded time before killing it.
    ~CompanionLink() override;

    // Starts the program; completes once it runs (true) or could not be
    // started (false). A running companion is kept as it is.
    QCoro::Task<bool> Start(QString program, QStringList arguments = {});
    bool IsRunning() const;

    // One message; nothing is written when no companion runs.
    void Send(const QString& key, const QString& value);

    // Sends "exit", closes the companion's input and, when it has not ended
    // within the stop time-out, kills it. Completes when it is gone.
    QCoro::Task<void> Stop();

    void SetStartTimeout(int milliseconds) { _startTimeoutMs = milliseconds; }
    void SetStopTimeout(int milliseconds) { _stopTimeoutMs = milliseconds; }

signals:
    void MessageReceived(QString key, QString value);
    // The companion started or failed to start.
    void StartSettled();

private:
    QCoro::Task<bool> WaitUntilStarted();
    void ReadOutput();
    void HandleLine(const QByteArray& line);

    QProcess* _process = nullptr;
    JsonLines::LineSplitter _lines;
    int _startTimeoutMs = 10000;
    int _stopTimeoutMs = 2000;
};

} // namespace mq::platform
