#pragma once

#include <QObject>
#include <csignal>

class QSocketNotifier;

namespace mq::platform {

// Turns the ways a Linux session asks an application to stop (SIGTERM,
// SIGINT, the session manager's commit request) into one signal on the UI
// thread. One instance at a time owns the process's SIGTERM and SIGINT
// handlers; they are given back when it is destroyed.
class SuspensionSignals : public QObject {
    Q_OBJECT
public:
    enum class Reason { Terminate, Interrupt, SessionEnd };
    Q_ENUM(Reason)

    explicit SuspensionSignals(QObject* parent = nullptr);
    ~SuspensionSignals() override;

    // False when another instance already owns the handlers or they could not be set.
    bool IsInstalled() const { return _installed; }

signals:
    void SuspendRequested(mq::platform::SuspensionSignals::Reason reason);

private:
    void Drain();

    bool _installed = false;
    int _readFd = -1;
    QSocketNotifier* _notifier = nullptr;
    struct sigaction _previousTerm {};
    struct sigaction _previousInt {};
};

} // namespace mq::platform
