#pragma once

#include <QString>
#include <optional>

namespace mq::BingImageSearch::Models {

// A size filter: Name is shown, Key is sent; no Key for "All".
struct ImageSize {
    QString Name;
    std::optional<QString> Key;

    QString ToString() const { return Name; }
    friend bool operator==(const ImageSize&, const ImageSize&) = default;
};

} // namespace mq::BingImageSearch::Models
