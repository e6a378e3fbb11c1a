#pragma once

namespace mq {

// A pen size chosen on the size slider.
struct PenSizeChangedEventArgs {
    double Size = 0;

    friend bool operator==(const PenSizeChangedEventArgs&, const PenSizeChangedEventArgs&) = default;
};

} // namespace mq
