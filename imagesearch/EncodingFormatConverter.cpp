/*
 * Maps the "encodingFormat" texts to the enum and back, but not evenly: reading takes more formats
 * than writing can give out.
 */
#include "imagesearch/EncodingFormatConverter.h"

#include "platform/core/Failure.h"

namespace mq::BingImageSearch::Services::DTO {

std::optional<EncodingFormat> EncodingFormatConverter::ReadJson(const QJsonValue& value) {
    // QJsonObject::value gives undefined for an absent member, so a missing format reads like null
    // and does not fail the reply.
    if (value.isNull() || value.isUndefined())
        return std::nullopt;
    if (!value.isString())
        throw platform::Failure(QStringLiteral("The reply's member \"encodingFormat\" is not a text."));
    const QString text = value.toString();
    if (text == QLatin1String("jpeg"))
        return EncodingFormat::Jpeg;
    if (text == QLatin1String("png"))
        return EncodingFormat::Png;
    if (text == QLatin1String("animatedgif"))
        return EncodingFormat::Animatedgif;
    // The comparisons are case-sensitive, so "JPEG" ends here as None, just as an unknown format
    // does.
    return EncodingFormat::None;
}

QJsonValue EncodingFormatConverter::WriteJson(std::optional<EncodingFormat> value) {
    if (!value)
        return QJsonValue(QJsonValue::Null);
    switch (*value) {
    case EncodingFormat::Jpeg:
        return QStringLiteral("jpeg");
    case EncodingFormat::Png:
        return QStringLiteral("png");
    default:
        throw platform::Failure(QStringLiteral("Cannot marshal type EncodingFormat"));
    }
}

} // namespace mq::BingImageSearch::Services::DTO
