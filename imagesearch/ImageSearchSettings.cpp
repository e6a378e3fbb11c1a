/*
 * Asks platform::Settings for the service's address and key on each call, keeping no copy here,
 * and words the message shown while they are missing.
 */
#include "imagesearch/ImageSearchSettings.h"

namespace mq::BingImageSearch {

QString ImageSearchSettings::ReadServiceAddress() {
    return platform::Settings::Value(ServiceAddress);
}

QString ImageSearchSettings::ReadSubscriptionKey() {
    return platform::Settings::Value(SubscriptionKey);
}

QString ImageSearchSettings::NotSetUpText() {
    // Carries the file's path and the variables' names, not the values set there.
    return QStringLiteral("Web image search is not set up. Give the service's address and subscription key as Url "
                          "and Key under [ImageSearch] in %1, or in the environment variables %2 and %3.")
        .arg(platform::Settings::FilePath(), QLatin1String(ServiceAddress.EnvironmentVariable),
             QLatin1String(SubscriptionKey.EnvironmentVariable));
}

} // namespace mq::BingImageSearch
