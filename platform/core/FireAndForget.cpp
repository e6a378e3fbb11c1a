#include "platform/core/FireAndForget.h"

#include "platform/core/Failure.h"

#include <QLoggingCategory>
#include <exception>

Q_LOGGING_CATEGORY(lcTasks, "mq.tasks")

namespace mq::platform {

QString CurrentExceptionText() {
    try {
        throw;
    } catch (const Failure& f) {
        return f.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QCoro::Task<void> CatchAndLog(QCoro::Task<void> task, const char* what) {
    // Kept as text: the caller's string may not outlive a detached task.
    const QString name = QString::fromUtf8(what);
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning(lcTasks).noquote() << name << "failed:" << CurrentExceptionText();
    }
}

void FireAndForget(QCoro::Task<void> task, const char* what) {
    // QCoro tasks start at once and free themselves when they end, so the
    // guarding task may be dropped here.
    CatchAndLog(std::move(task), what);
}

} // namespace mq::platform
