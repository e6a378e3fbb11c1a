#pragma once

#include <QList>
#include <QString>
#include <optional>

namespace mq::BingImageSearch::Services::DTO {

struct QueryContext {
    std::optional<QString> OriginalQuery;
};

struct SearchSuggestion {
    std::optional<QString> Url;
    std::optional<QString> DisplayText;
    std::optional<QString> Query;
    std::optional<QString> SearchKind;
};

struct SuggestionGroup {
    std::optional<QString> Name;
    std::optional<QList<DTO::SearchSuggestion>> SearchSuggestions;
};

// The suggestion reply. Only the groups' "name" and the suggestions'
// "displayText" are used.
struct SuggetionDTO {
    std::optional<QString> Type;
    std::optional<DTO::QueryContext> QueryContext;
    std::optional<QList<DTO::SuggestionGroup>> SuggestionGroups;

    // No record for an empty reply or the text null; fails with
    // platform::Failure for anything that is not such a reply.
    static std::optional<SuggetionDTO> FromJson(const QString& json);
};

} // namespace mq::BingImageSearch::Services::DTO
