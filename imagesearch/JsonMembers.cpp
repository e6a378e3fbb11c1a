#include "imagesearch/JsonMembers.h"

#include "platform/core/Failure.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace mq::BingImageSearch::Services::DTO::JsonMembers {

namespace {

// Missing and null are the same: no value.
std::optional<QJsonValue> Member(const QJsonObject& object, QLatin1StringView name) {
    const auto found = object.constFind(name);
    if (found == object.constEnd() || found->isNull() || found->isUndefined())
        return std::nullopt;
    return *found;
}

} // namespace

void WrongType(QLatin1StringView name, const char* expected) {
    throw platform::Failure(QStringLiteral("The reply's member \"%1\" is not %2.").arg(name, QLatin1String(expected)));
}

std::optional<QJsonObject> ParseObject(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || trimmed == QLatin1String("null"))
        return std::nullopt;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(trimmed.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw platform::Failure(QStringLiteral("The reply is not JSON: %1.").arg(error.errorString()));
    if (!document.isObject())
        throw platform::Failure(QStringLiteral("The reply is not a JSON object."));
    return document.object();
}

std::optional<QString> Text(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        WrongType(name, "a text");
    return value->toString();
}

std::optional<qint64> Integer(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isDouble())
        WrongType(name, "a number");
    // Integers that fit are kept exactly; others arrive as doubles.
    const QVariant exact = value->toVariant();
    if (exact.typeId() == QMetaType::LongLong)
        return exact.toLongLong();
    const double number = value->toDouble();
    constexpr double Limit = 9223372036854775807.0;
    if (!std::isfinite(number) || std::trunc(number) != number || number >= Limit || number < -Limit)
        WrongType(name, "a 64-bit integer");
    return static_cast<qint64>(number);
}

QDateTime ParseIsoDateTime(const QString& text) {
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})(?:[Tt ](\d{2}):(\d{2})(?::(\d{2})(?:[.,](\d+))?)?)?(?:([Zz])|([+-])(\d{2})(?::?(\d{2}))?)?$)"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed());
    if (!match.hasMatch())
        return {};
    const QDate date(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt());
    const bool hasTime = match.capturedLength(4) > 0;
    const bool hasZone = match.capturedLength(8) > 0 || match.capturedLength(9) > 0;
    // A zone belongs to a time of day.
    if (!date.isValid() || (hasZone && !hasTime))
        return {};
    QTime time(0, 0);
    if (hasTime) {
        // Fractions finer than a millisecond are cut off.
        const int milliseconds =
            match.capturedLength(7) > 0 ? match.captured(7).left(3).leftJustified(3, u'0').toInt() : 0;
        time = QTime(match.captured(4).toInt(), match.captured(5).toInt(), match.captured(6).toInt(), milliseconds);
        if (!time.isValid())
            return {};
    }
    int offsetSeconds = 0;
    if (match.capturedLength(9) > 0) {
        const int hours = match.captured(10).toInt();
        const int minutes = match.captured(11).toInt();
        if (hours > 14 || minutes > 59)
            return {};
        offsetSeconds = (hours * 3600 + minutes * 60) * (match.captured(9) == QLatin1String("-") ? -1 : 1);
    }
    const QDateTime result(date, time, offsetSeconds == 0 ? QTimeZone::utc() : QTimeZone(offsetSeconds));
    return result.isValid() ? result : QDateTime();
}

std::optional<QDateTime> DateTimeOffset(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isString())
        WrongType(name, "a date and time");
    const QDateTime parsed = ParseIsoDateTime(value->toString());
    if (!parsed.isValid())
        WrongType(name, "a date and time");
    return parsed;
}

std::optional<QJsonObject> Object(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isObject())
        WrongType(name, "an object");
    return value->toObject();
}

std::optional<QJsonArray> Array(const QJsonObject& object, QLatin1StringView name) {
    const std::optional<QJsonValue> value = Member(object, name);
    if (!value)
        return std::nullopt;
    if (!value->isArray())
        WrongType(name, "an array");
    return value->toArray();
}

} // namespace mq::BingImageSearch::Services::DTO::JsonMembers
