#pragma once

#include <QJsonValue>
#include <optional>

namespace mq::BingImageSearch::Services::DTO {

// The encoding of a found picture, as the service names it.
enum class EncodingFormat { None = 0, Jpeg = 1, Png = 2, Animatedgif = 3 };

// Reads and writes "encodingFormat" and its nullable form.
class EncodingFormatConverter {
public:
    // A JSON null gives no value; "jpeg", "png" and "animatedgif" their
    // formats; any other text None. Anything but a text or null fails.
    static std::optional<EncodingFormat> ReadJson(const QJsonValue& value);
    // "jpeg" and "png"; no value gives null; the other formats fail with
    // "Cannot marshal type EncodingFormat".
    static QJsonValue WriteJson(std::optional<EncodingFormat> value);
};

} // namespace mq::BingImageSearch::Services::DTO
