/*
 * Turns the text of an image search reply into an ImageDTO. FromJson parses the text to one
 * object, reads the top-level members and passes ReadValue to ArrayOf as the reader for the
 * elements of "value". Nothing here catches a failure, so one thrown by a reader is left to the
 * caller of FromJson.
 */
#include "imagesearch/ImageDTO.h"

#include "imagesearch/JsonMembers.h"

namespace mq::BingImageSearch::Services::DTO {

namespace {

using namespace JsonMembers;

Value ReadValue(const QJsonObject& o) {
    Value v;
    v.WebSearchUrl = Text(o, QLatin1StringView("webSearchUrl"));
    v.Name = Text(o, QLatin1StringView("name"));
    v.ThumbnailUrl = Text(o, QLatin1StringView("thumbnailUrl"));
    v.DatePublished = DateTimeOffset(o, QLatin1StringView("datePublished"));
    v.ContentUrl = Text(o, QLatin1StringView("contentUrl"));
    v.HostPageUrl = Text(o, QLatin1StringView("hostPageUrl"));
    v.ContentSize = Text(o, QLatin1StringView("contentSize"));
    // The raw JSON value is passed on, undefined when the member is absent, so the converter alone
    // decides what a missing format means and refuses one that is not a text.
    v.EncodingFormat = EncodingFormatConverter::ReadJson(o.value(QLatin1StringView("encodingFormat")));
    v.HostPageDisplayUrl = Text(o, QLatin1StringView("hostPageDisplayUrl"));
    v.Width = Integer(o, QLatin1StringView("width"));
    v.Height = Integer(o, QLatin1StringView("height"));
    // Without the nested object Thumbnail itself stays empty, which differs from a Thumbnail that
    // is there but whose width and height have no value.
    if (const auto thumbnail = Object(o, QLatin1StringView("thumbnail")))
        v.Thumbnail = DTO::Thumbnail{Integer(*thumbnail, QLatin1StringView("width")),
                                     Integer(*thumbnail, QLatin1StringView("height"))};
    v.ImageInsightsToken = Text(o, QLatin1StringView("imageInsightsToken"));
    if (const auto insights = Object(o, QLatin1StringView("insightsMetadata")))
        v.InsightsMetadata = DTO::InsightsMetadata{Integer(*insights, QLatin1StringView("pagesIncludingCount")),
                                                   Integer(*insights, QLatin1StringView("availableSizesCount"))};
    v.ImageId = Text(o, QLatin1StringView("imageId"));
    v.AccentColor = Text(o, QLatin1StringView("accentColor"));
    return v;
}

} // namespace

std::optional<ImageDTO> ImageDTO::FromJson(const QString& json) {
    const std::optional<QJsonObject> object = ParseObject(json);
    // No object is an answer of its own, not a failure, and must be told apart before the object
    // is dereferenced below.
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    ImageDTO dto;
    dto.Type = Text(o, QLatin1StringView("_type"));
    if (const auto instrumentation = Object(o, QLatin1StringView("instrumentation")))
        dto.Instrumentation = DTO::Instrumentation{Text(*instrumentation, QLatin1StringView("_type"))};
    dto.ReadLink = Text(o, QLatin1StringView("readLink"));
    dto.WebSearchUrl = Text(o, QLatin1StringView("webSearchUrl"));
    dto.TotalEstimatedMatches = Integer(o, QLatin1StringView("totalEstimatedMatches"));
    dto.NextOffset = Integer(o, QLatin1StringView("nextOffset"));
    dto.Value = ArrayOf<DTO::Value>(o, QLatin1StringView("value"), ReadValue);
    return dto;
}

} // namespace mq::BingImageSearch::Services::DTO
