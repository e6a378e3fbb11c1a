/*
 * Keeps process-wide mode and settings in static members and announces mode changes through one
 * shared event object. ChangeMajorMode and SwitchToImageEditingModeChecked decide whether a change
 * is due, and SetMajorMode carries it out.
 */
#include "shell/Global.h"

namespace mq {

GlobalEvents& Global::Events() {
    // Built on first use, so static initialisers in other files cannot meet it unconstructed.
    static GlobalEvents events;
    return events;
}

void Global::ChangeMajorMode(MajorMode mode) {
    if (mode == _majorMode)
        return;
    SetMajorMode(mode);
}

void Global::SetMajorMode(MajorMode mode) {
    emit Events().OnModeChange(ModeChangedEventArgs{mode, _majorMode});
    _majorMode = mode;
}

void Global::SwitchToImageEditingModeChecked() {
    const MajorMode m = _majorMode;
    const bool touchDisabled = InkingSubMode == mq::InkingSubMode::TouchDisabled;
    if (m == MajorMode::InkingMode && touchDisabled)
        return; // with touch drawing off on a pen-and-touch device, placing an item leaves the user inking
    if (m == MajorMode::PageManipulationMode && touchDisabled) {
        SetMajorMode(MajorMode::InkingMode);
        return;
    }
    if (m == MajorMode::ImageEditingMode)
        return;
    SetMajorMode(MajorMode::ImageEditingMode);
}

void Global::ResetForTesting() {
    // Without this, subscribers from an earlier test would still hear later mode changes.
    QObject::disconnect(&Events(), nullptr, nullptr, nullptr);
    _majorMode = MajorMode::InkingMode;
    PageScale = 1.0f;
    RotatedPageScale = 1.0f;
    PageRotation = 0;
    DisplayScale = 0;
    InkingSubMode = mq::InkingSubMode::AllDevices;
    TouchDrawingEnabled = true;
    InkToShapeEnabled = false;
    LastActiveTool = LastActiveToolName::None;
    DrawingDevices = mq::DrawingDevices::Pen;
    DefaultPen = PenRecord{QColor(0, 0, 0, 255), QStringLiteral("black"), 3.0};
}

} // namespace mq
