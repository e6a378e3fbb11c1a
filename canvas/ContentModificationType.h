#pragma once

namespace mq {

// What changed on the page, for whoever takes the change over into the book.
enum class ContentModificationType { ImageManipulation = 0, ImageCanvasUpdate = 1, InkStrokes = 2 };

} // namespace mq
