#include "imagesearch/BingImageSearchService.h"

#include "imagesearch/ImageDTO.h"
#include "imagesearch/ImageSearchSettings.h"
#include "imagesearch/SuggetionDTO.h"
#include "platform/core/Failure.h"
#include "platform/core/FireAndForget.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcImageSearch, "mq.imagesearch")

namespace mq::BingImageSearch::Services {

namespace {

QString Escaped(const QString& query) {
    return QString::fromLatin1(QUrl::toPercentEncoding(query));
}

// A header value may hold no line breaks or other control characters.
bool IsUsableKey(const QString& key) {
    if (key.isEmpty())
        return false;
    for (const QChar c : key) {
        if (c.unicode() <= 0x20 || c.unicode() >= 0x7F)
            return false;
    }
    return true;
}

QUrl BaseUrl(const QString& address) {
    const QUrl url(address, QUrl::StrictMode);
    if (!platform::IsFetchableAddress(url) || url.hasQuery() || url.hasFragment())
        return {};
    return url;
}

// The coroutines take copies of everything they need, so they never touch a
// service that went away while they waited.
QCoro::Task<std::optional<QList<Models::ImagePtr>>> Search(QUrl address, QList<platform::HttpHeader> headers,
                                                           platform::HttpLimits limits, QObject* context) {
    const platform::HttpResponse response = co_await platform::HttpGet(address, headers, limits, context);
    if (!response.IsSuccessStatusCode())
        throw platform::Failure(
            QStringLiteral("The image search service answered with the status %1.").arg(response.StatusCode));
    const std::optional<DTO::ImageDTO> dto = DTO::ImageDTO::FromJson(QString::fromUtf8(response.Body));
    if (!dto || !dto->Value)
        co_return std::nullopt;
    QList<Models::ImagePtr> images;
    images.reserve(dto->Value->size());
    for (const DTO::Value& value : *dto->Value) {
        auto image = std::make_shared<Models::Image>();
        image->SetThumbnailImageUrl(value.ThumbnailUrl.value_or(QString()));
        image->Url = value.ContentUrl.value_or(QString());
        images.append(std::move(image));
    }
    co_return images;
}

QCoro::Task<std::optional<QList<Models::ImagePtr>>> NotSetUp() {
    throw platform::Failure(QStringLiteral("Web image search is not set up."));
    co_return std::nullopt;
}

QCoro::Task<std::optional<QList<Models::Suggestion>>> Suggest(QUrl address, QList<platform::HttpHeader> headers,
                                                              platform::HttpLimits limits, QObject* context) {
    try {
        const platform::HttpResponse response = co_await platform::HttpGet(address, headers, limits, context);
        if (!response.IsSuccessStatusCode())
            throw platform::Failure(
                QStringLiteral("The suggestion service answered with the status %1.").arg(response.StatusCode));
        const std::optional<DTO::SuggetionDTO> dto = DTO::SuggetionDTO::FromJson(QString::fromUtf8(response.Body));
        if (!dto || !dto->SuggestionGroups)
            co_return std::nullopt;
        for (const DTO::SuggestionGroup& group : *dto->SuggestionGroups) {
            if (group.Name != QStringLiteral("Web"))
                continue;
            if (!group.SearchSuggestions)
                throw platform::Failure(QStringLiteral("The \"Web\" group holds no suggestions."));
            QList<Models::Suggestion> suggestions;
            for (const DTO::SearchSuggestion& suggestion : *group.SearchSuggestions)
                suggestions.append(Models::Suggestion{suggestion.DisplayText.value_or(QString())});
            co_return suggestions;
        }
        co_return std::nullopt;
    } catch (...) {
        qCDebug(lcImageSearch).noquote() << "no suggestions:" << platform::CurrentExceptionText();
    }
    co_return QList<Models::Suggestion>();
}

} // namespace

BingImageSearchService::BingImageSearchService(QObject* parent)
    : QObject(parent), _baseAddress(ImageSearchSettings::ReadServiceAddress()) {}

void BingImageSearchService::SetBaseAddress(const QString& address) {
    _baseAddress = address.trimmed();
}

bool BingImageSearchService::IsConfigured() const {
    return !BaseUrl(_baseAddress).isEmpty() && IsUsableKey(_subscriptionKey);
}

QUrl BingImageSearchService::SearchAddress(const QString& query, const std::optional<Models::ImageType>& type,
                                           const std::optional<Models::ImageSize>& size, int offset, int count) const {
    const QUrl base = BaseUrl(_baseAddress);
    if (base.isEmpty())
        return {};
    const QString typePart = type && type->Key ? QStringLiteral("&imageType=") + *type->Key : QString();
    const QString sizePart = size && size->Key ? QStringLiteral("&size=") + *size->Key : QString();
    // Joined, not formatted with arg(): the escaped query holds percent signs of its own.
    const QString address = base.toString(QUrl::StripTrailingSlash | QUrl::FullyEncoded) + SearchPath +
                            QStringLiteral("?q=") + Escaped(query) + typePart + sizePart + QStringLiteral("&count=") +
                            QString::number(count) + QStringLiteral("&offset=") + QString::number(offset);
    return QUrl(address, QUrl::StrictMode);
}

QUrl BingImageSearchService::SuggestionsAddress(const QString& query) const {
    const QUrl base = BaseUrl(_baseAddress);
    if (base.isEmpty())
        return {};
    return QUrl(base.toString(QUrl::StripTrailingSlash | QUrl::FullyEncoded) + SuggestionsPath +
                    QStringLiteral("?mkt=en-US&query=") + Escaped(query),
                QUrl::StrictMode);
}

QList<platform::HttpHeader> BingImageSearchService::Headers() const {
    return {{KeyHeader, _subscriptionKey.toUtf8()}};
}

QCoro::Task<std::optional<QList<Models::ImagePtr>>>
BingImageSearchService::SearchAsync(QString query, std::optional<Models::ImageType> type,
                                    std::optional<Models::ImageSize> size, int offset, int count) {
    if (!IsConfigured())
        return NotSetUp();
    return Search(SearchAddress(query, type, size, offset, count), Headers(), _limits, this);
}

QCoro::Task<std::optional<QList<Models::Suggestion>>> BingImageSearchService::GetSuggestions(QString query) {
    if (!IsConfigured())
        return Suggest(QUrl(), {}, _limits, this);
    return Suggest(SuggestionsAddress(query), Headers(), _limits, this);
}

} // namespace mq::BingImageSearch::Services
