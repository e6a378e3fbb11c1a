#pragma once

#include "imagesearch/Image.h"
#include "imagesearch/ImageSize.h"
#include "imagesearch/ImageType.h"
#include "imagesearch/Suggestion.h"
#include "platform/net/Http.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

namespace mq::BingImageSearch::Services {

// The client of the web image search service: the image search and the
// query suggestions, both GET requests carrying the subscription key in the
// "Ocp-Apim-Subscription-Key" header. Its only state is the key and where the
// service is. Requests that are under way when it is destroyed are aborted.
class BingImageSearchService : public QObject {
    Q_OBJECT
public:
    static inline const QString SearchPath = QStringLiteral("/bing/v7.0/images/search");
    static inline const QString SuggestionsPath = QStringLiteral("/bing/v7.0/Suggestions");
    static inline const QByteArray KeyHeader = QByteArrayLiteral("Ocp-Apim-Subscription-Key");

    // The service's address comes from the settings.
    explicit BingImageSearchService(QObject* parent = nullptr);

    QString SubscriptionKey() const { return _subscriptionKey; }
    void SetSubscriptionKey(const QString& key) { _subscriptionKey = key; }
    QString BaseAddress() const { return _baseAddress; }
    void SetBaseAddress(const QString& address);
    const platform::HttpLimits& Limits() const { return _limits; }
    void SetLimits(const platform::HttpLimits& limits) { _limits = limits; }

    // An http or https address with a host, and a key that can go in a header.
    bool IsConfigured() const;

    QUrl SearchAddress(const QString& query, const std::optional<Models::ImageType>& type,
                       const std::optional<Models::ImageSize>& size, int offset, int count) const;
    QUrl SuggestionsAddress(const QString& query) const;

    // One Image per element of "value", in order; no list when the reply has
    // no "value". Fails with platform::Failure when the request fails, the
    // service answers with an error status or the reply is not the service's
    // JSON, and when the service is not set up.
    QCoro::Task<std::optional<QList<Models::ImagePtr>>> SearchAsync(QString query,
                                                                    std::optional<Models::ImageType> type,
                                                                    std::optional<Models::ImageSize> size, int offset,
                                                                    int count);
    // The suggestions of the first group named "Web"; no list when the reply
    // has no such group, or no groups; an empty list for every failure.
    // Never fails.
    QCoro::Task<std::optional<QList<Models::Suggestion>>> GetSuggestions(QString query);

private:
    QList<platform::HttpHeader> Headers() const;

    QString _subscriptionKey;
    QString _baseAddress;
    platform::HttpLimits _limits;
};

} // namespace mq::BingImageSearch::Services
