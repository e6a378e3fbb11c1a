#pragma once

#include <QMetaType>

namespace mq::platform {
class PointerRoutedEventArgs;
} // namespace mq::platform

namespace mq {

enum class ImageEditingMode { Sizing = 0, Cropping = 1 };

enum class ImageEditingHandel { TopLeft = 0, TopRight = 1, BottomLeft = 2, BottomRight = 3, None = 4 };

// Foreground edits in front of the page with handles and toolbar; Background
// only shows the editing image and takes no input of its own.
enum class ImageEditingControlStyle { Foreground = 0, Background = 1 };

enum class ImageEditToolBarButtons { Undo = 0, Redo = 1, Crop = 2, Copy = 3, Delete = 4, SwitchMode = 5 };

// A handle was pressed or released.
struct ImageEditHandelEventArgs {
    ImageEditingHandel Handel = ImageEditingHandel::None;
    ImageEditingMode Mode = ImageEditingMode::Sizing;
    bool Pressed = false;
    // The pointer event that pressed or released the handle; valid only while the event is raised.
    platform::PointerRoutedEventArgs* PointerEventArgs = nullptr;
};

struct ImageEditToolbarEventArgs {
    ImageEditToolBarButtons Button = ImageEditToolBarButtons::Undo;
    ImageEditingMode Mode = ImageEditingMode::Sizing;
};

} // namespace mq

Q_DECLARE_METATYPE(mq::ImageEditHandelEventArgs)
Q_DECLARE_METATYPE(mq::ImageEditToolbarEventArgs)
