#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <utility>

// The companion's wire format, shared by the app and the companion: one JSON
// object per line holding exactly one pair of strings. Header only, so the
// companion links no project library.
namespace mq::platform::JsonLines {

// Longer lines are dropped whole, however they arrive.
constexpr qsizetype MaxLineSize = 64 * 1024;

// Cuts a byte stream into lines; a line over the cap is skipped to its end.
class LineSplitter {
public:
    template <typename HandleLine> void Append(const QByteArray& bytes, HandleLine&& handle) {
        _buffer.append(bytes);
        for (qsizetype end = _buffer.indexOf('\n'); end >= 0; end = _buffer.indexOf('\n')) {
            const QByteArray line = _buffer.left(end);
            _buffer.remove(0, end + 1);
            if (_discarding)
                _discarding = false;
            else if (line.size() <= MaxLineSize)
                handle(line);
        }
        if (_buffer.size() > MaxLineSize) {
            _buffer.clear();
            _discarding = true;
        }
    }

private:
    QByteArray _buffer;
    bool _discarding = false;
};

// One message as a line, newline included.
inline QByteArray Message(const QString& key, const QString& value) {
    QJsonObject object;
    object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n';
}

// The key and value of a well-formed message; nothing for anything else.
inline std::optional<std::pair<QString, QString>> ParseMessage(const QByteArray& line) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    if (object.size() != 1 || !object.begin().value().isString())
        return std::nullopt;
    return std::pair{object.begin().key(), object.begin().value().toString()};
}

} // namespace mq::platform::JsonLines
