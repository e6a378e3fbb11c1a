#include "imagesearch/SuggetionDTO.h"

#include "imagesearch/JsonMembers.h"

namespace mq::BingImageSearch::Services::DTO {

namespace {

using namespace JsonMembers;

SearchSuggestion ReadSuggestion(const QJsonObject& o) {
    return SearchSuggestion{Text(o, QLatin1StringView("url")), Text(o, QLatin1StringView("displayText")),
                            Text(o, QLatin1StringView("query")), Text(o, QLatin1StringView("searchKind"))};
}

SuggestionGroup ReadGroup(const QJsonObject& o) {
    return SuggestionGroup{Text(o, QLatin1StringView("name")),
                           ArrayOf<SearchSuggestion>(o, QLatin1StringView("searchSuggestions"), ReadSuggestion)};
}

} // namespace

std::optional<SuggetionDTO> SuggetionDTO::FromJson(const QString& json) {
    const std::optional<QJsonObject> object = ParseObject(json);
    if (!object)
        return std::nullopt;
    const QJsonObject& o = *object;
    SuggetionDTO dto;
    dto.Type = Text(o, QLatin1StringView("_type"));
    if (const auto context = Object(o, QLatin1StringView("queryContext")))
        dto.QueryContext = DTO::QueryContext{Text(*context, QLatin1StringView("originalQuery"))};
    dto.SuggestionGroups = ArrayOf<SuggestionGroup>(o, QLatin1StringView("suggestionGroups"), ReadGroup);
    return dto;
}

} // namespace mq::BingImageSearch::Services::DTO
