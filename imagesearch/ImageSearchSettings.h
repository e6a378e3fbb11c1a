#pragma once

#include "platform/app/Settings.h"

#include <QString>

namespace mq::BingImageSearch {

// Where the image search service is and the subscription key it is reached
// with: the settings file's [ImageSearch] Url and Key, or the environment's
// MQ_IMAGE_SEARCH_URL and MQ_IMAGE_SEARCH_KEY, which win. Nothing is built in.
class ImageSearchSettings {
public:
    static inline const platform::SettingKey ServiceAddress{QStringLiteral("ImageSearch/Url"), "MQ_IMAGE_SEARCH_URL"};
    static inline const platform::SettingKey SubscriptionKey{QStringLiteral("ImageSearch/Key"), "MQ_IMAGE_SEARCH_KEY"};

    static QString ReadServiceAddress();
    // The host page reads it and gives it to the panel's APIKey; it is never
    // logged, shown or written anywhere.
    static QString ReadSubscriptionKey();
    // What the panel says while either is missing, and where to set them.
    static QString NotSetUpText();
};

} // namespace mq::BingImageSearch
