/*
 * Carries SIGTERM and SIGINT out of the signal handler and into the event loop. The handler writes
 * the signal's number as one byte into a socket pair, and a notifier on the other end wakes Drain,
 * which turns the bytes into SuspendRequested. The write end is the one piece of state shared with
 * the handler, so it is published before the handlers are installed and withdrawn after the old
 * ones are back.
 */
#include "platform/app/Suspension.h"

#include <QGuiApplication>
#include <QLoggingCategory>
#include <QSessionManager>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mq::platform {

namespace {

Q_LOGGING_CATEGORY(lcSuspension, "mq.platform.suspension")

// The write end the handler uses; -1 while nobody listens.
std::atomic<int> writeFd{-1};
// An atomic built on a lock could deadlock here: the handler may interrupt the very thread that
// holds it.
static_assert(std::atomic<int>::is_always_lock_free);

// Only async-signal-safe work here: one non-blocking write. A full pipe means
// a request is already waiting, so the byte may be lost.
extern "C" void OnSignal(int signo) {
    // The handler can run between a failed call and that code's look at errno, so write must not
    // leave its own value there.
    const int saved = errno;
    const int fd = writeFd.load(std::memory_order_relaxed);
    if (fd >= 0) {
        const char byte = char(signo);
        [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
    }
    errno = saved;
}

} // namespace

SuspensionSignals::SuspensionSignals(QObject* parent) : QObject(parent) {
    if (writeFd.load() >= 0) {
        qCWarning(lcSuspension) << "the termination signals are already handled";
        return;
    }
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0) {
        qCWarning(lcSuspension) << "cannot create the signal socket pair";
        return;
    }
    _readFd = fds[0];
    writeFd.store(fds[1]);

    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &action, &_previousTerm);
    ::sigaction(SIGINT, &action, &_previousInt);
    // Set only once the handlers are in place. An instance that returned earlier keeps it false,
    // and its destructor then leaves the owner's handlers and sockets alone.
    _installed = true;

    _notifier = new QSocketNotifier(_readFd, QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &SuspensionSignals::Drain);

    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
#if QT_CONFIG(sessionmanager)
        connect(app, &QGuiApplication::commitDataRequest, this,
                [this](QSessionManager&) { emit SuspendRequested(Reason::SessionEnd); });
#else
        Q_UNUSED(app);
#endif
    }
}

SuspensionSignals::~SuspensionSignals() {
    if (!_installed)
        return;
    ::sigaction(SIGTERM, &_previousTerm, nullptr);
    ::sigaction(SIGINT, &_previousInt, nullptr);
    const int fd = writeFd.exchange(-1);
    ::close(fd);
    // Deleted by hand because QObject would free this child only after the destructor body, when
    // the descriptor it watches is already closed.
    delete _notifier;
    ::close(_readFd);
}

void SuspensionSignals::Drain() {
    // Several signals of one kind before we ran are one request.
    bool term = false;
    bool interrupt = false;
    char bytes[256];
    // The socket is non-blocking, so the loop ends when a read finds it empty; a blocking one
    // would hang the UI thread here.
    for (;;) {
        const ssize_t count = ::read(_readFd, bytes, sizeof bytes);
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        for (ssize_t i = 0; i < count; ++i) {
            term = term || bytes[i] == SIGTERM;
            interrupt = interrupt || bytes[i] == SIGINT;
        }
    }
    // Bytes 2, 15, 2 (SIGINT, SIGTERM, SIGINT) give one Terminate and then one Interrupt, whatever
    // order they came in.
    if (term)
        emit SuspendRequested(Reason::Terminate);
    if (interrupt)
        emit SuspendRequested(Reason::Interrupt);
}

} // namespace mq::platform
