/*
 * Copies a transform and zeroes both skew values in the copy; the argument stays unchanged.
 */
#include "book/TransformUtils.h"

namespace mq::TransformUtils {

platform::CompositeTransform Duplicate(const platform::CompositeTransform& transform) {
    platform::CompositeTransform copy = transform;
    copy.SkewX = 0;
    copy.SkewY = 0;
    return copy;
}

} // namespace mq::TransformUtils
