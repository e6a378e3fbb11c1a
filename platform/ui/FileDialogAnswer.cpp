/*
 * Turns a file dialog's signals into a single awaitable answer. The finished and destroyed
 * handlers share one promise through settle, and whichever comes first decides; the coroutine
 * opens the dialog only after connecting both, then awaits the promise's future.
 */
#include "platform/ui/FileDialogAnswer.h"

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <memory>

namespace mq::platform {

QCoro::Task<std::optional<QString>> AwaitChosenPath(QFileDialog* dialog,
                                                    std::function<QString(const QString&)> complete) {
    // Settled exactly once: by the answer, or with none when the dialog is
    // destroyed unanswered.
    auto promise = std::make_shared<QPromise<std::optional<QString>>>();
    promise->start();
    auto settle = [promise](std::optional<QString> path) {
        if (promise->future().isFinished())
            return;
        promise->addResult(std::move(path));
        promise->finish();
    };
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, settle, complete](int result) {
        const QStringList chosen = dialog->selectedFiles();
        if (result == QDialog::Accepted && !chosen.isEmpty())
            settle(complete ? complete(chosen.first()) : chosen.first());
        else
            settle(std::nullopt);
        dialog->deleteLater();
    });
    // Also runs after an ordinary answer, once deleteLater takes effect; settle then finds the
    // future finished and returns. The dialog is already being torn down here, so the lambda must
    // not use it.
    QObject::connect(dialog, &QObject::destroyed, [settle] { settle(std::nullopt); });
    QFuture<std::optional<QString>> answer = promise->future();
    dialog->open();
    const std::optional<QString> path = co_await answer;
    co_return path;
}

} // namespace mq::platform
