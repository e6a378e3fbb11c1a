#pragma once

#include "imagesearch/EncodingFormatConverter.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace mq::BingImageSearch::Services::DTO {

struct Instrumentation {
    std::optional<QString> Type;
};

struct Thumbnail {
    std::optional<qint64> Width;
    std::optional<qint64> Height;
};

struct InsightsMetadata {
    std::optional<qint64> PagesIncludingCount;
    std::optional<qint64> AvailableSizesCount;
};

// One found picture of the image search reply.
struct Value {
    std::optional<QString> WebSearchUrl;
    std::optional<QString> Name;
    std::optional<QString> ThumbnailUrl;
    std::optional<QDateTime> DatePublished;
    std::optional<QString> ContentUrl;
    std::optional<QString> HostPageUrl;
    std::optional<QString> ContentSize;
    std::optional<DTO::EncodingFormat> EncodingFormat;
    std::optional<QString> HostPageDisplayUrl;
    std::optional<qint64> Width;
    std::optional<qint64> Height;
    std::optional<DTO::Thumbnail> Thumbnail;
    std::optional<QString> ImageInsightsToken;
    std::optional<DTO::InsightsMetadata> InsightsMetadata;
    std::optional<QString> ImageId;
    std::optional<QString> AccentColor;
};

// The image search reply. Only "value" with its "thumbnailUrl" and
// "contentUrl" is used; the rest is read so that a reply of the wrong shape
// is refused.
struct ImageDTO {
    std::optional<QString> Type;
    std::optional<DTO::Instrumentation> Instrumentation;
    std::optional<QString> ReadLink;
    std::optional<QString> WebSearchUrl;
    std::optional<qint64> TotalEstimatedMatches;
    std::optional<qint64> NextOffset;
    std::optional<QList<DTO::Value>> Value;

    // No record for an empty reply or the text null; fails with
    // platform::Failure for anything that is not such a reply.
    static std::optional<ImageDTO> FromJson(const QString& json);
};

} // namespace mq::BingImageSearch::Services::DTO
