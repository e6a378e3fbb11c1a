#pragma once

#include <QCoroTask>
#include <QFileDialog>
#include <QString>
#include <functional>
#include <optional>

namespace mq::platform {

// Opens the file dialog (never a nested event loop) and waits for its
// answer: the chosen path, passed through `complete` when one is given, or
// none when it is cancelled or destroyed unanswered (its window closed under
// it). The dialog deletes itself once answered.
QCoro::Task<std::optional<QString>> AwaitChosenPath(QFileDialog* dialog,
                                                    std::function<QString(const QString&)> complete = {});

} // namespace mq::platform
