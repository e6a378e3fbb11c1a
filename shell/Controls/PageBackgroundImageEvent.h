#pragma once

#include "platform/imaging/Bitmap.h"

namespace mq {

// A background picture chosen for the page.
struct PageBackgroundImageEvent {
    PageBackgroundImageEvent() = default;
    explicit PageBackgroundImageEvent(platform::WriteableBitmap bitmap) : Bitmap(std::move(bitmap)) {}
    platform::WriteableBitmap Bitmap;
};

} // namespace mq
