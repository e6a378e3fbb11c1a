#pragma once

#include "platform/core/CompositeTransform.h"

namespace mq::TransformUtils {

// The same centre, scales, rotation and translation, without skew.
platform::CompositeTransform Duplicate(const platform::CompositeTransform& transform);

} // namespace mq::TransformUtils
