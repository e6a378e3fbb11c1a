#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QLatin1StringView>
#include <QList>
#include <QString>
#include <optional>

// Typed reading of the members of the search service's replies. Every member
// is optional: a missing member and a JSON null give no value; a member of
// the wrong JSON type fails the whole read with platform::Failure.
namespace mq::BingImageSearch::Services::DTO::JsonMembers {

// The reply's top-level object; no value for an empty reply or the text
// null. Anything else that is not one JSON object fails.
std::optional<QJsonObject> ParseObject(const QString& text);

std::optional<QString> Text(const QJsonObject& object, QLatin1StringView name);
// A JSON number without a fraction that fits in 64 bits.
std::optional<qint64> Integer(const QJsonObject& object, QLatin1StringView name);
// An ISO 8601 date or date and time; universal time when it names no zone.
std::optional<QDateTime> DateTimeOffset(const QJsonObject& object, QLatin1StringView name);
std::optional<QJsonObject> Object(const QJsonObject& object, QLatin1StringView name);
std::optional<QJsonArray> Array(const QJsonObject& object, QLatin1StringView name);

// The text as an ISO 8601 date-time; invalid when it is none.
QDateTime ParseIsoDateTime(const QString& text);

// An array of objects, each read by `read`; an element that is no object fails.
template <typename T, typename Read>
std::optional<QList<T>> ArrayOf(const QJsonObject& object, QLatin1StringView name, Read read);

// Fails the read: `name` does not hold what it should.
[[noreturn]] void WrongType(QLatin1StringView name, const char* expected);

template <typename T, typename Read>
std::optional<QList<T>> ArrayOf(const QJsonObject& object, QLatin1StringView name, Read read) {
    const std::optional<QJsonArray> array = Array(object, name);
    if (!array)
        return std::nullopt;
    QList<T> items;
    items.reserve(array->size());
    for (const QJsonValue& element : *array) {
        if (!element.isObject())
            WrongType(name, "an array of objects");
        items.append(read(element.toObject()));
    }
    return items;
}

} // namespace mq::BingImageSearch::Services::DTO::JsonMembers
