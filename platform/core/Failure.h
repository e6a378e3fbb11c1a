#pragma once

#include <QString>
#include <stdexcept>

namespace mq::platform {

// A failure passed to the caller. what() and Message() carry the text the
// user may be shown, exactly as the operation that failed phrased it.
class Failure : public std::runtime_error {
public:
    explicit Failure(const QString& message) : std::runtime_error(message.toStdString()), _message(message) {}
    const QString& Message() const noexcept { return _message; }

private:
    QString _message;
};

} // namespace mq::platform
