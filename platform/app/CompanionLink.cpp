/*
 * Owns the companion process and turns its output into MessageReceived signals. Starting and
 * stopping are coroutines that suspend until the process changes state or a time-out passes, so
 * the UI thread keeps running; only the destructor blocks. The process state, not a flag of our
 * own, is what the methods consult before they act. Output passes through the line splitter, which
 * is reset with each process.
 */
#include "platform/app/CompanionLink.h"

#include <QCoroProcess>
#include <QCoroSignal>
#include <QLoggingCategory>
#include <QProcess>
#include <chrono>

namespace mq::platform {

namespace {

Q_LOGGING_CATEGORY(lcCompanion, "mq.platform.companion")

// How long the destructor may hold the UI thread while the companion ends.
constexpr int DestructorWaitMs = 1000;
constexpr int KillWaitMs = 1000;

} // namespace

CompanionLink::CompanionLink(QObject* parent) : QObject(parent), _process(new QProcess(this)) {
    // The companion's diagnostics go where ours go, so they cannot fill a pipe nobody reads.
    _process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    connect(_process, &QProcess::readyReadStandardOutput, this, &CompanionLink::ReadOutput);
    connect(_process, &QProcess::started, this, &CompanionLink::StartSettled);
    // A program that cannot be run never emits "started", so this failure has to wake the waiting
    // Start as well. Other errors do not settle a start.
    connect(_process, &QProcess::errorOccurred, this, [this](QProcess::ProcessError error) {
        qCDebug(lcCompanion) << "companion error" << error;
        if (error == QProcess::FailedToStart)
            emit StartSettled();
    });
    connect(_process, &QProcess::finished, this, [this](int exitCode, QProcess::ExitStatus status) {
        qCDebug(lcCompanion) << "companion ended" << exitCode << status;
        // An unfinished last line must not be joined to the first output of the next process.
        _lines = {};
    });
}

CompanionLink::~CompanionLink() {
    if (_process->state() == QProcess::NotRunning)
        return;
    // The waits below can deliver the process's signals; cutting them first keeps this object from
    // emitting anything while it is being destroyed.
    _process->disconnect(this);
    Send(QStringLiteral("exit"), QStringLiteral("exit"));
    _process->closeWriteChannel();
    // With the wait after the kill, the destructor blocks for about two seconds at worst.
    if (!_process->waitForFinished(DestructorWaitMs)) {
        _process->kill();
        _process->waitForFinished(KillWaitMs);
    }
}

// The parameters are taken by value because the coroutine still uses them after it has been
// suspended, when the caller's strings may be gone.
QCoro::Task<bool> CompanionLink::Start(QString program, QStringList arguments) {
    // A second call while the first is still starting joins that wait; its program and arguments
    // are not used.
    if (_process->state() != QProcess::NotRunning) {
        const bool running = co_await WaitUntilStarted();
        co_return running;
    }
    _lines = {};
    _process->setProgram(program);
    _process->setArguments(arguments);
    _process->start(QIODevice::ReadWrite);
    const bool started = co_await WaitUntilStarted();
    if (!started)
        qCDebug(lcCompanion) << "companion could not be started:" << program << _process->errorString();
    co_return started;
}

QCoro::Task<bool> CompanionLink::WaitUntilStarted() {
    // A program that cannot be run reports so later; waiting for "started"
    // alone would hold the launch for the whole time-out.
    if (_process->state() == QProcess::Starting)
        co_await qCoro(this, &CompanionLink::StartSettled, std::chrono::milliseconds(_startTimeoutMs));
    // The state gives the answer, since StartSettled fires for success and failure alike. After a
    // time-out it is still Starting, which counts as false.
    co_return _process->state() == QProcess::Running;
}

bool CompanionLink::IsRunning() const {
    return _process->state() == QProcess::Running;
}

void CompanionLink::Send(const QString& key, const QString& value) {
    if (_process->state() != QProcess::Running)
        return;
    const QByteArray line = JsonLines::Message(key, value);
    if (_process->write(line) != line.size())
        qCDebug(lcCompanion) << "message to the companion not written:" << key;
}

QCoro::Task<void> CompanionLink::Stop() {
    if (_process->state() == QProcess::NotRunning)
        co_return;
    // Send drops messages until the process runs, so an "exit" sent during the start would be
    // lost.
    if (!co_await WaitUntilStarted())
        co_return;
    Send(QStringLiteral("exit"), QStringLiteral("exit"));
    _process->closeWriteChannel();
    const bool ended = co_await qCoro(_process).waitForFinished(_stopTimeoutMs);
    // The wait also reports false for a process that was already over, so the state is checked
    // before killing.
    if (ended || _process->state() == QProcess::NotRunning)
        co_return;
    qCDebug(lcCompanion) << "companion did not exit; killing it";
    _process->kill();
    if (!co_await qCoro(_process).waitForFinished(KillWaitMs))
        qCDebug(lcCompanion) << "companion did not end after being killed";
}

void CompanionLink::ReadOutput() {
    // One read may hold several lines or only part of one; the splitter keeps the rest for the
    // next read.
    _lines.Append(_process->readAllStandardOutput(), [this](const QByteArray& line) { HandleLine(line); });
}

void CompanionLink::HandleLine(const QByteArray& line) {
    const auto message = JsonLines::ParseMessage(line);
    if (!message) {
        qCDebug(lcCompanion) << "ignoring a line from the companion that is not one string pair";
        return;
    }
    emit MessageReceived(message->first, message->second);
}

} // namespace mq::platform
