/*
 * Integer codes for an item's content kind and its lock.
 */
#pragma once

namespace mq {

enum class ImageLayerContentType { Image = 0, Note = 1, AV = 2, Unknown = 3 };

enum class LockType { None = 0, Pinned = 1, RotateDisabled = 2 };

} // namespace mq
