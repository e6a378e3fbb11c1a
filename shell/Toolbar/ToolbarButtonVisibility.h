#pragma once

namespace mq {

// The toolbar styles in which a button is shown.
enum class ToolbarButtonVisibility {
    All = 0,
    StandardAndFullscreen = 1,
    Fullscreen = 2,
    ScreenAnnotation = 3,
    FullscreenAndScreenAnnotation = 4,
};

} // namespace mq
