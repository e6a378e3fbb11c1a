#pragma once

#include <QString>

namespace mq::BingImageSearch::Models {

// One query suggestion: the text shown and searched for.
struct Suggestion {
    QString Text;

    friend bool operator==(const Suggestion&, const Suggestion&) = default;
};

} // namespace mq::BingImageSearch::Models
