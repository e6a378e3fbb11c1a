#pragma once

#include <QString>
#include <optional>

namespace mq::BingImageSearch::Models {

// A type filter: Name is shown, Key is sent; no Key for "All".
struct ImageType {
    QString Name;
    std::optional<QString> Key;

    QString ToString() const { return Name; }
    friend bool operator==(const ImageType&, const ImageType&) = default;
};

} // namespace mq::BingImageSearch::Models
