#pragma once

namespace mq {

enum class MajorMode { InkingMode = 0, PageManipulationMode = 1, ImageEditingMode = 2, LassoMode = 3 };

enum class InkingSubMode { AllDevices = 0, TouchDisabled = 1 };

// The toolbar button turned on again when the inking mode is entered.
enum class LastActiveToolName { None = 0, Pen1 = 1, Pen2 = 2, Laser = 3, Eraser = 4 };

struct ModeChangedEventArgs {
    MajorMode NewMode;
    MajorMode PreviousMode;
};

} // namespace mq
